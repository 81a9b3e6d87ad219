// Writing a file without losing one: see output_file.h for the rules.
#include "base/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/temp_files.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace peltrix {
namespace {

namespace fs = std::filesystem;

// Links are followed at most this far, as the system itself does.
constexpr int kMaxLinks = 40;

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

#ifdef __linux__
// The extended attributes of `from` (an ACL is one) set on the file `to`
// too; any one that cannot be read or set is left out.
void copy_extended_attributes(const fs::path& from, int to) {
  const ssize_t size = listxattr(from.c_str(), nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<size_t>(size), '\0');
  const ssize_t got = listxattr(from.c_str(), names.data(), names.size());
  if (got <= 0) return;
  names.resize(static_cast<size_t>(got));
  for (size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
    const char* name = names.c_str() + at;
    const ssize_t n = getxattr(from.c_str(), name, nullptr, 0);
    if (n < 0) continue;
    std::string value(static_cast<size_t>(n), '\0');
    const ssize_t m = getxattr(from.c_str(), name, value.data(), value.size());
    if (m >= 0) fsetxattr(to, name, value.data(), static_cast<size_t>(m), 0);
  }
}
#elif !defined(_WIN32)
void copy_extended_attributes(const fs::path&, int) {}
#endif

// A new file of this run's own beside `target`, made with the mode of the
// file it replaces (`like`, null for a new file) from the start, so that it
// never shows more than that file did; then given that file's owner where
// the process may, and its extended attributes (ACLs among them) where the
// file system has them. False with the system's reason when none can be made.
std::FILE* create_beside(const fs::path& target, const struct stat* like, std::string& temp, int& error) {
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string();
  const unsigned mode = like ? (like->st_mode & 0777) : 0666;
  const int fd = create_temp_file(folder, mode, temp);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
#ifndef _WIN32
  if (like) {
    // Failing to set the owner is not an error: a user who may not give a
    // file away keeps it under their own name, with the group where they
    // belong to it.
    if (fchown(fd, like->st_uid, like->st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), like->st_gid) != 0) {
    }
    fchmod(fd, like->st_mode & 07777);
    copy_extended_attributes(target, fd);
  }
#endif
  std::FILE* f = fdopen(fd, "wb");
  if (!f) {
    error = errno;
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
    remove_temp_file(temp);
    return nullptr;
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

int OutputFile::ClosingSink::error_number() const {
  if (file_.failure_.error != 0) return file_.failure_.error;
  return file_.file_ ? file_.file_->error_number() : 0;
}

bool OutputFile::fail(bool opening, int error, std::string reason) {
  failure_ = FileFailure{};
  failure_.opening = opening;
  failure_.error = error;
  failure_.reason = std::move(reason);
  return false;
}

bool OutputFile::check() {
  int error = 0;
  if (!follow_links(name_, target_, error)) return fail(true, error);
  std::error_code ec;
  const fs::file_status st = fs::status(target_, ec);
  if (ec && st.type() != fs::file_type::not_found) return fail(true, ec.value());
  if (fs::exists(st)) {
    if (fs::is_directory(st)) return fail(true, EISDIR);
    if (const int e = write_permission(target_, false)) return fail(true, e);
    if (!fs::is_regular_file(st)) {
      place_ = Place::kDevice;
    } else {
      place_ = fs::hard_link_count(target_, ec) <= 1 ? Place::kReplace : Place::kInPlace;
    }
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
  if (!checked_ && !check()) return false;
  switch (place_) {
    case Place::kDevice: return way_ == Way::kOnClose ? open_device() : true;
    case Place::kInPlace: return true;
    case Place::kNew:
    case Place::kReplace: break;
  }
  return open_temporary();
}

// The converter writes into a pipe or device as it goes, as it always has:
// its reader takes the song while it is made.
bool OutputFile::open_device() {
  std::FILE* f = std::fopen(target_.string().c_str(), "wb");
  if (!f) return fail(true, errno);
  std::setvbuf(f, nullptr, _IONBF, 0);  // the converter buffers whole blocks
  file_ = std::make_unique<FileSink>(f);
  return true;
}

bool OutputFile::open_temporary() {
  struct stat like {};
  const bool replacing = place_ == Place::kReplace && stat(target_.string().c_str(), &like) == 0;
  std::string temp;
  int error = 0;
  std::FILE* f = create_beside(target_, replacing ? &like : nullptr, temp, error);
  if (!f) {
    // A file that may be written in a folder that takes no new file (or on
    // a medium that holds no more files): written in place, with its room
    // reserved first.
    if (place_ == Place::kReplace) {
      place_ = Place::kInPlace;
      return true;
    }
    return fail(true, error);
  }
  if (way_ == Way::kOnClose) std::setvbuf(f, nullptr, _IONBF, 0);  // the converter buffers whole blocks
  temp_ = std::move(temp);
  file_ = std::make_unique<FileSink>(f);
  return true;
}

TextSink& OutputFile::bytes_sink() {
  if (file_) return *file_;
  return memory_;
}

TextSink& OutputFile::sink() {
  if (way_ == Way::kOnClose) return closing_;
  return bytes_sink();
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
  bool ok;
  if (!temp_.empty()) {
    ok = replace_with_temporary();
  } else if (file_) {  // a device the converter wrote into
    ok = file_->close() || fail(false, file_->error_number());
  } else {  // bytes held for a file written in place
    ok = write_in_place();
  }
  done_ = true;
  return ok;
}

bool OutputFile::write_in_place() {
  const std::string& bytes = memory_.text;
  const bool device = place_ == Place::kDevice;
  uint64_t written = 0;
  int error = 0;
#ifdef _WIN32
  std::FILE* f = std::fopen(target_.string().c_str(), device ? "wb" : "r+b");
  if (!f) return fail(true, errno);
  if (!device) {
    // Room first: the file grows to its new size (or stays at its old one)
    // before a byte of it changes; a disk without that room leaves it whole.
    const int fd = _fileno(f);
    const long long old_size = _filelengthi64(fd);
    const long long size = static_cast<long long>(bytes.size());
    if (old_size >= 0 && size > old_size && (error = _chsize_s(fd, size)) != 0) {
      _chsize_s(fd, old_size);
      std::fclose(f);
      return fail_in_place(error, 0);
    }
  }
  written = std::fwrite(bytes.data(), 1, bytes.size(), f);
  if (written != bytes.size()) error = errno != 0 ? errno : EIO;
  if (std::fflush(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (!device && error == 0) {
    error = _chsize_s(_fileno(f), static_cast<long long>(bytes.size()));
  }
  if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0) return true;
#else
  // Never created here: a pipe or device that is gone is not made a file.
  const int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | (device ? O_TRUNC : 0));
  if (fd < 0) return fail(true, errno);
  if (!device) {
    // Room first: every block the new bytes need is the file's before a
    // byte of it changes; a disk without that room leaves it whole.
    struct stat st {};
    const off_t old_size = fstat(fd, &st) == 0 ? st.st_size : 0;
    if (!bytes.empty()) error = posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
    if (error != 0) {
      if (ftruncate(fd, old_size) != 0) {
      }
      ::close(fd);
      return fail_in_place(error, 0);
    }
  }
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    written += static_cast<uint64_t>(n);
  }
  if (!device && error == 0 && ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) error = errno;
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0) return true;
#endif
  return fail_in_place(error, written);
}

bool OutputFile::fail_in_place(int error, uint64_t written) {
  fail(false, error);
  failure_.partly = true;
  failure_.written = written;
  failure_.total = memory_.text.size();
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
  const std::string temp = std::move(temp_);
  temp_.clear();
  if (!ok) {
    remove_temp_file(temp);
    return fail(false, error != 0 ? error : EIO);
  }
  if (!rename_temp_file(temp, target_.string(), error)) {
    remove_temp_file(temp);
    return fail(false, error);
  }
  return true;
}

void OutputFile::abandon() {
  done_ = true;
  if (file_ && file_->is_open()) std::fclose(file_->release());
  file_.reset();
  if (temp_.empty()) return;
  remove_temp_file(temp_);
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
