#include "app/library/Window/List/InitRecordListHelpers.h"

#include <mutex>

#include "foundation/CPHelpers2.0/CPProcess.h"

namespace {
std::once_flag g_once;
std::string g_cachedDataType;
}  // namespace

void InitRecordListHelpers() {
  std::call_once(g_once, [] {
    CPUUID uuid{};
    char text[40] = {};
    if (cpprocess_uuid(&uuid) && cpprocess_uuid_to_string(uuid, text, sizeof text)) {
      g_cachedDataType = std::string("Refloom.RecordListCachedData.") + text;
    } else {
      int32_t pid = 0;
      (void)cpprocess_id(&pid);
      g_cachedDataType = "Refloom.RecordListCachedData.pid-" + std::to_string(pid);
    }
  });
}

const std::string& RecordListCachedDataType() {
  // Made at the first use: a drag of references needs it whether or not anyone set it up.
  InitRecordListHelpers();
  return g_cachedDataType;
}
