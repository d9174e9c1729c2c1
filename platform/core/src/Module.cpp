#include "pf/Module.h"

#include <dlfcn.h>

#include <mutex>

namespace pf {

void* moduleEntry(const char* path, const char* fileName, const char* entry, std::string* why) {
  // dlerror's text is per thread but the loader's state is not; one load at a time keeps
  // the reason given the one of this load.
  static std::mutex loading;
  std::lock_guard lock(loading);
  constexpr int kFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
  void* handle = path && *path ? ::dlopen(path, kFlags) : nullptr;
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
