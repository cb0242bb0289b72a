// Page-granular memory for the tests of the caller's buffer bounds, in each
// platform's own form: mmap and mprotect on POSIX, VirtualAlloc and
// VirtualProtect on Windows.
#pragma once

#include <cstddef>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace gfxtest {

#if defined(_WIN32)

inline size_t pageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

// Whole pages that can be neither read nor written until protectPages opens
// them; nullptr when the address space cannot be had.
inline void* mapInaccessiblePages(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
}

inline bool protectPages(void* first, size_t bytes, bool accessible) {
  DWORD previous = 0;
  return VirtualProtect(first, bytes, accessible ? PAGE_READWRITE : PAGE_NOACCESS, &previous) != 0;
}

// Writable zero pages that take memory only where they are touched;
// nullptr when the address space cannot be had.
inline void* mapUntouchedPages(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

inline void unmapPages(void* first, size_t /*bytes*/) { VirtualFree(first, 0, MEM_RELEASE); }

#else

inline size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

inline void* mapInaccessiblePages(size_t bytes) {
  void* m = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return m == MAP_FAILED ? nullptr : m;
}

inline bool protectPages(void* first, size_t bytes, bool accessible) {
  return mprotect(first, bytes, accessible ? PROT_READ | PROT_WRITE : PROT_NONE) == 0;
}

inline void* mapUntouchedPages(size_t bytes) {
  void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return m == MAP_FAILED ? nullptr : m;
}

inline void unmapPages(void* first, size_t bytes) { munmap(first, bytes); }

#endif

}  // namespace gfxtest
