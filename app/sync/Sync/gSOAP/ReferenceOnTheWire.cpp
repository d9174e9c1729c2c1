#include "app/sync/Sync/gSOAP/ReferenceOnTheWire.h"

#include <cwchar>

#include "app/sync/Sync/SyncRecordFields.h"
#include "app/sync/Sync/gSOAP/XrpcMessages.h"
#include "formats/webcall/error/CSoapException.h"
#include "pf/TextConversion.h"

namespace OZWebSync {

namespace {

constexpr char kReference[] = "reference";
constexpr char kGroupGuids[] = "groupGuids";
constexpr char kBiblioContent[] = "biblioContent";
constexpr char kForeignKeys[] = "foreignKeys";

list* newList(struct soap* soap, const char* name) {
  list* made = soap_new_list(soap);
  std::string* text = name ? soap_new_std__string(soap) : nullptr;
  if (!made || (name && !text)) throw CSoapException(SOAP_EOM, "", "");
  if (name) {
    *text = name;
    made->name = text;
  }
  return made;
}

map* newMap(struct soap* soap, const char* name) {
  map* made = soap_new_map(soap);
  std::string* text = name ? soap_new_std__string(soap) : nullptr;
  if (!made || (name && !text)) throw CSoapException(SOAP_EOM, "", "");
  if (name) {
    *text = name;
    made->name = text;
  }
  return made;
}

std::wstring orZero(bool present, const std::wstring& value) {
  return present ? value : L"0";
}

}  // namespace

void _add_reference_request(struct soap* soap, fn* function, const CGetRecordDataMap& records,
                            const std::string& key) {
  const CGetRecordData& record = records.at(key);
  function->list_ = newList(soap, nullptr);
  map* reference = newMap(soap, kReference);

  std::wstring text;
  _add_value(soap, "readStatus", orZero(record.GetHasBeenRead(text), text), reference->val_);
  _add_value(soap, "userRating", orZero(record.GetUserRating(text), text), reference->val_);
  _add_value(soap, "deleted", record.GetDeleted() ? L"1" : L"0", reference->val_);
  std::string guid;
  record.GetGuid(guid);
  _add_value(soap, "guid", pf::utf8ToWideReplacing(guid), reference->val_);

  list* groups = newList(soap, kGroupGuids);
  for (std::int32_t i = 0; i < record.GetSizeGroupGuids(); ++i) {
    std::string group;
    record.GetGroupGuids(group, i);
    _add_value(soap, "", pf::utf8ToWideReplacing(group), groups->val_);
  }
  reference->list_.push_back(groups);

  // A create names the library and record it comes from, so that a copy whose answer was
  // lost is still known here after someone else has edited it.
  CSyncChunk::ForeignKeyList origin;
  if (record.GetForeignKeysForRecord(origin)) {
    list* keys = newList(soap, kForeignKeys);
    map* desktop = newMap(soap, nullptr);
    _add_value(soap, "refloomDbId", origin.refloomDbId, desktop->val_);
    _add_value(soap, "refloomRecordId", origin.refloomRecordId, desktop->val_);
    keys->map_.push_back(desktop);
    reference->list_.push_back(keys);
  }

  list* content = newList(soap, kBiblioContent);
  map* biblio = newMap(soap, nullptr);
  for (const SyncRecordFields::NamedField& entry : SyncRecordFields::BiblioValues()) {
    std::wstring value;
    if (std::string(entry.name) == SyncRecordFields::kReferenceType)
      value = std::to_wstring(record.GetReferenceType());
    else if (std::string(entry.name) == SyncRecordFields::kStyleRun)
      record.GetStyleRun(value);
    else
      record.GetField(entry.field, value);
    _add_value(soap, entry.name, value, biblio->val_);
  }
  for (const SyncRecordFields::NamedField& entry : SyncRecordFields::BiblioLists()) {
    list* lines = newList(soap, entry.name);
    std::vector<std::wstring> values;
    record.GetField(entry.field, values);
    for (const std::wstring& line : values)
      _add_value(soap, "", line, lines->val_);
    biblio->list_.push_back(lines);
  }
  content->map_.push_back(biblio);
  if (record.GetBiblioContentUpdated()) reference->list_.push_back(content);

  function->list_->map_.push_back(reference);
}

void ParseBiblioContent(const map& biblio, CGetRecordData& record) {
  for (const val* value : biblio.val_) {
    const std::string& name = NameOf(value);
    if (name.empty()) continue;
    if (name == SyncRecordFields::kReferenceType) {
      record.SetReferenceType(static_cast<HVServices::ReferenceTypeID>(
          std::wcstol(value->__item.c_str(), nullptr, 10)));
      continue;
    }
    if (name == SyncRecordFields::kStyleRun) {
      record.SetStyleRun(value->__item);
      continue;
    }
    for (const SyncRecordFields::NamedField& entry : SyncRecordFields::BiblioValues()) {
      if (entry.field != 0 && name == entry.name) {
        record.SetField(entry.field, value->__item);
        break;
      }
    }
  }
  for (const list* lines : biblio.list_) {
    const std::string& name = NameOf(lines);
    for (const SyncRecordFields::NamedField& entry : SyncRecordFields::BiblioLists()) {
      if (name != entry.name) continue;
      std::vector<std::wstring> texts;
      for (const val* line : lines->val_)
        if (line) texts.push_back(line->__item);
      if (!lines->val_.empty()) record.SetField(entry.field, texts);
      break;
    }
  }
}

}  // namespace OZWebSync
