// Built only in the sanitizer suite, where it must be caught: it reads one
// word past a heap buffer, or overflows a signed integer, as the first
// argument asks. Its test passes only on the sanitizer's own report, so a
// suite that has quietly lost its sanitizers fails here instead of passing
// everything.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Opaque to the optimiser, so neither fault is folded away at compile time.
volatile int opaqueCount = 7;
volatile int opaqueMax = INT_MAX;

int readPastTheEnd() {
  const int count = opaqueCount;
  auto* words = static_cast<unsigned*>(std::malloc(sizeof(unsigned) * static_cast<size_t>(count)));
  for (int i = 0; i < count; ++i) words[i] = static_cast<unsigned>(i);
  const unsigned past = words[count];  // one word beyond the buffer
  std::free(words);
  return static_cast<int>(past & 1u);
}

int overflowSigned() {
  const int big = opaqueMax;
  return big + opaqueCount;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int result = 0;
  if (std::strcmp(argv[1], "read-past-end") == 0) result = readPastTheEnd();
  else if (std::strcmp(argv[1], "signed-overflow") == 0) result = overflowSigned();
  else return 2;
  // Reached only when nothing caught the fault.
  std::printf("canary not caught (%d)\n", result);
  return 0;
}
