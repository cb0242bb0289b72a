// The contrast curve as a table, shared with the filters that use contrast
// as their first step.
#pragma once

#include "common/pixel.h"

namespace gfx {

// The channel table of contrast(amount); amount must not be NaN.
ChannelTable contrastTable(float amount);

}  // namespace gfx
