// Writing a file without losing one: see output_file.h for the rules.
#include "base/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace peltrix {
namespace {

namespace fs = std::filesystem;

// Links are followed at most this far, as the system itself does.
constexpr int kMaxLinks = 40;

bool is_regular_name(const std::string& name) {
  std::error_code ec;
  return fs::symlink_status(name, ec).type() == fs::file_type::regular;
}

// Where a name's bytes end up: its links followed one by one, so that a
// dangling link still names the file it would create. False, with the
// system's error, when the links lead round in a circle.
bool follow_links(const std::string& name, fs::path& to, int& error) {
  fs::path p = name;
  std::error_code ec;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    if (!fs::is_symlink(fs::symlink_status(p, ec))) {
      to = p;
      return true;
    }
    // A link the system resolves to a pipe, a device or a terminal is
    // written through as it stands: the links of a process's own streams
    // (/dev/stderr) name things that have no path of their own.
    const fs::file_status through = fs::status(p, ec);
    if (!ec && fs::exists(through) && !fs::is_regular_file(through) && !fs::is_directory(through)) {
      to = p;
      return true;
    }
    const fs::path next = fs::read_symlink(p, ec);
    if (ec) {
      error = ec.value();
      return false;
    }
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  error = ELOOP;
  return false;
}

// 0 when this user may write `p` (a file, or a folder to make files in),
// else the system's reason.
int write_permission(const fs::path& p, bool folder) {
#ifdef _WIN32
  (void)folder;
  std::error_code ec;
  const fs::perms perms = fs::status(p, ec).permissions();
  if (ec) return ec.value();
  return (perms & fs::perms::owner_write) == fs::perms::none ? EACCES : 0;
#else
  return access(p.c_str(), folder ? W_OK | X_OK : W_OK) == 0 ? 0 : errno;
#endif
}

// The file's mode, and its owner where the process may set it, given to
// the file that replaces it. Failing to set the owner is not an error: a
// user who may not give a file away keeps it under their own name.
void copy_mode_and_owner(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
  std::error_code ec;
  const fs::perms perms = fs::status(from, ec).permissions();
  if (!ec) fs::permissions(to, perms, ec);
#else
  struct stat st {};
  if (stat(from.c_str(), &st) != 0) return;
  if (chown(to.c_str(), st.st_uid, st.st_gid) != 0) {
    // Keep the group at least, where the user belongs to it.
    if (chown(to.c_str(), static_cast<uid_t>(-1), st.st_gid) != 0) {
    }
  }
  chmod(to.c_str(), st.st_mode & 07777);
#endif
}

// A new file of this run's own, never one that is there already.
std::FILE* create_new(const fs::path& path, int& error) {
#ifdef _WIN32
  const int fd = _open(path.string().c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  std::FILE* f = fd < 0 ? nullptr : _fdopen(fd, "wb");
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  std::FILE* f = fd < 0 ? nullptr : fdopen(fd, "wb");
#endif
  error = errno;
  if (fd >= 0 && !f) {
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
  }
  return f;
}

}  // namespace

std::string FileFailure::words(const std::string& what) const {
  std::string w = std::string(opening ? "cannot open " : "cannot write ") + what + ": ";
  w += error != 0 ? std::strerror(error) : reason;
  if (partly) {
    w += written == 0 ? "; nothing was written to it"
                      : "; the first " + std::to_string(written) + " of its " + std::to_string(total) +
                            " bytes were written to it and stay there";
  }
  return w;
}

OutputFile::OutputFile(std::string name, Way way) : name_(std::move(name)), way_(way) {}

OutputFile::~OutputFile() {
  if (!done_) abandon();
}

bool OutputFile::fail(bool opening, int error, std::string reason) {
  failure_ = FileFailure{};
  failure_.opening = opening;
  failure_.error = error;
  failure_.reason = std::move(reason);
  return false;
}

bool OutputFile::check() {
  if (way_ == Way::kEmptiedAtOpen) return checked_ = true;
  int error = 0;
  if (!follow_links(name_, target_, error)) return fail(true, error);
  std::error_code ec;
  const fs::file_status st = fs::status(target_, ec);
  if (ec && st.type() != fs::file_type::not_found) return fail(true, ec.value());
  if (fs::exists(st)) {
    if (fs::is_directory(st)) return fail(true, EISDIR);
    if (const int e = write_permission(target_, false)) return fail(true, e);
    place_ = fs::is_regular_file(st) && fs::hard_link_count(target_, ec) <= 1 ? Place::kReplace
                                                                                : Place::kInPlace;
    return checked_ = true;
  }
  // A new file: its folder must be there and take it.
  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  const fs::file_status fst = fs::status(folder, ec);
  if (!fs::exists(fst)) return fail(true, ENOENT);
  if (!fs::is_directory(fst)) return fail(true, ENOTDIR);
  if (const int e = write_permission(folder, true)) return fail(true, e);
  place_ = Place::kNew;
  return checked_ = true;
}

bool OutputFile::open() {
  if (way_ == Way::kEmptiedAtOpen) return open_emptied();
  if (!checked_ && !check()) return false;
  if (place_ == Place::kInPlace) return true;
  return open_temporary();
}

bool OutputFile::open_emptied() {
  std::FILE* f = std::fopen(name_.c_str(), "wb");
  if (!f) return fail(true, errno);
  std::setvbuf(f, nullptr, _IONBF, 0);  // the converter buffers whole blocks
  regular_at_open_ = is_regular_name(name_);
  file_ = std::make_unique<FileSink>(f);
  return true;
}

bool OutputFile::open_temporary() {
  const std::string base = target_.string();
  for (int n = 0; n <= 100; ++n) {
    fs::path temp = base + ".part" + (n ? std::to_string(n) : "");
    int error = 0;  // EEXIST: a name already there, file or link; the next is tried
    std::FILE* f = create_new(temp, error);
    if (f) {
      temp_ = std::move(temp);
      file_ = std::make_unique<FileSink>(f);
      return true;
    }
    if (error == EEXIST) continue;
    // A file that may be written in a folder that takes no new file (or
    // on a medium that holds none): written in place once complete.
    if (place_ == Place::kReplace) {
      place_ = Place::kInPlace;
      return true;
    }
    return fail(true, error);
  }
  return fail(true, EEXIST);
}

TextSink& OutputFile::sink() {
  if (file_) return *file_;
  return memory_;
}

bool OutputFile::patch(uint64_t at, std::string_view bytes) {
  if (!file_) {
    std::string& text = memory_.text;
    if (at + bytes.size() > text.size()) return false;
    text.replace(static_cast<size_t>(at), bytes.size(), bytes);
    return true;
  }
  std::FILE* f = file_->file();
  return f && std::fseek(f, static_cast<long>(at), SEEK_SET) == 0 &&
         std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fseek(f, 0, SEEK_END) == 0;
}

bool OutputFile::commit() {
  if (done_) return false;
  if (way_ == Way::kEmptiedAtOpen) {
    done_ = true;
    if (file_ && file_->is_open() && !file_->close()) return fail(false, file_->error_number());
    return true;
  }
  const bool ok = place_ == Place::kInPlace ? write_in_place() : replace_with_temporary();
  done_ = true;
  return ok;
}

bool OutputFile::write_in_place() {
  const std::string& bytes = memory_.text;
#ifdef _WIN32
  std::FILE* f = std::fopen(target_.string().c_str(), "wb");
  if (!f) return fail(true, errno);
  const size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
  int error = n == bytes.size() ? 0 : errno != 0 ? errno : EIO;
  if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0) return true;
  const uint64_t written = n;
#else
  // Never created here: a pipe or device that is gone is not made a file.
  const int fd = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return fail(true, errno);
  uint64_t written = 0;
  int error = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    written += static_cast<uint64_t>(n);
  }
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0) return true;
#endif
  fail(false, error);
  failure_.partly = true;
  failure_.written = written;
  failure_.total = bytes.size();
  return false;
}

bool OutputFile::replace_with_temporary() {
  const int write_error = file_->error_number();
  std::FILE* f = file_->release();
  file_.reset();
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  int error = ok ? 0 : write_error != 0 ? write_error : errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    error = errno;
  }
  std::error_code ec;
  if (!ok) {
    fs::remove(temp_, ec);
    temp_.clear();
    return fail(false, error != 0 ? error : EIO);
  }
  if (place_ == Place::kReplace) copy_mode_and_owner(target_, temp_);
  fs::rename(temp_, target_, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp_, ignored);
    temp_.clear();
    return fail(false, ec.value());
  }
  temp_.clear();
  return true;
}

void OutputFile::abandon() {
  done_ = true;
  if (way_ == Way::kEmptiedAtOpen) {
    if (!file_ || !file_->is_open()) return;
    const bool closed = std::fclose(file_->release()) == 0;
    // A device, a pipe or a link named as the output is never removed.
    if (closed && regular_at_open_ && is_regular_name(name_)) std::remove(name_.c_str());
    return;
  }
  if (file_ && file_->is_open()) std::fclose(file_->release());
  file_.reset();
  if (temp_.empty()) return;
  std::error_code ec;
  fs::remove(temp_, ec);
  temp_.clear();
}

bool same_output_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  fs::path ta, tb;
  int error = 0;
  if (!follow_links(a, ta, error) || !follow_links(b, tb, error)) return false;
  std::error_code ec;
  if (fs::equivalent(ta, tb, ec) && !ec) return true;
  const fs::path ca = fs::weakly_canonical(fs::absolute(ta, ec), ec);
  const fs::path cb = fs::weakly_canonical(fs::absolute(tb, ec), ec);
  return !ec && ca == cb;
}

}  // namespace peltrix
