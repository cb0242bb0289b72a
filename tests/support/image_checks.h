// Helpers shared by the effect tests: building words, running one effect on a
// freshly attached image, comparing images with readable failure output, and
// running an effect in a child process that is stopped when it takes too long.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gfxeffects.h"
#include "support/attached_image.h"

namespace gfxtest {

using Words = std::vector<uint32_t>;

constexpr uint32_t word(uint32_t top, uint32_t red, uint32_t green, uint32_t blue) {
  return (top & 0xFFu) << 24 | (red & 0xFFu) << 16 | (green & 0xFFu) << 8 | (blue & 0xFFu);
}

constexpr uint32_t rgb(uint32_t red, uint32_t green, uint32_t blue) { return word(0, red, green, blue); }

// The same value in all three channels, top byte 0.
constexpr uint32_t grey(uint32_t value) { return (value & 0xFFu) * 0x010101u; }

// A small image with every channel and top byte different, for the filters
// whose passes repeat.
inline const Words kMixed = {
    0xABD3DC16u, 0xABA70427u, 0xABD6651Cu, 0xAB0DAA96u, 0xABC21F1Cu, 0xAB3EAD62u, 0xABCD1DCFu,
    0xABAF5AADu, 0xAB20DA77u, 0xABAFE533u, 0xAB69ACC4u, 0xAB961BAFu, 0xAB261EB2u, 0xAB525F36u,
    0xAB651369u, 0xAB7E7099u, 0xABE6791Bu, 0xABBB6CC6u, 0xAB44FDE8u, 0xABD01027u,
};
inline constexpr int kMixedWidth = 5;
inline constexpr int kMixedHeight = 4;

inline std::string formatWord(uint32_t w) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X", w >> 24, (w >> 16) & 0xFFu, (w >> 8) & 0xFFu,
                w & 0xFFu);
  return text;
}

inline std::string formatImage(const Words& words, int width) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    text += formatWord(words[i]);
    text += (width > 0 && (i + 1) % static_cast<size_t>(width) == 0) ? "\n" : " ";
  }
  return text;
}

// Compares two images word for word and, on a mismatch, prints both as grids
// together with the first differing position.
inline ::testing::AssertionResult sameImage(const Words& actual, const Words& expected, int width) {
  if (actual == expected) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  if (actual.size() != expected.size()) {
    failure << "size " << actual.size() << ", expected " << expected.size() << "\n";
  } else {
    for (size_t i = 0; i < actual.size(); ++i) {
      if (actual[i] != expected[i]) {
        const size_t w = static_cast<size_t>(width > 0 ? width : 1);
        failure << "first difference at (" << i % w << ", " << i / w << "): " << formatWord(actual[i])
                << ", expected " << formatWord(expected[i]) << "\n";
        break;
      }
    }
  }
  return failure << "actual:\n"
                 << formatImage(actual, width) << "expected:\n"
                 << formatImage(expected, width);
}

// Attaches `input` as a width x height image, runs `effect` and returns the
// image it leaves. The image is detached again before this returns.
inline Words runEffect(int width, int height, Words input, const std::function<void()>& effect) {
  AttachedImage image(width, height, std::move(input));
  effect();
  return image.words();
}

// Runs `effect` on the attached image inside a forked child and hands back the
// image the child ends with. Returns nothing when the child has not finished
// within `limit`; the child is then killed, so a run-away effect fails the
// test instead of stalling the whole suite.
inline std::optional<Words> runInChildWithin(std::chrono::milliseconds limit, AttachedImage& image,
                                             const std::function<void()>& effect) {
#if defined(__EMSCRIPTEN__)
  // No processes to fork there: the effect runs here, and the test's own
  // time limit in CTest stands in for the child's.
  (void)limit;
  effect();
  return image.words();
#endif
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return std::nullopt;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  if (child == 0) {
    close(fds[0]);
    effect();
    const auto* bytes = reinterpret_cast<const char*>(image.data());
    size_t left = image.words().size() * sizeof(uint32_t);
    while (left > 0) {
      const ssize_t written = write(fds[1], bytes, left);
      if (written <= 0) _exit(2);
      bytes += written;
      left -= static_cast<size_t>(written);
    }
    _exit(0);
  }
  close(fds[1]);

  Words result(image.words().size());
  auto* bytes = reinterpret_cast<char*>(result.data());
  size_t left = result.size() * sizeof(uint32_t);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool finished = true;
  while (left > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      finished = false;
      break;
    }
    pollfd waiting{fds[0], POLLIN, 0};
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    if (poll(&waiting, 1, static_cast<int>(wait)) <= 0) continue;
    const ssize_t got = read(fds[0], bytes, left);
    if (got <= 0) {
      finished = false;
      break;
    }
    bytes += got;
    left -= static_cast<size_t>(got);
  }
  close(fds[0]);
  if (!finished) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return result;
}

// One per-pixel case: every `before` word must turn into its `after` word.
struct WordCase {
  std::string name;
  std::function<void()> effect;
  std::vector<std::pair<uint32_t, uint32_t>> words;  // before, after
};

// Runs a per-pixel case on an image of two rows, the second holding the
// words in reverse order, so that a fault in how the rows or the word count
// are walked shows up as well as a wrong word.
inline void expectPerPixel(const WordCase& c) {
  SCOPED_TRACE(c.name);
  const int width = static_cast<int>(c.words.size());
  Words before;
  Words after;
  for (const auto& [from, to] : c.words) {
    before.push_back(from);
    after.push_back(to);
  }
  for (auto it = c.words.rbegin(); it != c.words.rend(); ++it) {
    before.push_back(it->first);
    after.push_back(it->second);
  }
  EXPECT_TRUE(sameImage(runEffect(width, 2, before, c.effect), after, width));
}

// Filters that stop once a pass changes no word: any pass count past the
// settling point, INT32_MAX included, must come back at once with the
// settled image.
inline void expectHugePassCountGivesTheSettledImage(int width, int height, const Words& start,
                                                     void (*filter)(int32_t), const char* name) {
  Words settled;
  int passesToSettle = 0;
  {
    AttachedImage image(width, height, start);
    Words previous;
    while (image.words() != previous && passesToSettle < 10000) {
      previous = image.words();
      filter(1);
      ++passesToSettle;
    }
    settled = image.words();
  }
  ASSERT_LT(passesToSettle, 10000) << "the test image never settles under " << name;
  EXPECT_TRUE(sameImage(runEffect(width, height, start, [&] { filter(passesToSettle + 50); }), settled, width));

  AttachedImage image(width, height, start);
  const auto result = runInChildWithin(std::chrono::seconds(10), image, [filter] { filter(INT32_MAX); });
  ASSERT_TRUE(result.has_value()) << name << "(INT_MAX) did not finish within 10 s";
  EXPECT_TRUE(sameImage(*result, settled, width));
}

}  // namespace gfxtest
