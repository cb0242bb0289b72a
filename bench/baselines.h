// The two yardsticks every effect is measured against: what it costs just to
// move the image once, and to touch every word of it in place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

// XORs every word with `bits`, with the widest vectors this processor has:
// the cheapest possible in-place pass, one read and one write per word.
void xorWords(uint32_t* words, size_t count, uint32_t bits);

// The instruction set xorWords picked ("avx2", "sse2" or "scalar").
const char* xorWordsPath();

}  // namespace bench
