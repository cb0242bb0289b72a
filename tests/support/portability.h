// Small stand-ins for what some platforms' C++ libraries or runtimes lack,
// so that the tests themselves need no conditional code.
#pragma once

#include <cstring>
#include <type_traits>

namespace gfxtest {

// std::bit_cast, which emscripten's C++ library does not have yet.
template <class To, class From>
To bitCast(const From& from) {
  static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

// Whether the tests can start threads: WebAssembly built without -pthread
// cannot.
constexpr bool threadsAvailable() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  return false;
#else
  return true;
#endif
}

// Whether the tests can fork child processes: WebAssembly cannot.
constexpr bool childProcessesAvailable() {
#if defined(__EMSCRIPTEN__)
  return false;
#else
  return true;
#endif
}

}  // namespace gfxtest
