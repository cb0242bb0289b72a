// The kernel table chosen on a processor whose features are known from
// outside the library: CI runs this program under emulated processor models
// and names the table each must get in GFX_EXPECT_KERNELS. Only this test
// program reads the variable; the library reads no environment. Without it
// the processor's own answer is all there is, which the other dispatch tests
// check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/cpu_features.h"
#include "common/row_kernels.h"
#include "support/kernel_paths.h"

namespace {

std::string namesOf(const std::vector<const gfx::RowKernels*>& paths) {
  std::string names;
  for (const gfx::RowKernels* path : paths) {
    if (!names.empty()) names += ' ';
    names += path->name;
  }
  return names;
}

TEST(KernelDispatchTest, ChoosesTheTableExpectedForThisProcessor) {
  const char* expected = std::getenv("GFX_EXPECT_KERNELS");
  if (expected == nullptr) return;
  const gfx::CpuFeatures features = gfx::detectCpuFeatures();
  const std::vector<const gfx::RowKernels*> paths = gfxtest::supportedKernelPaths();
  const std::string seen = std::string("detected sse41 ") + (features.sse41 ? "yes" : "no") + ", avx2 " +
                           (features.avx2 ? "yes" : "no") + "; tables this processor may run: " + namesOf(paths);
  EXPECT_STREQ(gfx::rowKernels().name, expected) << seen;
  // A table that the processor cannot run must not be offered to the
  // tests either: the fastest one offered is the expected one.
  ASSERT_FALSE(paths.empty());
  EXPECT_STREQ(paths.back()->name, expected) << seen;
}

}  // namespace
