// The row kernel shared by the operations whose output channel depends only
// on the same input channel (brightness, contrast).
#include "common/row_kernels.h"

namespace gfx {

void channelTableRow_c(Pixel* row, size_t count, const ChannelTable& table) {
  for (size_t i = 0; i < count; ++i) row[i] = applyChannelTable(table, row[i]);
}

}  // namespace gfx
