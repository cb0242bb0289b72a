// Running test code where a run-away or self-limiting call cannot harm the
// rest of the suite, in each platform's own form: a forked child on POSIX
// (WebAssembly, which cannot fork, runs the work in place);
// on Windows, which has no fork, the calling process itself, with a watchdog
// that ends the program when the time is up.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <condition_variable>
#include <mutex>
#include <thread>
#else
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace gfxtest {

#if defined(_WIN32)

// Runs `work`, then hands back the `count` words at `words`. A call still
// running after `limit` cannot be stopped from inside the process and would
// go on writing the shared context, so the program ends there and then,
// failing the test with a message.
inline std::optional<std::vector<uint32_t>> runIsolatedWithin(std::chrono::milliseconds limit,
                                                              const std::function<void()>& work,
                                                              const uint32_t* words, size_t count) {
  std::mutex m;
  std::condition_variable finishedSignal;
  bool finished = false;
  std::thread worker([&] {
    work();
    std::lock_guard<std::mutex> lock(m);
    finished = true;
    finishedSignal.notify_one();
  });
  {
    std::unique_lock<std::mutex> lock(m);
    if (!finishedSignal.wait_for(lock, limit, [&] { return finished; })) {
      std::fprintf(stderr, "the effect did not finish within %lld ms; ending the program\n",
                   static_cast<long long>(limit.count()));
      std::fflush(nullptr);
      std::_Exit(1);
    }
  }
  worker.join();
  return std::vector<uint32_t>(words, words + count);
}

// Runs `body` and gives its result. Without fork it runs in this process:
// bodies that would set a process-wide limit use limitAddressSpace, which
// sets none here.
inline std::optional<int> resultInChildProcess(const std::function<int()>& body, std::string* death) {
  (void)death;
  return body();
}

// Windows (and wine) can cap a job's memory, but wine does not enforce it.
inline bool limitAddressSpace(size_t /*margin*/) { return false; }

#else

// Runs `work` in a forked child and hands back the `count` words at `words`
// as the child leaves them. Returns nothing when the child has not finished
// within `limit`; it is then killed, so a run-away effect fails the test
// instead of stalling the whole suite.
inline std::optional<std::vector<uint32_t>> runIsolatedWithin(std::chrono::milliseconds limit,
                                                              const std::function<void()>& work,
                                                              const uint32_t* words, size_t count) {
#if defined(__EMSCRIPTEN__)
  // No processes to fork there: the work runs here, and the test's own time
  // limit in CTest stands in for the child's.
  (void)limit;
  work();
  return std::vector<uint32_t>(words, words + count);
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
    work();
    const auto* bytes = reinterpret_cast<const char*>(words);
    size_t left = count * sizeof(uint32_t);
    while (left > 0) {
      const ssize_t written = write(fds[1], bytes, left);
      if (written <= 0) _exit(2);
      bytes += written;
      left -= static_cast<size_t>(written);
    }
    _exit(0);
  }
  close(fds[1]);

  std::vector<uint32_t> result(count);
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

// Runs `body` in a forked child, so that limits it sets on its process end
// with it, and gives the child's exit code; nothing, and the cause in
// `death`, when the child did not exit normally.
inline std::optional<int> resultInChildProcess(const std::function<int()>& body, std::string* death) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    *death = "fork failed";
    return std::nullopt;
  }
  if (child == 0) _exit(body());
  int status = 0;
  if (waitpid(child, &status, 0) != child) {
    *death = "waitpid failed";
    return std::nullopt;
  }
  if (!WIFEXITED(status)) {
    *death = "the child died with signal " + std::to_string(WTERMSIG(status));
    return std::nullopt;
  }
  return WEXITSTATUS(status);
}

namespace detail {

inline size_t addressSpaceInUse() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long pages = 0;
  const int n = std::fscanf(f, "%lu", &pages);
  std::fclose(f);
  return n == 1 ? pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace detail

// Limits this process's address space to what it uses now plus `margin`.
// False when no limit could be set.
inline bool limitAddressSpace(size_t margin) {
  const size_t inUse = detail::addressSpaceInUse();
  if (inUse == 0) return false;
  const rlimit limit{inUse + margin, inUse + margin};
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

#endif

}  // namespace gfxtest
