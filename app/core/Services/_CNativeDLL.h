#pragma once

#include "foundation/CPHelpers2.0/CPath.h"
#include "pf/Bundle.h"
#include "pf/Ref.h"

namespace Ovalith::CP::Private {

// The bundle for a path, or null when the path names no bundle folder.
pf::Ref<pf::Bundle> _path_to_bundle(const v20::CPath& path);

// The platform back end of CDLL, made on the stack for each call.
class _CNativeDLL {
 public:
  virtual ~_CNativeDLL() = default;

  // Makes the bundle and loads its executable; on failure bundle stays null.
  bool load(const v20::CPath& path, pf::Ref<pf::Bundle>& bundle);
  // The function exported under that plain name, or null.
  void* get_function(pf::Bundle* bundle, const char* name);
};

}  // namespace Ovalith::CP::Private
