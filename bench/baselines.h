// The two yardsticks every effect is measured against: what it costs just to
// move the image once, and to touch every word of it in place; and a third
// that touches no memory, to show how fast the cores ran against the memory
// in a run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

// XORs every word with `bits`, with the widest vectors this processor has:
// the cheapest possible in-place pass, one read and one write per word.
void xorWords(uint32_t* words, size_t count, uint32_t bits);

// The instruction set xorWords picked ("avx2", "sse2" or "scalar").
const char* xorWordsPath();

// A fixed amount of register-only vector work for `count` words: eight
// 16-bit multiply-adds per word, on enough independent chains to be bound by
// the multipliers' throughput rather than a chain's latency, in the
// instruction set xorWords uses, and no memory traffic. The result only
// keeps the work from being optimised away.
uint32_t computeOnly(size_t count);

}  // namespace bench
