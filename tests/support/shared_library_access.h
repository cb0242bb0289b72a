// What the shared-library tests need of the platform, in its own form: the
// names a library file exports (the dynamic symbol table of an ELF file, the
// export directory of a Windows DLL), and loading a library by name and
// looking functions up in it (dlopen and dlsym, LoadLibrary and
// GetProcAddress).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#endif

namespace gfxtest {

// Offsets are 64-bit, as in a 64-bit ELF file, whatever the reader's size_t.
template <class T>
T readAt(const std::vector<char>& file, uint64_t offset) {
  T value{};
  if (offset + sizeof(T) <= file.size())
    std::memcpy(&value, file.data() + static_cast<size_t>(offset), sizeof(T));
  return value;
}

inline std::string stringAt(const std::vector<char>& file, uint64_t offset) {
  if (offset >= file.size()) return {};
  const char* text = file.data() + static_cast<size_t>(offset);
  return std::string(text, strnlen(text, file.size() - static_cast<size_t>(offset)));
}

#if defined(_WIN32)

namespace detail {

// The file offset of a relative virtual address, through the section that
// holds it; 0 when none does.
inline size_t fileOffsetOf(const std::vector<char>& file, size_t sections, unsigned count, uint32_t rva) {
  for (unsigned i = 0; i < count; ++i) {
    const size_t at = sections + size_t{i} * 40;
    const auto size = readAt<uint32_t>(file, at + 8), address = readAt<uint32_t>(file, at + 12);
    const auto rawSize = readAt<uint32_t>(file, at + 16), rawOffset = readAt<uint32_t>(file, at + 20);
    if (rva >= address && rva < address + (size > rawSize ? size : rawSize))
      return rawOffset + (rva - address);
  }
  return 0;
}

}  // namespace detail

// The names in the DLL's export directory; `problem` says why there are
// none, or that some export has no name (an export by ordinal only).
inline std::set<std::string> exportedNames(const std::vector<char>& file, std::string* problem) {
  std::set<std::string> names;
  if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') {
    *problem = "not a PE file";
    return names;
  }
  const size_t pe = readAt<uint32_t>(file, 0x3C);
  if (readAt<uint32_t>(file, pe) != 0x00004550u) {
    *problem = "no PE signature";
    return names;
  }
  const unsigned sectionCount = readAt<uint16_t>(file, pe + 6);
  const size_t optional = pe + 24;
  const size_t sections = optional + readAt<uint16_t>(file, pe + 20);
  const bool plus = readAt<uint16_t>(file, optional) == 0x20B;  // PE32+ (64-bit) or PE32
  const auto exportRva = readAt<uint32_t>(file, optional + (plus ? 112 : 96));
  const size_t directory = detail::fileOffsetOf(file, sections, sectionCount, exportRva);
  if (exportRva == 0 || directory == 0) {
    *problem = "no export directory";
    return names;
  }
  const auto functionCount = readAt<uint32_t>(file, directory + 20);
  const auto nameCount = readAt<uint32_t>(file, directory + 24);
  const size_t nameTable =
      detail::fileOffsetOf(file, sections, sectionCount, readAt<uint32_t>(file, directory + 32));
  for (uint32_t i = 0; i < nameCount; ++i) {
    const auto nameRva = readAt<uint32_t>(file, nameTable + size_t{i} * 4);
    names.insert(stringAt(file, detail::fileOffsetOf(file, sections, sectionCount, nameRva)));
  }
  if (functionCount != nameCount)
    *problem = std::to_string(functionCount - nameCount) + " export(s) without a name";
  return names;
}

// Loads the library the way Windows hosts do, by its file name, from the
// directory that holds it.
inline void* openLibrary(const std::string& path, std::string* error) {
  const size_t slash = path.find_last_of("/\\");
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  SetDllDirectoryA(directory.c_str());
  HMODULE module = LoadLibraryA(name.c_str());
  SetDllDirectoryA(nullptr);
  if (module == nullptr)
    *error = "LoadLibraryA(" + name + ") failed with error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(module);
}

// The function's address as a function pointer type of the caller's.
template <class F>
F findFunction(void* library, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)));
}

inline void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

#else

namespace detail {

// The names defined in the dynamic symbol table of an ELF file whose class
// (32- or 64-bit) the types give.
template <class Header, class Section, class Symbol>
std::set<std::string> definedDynamicSymbols(const std::vector<char>& file) {
  std::set<std::string> names;
  const auto header = readAt<Header>(file, 0);
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    const auto section = readAt<Section>(file, header.e_shoff + size_t{i} * header.e_shentsize);
    if (section.sh_type != SHT_DYNSYM) continue;
    const auto strings = readAt<Section>(file, header.e_shoff + size_t{section.sh_link} * header.e_shentsize);
    for (size_t offset = 0; offset + sizeof(Symbol) <= section.sh_size; offset += sizeof(Symbol)) {
      const auto symbol = readAt<Symbol>(file, section.sh_offset + offset);
      // Undefined symbols are what we import; absolute ones name version nodes.
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx == SHN_ABS || symbol.st_name == 0) continue;
      names.insert(stringAt(file, strings.sh_offset + symbol.st_name));
    }
  }
  return names;
}

}  // namespace detail

// The names that the library defines in its dynamic symbol table, read from
// the ELF file itself; `problem` says why there are none.
inline std::set<std::string> exportedNames(const std::vector<char>& file, std::string* problem) {
  if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
    *problem = "not an ELF file";
    return {};
  }
  if (file[EI_CLASS] == ELFCLASS64)
    return detail::definedDynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(file);
  return detail::definedDynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(file);
}

inline void* openLibrary(const std::string& path, std::string* error) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) *error = dlerror();
  return library;
}

template <class F>
F findFunction(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

inline void closeLibrary(void* library) { dlclose(library); }

#endif

}  // namespace gfxtest
