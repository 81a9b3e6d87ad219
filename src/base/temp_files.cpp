// The run's temporary files, and their removal when a signal stops the run.
// The signal handler may only touch what is safe there: a fixed table of
// names, each marked in use by an atomic state only once its name is whole.
#include "base/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace peltrix {
namespace {

// A run writes a handful of files at once: the converter its output and
// report, the renderer its preview, picture and export.
constexpr int kSlots = 16;
constexpr size_t kNameBytes = 4096;

// The table is the process's, not a run's: a signal handler is given no
// context, so what it removes must be where it can find it. A slot is
// claimed (kClaimed) before its name is written and shows in use (kInUse)
// only once the name is whole, so that threads writing files side by side
// never share a slot and the handler never reads half a name.
enum SlotState : int { kFree, kClaimed, kInUse };
struct Slot {
  std::atomic<int> state{kFree};
  char name[kNameBytes];
};
Slot g_slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the states");

void remove_all_now() {
  for (Slot& s : g_slots) {
    if (s.state.load() != kInUse) continue;
#ifdef _WIN32
    DeleteFileA(s.name);
#else
    unlink(s.name);
#endif
  }
}

#ifdef _WIN32

BOOL WINAPI on_console_event(DWORD) {
  remove_all_now();
  return FALSE;  // the default handling ends the process
}

void install_handlers() { SetConsoleCtrlHandler(on_console_event, TRUE); }

// Signals are not held on Windows: the console's events come on a thread of
// their own, and a name is marked in use only once it is whole.
struct HeldSignals {};

#else

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void on_signal(int sig) {
  remove_all_now();
  // Ends the run the way the signal would have, so that whoever started it
  // sees what stopped it.
  signal(sig, SIG_DFL);
  raise(sig);
}

void install_handlers() {
  for (int sig : kSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;  // nohup and the like
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

// Holds the three signals back while a file and its entry in the table
// change together.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t old_;
};

#endif

void remember(const std::string& name) {
  static const bool installed = (install_handlers(), true);
  (void)installed;
  if (name.size() >= kNameBytes) return;  // not removed on a signal; still unique
  for (Slot& s : g_slots) {
    int free = kFree;
    if (!s.state.compare_exchange_strong(free, kClaimed)) continue;
    std::memcpy(s.name, name.c_str(), name.size() + 1);
    s.state.store(kInUse);
    return;
  }
}

void forget(const std::string& name) {
  for (Slot& s : g_slots) {
    if (s.state.load() == kInUse && name == s.name) {
      s.state.store(kFree);
      return;
    }
  }
}

// Eight letters and digits no other run is likely to draw: the clock, the
// process and a count, mixed.
std::string unique_part() {
  static std::atomic<uint64_t> count{0};
  uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (static_cast<uint64_t>(
#ifdef _WIN32
                    _getpid()
#else
                    getpid()
#endif
                        ) << 32) ^
               (count.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  // splitmix64's finish: every input bit moves every output bit.
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 0; i < 8; ++i) {
    s += kDigits[x % 36];
    x /= 36;
  }
  return s;
}

int create_exclusive(const std::string& name, unsigned mode) {
#ifdef _WIN32
  (void)mode;
  // Shared for deleting, so that the console's handler can remove it while open.
  HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    switch (GetLastError()) {
      case ERROR_FILE_EXISTS:
      case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
      case ERROR_ACCESS_DENIED: errno = EACCES; break;
      case ERROR_PATH_NOT_FOUND:
      case ERROR_FILE_NOT_FOUND: errno = ENOENT; break;
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
      case ERROR_FILENAME_EXCED_RANGE: errno = ENAMETOOLONG; break;
      default: errno = EIO; break;
    }
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EIO;
  }
  return fd;
#else
  return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
#endif
}

}  // namespace

int create_temp_file(const std::string& folder, unsigned mode, std::string& name) {
  const std::string prefix = folder.empty() ? std::string() : folder + "/";
  // A clash with a name already there (a user's file, another run's, a
  // leftover) only draws another name.
  for (int tries = 0; tries < 100; ++tries) {
    std::string candidate = prefix + ".peltrix-" + unique_part();
    [[maybe_unused]] HeldSignals held;
    const int fd = create_exclusive(candidate, mode);
    if (fd >= 0) {
      remember(candidate);
      name = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool rename_temp_file(const std::string& name, const std::string& to, int& error) {
  [[maybe_unused]] HeldSignals held;
  std::error_code ec;
  std::filesystem::rename(name, to, ec);
  if (ec) {
    error = ec.value();
    return false;
  }
  forget(name);
  return true;
}

void remove_temp_file(const std::string& name) {
  [[maybe_unused]] HeldSignals held;
  std::remove(name.c_str());
  forget(name);
}

}  // namespace peltrix
