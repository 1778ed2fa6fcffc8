// Output gathered in a text and written to stdout in blocks: one write per block rather than
// one per piece, and no buffer the size of a large listing.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace qv::cli {

class StdoutBlocks {
 public:
  StdoutBlocks() { text_.reserve(kBlock + kBlock / 4); }
  // What is still to be written; append to it, then call Pass.
  std::string& text() { return text_; }
  // Writes a full block out.
  void Pass() {
    if (text_.size() >= kBlock) write();
  }
  // Writes the rest; false with the reason when stdout did not take everything (a full disk,
  // a closed pipe).
  bool Finish(std::string& problem) {
    write();
    if (std::fflush(stdout) != 0 && error_ == 0) error_ = errno;
    if (error_ == 0) return true;
    problem = std::string("Cannot write the output - ") + std::strerror(error_);
    return false;
  }

 private:
  static constexpr size_t kBlock = 64 * 1024;
  void write() {
    if (std::fwrite(text_.data(), 1, text_.size(), stdout) != text_.size() && error_ == 0) {
      error_ = errno;
    }
    text_.clear();
  }
  std::string text_;
  int error_ = 0;  // the first failure's
};

}  // namespace qv::cli
