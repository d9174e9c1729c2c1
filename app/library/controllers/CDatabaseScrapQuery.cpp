#include "app/library/controllers/CDatabaseScrapQuery.h"

#include "HVServices/IDatabaseService.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Services/EngineServices.h"

namespace {

std::set<std::string>& scrapKeys() {
  static std::set<std::string> keys;
  return keys;
}

}  // namespace

void CDatabaseScrapQuery::SetRecordsOnScrap(std::set<std::string> keys) {
  scrapKeys() = std::move(keys);
}

HVServices::HVResult CDatabaseScrapQuery::QueryRecordsOnScrap(
    HVServices::IRecordList* list, Ovalith::CBasePtr<HVServices::IRecordList>& onScrap,
    Ovalith::CBasePtr<HVServices::IRecordList>& rest) {
  HVServices::IDatabaseService* service = Common::GetDatabaseService();
  if (!service || !list || !m_database) return HVServices::kErrNullParameter;
  if (HVServices::HVResult rc = service->CreateRecordList(onScrap.Out())) return rc;
  if (scrapKeys().empty()) return list->Copy(rest.Out());
  if (HVServices::HVResult rc = service->CreateRecordList(rest.Out())) return rc;
  for (std::int64_t i = 0; i < list->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (HVServices::HVResult rc = list->GetRecordKey(i, key.Out())) return rc;
    auto& target = scrapKeys().count(key->c_str()) ? onScrap : rest;
    if (HVServices::HVResult rc = target->AddRecordKey(key->c_str())) return rc;
  }
  return HVServices::kNoError;
}

bool CDatabaseScrapQuery::QueryAnyRecordsOnScrap(HVServices::IRecordList* list) {
  Ovalith::CBasePtr<HVServices::IRecordList> onScrap, rest;
  if (QueryRecordsOnScrap(list, onScrap, rest) != 0) return true;
  return onScrap->GetCount() > 0;
}
