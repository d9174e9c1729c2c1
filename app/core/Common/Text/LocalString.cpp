#include "app/core/Common/Text/LocalString.h"

#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/UTF8ToWide.h"
#include "pf/Bundle.h"

namespace Common {

std::string LocalString(const char* key) {
  if (!key) return {};
  try {
    return pf::Bundle::mainBundle()->localizedString(key);
  } catch (...) {
    Common::LogCaughtOnce();
    return {};
  }
}

pf::String localized(const char* key) {
  return pf::String::fromUtf8(LocalString(key)).value_or(pf::String::literal(key ? key : ""));
}

std::wstring wLocalString(const char* key) {
  try {
    return UTF8ToWide(LocalString(key).c_str()).wide();
  } catch (...) {
    Common::LogCaughtOnce();
    return {};
  }
}

}  // namespace Common
