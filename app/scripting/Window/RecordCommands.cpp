/*
 * Carries out the scripting commands that read, list, write, create and delete records in the open
 * libraries. Two bases turn a command's direct parameter into either a record list or single
 * identifiers, which the concrete commands handle in processList or idToRecord; the others take
 * their named arguments themselves. Work on an existing record's XML or fields starts at
 * LoadRecord, which finds the owning library from the identifier and exports the record as XML.
 * Changes go back through StoreXML, then UpdatePDFTextCache. A missing argument or unknown record
 * yields an empty reply, while engine errors checked here go to FailOnError.
 */
#include "app/scripting/Window/RecordCommands.h"

#include <algorithm>
#include <map>

#include "HVServices/IDatabaseList.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/IUIDatabase.h"
#include "HVServices/RefTypeIds.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/RecordExportFormats.h"
#include "app/core/Application/OpenLibraries.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/LibraryDocumentLookup.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "foundation/Common/TextRule.h"
#include "pf/TextCase.h"
#include "pf/TextConversion.h"

namespace Refloom::Scripting {

namespace {

using Ovalith::CBasePtr;
using pf::ae::Descriptor;

// The fallback type: its field list is the one walked for every record, and its labels name the
// fields that the record's own type leaves unnamed.
constexpr HVServices::ReferenceTypeID kGenericType = 13;
// Change notices of a library: records deleted (with them), the library to refresh.
constexpr std::int32_t kNoticeRecordsDeleted = 1;
constexpr std::int32_t kNoticeRefresh = 3;

// Both sides of a field name comparison must pass through here, so that "AUTHOR" finds "Author". A
// literal compared with the result has to be lower case already.
std::wstring Folded(const std::string& utf8) {
  return pf::lowercased(pf::utf8ToWideReplacing(utf8));
}

// A null type, a failed call and a missing label all come back as an empty string, which FieldName
// reads as "this type does not use the field".
std::string LabelOf(HVServices::IReferenceTypeInfo* type, HVServices::FieldID field) {
  if (!type) return {};
  CBasePtr<HVServices::IString> label;
  if (type->GetFieldLabel(field, label.Out()) != 0 || !label || !label->c_str()) return {};
  return label->c_str();
}

// Best effort: a library without a UI database is passed over and the notice's own result is
// dropped. The record list may be null, as it is for a plain refresh.
void Notify(HVServices::IDatabase* library, std::int32_t kind, HVServices::IRecordList* records) {
  CBasePtr<HVServices::IUIDatabase> ui;
  if (library && library->GetUIDatabase(ui.Out()) == 0 && ui) (void)ui->Notify(kind, records);
}

}  // namespace

// --- the bases

std::optional<Descriptor> OZRecordOrListCommand::performDefaultImplementation() {
  const Descriptor* direct = directParameter();
  if (!direct) return std::nullopt;
  CBasePtr<HVServices::IRecordList> list = RecordListFromIdentifiers(direct);
  if (!list) return std::nullopt;
  return processList(list.get());
}

std::optional<Descriptor> OZRecordFromIDCommand::performDefaultImplementation() {
  const Descriptor* direct = directParameter();
  if (!direct) return std::nullopt;
  if (direct->isList()) {
    // A list is answered by a list of the same length and order. An item that cannot be read as
    // text is looked up as an empty identifier instead of being skipped, so the script can still
    // pair results with its items.
    Descriptor results = Descriptor::list();
    for (const Descriptor& item : direct->items())
      results.append(idToRecord(item.toText().value_or(std::string())));
    return results;
  }
  if (auto text = directText()) return idToRecord(*text);
  return std::nullopt;
}

// --- loading a record

std::optional<LoadedRecord> LoadRecord(const std::string& identifier, bool withTypes) {
  CBasePtr<HVServices::IDatabaseList> open = GetOpenDatabases();
  LoadedRecord loaded;
  // An identifier of no open record is "not there", not a failure.
  if (!open || identifier.empty() ||
      open->GetDatabaseForKey(identifier.c_str(), loaded.library.Out()) != 0 || !loaded.library)
    return std::nullopt;
  // The number serves only as proof that the record exists; the export below goes by the
  // identifier.
  std::int64_t number = 0;
  if (loaded.library->GetRecordNumber(identifier.c_str(), &number) != 0 || number <= 0)
    return std::nullopt;
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  // The extension is dereferenced right after this, so the code relies on FailOnError not
  // returning for an error code.
  if (!extension) HVServices::FailOnError(HVServices::kErrNotImplemented);
  CBasePtr<HVServices::IString> xml;
  HVServices::FailOnError(extension->ExportRecord(loaded.library.get(), identifier.c_str(),
                                                  Refloom::RecordExportFormat::kRecordXml,
                                                  xml.Out()));
  if (!xml || !xml->c_str()) return std::nullopt;
  loaded.xml = xml->c_str();
  // Without types the parsed record and both type pointers stay unset, so Fields() would be empty;
  // callers that only need the XML or the library stop here.
  if (!withTypes) return loaded;
  LoadXML(loaded.xml.c_str(), loaded.record);
  // Lookup failures are tolerated. Without the record's type, names come from the generic one;
  // without the generic type there are no fields to walk.
  if (CBasePtr<HVServices::IReferenceTypeTable> table = GetReferenceTypeTable()) {
    (void)table->GetTypeByNumber(loaded.record.GetReferenceType(), loaded.type.Out());
    (void)table->GetTypeByNumber(kGenericType, loaded.generic.Out());
  }
  return loaded;
}

// The record type's label wins over the generic one. If the type has no label for a field that the
// generic type calls "Notes", the result is "Notes" and ofRecordType is set to false.
std::string LoadedRecord::FieldName(HVServices::FieldID field, bool* ofRecordType) const {
  std::string label = LabelOf(type.get(), field);
  if (ofRecordType) *ofRecordType = !label.empty();
  return label.empty() ? LabelOf(generic.get(), field) : label;
}

std::vector<HVServices::FieldID> LoadedRecord::Fields() const {
  std::vector<HVServices::FieldID> fields;
  if (!generic) return fields;
  HVServices::FieldID field = 0;
  // The same variable is the current field going in and the next one coming out. A field of 0 or a
  // non-zero result ends the walk.
  for (HVServices::HVResult rc = generic->GetFirstField(&field); rc == 0 && field != 0;
       rc = generic->GetNextField(field, &field)) {
    // A repeated field means the enumeration has looped: 4, 7, 9, 7 stops with 4, 7, 9 instead of
    // running forever.
    if (std::find(fields.begin(), fields.end(), field) != fields.end()) break;
    fields.push_back(field);
  }
  return fields;
}

// --- the commands

Descriptor OZRecordXMLFromIDCommand::idToRecord(const std::string& identifier) {
  const std::optional<LoadedRecord> loaded = LoadRecord(identifier, false);
  return TextResult(loaded ? loaded->xml : std::string());
}

Descriptor OZFieldListCommand::idToRecord(const std::string& identifier) {
  Descriptor names = Descriptor::list();
  const std::optional<LoadedRecord> loaded = LoadRecord(identifier, true);
  if (!loaded) return names;
  for (HVServices::FieldID field : loaded->Fields()) {
    bool ofType = false;
    const std::string name = loaded->FieldName(field, &ofType);
    // A field the type does not use is listed only when it holds text.
    if (ofType || (!name.empty() && !loaded->record.GetField(field).IsEmpty()))
      names.append(TextResult(name));
  }
  return names;
}

std::optional<Descriptor> OZFieldReadCommand::performDefaultImplementation() {
  const std::optional<std::string> name = directText();
  const std::optional<std::string> id = textArgument("recordId");
  if (!name || !id) return std::nullopt;
  const std::optional<LoadedRecord> loaded = LoadRecord(*id, true);
  if (!loaded) return std::nullopt;
  const std::wstring wanted = Folded(*name);
  // The type's name is not a field, so it is answered from the type itself. If no name can be had,
  // the search goes on through the field labels.
  if (wanted == L"reference type" && loaded->type) {
    CBasePtr<HVServices::IString> typeName;
    if (loaded->type->GetName(typeName.Out()) == 0 && typeName && typeName->c_str())
      return TextResult(typeName->c_str());
  }
  // Matching uses the name in force for this record's type. Where the type says "Artist" for the
  // generic "Author", that field answers to "Artist" only. The first match in the generic type's
  // order wins.
  for (HVServices::FieldID field : loaded->Fields())
    if (Folded(loaded->FieldName(field)) == wanted)
      return WideTextResult(loaded->record.GetField(field).text);
  return std::nullopt;
}

std::optional<Descriptor> OZFieldWriteCommand::performDefaultImplementation() {
  const std::optional<std::string> name = directText();
  const std::optional<std::string> id = textArgument("recordId");
  const std::optional<std::string> contents = textArgument("contents");
  if (!name || !id || !contents) return std::nullopt;
  // Not const, because the loaded record is edited in place: one field is replaced and the whole
  // record is stored again, which keeps the other parsed fields.
  std::optional<LoadedRecord> loaded = LoadRecord(*id, true);
  if (!loaded) return std::nullopt;
  const std::wstring wanted = Folded(*name);
  for (HVServices::FieldID field : loaded->Fields()) {
    if (Folded(loaded->FieldName(field)) != wanted) continue;
    // Plain text: whatever styles the old text had go.
    loaded->record.SetField(field, CStyledString(pf::utf8ToWideReplacing(*contents).c_str()));
    (void)StoreXML(loaded->library.get(), id->c_str(), loaded->record, false);
    UpdatePDFTextCache(loaded->library.get(), id->c_str(), true);
    return TextResult(*contents);
  }
  return std::nullopt;
}

std::optional<Descriptor> OZWriteRecordWithID::performDefaultImplementation() {
  const std::optional<std::string> xml = directText();
  const std::optional<std::string> id = textArgument("RecID");
  if (!xml || !id) return std::nullopt;
  // Loaded only to find the owning library and to stop on an unknown identifier. The stored record
  // is built from the given XML alone; nothing of the old content is merged in.
  const std::optional<LoadedRecord> loaded = LoadRecord(*id, false);
  if (!loaded) return std::nullopt;
  OZRecord record;
  LoadXML(xml->c_str(), record);
  (void)StoreXML(loaded->library.get(), id->c_str(), record, false);
  UpdatePDFTextCache(loaded->library.get(), id->c_str(), true);
  return std::nullopt;
}

std::optional<Descriptor> OZCreateRecordWithDocument::performDefaultImplementation() {
  LibraryDocument* document = libraryArgument("in");
  if (!document) return std::nullopt;
  CBasePtr<HVServices::IDatabase> library = document->getDatabase();
  if (!library) return std::nullopt;
  std::string added;
  if (const std::optional<std::string> xml = textArgument("with")) {
    OZRecord record;
    LoadXML(xml->c_str(), record);
    // The null identifier asks for a new record, and the returned string is its identifier. An
    // empty one skips the cache, group and selection steps.
    added = StoreXML(library.get(), nullptr, record, false);
    if (!added.empty()) UpdatePDFTextCache(library.get(), added.c_str(), true);
  }
  // The window's groups take the new record in (as the library's own write does), so that
  // its list shows it and can select it.
  if (!added.empty()) {
    Descriptor one = TextResult(added);
    CBasePtr<HVServices::IRecordList> records = RecordListFromIdentifiers(&one);
    document->notifyRecordsAdded(records.get());
  }
  // Sent even when no record was added. Selecting comes last, once the groups and the list have
  // had the chance to take the record in.
  Notify(library.get(), kNoticeRefresh, nullptr);
  if (!added.empty())
    if (LibraryRecordList* list = document->libraryRecordList())
      list->selectRefID_byExtendingSelection(added, false);
  return std::nullopt;
}

std::optional<Descriptor> OZDeleteRecordWithID::processList(HVServices::IRecordList* list) {
  if (!list) return std::nullopt;
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!extension) HVServices::FailOnError(HVServices::kErrNotImplemented);
  // Each library deletes its own records and hears of those only; one whose delete fails
  // still hears of what the others deleted before, so that no window shows a deleted record.
  CBasePtr<HVServices::IDatabaseList> open = GetOpenDatabases();
  // Keeps the order in which libraries first appear, and holds the references that keep the map's
  // raw pointer keys valid.
  std::vector<CBasePtr<HVServices::IDatabase>> libraries;
  std::map<HVServices::IDatabase*, CBasePtr<HVServices::IRecordList>> own;
  for (std::int64_t i = 0, count = list->GetCount(); i < count; ++i) {
    CBasePtr<HVServices::IString> key;
    if (list->GetRecordKey(i, key.Out()) != 0 || !key || !key->c_str()) continue;
    CBasePtr<HVServices::IDatabase> library;
    if (list->GetRecordDatabase(key->c_str(), library.Out()) != 0 || !library) continue;
    // Indexing creates an empty entry, so a null list marks a library seen for the first time.
    // Keys A1, B1, A2 give libraries A, B with lists {A1, A2} and {B1}.
    auto& records = own[library.get()];
    if (!records) {
      libraries.push_back(library);
      HVServices::FailOnError(open->CreateRecordList(records.Out()));
    }
    (void)records->AddRecordKey(key->c_str());
  }
  // An error is held back until the notices are out. If A succeeds and B fails, C is not tried, A
  // gets its notice, and only then is B's error raised.
  std::optional<short> failure;
  std::vector<HVServices::IDatabase*> deleted;
  for (const auto& library : libraries) {
    const HVServices::HVResult rc =
        extension->DeleteRecords(library.get(), own[library.get()].get());
    if (rc != 0) {
      failure = static_cast<short>(rc);
      break;
    }
    deleted.push_back(library.get());
  }
  for (HVServices::IDatabase* library : deleted)
    Notify(library, kNoticeRecordsDeleted, own[library].get());
  if (failure) HVServices::FailOnError(*failure);
  return std::nullopt;
}

}  // namespace Refloom::Scripting
