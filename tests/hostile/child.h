// Limits of a hostile run, and `peak_memory_kb`, which measures the peak
// resident memory of one run of the converter.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace peltrix::test {

// Sanitizer builds run several times slower and keep shadow memory, so time
// limits are widened and memory limits are not checked there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif
inline constexpr double kSecondsPerRun = kSanitized ? 5.0 : 1.0;

// Runs `peltrix args...` in `cwd` (console output to /dev/null) and returns the
// peak resident memory of the converter in KiB, read from /proc as it exits,
// and its status; -1 for the memory when it could not be measured. The
// rusage of a child is no use here: it counts the test binary's own memory,
// which the child holds from the fork until its exec.
inline long peak_memory_kb(const std::vector<std::string>& args, const std::string& cwd, int& status) {
  std::vector<std::string> argv{PELTRIX_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  status = -1;
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    if (chdir(cwd.c_str()) == 0) execv(cargv[0], cargv.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  long peak = -1;
  bool traced = false;
  for (;;) {
    int ws = 0;
    if (waitpid(pid, &ws, 0) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (WIFEXITED(ws)) {
      status = WEXITSTATUS(ws);
      return peak;
    }
    if (WIFSIGNALED(ws)) {
      status = 128 + WTERMSIG(ws);
      return peak;
    }
    if (!WIFSTOPPED(ws)) continue;
    int deliver = 0;
    if (!traced) {
      // The stop after the exec: from here on, stop once more at the exit,
      // while the process still holds its memory.
      traced = true;
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
    } else if ((ws >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      std::ifstream proc("/proc/" + std::to_string(pid) + "/status");
      std::string line;
      while (std::getline(proc, line)) {
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stol(line.substr(6));
      }
    } else {
      deliver = WSTOPSIG(ws);
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(deliver)));
  }
}

}  // namespace peltrix::test
