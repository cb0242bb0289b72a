#include "common/row_kernels.h"

namespace gfx {
namespace {

constexpr RowKernels kScalarKernels = {
    "c",
    fillRow_c,
    andRow_c,
    xorRow_c,
    channelTableRow_c,
    grayscaleRow_c,
    sephiaRow_c,
    reverseRow_c,
    swapRows_c,
    blurRow_c,
    sharpenRow_c,
    embossRow_c,
    sobelRow_c,
    glowBrightenRow_c,
};

}  // namespace

const RowKernels& scalarRowKernels() { return kScalarKernels; }

const RowKernels& rowKernels() { return kScalarKernels; }

}  // namespace gfx
