#include "pf/Module.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

namespace pf {

namespace {

// The folder of the shared object this code is in: an installed program keeps its modules
// there, beside the platform's own library.
std::string ownFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&moduleEntry), &info) == 0 || !info.dli_fname) return {};
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::canonical(info.dli_fname, ec);
  return ec ? std::string() : self.parent_path().string();
}

}  // namespace

void* moduleEntry(const char* path, const char* fileName, const char* entry, std::string* why) {
  // dlerror's text is per thread but the loader's state is not; one load at a time keeps
  // the reason given the one of this load.
  static std::mutex loading;
  std::lock_guard lock(loading);
  constexpr int kFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
  void* handle = nullptr;
  // Beside this library first: an installed copy must not load the build tree's modules
  // when that tree is still there.
  if (fileName && *fileName && std::string_view(fileName).find('/') == std::string_view::npos) {
    static const std::string folder = ownFolder();
    std::error_code ec;
    const std::filesystem::path beside = std::filesystem::path(folder) / fileName;
    if (!folder.empty() && std::filesystem::is_regular_file(beside, ec))
      handle = ::dlopen(beside.c_str(), kFlags);
  }
  if (!handle && path && *path) handle = ::dlopen(path, kFlags);
  if (!handle && fileName) handle = ::dlopen(fileName, kFlags);
  if (!handle) {
    const char* error = ::dlerror();
    if (why) *why = error ? error : std::string(fileName ? fileName : "module") + " not found";
    return nullptr;
  }
  ::dlerror();
  void* found = ::dlsym(handle, entry);
  if (!found && why) *why = std::string(fileName ? fileName : "module") + " has no " + entry;
  return found;
}

}  // namespace pf
