// 128-bit unsigned integers, for exact products of two 64-bit values; the
// extension keyword keeps pedantic builds quiet about them.
#pragma once

namespace gfx {

__extension__ typedef unsigned __int128 Uint128;

}  // namespace gfx
