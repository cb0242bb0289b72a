/*
 * Each PeerCall becomes a closure around OpenCV work, with tables, kernels, scalars and
 * destination images built by makePeer beforehand, so that a run repeats none of that setup. The
 * closures capture Mat headers by value: the one over the caller's pixels does not own them, so
 * that buffer must outlive the Peer, while the other images live as long as the closure. Some
 * peers write back into the caller's buffer, so a second run then starts from changed pixels.
 */
#include "opencv_peers.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace bench {
namespace {

cv::Mat lutOf(const std::function<int(int)>& curve) {
  cv::Mat table(1, 256, CV_8U);
  // Clamping comes before narrowing: 250 with a brightness delta of 20 gives 270 and is stored as
  // 255, where the bare cast would wrap to 14.
  for (int n = 0; n < 256; ++n) table.at<uint8_t>(0, n) = static_cast<uint8_t>(std::clamp(curve(n), 0, 255));
  return table;
}

int contrastCurve(double amount, int n) {
  const double f = (amount + 100.0) / 100.0;
  // Scales the distance from mid-grey by f squared: for amount 40, f is 1.4 and 150 becomes 22.5 *
  // 1.96 + 127.5 = 171.6, returned as 171.
  const double v = ((n / 255.0 - 0.5) * f * f + 0.5) * 255.0;
  // NaN fails both range tests below and would reach the integer cast, which is undefined for it.
  if (std::isnan(v)) return n;
  if (v > 255.0) return 255;
  if (v < 0.0) return 0;
  return static_cast<int>(v);
}

// BGRA to BGRA: the rows give the new blue, green, red and (zero) top byte.
cv::Mat sepiaMatrix() {
  return (cv::Mat_<float>(4, 4) << 0.131f, 0.534f, 0.272f, 0.f,  //
          0.168f, 0.686f, 0.349f, 0.f,                           //
          0.189f, 0.769f, 0.393f, 0.f,                           //
          0.f, 0.f, 0.f, 0.f);
}

cv::Mat sharpenKernel() {
  cv::Mat k(5, 5, CV_32F);
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const bool centre = dx == 0 && dy == 0;
      const bool inner = std::abs(dx) <= 1 && std::abs(dy) <= 1;
      // The weights sum to (16 + 8 * 2 - 16) / 16 = 1, so flat areas keep their value.
      k.at<float>(dy + 2, dx + 2) = (centre ? 16.f : inner ? 2.f : -1.f) / 16.f;
    }
  return k;
}

cv::Scalar bgraOf(uint32_t word) {
  return cv::Scalar(word & 0xFFu, (word >> 8) & 0xFFu, (word >> 16) & 0xFFu, (word >> 24) & 0xFFu);
}

// Runs `pass` `passes` times, each pass reading the previous one's output,
// the last result landing back in `image` (or in `spare` for odd counts;
// either way every pass does the full work).
std::function<void()> repeated(cv::Mat image, cv::Mat spare, int passes,
                               std::function<void(const cv::Mat&, cv::Mat&)> pass) {
  // The pointers are set afresh in each run, so every run starts by reading `image`; with three
  // passes it then holds the second result and `spare` the third.
  return [image, spare, passes, pass]() mutable {
    cv::Mat* from = &image;
    cv::Mat* to = &spare;
    for (int i = 0; i < passes; ++i) {
      pass(*from, *to);
      std::swap(from, to);
    }
  };
}

}  // namespace

void setUpPeers() { cv::setNumThreads(1); }

std::string peerLibraryVersion() {
  std::string v = std::string("OpenCV ") + CV_VERSION + ", 1 thread";
  if (cv::ipp::useIPP()) v += ", IPP " + cv::ipp::getIppVersion();
  return v;
}

bool makePeer(const PeerCall& call, uint32_t* pixels, int width, int height, Peer& out) {
  cv::Mat image(height, width, CV_8UC4, pixels);
  cv::Mat spare(height, width, CV_8UC4, cv::Scalar::all(0));
  switch (call.kind) {
    case PeerKind::None:
      return false;
    case PeerKind::SetTo: {
      const cv::Scalar v = bgraOf(call.value);
      out = {"Mat::setTo", [image, v]() mutable { image.setTo(v); }};
      return true;
    }
    case PeerKind::BitwiseAnd: {
      const cv::Scalar v = bgraOf(call.value);
      out = {"cv::bitwise_and", [image, v]() mutable { cv::bitwise_and(image, v, image); }};
      return true;
    }
    case PeerKind::BitwiseXor: {
      const cv::Scalar v = bgraOf(call.value);
      out = {"cv::bitwise_xor", [image, v]() mutable { cv::bitwise_xor(image, v, image); }};
      return true;
    }
    case PeerKind::LutBrightness: {
      const int delta = static_cast<int>(call.amount);
      const cv::Mat table = lutOf([delta](int n) { return n + delta; });
      // A one-channel table applies to all four channels, so the top byte goes through the curve
      // too.
      out = {"cv::LUT", [image, table]() mutable { cv::LUT(image, table, image); }};
      return true;
    }
    case PeerKind::LutContrast: {
      const double amount = call.amount;
      const cv::Mat table = lutOf([amount](int n) { return contrastCurve(amount, n); });
      out = {"cv::LUT", [image, table]() mutable { cv::LUT(image, table, image); }};
      return true;
    }
    case PeerKind::GreyCvt: {
      cv::Mat grey(height, width, CV_8U);
      out = {"cv::cvtColor BGRA2GRAY",
             [image, grey]() mutable { cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY); }};
      return true;
    }
    case PeerKind::SepiaTransform: {
      const cv::Mat m = sepiaMatrix();
      out = {"cv::transform 4x4", [image, spare, m]() mutable { cv::transform(image, spare, m); }};
      return true;
    }
    case PeerKind::Flip: {
      const int code = static_cast<int>(call.amount);
      out = {"cv::flip", [image, spare, code]() mutable { cv::flip(image, spare, code); }};
      return true;
    }
    case PeerKind::Blur2x2:
      out = {"cv::blur 2x2", repeated(image, spare, call.passes, [](const cv::Mat& from, cv::Mat& to) {
               // Anchor (0, 0) averages a pixel with its right and lower neighbours; the default
               // anchor would take the left and upper ones.
               cv::blur(from, to, cv::Size(2, 2), cv::Point(0, 0));
             })};
      return true;
    case PeerKind::Sharpen5x5: {
      const cv::Mat k = sharpenKernel();
      out = {"cv::filter2D 5x5", repeated(image, spare, call.passes, [k](const cv::Mat& from, cv::Mat& to) {
               // Depth -1 keeps the output 8-bit like the input, so the two images stay
               // interchangeable between passes.
               cv::filter2D(from, to, -1, k);
             })};
      return true;
    }
    case PeerKind::SobelXY: {
      // Signed 16-bit holds the 3 x 3 Sobel range of -1020 to 1020 for 8-bit input.
      cv::Mat gx(height, width, CV_16SC4);
      cv::Mat gy(height, width, CV_16SC4);
      out = {"cv::Sobel x and y", [image, gx, gy]() mutable {
               cv::Sobel(image, gx, CV_16S, 1, 0, 3);
               cv::Sobel(image, gy, CV_16S, 0, 1, 3);
             }};
      return true;
    }
    case PeerKind::Gaussian: {
      // GaussianBlur needs an odd size, so `amount` must be even: 6 gives 7x7. Sigma 0 derives the
      // spread from that size.
      const int k = static_cast<int>(call.amount) + 1;
      out = {"cv::GaussianBlur " + std::to_string(k) + "x" + std::to_string(k),
             [image, spare, k]() mutable { cv::GaussianBlur(image, spare, cv::Size(k, k), 0); }};
      return true;
    }
  }
  return false;
}

}  // namespace bench
