// A plain main for the fuzz target: runs every stored input given on the
// command line (files, or directories of them) once, as libFuzzer would, so
// that the corpus runs under CTest with any compiler. It then fails unless the
// corpus called all 21 exports, ran every effect on every dispatch path this
// processor has, had initEffects refuse both a hostile size and a null
// buffer, and applied a contrast curve that is a line with exceptions: a
// corpus that has lost its reach would otherwise pass unnoticed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_coverage.h"
#include "robustness_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::filesystem::path> inputsOf(const std::vector<std::string>& arguments) {
  std::vector<std::filesystem::path> files;
  for (const std::string& argument : arguments) {
    if (std::filesystem::is_directory(argument)) {
      for (const auto& entry : std::filesystem::directory_iterator(argument))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.emplace_back(argument);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::filesystem::path> files = inputsOf({argv + 1, argv + argc});
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s corpus-directory-or-file...\n", argv[0]);
    return 2;
  }
  for (const auto& file : files) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return 2;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(stream),
                                     std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }

  const fuzzing::Coverage& reached = fuzzing::coverage();
  const auto paths = robustness::dispatchPaths();
  int missing = 0;
  auto lacks = [&missing](const std::string& what) {
    std::fprintf(stderr, "the corpus does not reach: %s\n", what.c_str());
    ++missing;
  };
  for (size_t e = 0; e < fuzzing::kExportCount; ++e)
    if (reached.exportCalls[e] == 0) lacks(std::string("a call of ") + fuzzing::exportName(e));
  for (size_t e = 0; e < fuzzing::kEffectCount; ++e)
    for (size_t p = 0; p < paths.size() && p < fuzzing::kMaxPaths; ++p)
      if (reached.effectRuns[e][p] == 0)
        lacks(std::string(fuzzing::exportName(e + 2)) + " on an image, on the " + paths[p]->name + " path");
  if (reached.acceptedAttaches == 0) lacks("an accepted initEffects");
  if (reached.refusedSizes == 0) lacks("initEffects refusing a hostile size");
  if (reached.refusedNullBuffers == 0) lacks("initEffects refusing a null buffer");
  if (reached.contrastLinesWithExceptions == 0) lacks("gfxContrast with a curve that is a line with exceptions");

  std::printf(
      "%zu inputs replayed on %zu dispatch path(s); %llu attachments, %llu refused sizes, %llu refused "
      "null buffers\n",
      files.size(), paths.size(), static_cast<unsigned long long>(reached.acceptedAttaches),
      static_cast<unsigned long long>(reached.refusedSizes),
      static_cast<unsigned long long>(reached.refusedNullBuffers));
  for (size_t e = 0; e < fuzzing::kExportCount; ++e)
    std::printf("  %-17s %6llu calls\n", fuzzing::exportName(e),
                static_cast<unsigned long long>(reached.exportCalls[e]));
  return missing == 0 ? 0 : 1;
}
