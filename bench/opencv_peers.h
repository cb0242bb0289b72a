// The closest OpenCV operation to each effect, run on the same buffer, so
// that the table shows how far each effect is from a widely used, tuned
// library doing comparable work. The peers compute similar, not identical,
// results: they are there for their cost only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace bench {

enum class PeerKind {
  None,
  SetTo,           // Mat::setTo with `value`
  BitwiseAnd,      // cv::bitwise_and with the scalar `value`
  BitwiseXor,      // cv::bitwise_xor with the scalar `value`
  LutBrightness,   // cv::LUT with a table adding `amount`
  LutContrast,     // cv::LUT with a contrast table for `amount`
  GreyCvt,         // cv::cvtColor to one grey channel
  SepiaTransform,  // cv::transform with the sepia coefficients
  Flip,            // cv::flip with code `amount`
  Blur2x2,         // cv::blur 2 x 2, `passes` times
  Sharpen5x5,      // cv::filter2D with the 5 x 5 sharpen kernel, `passes` times
  SobelXY,         // cv::Sobel in x and in y
  Gaussian,        // cv::GaussianBlur with ksize `amount` + 1
};

struct PeerCall {
  PeerKind kind = PeerKind::None;
  double amount = 0;
  uint32_t value = 0;
  int passes = 1;
};

// One prepared peer: `run` works on the buffer given to makePeer (read as
// 8-bit BGRA, which is what 0x00RRGGBB words are in memory on a
// little-endian machine) and on destination images allocated up front.
struct Peer {
  std::string what;
  std::function<void()> run;
};

// Single-threaded, as the library is.
void setUpPeers();
std::string peerLibraryVersion();

// False for PeerKind::None.
bool makePeer(const PeerCall& call, uint32_t* pixels, int width, int height, Peer& out);

}  // namespace bench
