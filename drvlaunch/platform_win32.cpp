// The launcher's system services on Windows: the system's own calls.
#include <windows.h>

#include <cstdio>

#include "platform.h"
#include "word_size.h"

namespace drvlaunch {
namespace {

using GetSystemWow64DirectoryWFn = UINT(WINAPI*)(LPWSTR, UINT);

// Holds the handles of one child at a time, from a successful CreateChild until CloseChild.
class WindowsPlatform final : public Platform {
 public:
  void HideConsole() override {
    if (HWND console = GetConsoleWindow()) ShowWindow(console, SW_HIDE);
  }

  // The copy supplies the terminator that fputws needs and a view does not promise.
  void Write(TextView text) override { std::fputws(Text(text).c_str(), stdout); }

  // Only a 64-bit system has a 32-bit system folder beside its own.
  bool Is64BitOs() override {
    Wow64Probe probe;
    if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
      // Looked up at run time, so the launcher still loads where kernel32 lacks the function; the
      // probe then keeps its defaults.
      const auto call = reinterpret_cast<GetSystemWow64DirectoryWFn>(
          reinterpret_cast<void*>(GetProcAddress(kernel, "GetSystemWow64DirectoryW")));
      if (call) {
        WCHAR folder[MAX_PATH];
        probe.callFound = true;
        probe.result = call(folder, MAX_PATH);
        // Read straight after the call, before another one can replace it; it matters only when
        // the result is zero.
        probe.lastError = GetLastError();
      }
    }
    return Is64BitFromWow64Probe(probe);
  }

  bool CreateChild(Char* commandLine) override {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // With no application name given, Windows takes the program from the first word of commandLine
    // and searches for it.
    return CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &child_) != FALSE;
  }

  bool WaitChild() override {
    return WaitForSingleObject(child_.hProcess, INFINITE) == WAIT_OBJECT_0;
  }

  bool ChildExitCode(std::uint32_t& code) override {
    // A local receives the value, so code is unchanged on failure; RunChild relies on this in the
    // thread query too.
    DWORD value = 0;
    if (!GetExitCodeProcess(child_.hProcess, &value)) return false;
    code = value;
    return true;
  }

  bool ChildThreadExitCode(std::uint32_t& code) override {
    DWORD value = 0;
    if (!GetExitCodeThread(child_.hThread, &value)) return false;
    code = value;
    return true;
  }

  void CloseChild() override {
    CloseHandle(child_.hProcess);
    CloseHandle(child_.hThread);
    child_ = PROCESS_INFORMATION{};
  }

  std::uint32_t LastError() override { return GetLastError(); }

  std::optional<Text> ErrorText(std::uint32_t code) override {
    LPWSTR message = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in message, hence the
    // cast, and LocalFree must release it. IGNORE_INSERTS leaves placeholders such as %1 as they
    // are, since no arguments are passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    if (length == 0 || message == nullptr) return std::nullopt;
    Text text(message, length);
    LocalFree(message);
    return text;
  }

 private:
  PROCESS_INFORMATION child_{};
};

}  // namespace

Platform& SystemPlatform() {
  static WindowsPlatform platform;
  return platform;
}

}  // namespace drvlaunch
