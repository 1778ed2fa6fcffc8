#include "qvdsp1_binding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace qv {
namespace {

std::string ExecutableFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

// The folders the loader searches for the program's own libraries (its run path, the library
// path, the system folders). Looked up explicitly because a dlopen that an interposed loader
// wrapper (as sanitizers install) makes would search the wrapper's run path, not the program's.
std::vector<std::string> ProgramSearchPath() {
  std::vector<std::string> folders;
  void* program = dlopen(nullptr, RTLD_NOW);
  if (!program) return folders;
  Dl_serinfo size{};
  if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0) {
    std::vector<Dl_serinfo> storage(size.dls_size / sizeof(Dl_serinfo) + 1);
    Dl_serinfo* info = storage.data();
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, info) == 0 &&
        dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
      for (unsigned i = 0; i < info->dls_cnt; ++i)
        folders.emplace_back(info->dls_serpath[i].dls_name);
    }
  }
  dlclose(program);
  return folders;
}

// The executable's folder first, as the program ships the library beside itself, then the
// program's search path.
void* OpenLibrary(const std::string& name, std::string& errMsg) {
  if (name.find('/') == std::string::npos) {
    std::vector<std::string> folders = ProgramSearchPath();
    folders.insert(folders.begin(), ExecutableFolder());
    for (const auto& folder : folders) {
      if (folder.empty()) continue;
      std::string candidate = folder + "/" + name;
      if (access(candidate.c_str(), F_OK) != 0) continue;
      if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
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
  const std::scoped_lock lock(binding_);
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
