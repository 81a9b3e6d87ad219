// A reader on a named pipe, for tests that name a pipe as an output.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace peltrix::test {

// A reader on a named pipe, so that the converter's open for writing does not
// block; it drains the pipe until the writer closes it. When the converter
// never opens the pipe, `finish` unblocks the reader's own open.
class PipeReader {
 public:
  explicit PipeReader(std::string path)
      : path_(std::move(path)), thread_([this] {
          const int fd = open(path_.c_str(), O_RDONLY);
          if (fd >= 0) {
            char buf[4096];
            ssize_t n;
            while ((n = read(fd, buf, sizeof buf)) > 0) got_.append(buf, static_cast<size_t>(n));
            close(fd);
          }
          done_ = true;
        }) {}
  ~PipeReader() { finish(); }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  // What the writers wrote into the pipe; complete once `finish` returned.
  const std::string& got() const { return got_; }
  void finish() {
    while (!done_) {
      const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::string path_;
  std::string got_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace peltrix::test
