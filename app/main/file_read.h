// Whole-file reads of files that come from outside: regular files only, never more than a cap,
// so a FIFO cannot hang a read and a link to a device cannot fill the memory.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

enum class FileReadFault { None, Open, Read };

// Reads the regular file at path whole into text when it holds at most maxBytes. Open: it could
// not be opened; Read: it is no regular file, holds more than maxBytes, or reading failed.
// description is the system's text of the fault.
FileReadFault ReadRegularFile(const std::string& path, uint64_t maxBytes, std::string& text,
                              std::string& description);

}  // namespace qv
