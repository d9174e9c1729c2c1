/*
 * Turns a path into a bundle, loads its executable and looks up exported functions by name,
 * answering null or false when a step fails.
 */
#include "app/core/Services/_CNativeDLL.h"

#include <filesystem>

namespace Ovalith::CP::Private {

pf::Ref<pf::Bundle> _path_to_bundle(const v20::CPath& path) {
  if (path.empty()) return {};
  return pf::Bundle::withPath(std::filesystem::path(path.str()));
}

bool _CNativeDLL::load(const v20::CPath& path, pf::Ref<pf::Bundle>& bundle) {
  pf::Ref<pf::Bundle> made = _path_to_bundle(path);
  if (!made || !made->load()) {
    bundle = nullptr;
    return false;
  }
  // Assigned only after a successful load; either way the caller's earlier reference is replaced.
  bundle = std::move(made);
  return true;
}

void* _CNativeDLL::get_function(pf::Bundle* bundle, const char* name) {
  if (!bundle || !name || !bundle->isLoaded()) return nullptr;
  return bundle->symbol(name);
}

}  // namespace Ovalith::CP::Private
