#pragma once

#include "foundation/CPHelpers2.0/CPath.h"
#include "pf/Bundle.h"
#include "pf/Ref.h"

namespace Ovalith::CP {

// A loadable bundle. Loading is explicit; once loaded, its shared object stays
// in the process until the process ends, whatever becomes of this object.
class CDLL {
 public:
  explicit CDLL(const v20::CPath& path) : m_path(path) {}
  CDLL(const CDLL&) = delete;
  CDLL& operator=(const CDLL&) = delete;

  // True when the bundle was made from the path and its executable loaded.
  [[nodiscard]] bool load();
  // The function exported under a plain name; null when the bundle is not
  // loaded or has no such export.
  void* get_function(const char* name) const;

  // Why load failed, for the log; empty otherwise.
  std::string load_error() const;

 private:
  v20::CPath m_path;
  pf::Ref<pf::Bundle> m_bundle;
};

}  // namespace Ovalith::CP
