// The unit's 128 KB flash in 16 KB blocks with its work buffer, and the five commands that move
// data between them and the host: "FL", "FR", "FW", "FERASE" and "FS".
#pragma once

#include <optional>
#include <string>

#include "flash_image.h"

namespace qv::sim {

class FlashMemory {
 public:
  FlashMemory() : flash_(ErasedFlash()), buffer_(kBlockSize, '\xFF') {}

  // The answer to a flash command, or nullopt when the line is not one. A refused save answers
  // "ERR" and leaves the block as it was.
  std::optional<std::string> command(const std::string& line, bool refuseSave);
  static bool IsSave(const std::string& line);

  const std::string& bytes() const { return flash_; }
  void setBytes(std::string flash) { flash_ = std::move(flash); }

 private:
  std::string load(const std::string& args);
  std::string read(const std::string& args) const;
  std::string write(const std::string& args);
  std::string erase(const std::string& args);
  std::string save(const std::string& args);

  std::string flash_;
  std::string buffer_;
};

}  // namespace qv::sim
