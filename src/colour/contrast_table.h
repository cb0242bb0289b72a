// The contrast curve as a table, shared with the filters that use contrast
// as their first step, and the closed form that most such tables have.
#pragma once

#include <optional>

#include "common/pixel.h"
#include "common/row_kernels.h"

namespace gfx {

// (amount + 100) / 100 rounded to single precision, whose square is the
// contrast factor; amount must not be NaN.
float contrastFactor(float amount);
// The channel table of contrast(amount); amount must not be NaN.
ChannelTable contrastTable(float amount);
// The same from the factor (amount + 100) / 100 as rounded to single
// precision; any factor but NaN.
ChannelTable contrastTableOfFactor(float factor);

// A line that gives every entry of `table` exactly, if there is one.
std::optional<ChannelLine> channelLineOf(const ChannelTable& table);

// The line of contrast(2), the halftone's first step, known without building
// its table.
ChannelLine stretchByTwoLine();

}  // namespace gfx
