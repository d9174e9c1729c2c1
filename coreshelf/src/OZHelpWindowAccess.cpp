#include "Coreshelf/OZHelpWindowAccess.h"

#include "pf/MethodTable.h"

std::optional<std::string> OZHelpWindowAccess::secretIdentity(pf::Object& object) {
  if (!object.respondsTo("secretIdentity")) return std::nullopt;
  return pf::invoke<std::string>(object, "secretIdentity");
}
