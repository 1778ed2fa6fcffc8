#include "file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  const bool known = ::stat(path.c_str(), &st) == 0;
  if (known && !S_ISREG(st.st_mode)) {
    description = NotRegular(st);
    return FileReadFault::Read;
  }
  if (known && static_cast<uint64_t>(st.st_size) > maxBytes) {
    description = std::strerror(EFBIG);
    return FileReadFault::Read;
  }
  // Whatever stands at path by the time it is opened is read non-blocking and capped, so that a
  // FIFO or device put in the file's place meanwhile can neither hang nor flood the read.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    description = std::strerror(errno);
    return FileReadFault::Open;
  }
  // Read straight into text; one byte more than the size seen, so that the end is found
  // without growing it, while a file that grew meanwhile is still read to its end.
  const auto capped = [maxBytes](uint64_t n) {
    return static_cast<size_t>(std::min(n, maxBytes + 1));
  };
  const bool sized = known && st.st_size > 0;
  size_t have = 0;
  text.resize(capped(known ? static_cast<uint64_t>(st.st_size) + 1 : 4096));
  for (;;) {
    if (have == text.size()) {
      if (have > maxBytes) break;
      text.resize(capped(2 * static_cast<uint64_t>(have)));
    }
    const ssize_t n = ::read(fd.get(), text.data() + have, text.size() - have);
    if (n == 0) {
      text.resize(have);
      return FileReadFault::None;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      description = std::strerror(errno);
      text.clear();
      return FileReadFault::Read;
    }
    have += static_cast<size_t>(n);
    // Once the size seen is read and the buffer is not full, the end is reached: a regular file
    // reads short only there. Files that report no size (those of /proc, which also read short
    // before their end) are read until the system reports the end.
    if (sized && have >= static_cast<size_t>(st.st_size) && have < text.size()) {
      text.resize(have);
      return FileReadFault::None;
    }
  }
  // More than maxBytes: the file grew while it was read.
  description = std::strerror(EFBIG);
  text.clear();
  return FileReadFault::Read;
}

}  // namespace qv
