/*
 * Both converting forms go through LocalString, so its null check and lookup serve all three
 * string types.
 */
#include "app/core/Common/Text/LocalString.h"

namespace Common {

std::string LocalString(const char* key) {
  return key ? LocalizedText(key) : std::string();
}

std::wstring wLocalString(const char* key) {
  return WideText(LocalString(key));
}

pf::String localized(const char* key) {
  return PlatformText(LocalString(key));
}

}  // namespace Common
