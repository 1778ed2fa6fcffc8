#include "qvdsp1_binding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace qv {
namespace {

std::string ExecutableFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

void* OpenLibrary(const std::string& name, std::string& errMsg) {
  if (name.find('/') == std::string::npos) {
    std::string folder = ExecutableFolder();
    if (!folder.empty()) {
      std::string beside = folder + "/" + name;
      if (access(beside.c_str(), F_OK) == 0) {
        if (void* handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
      }
    }
  }
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    errMsg = "Unable to load the QvDsp1 library " + name + " - " + (why ? why : "unknown error");
  }
  return handle;
}

template <typename Fn>
bool BindRoutine(void* handle, const char* name, Fn& fn, const std::string& library,
                 std::string& errMsg) {
  void* symbol = dlsym(handle, name);
  if (!symbol) {
    errMsg = "The QvDsp1 library " + library + " lacks the routine " + name;
    return false;
  }
  fn = reinterpret_cast<Fn>(symbol);
  return true;
}

}  // namespace

QvDsp1Binding::QvDsp1Binding(std::string libraryName) : libraryName_(std::move(libraryName)) {}

QvDsp1Binding::~QvDsp1Binding() {
  if (handle_) dlclose(handle_);
}

const QvDsp1Routines* QvDsp1Binding::Bind(std::string& errMsg) {
  if (handle_) return &routines_;
  void* handle = OpenLibrary(libraryName_, errMsg);
  if (!handle) return nullptr;
  QvDsp1Routines r{};
  if (!BindRoutine(handle, "cStringByte", r.cStringByte, libraryName_, errMsg) ||
      !BindRoutine(handle, "cByteWord", r.cByteWord, libraryName_, errMsg) ||
      !BindRoutine(handle, "bAND32", r.bAND32, libraryName_, errMsg) ||
      !BindRoutine(handle, "bOR32", r.bOR32, libraryName_, errMsg)) {
    dlclose(handle);
    return nullptr;
  }
  handle_ = handle;
  routines_ = r;
  return &routines_;
}

QvDsp1Binding& QvDsp1Binding::Default() {
  static QvDsp1Binding binding;
  return binding;
}

}  // namespace qv
