#include "file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string NotRegular(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
}

}  // namespace

FileReadFault ReadRegularFile(const std::string& path, uint64_t maxBytes, std::string& text,
                              std::string& description) {
  text.clear();
  struct stat st {};
  // Refused before it is opened: opening a device can act on it (a serial port's modem lines).
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    description = NotRegular(st);
    return FileReadFault::Read;
  }
  // Non-blocking, so that opening a FIFO put in its place meanwhile returns at once; it is
  // refused below.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    description = std::strerror(errno);
    return FileReadFault::Open;
  }
  if (::fstat(fd.get(), &st) != 0) {
    description = std::strerror(errno);
    return FileReadFault::Read;
  }
  if (!S_ISREG(st.st_mode)) {
    description = NotRegular(st);
    return FileReadFault::Read;
  }
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    description = std::strerror(EFBIG);
    return FileReadFault::Read;
  }
  text.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) return FileReadFault::None;
    if (n < 0) {
      if (errno == EINTR) continue;
      description = std::strerror(errno);
      text.clear();
      return FileReadFault::Read;
    }
    // The file may grow while it is read.
    if (text.size() + static_cast<size_t>(n) > maxBytes) {
      description = std::strerror(EFBIG);
      text.clear();
      return FileReadFault::Read;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace qv
