// The few system services the launcher needs, in the shape of the Windows calls it makes.
// Every call that fails leaves its reason for LastError().
#pragma once

#include <cstdint>
#include <optional>

#include "launcher_text.h"

namespace drvlaunch {

class Platform {
 public:
  virtual ~Platform() = default;

  virtual void HideConsole() = 0;
  virtual void Write(TextView text) = 0;
  virtual bool Is64BitOs() = 0;

  // Starts the program named by the first word of commandLine; the buffer stays writable
  // because the Windows call may change it in place.
  virtual bool CreateChild(Char* commandLine) = 0;
  virtual bool WaitChild() = 0;
  virtual bool ChildExitCode(std::uint32_t& code) = 0;
  virtual bool ChildThreadExitCode(std::uint32_t& code) = 0;
  virtual void CloseChild() = 0;

  virtual std::uint32_t LastError() = 0;
  // The system's message for an error code; nothing when the system has none.
  virtual std::optional<Text> ErrorText(std::uint32_t code) = 0;
};

// The running system's services.
Platform& SystemPlatform();

}  // namespace drvlaunch
