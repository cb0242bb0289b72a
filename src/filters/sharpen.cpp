// sharpen: a 5x5 kernel (-1 on the outer ring, 2 on the inner ring, 16 at the
// centre, divided by 16), wrapping around at every edge, repeated.
#ifndef GFX_VECTOR_PASS
#include <cstring>

#include "common/row_kernels.h"
#include "common/simd.h"
#include "context/effect_context.h"

namespace gfx {
namespace {

// The kernel is 14 x centre + 3 x (3x3 box) - (5x5 box), and both boxes are
// separable sums: column sums over the rows, then sums along the row. The
// three channels are summed at once in 16-bit lanes (a 5x5 box sum is at
// most 25 x 255 = 6375).
constexpr uint64_t spread(Pixel p) {
  return (uint64_t{redOf(p)} << 32) | (uint64_t{greenOf(p)} << 16) | blueOf(p);
}

constexpr int32_t lane(uint64_t sums, int shift) { return static_cast<int32_t>((sums >> shift) & 0xFFFFu); }

// The sum divided by 16 truncates toward zero; negative sums end at 0 anyway.
constexpr uint32_t sharpenedChannel(int32_t centre, int32_t box3, int32_t box5) {
  const int32_t sum = 14 * centre + 3 * box3 - box5;
  return sum < 0 ? 0u : minByte(static_cast<uint32_t>(sum >> 4));
}

// Column x of a row, for any x: offsets wrap modulo the width, so a narrow
// image reads the same column for several offsets.
size_t wrappedColumn(int64_t x, int32_t width) {
  if (x >= 0 && x < width) return static_cast<size_t>(x);
  const int64_t m = x % width;
  return static_cast<size_t>(m < 0 ? m + width : m);
}

constexpr int kChunk = 128;

// Output columns x0 .. x0 + n - 1 (n at most kChunk) of one row, any
// columns, wrapping as needed.
uint32_t sharpenColumns_c(const Pixel* const rows[5], Pixel* out, int32_t width, int32_t x0, int32_t n) {
  uint64_t columns5[kChunk + 4];
  uint64_t columns3[kChunk + 4];
  for (int32_t i = 0; i < n + 4; ++i) {
    const size_t x = wrappedColumn(int64_t{x0} - 2 + i, width);
    const uint64_t inner = spread(rows[1][x]) + spread(rows[2][x]) + spread(rows[3][x]);
    columns3[i] = inner;
    columns5[i] = inner + spread(rows[0][x]) + spread(rows[4][x]);
  }
  uint32_t changed = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint64_t box5 = columns5[i] + columns5[i + 1] + columns5[i + 2] + columns5[i + 3] + columns5[i + 4];
    const uint64_t box3 = columns3[i + 1] + columns3[i + 2] + columns3[i + 3];
    const Pixel centre = rows[2][x0 + i];
    const Pixel p =
        packRgb(sharpenedChannel(static_cast<int32_t>(redOf(centre)), lane(box3, 32), lane(box5, 32)),
                sharpenedChannel(static_cast<int32_t>(greenOf(centre)), lane(box3, 16), lane(box5, 16)),
                sharpenedChannel(static_cast<int32_t>(blueOf(centre)), lane(box3, 0), lane(box5, 0)));
    changed |= p ^ centre;
    out[x0 + i] = p;
  }
  return changed;
}

// `rows` are the source rows at offsets -2..2 from the output row (already
// wrapped); `out` receives the output row.
uint32_t sharpenRow_c(const Pixel* const rows[5], Pixel* out, int32_t width) {
  uint32_t changed = 0;
  for (int32_t x0 = 0; x0 < width; x0 += kChunk)
    changed |= sharpenColumns_c(rows, out, width, x0, width - x0 < kChunk ? width - x0 : kChunk);
  return changed;
}

}  // namespace

// `rows` are the source rows at offsets -2..3 from the first output row;
// out[0] receives that row and out[1], unless null, the next one (rows[5]
// is then not read). keep[i], unless null, receives a copy of rows[4 + i].
uint32_t sharpenRows_c(const Pixel* const rows[6], Pixel* const out[2], Pixel* const keep[2], int32_t width) {
  uint32_t changed = sharpenRow_c(rows, out[0], width);
  if (out[1] != nullptr) changed |= sharpenRow_c(rows + 1, out[1], width);
  for (int i = 0; i < 2; ++i)
    if (keep[i] != nullptr) std::memcpy(keep[i], rows[4 + i], static_cast<size_t>(width) * sizeof(Pixel));
  return changed;
}

#if GFX_X86_KERNELS
namespace {

// The vector kernels' source rows: without a second output row, its sums are
// formed from a stand-in row and unused. Returns whether both rows are kept,
// which the column blocks then do as they load.
bool prepareVectorRows(const Pixel* const rows[6], Pixel* const out[2], Pixel* const keep[2],
                       const Pixel* source[6]) {
  for (int i = 0; i < 5; ++i) source[i] = rows[i];
  source[5] = out[1] != nullptr ? rows[5] : rows[4];
  return keep[0] != nullptr && keep[1] != nullptr;
}

// The kept rows' columns that the column blocks did not copy: all of them
// when only one row is kept, else the few at each edge that only wrapped
// blocks read.
template <size_t kLanes>
void keepEdgeColumns(const Pixel* const rows[6], Pixel* const keep[2], int32_t width, bool keeping) {
  const auto w = static_cast<size_t>(width);
  const size_t head = w < kLanes ? w : kLanes, tail = w < 2 * kLanes ? w : 2 * kLanes;
  for (int i = 0; i < 2; ++i) {
    if (keep[i] == nullptr) continue;
    if (!keeping) {
      std::memcpy(keep[i], rows[4 + i], w * sizeof(Pixel));
      continue;
    }
    std::memcpy(keep[i], rows[4 + i], head * sizeof(Pixel));
    std::memcpy(keep[i] + (w - tail), rows[4 + i] + (w - tail), tail * sizeof(Pixel));
  }
}

// The last partial vector of both output rows, which the vector kernels
// work out in these buffers: `load` copies the centre words in, `store`
// copies the results out and returns whether any of them changed.
template <int kLanes>
struct OutputTail {
  alignas(64) Pixel word[2][kLanes] = {};

  void load(const Pixel* centre0, const Pixel* centre1, int32_t count) {
    for (int32_t t = 0; t < count; ++t) {
      word[0][t] = centre0[t];
      word[1][t] = centre1[t];
    }
  }

  uint32_t store(const Pixel* centre0, const Pixel* centre1, Pixel* const target[2], int32_t at,
                 int32_t count) const {
    uint32_t changed = 0;
    for (int row = 0; row < 2 && target[row] != nullptr; ++row) {
      const Pixel* const before = row == 0 ? centre0 : centre1;
      for (int32_t t = 0; t < count; ++t) {
        changed |= word[row][t] ^ before[t];
        target[row][at + t] = word[row][t];
      }
    }
    return changed;
  }
};

}  // namespace
#endif

namespace {

// One pass alone in place, two output rows at a time, top to bottom. Rows v
// and v + 1 need source rows v - 2 .. v + 3, and the rows before them have
// been rewritten by the time they are written; so each source row is kept
// in a ring of six rows by the call that first reads it, as rows v + 2 and
// v + 3. Rows 0 and 1, which the first call reads from the ring and the
// last calls read again, are copied before the first call; rows height - 2
// and height - 1, which the first call reads, are rewritten last. Needs
// images at least eight rows high.
class InPlacePass {
 public:
  InPlacePass(Pixel* pixels, Pixel* ring, int32_t width, int32_t height)
      : pixels_(pixels), ring_(ring), width_(width), height_(height) {}

  static int32_t calls(int32_t height) { return (height + 1) / 2; }

  // Call `call` of calls(height), in order, writes relative rows 2 call and
  // 2 call + 1.
  void rows(const RowKernels& k, int32_t call) {
    const int32_t v = 2 * call;
    if (call == 0) {
      std::memcpy(savedTop(0), imageRow(0), 2 * rowBytes());
      std::memcpy(ringRow(0), imageRow(0), 2 * rowBytes());
    }
    const Pixel* source[6];
    Pixel* keep[2] = {nullptr, nullptr};
    for (int32_t i = 0; i < 6; ++i) {
      const int32_t u = v - 2 + i;
      if (u < 0) {
        source[i] = imageRow(u + height_);
      } else if (u >= height_) {
        source[i] = u - height_ < 2 ? savedTop(u - height_) : nullptr;
      } else if (i < 4) {
        source[i] = ringRow(u % 6);
      } else {
        source[i] = imageRow(u);
        keep[i - 4] = ringRow(u % 6);
      }
    }
    Pixel* const out[2] = {imageRow(v), v + 1 < height_ ? imageRow(v + 1) : nullptr};
    changed_ |= k.sharpenRows(source, out, keep, width_);
  }

  bool changedAnything() const { return changed_ != 0; }

 private:
  size_t rowBytes() const { return static_cast<size_t>(width_) * sizeof(Pixel); }
  Pixel* imageRow(int32_t v) const {
    const int32_t y = v < height_ ? v : v - height_;
    return pixels_ + static_cast<size_t>(y) * static_cast<size_t>(width_);
  }
  Pixel* ringRow(int32_t i) const { return ring_ + static_cast<size_t>(i) * static_cast<size_t>(width_); }
  Pixel* savedTop(int32_t i) const { return ringRow(6 + i); }

  Pixel* pixels_ = nullptr;
  Pixel* ring_ = nullptr;  // eight rows: the ring, then the saved rows 0 and 1
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint32_t changed_ = 0;
};

// Several passes share one sweep down the image, so that each row is fetched
// from memory once for all of them rather than once a pass. Pass p starts
// two rows below pass p - 1 and follows it two calls behind: its call k then
// reads the rows that pass p - 1 wrote in calls k to k + 2, and, in its last
// calls, the first four rows that pass p - 1 wrote.
//
// Only the first pass reads the image and only the last writes it; the
// passes between hand their rows on through small queues. So no pass has to
// copy the rows it reads before it overwrites them, as a pass alone must.
// The last pass, starting lower, writes each image row only once the first
// pass has read it for the last time (rows 0 and 1, which the first pass
// reads again last, the last pass rewrites after that).
constexpr int32_t kPassesPerSweep = 4;
constexpr int32_t kPassStagger = 2;  // rows, and calls behind
constexpr int32_t kRowsPerPassInSweep = 16;

// The rows that one pass of a sweep writes and the next reads, numbered in
// the writer's relative rows: the reader's row u is the writer's row u + 2,
// so it reads rows 0 .. height + 3. Rows 0 to 3, which it reads again at
// its end, are kept apart; the others pass through a ring of six, which
// holds every row for as long as the reader, two calls behind, needs it.
class RowQueue {
 public:
  static constexpr int32_t kRows = 10;

  RowQueue() = default;
  RowQueue(Pixel* rows, int32_t width, int32_t height) : rows_(rows), width_(width), height_(height) {}

  Pixel* row(int32_t r) const {
    if (r >= height_) r -= height_;
    const int32_t slot = r < 4 ? r : 4 + r % 6;
    return rows_ + static_cast<size_t>(slot) * static_cast<size_t>(width_);
  }

 private:
  Pixel* rows_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// One pass of a sweep, two output rows a call, over its relative rows:
// relative row v is image row (first + v) modulo the height. Reads the
// image when `source` is null, else the rows the previous pass queued;
// writes the image when `target` is null, else the queue for the next pass.
class SweepPass {
 public:
  SweepPass() = default;
  SweepPass(Pixel* pixels, int32_t width, int32_t height, int32_t first, const RowQueue* source,
            const RowQueue* target)
      : pixels_(pixels), width_(width), height_(height), first_(first), source_(source), target_(target) {}

  static int32_t calls(int32_t height) { return (height + 1) / 2; }

  void rows(const RowKernels& k, int32_t call) {
    const int32_t v = 2 * call;
    const Pixel* rows[6];
    for (int32_t i = 0; i < 6; ++i) rows[i] = source_ != nullptr ? source_->row(v + i) : imageRow(v - 2 + i);
    Pixel* const out[2] = {outputRow(v), v + 1 < height_ ? outputRow(v + 1) : nullptr};
    Pixel* const keep[2] = {nullptr, nullptr};
    changed_ |= k.sharpenRows(rows, out, keep, width_);
  }

  bool changedAnything() const { return changed_ != 0; }

 private:
  // Any relative row from -2 to height + 3; first + height + 3 is below
  // twice the height, since a sweep needs 16 rows a pass.
  Pixel* imageRow(int32_t v) const {
    int32_t y = first_ + v;
    if (y < 0) y += height_;
    if (y >= height_) y -= height_;
    return pixels_ + static_cast<size_t>(y) * static_cast<size_t>(width_);
  }
  Pixel* outputRow(int32_t v) const { return target_ != nullptr ? target_->row(v) : imageRow(v); }

  Pixel* pixels_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t first_ = 0;
  const RowQueue* source_ = nullptr;
  const RowQueue* target_ = nullptr;
  uint32_t changed_ = 0;
};

// A sweep of n passes needs an image of at least 16 n rows, and its queues
// take 10 (n - 1) rows of scratch.
static_assert(RowQueue::kRows <= kRowsPerPassInSweep);

int32_t passesInOneSweep(int32_t height, int32_t passesLeft) {
  int32_t n = height / kRowsPerPassInSweep;
  if (n > kPassesPerSweep) n = kPassesPerSweep;
  if (n > passesLeft) n = passesLeft;
  return n < 1 ? 1 : n;
}

// Returns false when the pass changed no word.
bool sharpenOnePassInPlace(const RowKernels& k, Pixel* pixels, Pixel* scratch, int32_t width, int32_t height) {
  InPlacePass pass(pixels, scratch, width, height);
  for (int32_t call = 0; call < InPlacePass::calls(height); ++call) pass.rows(k, call);
  return pass.changedAnything();
}

// Two or more passes in one sweep; returns false when one of them changed
// no word.
bool sharpenPassesInOneSweep(const RowKernels& k, Pixel* pixels, Pixel* scratch, int32_t width,
                             int32_t height, int32_t passes) {
  RowQueue queue[kPassesPerSweep - 1];
  for (int32_t q = 0; q + 1 < passes; ++q)
    queue[q] = RowQueue(scratch + static_cast<size_t>(q) * RowQueue::kRows * static_cast<size_t>(width), width,
                        height);
  SweepPass pass[kPassesPerSweep];
  for (int32_t p = 0; p < passes; ++p)
    pass[p] = SweepPass(pixels, width, height, kPassStagger * p, p > 0 ? &queue[p - 1] : nullptr,
                        p + 1 < passes ? &queue[p] : nullptr);
  const int32_t calls = SweepPass::calls(height);
  for (int32_t step = 0; step < calls + kPassStagger * (passes - 1); ++step) {
    for (int32_t p = 0; p < passes; ++p) {
      const int32_t call = step - kPassStagger * p;
      if (call >= 0 && call < calls) pass[p].rows(k, call);
    }
  }
  for (int32_t p = 0; p < passes; ++p)
    if (!pass[p].changedAnything()) return false;
  return true;
}

// Images of fewer than eight rows: the pass reads from a copy of the whole
// image (the smallest read some rows for several offsets).
uint32_t sharpenPassFromCopy(const RowKernels& k, Pixel* pixels, Pixel* scratch, int32_t width,
                             int32_t height) {
  const auto w = static_cast<size_t>(width);
  std::memcpy(scratch, pixels, w * static_cast<size_t>(height) * sizeof(Pixel));
  uint32_t changed = 0;
  for (int32_t y = 0; y < height; y += 2) {
    const Pixel* rows[6];
    for (int32_t i = 0; i < 6; ++i)
      rows[i] = scratch + static_cast<size_t>((y - 2 + i + 2 * height) % height) * w;
    Pixel* const out[2] = {pixels + static_cast<size_t>(y) * w,
                           y + 1 < height ? pixels + static_cast<size_t>(y + 1) * w : nullptr};
    Pixel* const keep[2] = {nullptr, nullptr};
    changed |= k.sharpenRows(rows, out, keep, width);
  }
  return changed;
}

}  // namespace

void EffectContext::sharpen(int32_t passes) {
  if (pixelCount <= 0) return;
  const RowKernels& k = rowKernels();
  // A pass is a fixed function of the image: once one changes nothing, so
  // would every later one.
  if (height < 8) {
    for (int32_t pass = 0; pass < passes; ++pass)
      if (sharpenPassFromCopy(k, pixels, scratch, width, height) == 0) return;
    return;
  }
  for (int32_t left = passes; left > 0;) {
    const int32_t n = passesInOneSweep(height, left);
    const bool changed = n == 1 ? sharpenOnePassInPlace(k, pixels, scratch, width, height)
                                : sharpenPassesInOneSweep(k, pixels, scratch, width, height, n);
    if (!changed) return;
    left -= n;
  }
}

}  // namespace gfx

#define GFX_VECTOR_SOURCE "filters/sharpen.cpp"
#include "common/x86_widths.h"

#else  // one pass per x86 width
namespace gfx::GFX_WIDTH_NAMESPACE {
namespace {

// Per column of the window, in 16-bit lanes: v5, the column's sum over the
// five rows, and d, three times its sum over the middle three rows minus v5.
// The weighted sum at column x is then 14 x centre + d[x-1] + d[x] + d[x+1]
// - v5[x-2] - v5[x+2]. Two output rows share four of their six source rows,
// so they are done together, in three planes of one pixel per 32-bit lane:
// planes 0 and 1 hold blue and red of rows 0 and 1 in the two halves of the
// lane, plane 2 the green of row 0 and of row 1. The top byte carries no
// channel, and a plane of green beside it would leave a quarter of the lanes
// idle. Blue and red are split off by a mask rather than by shuffles, the
// scarcer unit.
//
// The sums of kLanes consecutive columns stay in registers: the outputs of
// one vector need those of its own columns and of the next vector's first
// four, which slide in across the pair. Sums kept in memory instead cost a
// store and five reloads a plane, most of them split across cache lines.
struct ColumnSums {
  V v5[3];  // [plane]
  V d[3];
};

constexpr int32_t kStep = static_cast<int32_t>(kLanes);

GFX_VECTOR_INLINE V blueAndRed(V v) { return bitAnd(v, set32(0x00FF00FF)); }

// Green of `low` in the low half of each lane, green of `high` in the high.
GFX_VECTOR_INLINE V greenOfBoth(V low, V high) {
  const V mask = set32(0x0000FF00);
  return bitOr(shiftRight32<8>(bitAnd(low, mask)), shiftLeft32<8>(bitAnd(high, mask)));
}

// The ranges stay in 16 bits: v5 <= 1275, -510 <= d <= 1530.
GFX_VECTOR_INLINE void setPlane(ColumnSums& s, int plane, V middle, V outer) {
  s.v5[plane] = add16(middle, outer);
  s.d[plane] = sub16(shiftLeft16<1>(middle), outer);
}

// The sums of kLanes consecutive columns of each row; with kKeep, the last
// two rows' words are also copied to keep[0] and keep[1]. Row 0 sums source
// rows 0 .. 4 and row 1 rows 1 .. 5, so green pairs up source rows k and
// k + 1.
template <bool kKeep>
GFX_VECTOR_INLINE ColumnSums columnSums(const Pixel* const p[6], Pixel* const keep[2]) {
  V v[6], br[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = loadWords(p[i]);
    if (kKeep && i >= 4) storeWords(keep[i - 4], v[i]);
    br[i] = blueAndRed(v[i]);
  }
  ColumnSums s;
  const V shared = add16(br[2], br[3]);
  setPlane(s, 0, add16(br[1], shared), add16(br[0], br[4]));
  setPlane(s, 1, add16(shared, br[4]), add16(br[1], br[5]));
  V g[5];
  for (int i = 0; i < 5; ++i) g[i] = greenOfBoth(v[i], v[i + 1]);
  setPlane(s, 2, add16(add16(g[1], g[2]), g[3]), add16(g[0], g[4]));
  return s;
}

// The same from columns that may lie past either edge. In an image at least
// a vector wide, columns that start at most at the right edge are one window
// across the row's last vector and its first; narrower rows are gathered
// column by column.
ColumnSums wrappedColumnSums(const Pixel* const rows[6], int32_t width, int32_t column) {
  alignas(64) Pixel gathered[6][2 * kLanes];
  const Pixel* p[6];
  if (width >= kStep && column <= width) {
    const auto last = static_cast<size_t>(width - kStep);
    const int32_t offset = column < 0 ? kStep + column : column - (width - kStep);
    for (int i = 0; i < 6; ++i) {
      std::memcpy(gathered[i], rows[i] + last, sizeof(Pixel) * kLanes);
      std::memcpy(gathered[i] + kLanes, rows[i], sizeof(Pixel) * kLanes);
      p[i] = gathered[i] + offset;
    }
  } else {
    for (int32_t t = 0; t < kStep; ++t) {
      const size_t x = wrappedColumn(int64_t{column} + t, width);
      for (int i = 0; i < 6; ++i) gathered[i][t] = rows[i][x];
    }
    for (int i = 0; i < 6; ++i) p[i] = gathered[i];
  }
  return columnSums<false>(p, nullptr);
}

// The sums of columns `column` .. column + kLanes - 1.
template <bool kKeep>
GFX_VECTOR_INLINE ColumnSums columnSumsAt(const Pixel* const rows[6], Pixel* const keep[2], int32_t width,
                                          int32_t column) {
  // Columns wholly past the right edge, which the last vector's window
  // reaches, are the same columns from the left.
  if (column > width && width >= kStep) column -= width;
  if (column < 0 || column + kStep > width) return wrappedColumnSums(rows, width, column);
  const auto x = static_cast<size_t>(column);
  const Pixel* const p[6] = {rows[0] + x, rows[1] + x, rows[2] + x, rows[3] + x, rows[4] + x, rows[5] + x};
  Pixel* const kept[2] = {kKeep ? keep[0] + x : nullptr, kKeep ? keep[1] + x : nullptr};
  return columnSums<kKeep>(p, kept);
}

// One plane of the outputs whose window starts with `here`'s columns,
// divided by 16 (a negative sum may round down instead of toward zero: it
// clamps to 0 either way). At most 14 x 255 + 3 x 1530 and at least
// -3 x 510 - 2 x 1275: within 16 bits.
GFX_VECTOR_INLINE V planeSums(const ColumnSums& here, const ColumnSums& next, int plane, V centre) {
  const V d = here.d[plane], nextD = next.d[plane];
  const V near = add16(add16(slideWords<1>(d, nextD), slideWords<2>(d, nextD)),
                       add16(slideWords<3>(d, nextD), mulLow16(centre, set16(14))));
  const V far = add16(here.v5[plane], slideWords<4>(here.v5[plane], next.v5[plane]));
  return shiftRightSigned16<4>(sub16(near, far));
}

// The outputs of both rows from their centre words. Unsigned saturation
// clamps to 0..255; per 128-bit lane the pack leaves four pixels' blue and
// red, then their green of row 0 and of row 1, and one byte shuffle a row
// puts its channels back into words with a top byte of 0.
GFX_VECTOR_INLINE void pixelsOfBoth(const ColumnSums& here, const ColumnSums& next, V centre0, V centre1, V& out0,
                                    V& out1) {
  const V green = planeSums(here, next, 2, greenOfBoth(centre0, centre1));
  const V packed0 = packU16ToU8(planeSums(here, next, 0, blueAndRed(centre0)), green);
  const V packed1 = packU16ToU8(planeSums(here, next, 1, blueAndRed(centre1)), green);
  out0 = shuffleBytes(packed0, eachLane(_mm_setr_epi8(0, 8, 1, -128, 2, 10, 3, -128, 4, 12, 5, -128, 6, 14, 7, -128)));
  out1 = shuffleBytes(packed1, eachLane(_mm_setr_epi8(0, 9, 1, -128, 2, 11, 3, -128, 4, 13, 5, -128, 6, 15, 7, -128)));
}

// Far enough ahead along the two rows that come from memory rather than
// cache for a line to arrive before its columns are summed.
constexpr int32_t kPrefetchWords = 256;

GFX_VECTOR_INLINE void prefetchAhead(const Pixel* const rows[6], int32_t width, int32_t x) {
  if (x % 16 != 0 || x + kPrefetchWords >= width) return;
  _mm_prefetch(reinterpret_cast<const char*>(rows[4] + x + kPrefetchWords), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(rows[5] + x + kPrefetchWords), _MM_HINT_T0);
}

// The last partial vector of both rows, worked out in small buffers. A
// function of its own: inlined into the row's loop, it makes GCC 12 for
// 32-bit x86 take the buffers' vector stores for uninitialised words.
GFX_VECTOR_COLUMNS uint32_t sharpenTail(const ColumnSums& here, const ColumnSums& next, const Pixel* centre0,
                                        const Pixel* centre1, Pixel* const out[2], int32_t at, int32_t count) {
  OutputTail<kStep> tail;
  tail.load(centre0, centre1, count);
  V p0, p1;
  pixelsOfBoth(here, next, loadAligned(tail.word[0]), loadAligned(tail.word[1]), p0, p1);
  storeAligned(tail.word[0], p0);
  storeAligned(tail.word[1], p1);
  return tail.store(centre0, centre1, out, at, count);
}

// Both output rows, left to right; without a second row (out[1] null) its
// centre words stand in from row 0 and its results are dropped. The last
// partial vector goes through small buffers. Column blocks that reach past
// either edge gather their wrapped columns first; the others also keep the
// words they load, which covers all but a few columns at each edge.
template <bool kKeep>
uint32_t sharpenRowPair(const Pixel* const rows[6], Pixel* const out[2], Pixel* const keep[2], int32_t width) {
  const bool second = out[1] != nullptr;
  const Pixel* const centre0 = rows[2];
  const Pixel* const centre1 = second ? rows[3] : rows[2];
  ColumnSums here = columnSumsAt<kKeep>(rows, keep, width, -2);
  V changed = zeroVector();
  int32_t x = 0;
  for (; x + kStep <= width; x += kStep) {
    prefetchAhead(rows, width, x);
    const ColumnSums next = columnSumsAt<kKeep>(rows, keep, width, x + kStep - 2);
    const V was0 = loadWords(centre0 + x), was1 = loadWords(centre1 + x);
    V p0, p1;
    pixelsOfBoth(here, next, was0, was1, p0, p1);
    changed = bitOr(changed, bitXor(p0, was0));
    storeWords(out[0] + x, p0);
    if (second) {
      changed = bitOr(changed, bitXor(p1, was1));
      storeWords(out[1] + x, p1);
    }
    here = next;
  }
  uint32_t tailChanged = 0;
  if (x < width) {
    const ColumnSums next = columnSumsAt<false>(rows, keep, width, x + kStep - 2);
    tailChanged = sharpenTail(here, next, centre0 + x, centre1 + x, out, x, width - x);
  }
  return (anyBitSet(changed) ? 1u : 0u) | tailChanged;
}

}  // namespace
}  // namespace gfx::GFX_WIDTH_NAMESPACE

uint32_t gfx::GFX_KERNEL(sharpenRows)(const Pixel* const rows[6], Pixel* const out[2], Pixel* const keep[2],
                                      int32_t width) {
  using namespace GFX_WIDTH_NAMESPACE;
  const Pixel* source[6];
  const bool keeping = prepareVectorRows(rows, out, keep, source);
  const uint32_t changed =
      keeping ? sharpenRowPair<true>(source, out, keep, width) : sharpenRowPair<false>(source, out, keep, width);
  keepEdgeColumns<kLanes>(rows, keep, width, keeping);
  return changed;
}
#endif
