/*
 * Splits a list of references into those on the clipboard and the rest. An installed reader
 * supplies clipboard ids, which the scrap service resolves against the database; without a reader,
 * a set of keys shared by the whole process is used instead.
 */
#include "app/library/controllers/CDatabaseScrapQuery.h"

#include "HVServices/IDatabaseService.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/IDatabaseScrapSinkImp.h"
#include "app/references/SharedRecords/Scrap.h"

namespace {

std::set<std::string>& scrapKeys() {
  static std::set<std::string> keys;
  return keys;
}

CDatabaseScrapQuery::ClipboardIdsReader& scrapIdsReader() {
  static CDatabaseScrapQuery::ClipboardIdsReader reader;
  return reader;
}

}  // namespace

void CDatabaseScrapQuery::SetClipboardIdsReader(ClipboardIdsReader reader) {
  // Installing an empty reader also empties the shared query, and the key set decides again.
  scrapIdsReader() = std::move(reader);
  // The reference editors ask the same question before they drop a file or figure.
  AnyRecordsOnScrapQuery() =
      scrapIdsReader() ? &CDatabaseScrapQuery::AnyRecordsOnScrap : std::function<bool()>();
}

bool CDatabaseScrapQuery::AnyRecordsOnScrap() {
  // An installed reader decides alone, and an id block counts even when it is empty.
  if (scrapIdsReader()) return scrapIdsReader()().has_value();
  return !scrapKeys().empty();
}

void CDatabaseScrapQuery::SetRecordsOnScrap(std::set<std::string> keys) {
  scrapKeys() = std::move(keys);
}

HVServices::HVResult CDatabaseScrapQuery::QueryRecordsOnScrap(
    HVServices::IRecordList* list, Ovalith::CBasePtr<HVServices::IRecordList>& onScrap,
    Ovalith::CBasePtr<HVServices::IRecordList>& rest) {
  HVServices::IDatabaseService* service = Common::GetDatabaseService();
  if (!service || !list || !m_database) return HVServices::kErrNullParameter;
  // Created first, so onScrap is a valid empty list on the early returns that find nothing on the
  // clipboard.
  if (HVServices::HVResult rc = service->CreateRecordList(onScrap.Out())) return rc;
  if (scrapIdsReader()) {
    std::optional<std::vector<std::uint8_t>> ids = scrapIdsReader()();
    if (!ids) return list->Copy(rest.Out());
    Ovalith::CBasePtr<Refloom::IDatabaseScrap> scrap;
    GetDatabaseScrap(scrap);
    if (!scrap) return HVServices::kErrNotImplemented;
    IDatabaseScrapSinkImp sink(*ids);
    Ovalith::CBasePtr<HVServices::IRecordList> clipboard;
    if (HVServices::HVResult rc = scrap->ResolveRecordIds(&sink, m_database, clipboard.Out()))
      return rc;
    // Both results start as copies of the list: with 1, 2, 3 listed and 2, 9 on the clipboard,
    // onScrap keeps 2 and rest keeps 1 and 3.
    if (HVServices::HVResult rc = list->Copy(onScrap.Out())) return rc;
    if (HVServices::HVResult rc = onScrap->Intersect(clipboard.get())) return rc;
    if (HVServices::HVResult rc = list->Copy(rest.Out())) return rc;
    return rest->Difference(clipboard.get());
  }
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
  // A failed query answers true, so callers treat the references as being on the clipboard when
  // that can't be established.
  if (QueryRecordsOnScrap(list, onScrap, rest) != 0) return true;
  return onScrap->GetCount() > 0;
}
