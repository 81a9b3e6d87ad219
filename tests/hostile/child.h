// Runs the converter as a child process and reports, besides its status and
// console bytes, its wall time; `peak_memory_kb` measures the peak resident
// memory of one run. A file size limit can be set for the child to make writes
// to its output fail.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace peltrix::test {

struct ChildRun {
  int status = -1;  // exit status; 128 + signal number when killed
  std::string out;
  std::string err;
  double seconds = 0;
};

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

// `file_size_limit` >= 0 caps the size of every file the child writes; a write
// past it then fails instead of raising SIGXFSZ.
inline ChildRun run_child(const std::vector<std::string>& args, const std::string& cwd,
                          long file_size_limit = -1) {
  ChildRun r;
  std::vector<std::string> argv{PELTRIX_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return r;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (file_size_limit >= 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit lim{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    if (chdir(cwd.c_str()) == 0) execv(cargv[0], cargv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    ADD_FAILURE() << "fork failed";
    return r;
  }
  // Both pipes are drained together: a child that fills one while the other
  // is being waited on would never finish.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_count = 2;
  char buf[4096];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(wstatus)) {
    r.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    r.status = 128 + WTERMSIG(wstatus);
  }
  return r;
}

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
