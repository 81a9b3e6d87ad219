// Process running and file helpers for end-to-end tests; see run_binary.h.
#include "support/run_binary.h"
#include "base/option_table.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace peltrix::test {

namespace {

// Drains both pipes until the child closes them; reading them in turn would
// dead-lock on a child that fills one while we wait on the other.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  // Polls both pipes together; a closed pipe's descriptor becomes -1, which poll skips, and the
  // loop ends once both have closed.
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  char buf[4096];
  while (open_count > 0) {
    // Without a timeout, poll waits until one pipe has data or has hung up. An interrupted call is
    // retried, and any other failure stops draining.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      // After the child closes a pipe, poll reports a hang-up and this read returns 0. EOF, or any
      // read error other than EINTR, closes that pipe; an interrupted read is retried on the next
      // poll.
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

namespace {

ProcessResult run_child(const std::vector<std::string>& argv, const std::string& cwd, long file_size_limit,
                        const char* locale, int uid) {
  ProcessResult result;
  std::vector<char*> cargv;
  // execvp takes non-const char pointers. They point into `argv`, which lives for the whole run,
  // and the list must end in a null pointer.
  for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);

  int out_pipe[2];
  int err_pipe[2];
  int exec_pipe[2];  // closed on a successful exec; carries errno otherwise
  // Because exec_pipe is close-on-exec, a successful exec closes the child's write end and the
  // parent reads EOF. Any failure before or during exec writes errno there instead.
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe2(exec_pipe, O_CLOEXEC) != 0) {
    result.started = false;
    return result;
  }
  // Timing starts before fork, so `seconds` includes process start-up.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // With stdin on /dev/null, a program that reads input sees EOF at once instead of waiting.
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[0]);
    close(err_pipe[1]);
    close(exec_pipe[0]);
    // The soft and hard limits are both set, so the program cannot raise the cap. Ignoring SIGXFSZ
    // makes an over-limit write fail instead of killing the child.
    if (file_size_limit >= 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit lim{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    setenv("LC_ALL", locale, 1);
    // The streams are the user's own, so that the program may open them
    // again by name (/dev/stderr), as it could in a shell of that user.
    const bool as_user =
        uid < 0 || (fchown(1, static_cast<uid_t>(uid), static_cast<gid_t>(uid)) == 0 &&
                    fchown(2, static_cast<uid_t>(uid), static_cast<gid_t>(uid)) == 0 && setgroups(0, nullptr) == 0 && setgid(static_cast<gid_t>(uid)) == 0 && setuid(static_cast<uid_t>(uid)) == 0);
    // Groups and gid are changed before uid, because once setuid drops root the others can no
    // longer change. chdir comes last, so the directory is checked with the user's rights.
    if (as_user && chdir(cwd.c_str()) == 0) execvp(cargv[0], cargv.data());
    int e = errno;
    ssize_t ignored = write(exec_pipe[1], &e, sizeof e);
    (void)ignored;
    // 127 is the status a shell gives for a command it cannot run.
    _exit(127);
  }
  // The parent closes its write ends. Otherwise drain would never see EOF, and the read of
  // exec_pipe would block forever after a successful exec.
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(exec_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    close(exec_pipe[0]);
    result.started = false;
    return result;
  }
  int exec_errno = 0;
  if (read(exec_pipe[0], &exec_errno, sizeof exec_errno) == static_cast<ssize_t>(sizeof exec_errno)) {
    result.started = false;
  }
  close(exec_pipe[0]);
  // The pipes are drained before waiting. Waiting first could deadlock with a child blocked on a
  // full pipe.
  drain(out_pipe[0], err_pipe[0], result.out, result.err);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    // For example, a child killed by SIGKILL (9) gets status 137. If it neither exited nor was
    // signalled, status stays -1.
    result.status = 128 + WTERMSIG(wstatus);
  }
  return result;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& cwd, long file_size_limit,
                          const char* locale) {
  return run_child(argv, cwd, file_size_limit, locale, -1);
}

ProcessResult run_process_as(int uid, const std::vector<std::string>& argv, const std::string& cwd) {
  return run_child(argv, cwd, -1, "C", uid);
}

bool diagnostic_lines(const std::string& err) {
  if (err.empty() || err.back() != '\n') return false;
  // The check above guarantees a final '\n', so find always succeeds and the last step sets `at`
  // to size. An empty line in the middle fails the prefix test.
  for (size_t at = 0; at < err.size(); at = err.find('\n', at) + 1) {
    if (err.compare(at, 9, "peltrix: ") != 0) return false;
  }
  return true;
}

ProcessResult run_peltrix(const std::vector<std::string>& args, const std::string& cwd, long file_size_limit,
                          const char* locale) {
  std::vector<std::string> argv{PELTRIX_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessResult r = run_process(argv, cwd, file_size_limit, locale);
  // EXPECT rather than ASSERT lets the caller still inspect the result.
  EXPECT_TRUE(r.started) << "cannot execute " << PELTRIX_BINARY;
  return r;
}

ScratchDir::ScratchDir() {
  // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
  char templ[] = "/tmp/peltrix-test-XXXXXX";
  const char* p = mkdtemp(templ);
  // On failure path_ stays empty, which makes the destructor do nothing.
  if (!p) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return;
  }
  path_ = p;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> ScratchDir::entries() const {
  std::vector<std::string> names;
  std::error_code ec;
  // With an error_code, a missing directory gives an empty list instead of throwing.
  for (const auto& e : std::filesystem::directory_iterator(path_, ec)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) ADD_FAILURE() << "cannot write " << path;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat counts a dangling symlink as existing.
  return lstat(path.c_str(), &st) == 0;
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    // For example, "a\nb" becomes "a\r\nb". An existing "\r\n" would become "\r\r\n".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool crlf_lines(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // For example, "a\r\n" passes and "a\n" fails here. "a\r\nb" fails on the last line of the
    // function.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
  }
  return text.empty() || text.back() == '\n';
}

// Built by appending: GCC 12 with link-time optimisation warns falsely about
// std::string("\n") + a long array.
std::string banner_text() {
  std::string s = "\n";
  s += kBanner;
  return s;
}

// The qualified name calls the library's usage text; unqualified, this function would call itself.
std::string usage_text() { return banner_text() + "\n" + peltrix::usage_text(); }

std::string console_prefix(const std::string& input, const std::string& output) {
  return banner_text() + "\nInput  = " + input + "\nOutput = " + output + "\n\n";
}

std::string track_line(int track, int channel1) {
  return "Track" + std::to_string(track) + " = Midi-Ch." + std::to_string(channel1) + "\n";
}

std::string completed_tail() {
  std::string s = "\n";
  s += kCompleted;
  return s;
}

std::string error_tail(Msg m, const std::string& arg) {
  std::string msg = message_format(m);
  size_t at = msg.find("%s");
  // Only the first "%s" is replaced. A message without one is left unchanged.
  if (at != std::string::npos) msg.replace(at, 2, arg);
  return "\nERROR : " + msg + "\n\n";
}

}  // namespace peltrix::test
