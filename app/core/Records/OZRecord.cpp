/*
 * Implements a reference as a plain value and moves it between that value and the engine. Loading
 * runs in two steps: loadTypeAndDates, which also clears the old fields, then loadField for each
 * id wanted. The LoadXML overloads differ in how they obtain the parsed record (from text, from a
 * database and id, or from a list position) and end in LoadParsedRecord. StoreXML goes the other
 * way: it opens or creates a parsed record, fills it through StoreParsedRecord, then saves it. The
 * functions at the end work on field text and touch no record.
 */
#include "app/core/Records/OZRecord.h"

#include <algorithm>
#include <cwchar>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/RefTypeIds.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "Refloom/ISpecialTransformService.h"
#include "app/core/Records/CLoadStyledString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "foundation/Common/TextRule.h"

using Ovalith::CBasePtr;

using HVServices::Fields;

HVServices::ReferenceTypeID gDefaultRefType = HVServices::RefTypes::kDefault;

namespace {

// Loaded after the ordinary fields, never stored back.
constexpr HVServices::FieldID kForeignKeyFields[] = {Fields::kForeignDbId, Fields::kForeignKey,
                                                     Fields::kForeignStamp};

// Collects one field in a collector of its own, so no text carries over from the field before. As
// the result is not examined, whatever text was collected is what counts.
void loadField(Refloom::IParsedRecord* parsed, HVServices::FieldID id, OZRecord& record) {
  CBasePtr<CLoadStyledString> collector(CLoadStyledString::CreateInstance());
  (void)parsed->GetField(id, collector.get());  // the result is not examined
  // An empty field gets no map entry. This relies on the record having been cleared first;
  // otherwise the old value would stay.
  if (!collector->Value().IsEmpty()) record.SetField(id, collector->Value());
}

// The fields a loaded record holds (when they have text).
bool isLoadedField(HVServices::FieldID id) {
  // Matches the ids that LoadParsedRecord reads, so a partial load never brings in a field that a
  // full load would leave out.
  return (id >= Fields::kRecordNumber && id <= Fields::kLastStored) ||
         std::find(std::begin(kForeignKeyFields), std::end(kForeignKeyFields), id) !=
             std::end(kForeignKeyFields);
}

// The type and the dates; no field.
void loadTypeAndDates(Refloom::IParsedRecord* parsed, OZRecord& record) {
  if (!parsed) HVServices::FailOnError(HVServices::kErrNullParameter);
  CBasePtr<HVServices::IWideString> typeText;
  // The type is read before Clear, so a failure here leaves the caller's record untouched. A
  // failure of GetDates below comes after the fields are gone and the type is replaced.
  HVServices::FailOnError(parsed->GetFieldText(Fields::kType, typeText.Out()));
  record.Clear();
  const wchar_t* text = typeText ? typeText->c_str() : L"";
  // Text that does not start with a number gives type 0, and so does a null or empty one; "17"
  // gives 17.
  record.SetReferenceType(static_cast<HVServices::ReferenceTypeID>(std::wcstol(text, nullptr, 10)));
  std::int64_t added = 0, modified = 0;
  HVServices::FailOnError(parsed->GetDates(&added, &modified));
  record.SetTimestamps(added, modified);
}

}  // namespace

// The global is read at construction, so changing it later does not affect records that already
// exist.
OZRecord::OZRecord() : m_type(gDefaultRefType) {}

void OZRecord::GetTimestamps(std::int64_t& added, std::int64_t& modified) const {
  added = m_added;
  modified = m_modified;
}

void OZRecord::SetTimestamps(std::int64_t added, std::int64_t modified) {
  m_added = added;
  m_modified = modified;
}

// Looks the id up with find, not operator[], so reading an absent field adds no entry and the
// method can stay const.
CStyledString OZRecord::GetField(HVServices::FieldID id) const {
  auto it = m_fields.find(id);
  return it == m_fields.end() ? CStyledString() : it->second;
}

void OZRecord::SetField(HVServices::FieldID id, const CStyledString& value) {
  m_fields[id] = value;
}

// A record with no entries at all counts as empty too, since all_of is true for an empty range.
bool OZRecord::IsEmpty() const {
  return std::all_of(m_fields.begin(), m_fields.end(), [](const auto& entry) {
    const auto id = entry.first;
    // The number, the read mark, the rating and the foreign key are no text of the
    // reference's own: a record that holds only them is empty.
    return id == Fields::kRecordNumber || id == Fields::kRead || id == Fields::kRating ||
           id == Fields::kForeignKey || id == Fields::kForeignDbId || id == Fields::kForeignStamp ||
           entry.second.IsEmpty();
  });
}

void OZRecord::Clear() {
  m_fields.clear();
}

// The maps are compared entry by entry, so a field set to empty text differs from an absent one,
// although GetField and IsEmpty treat the two alike.
bool operator==(const OZRecord& a, const OZRecord& b) {
  return a.m_added == b.m_added && a.m_modified == b.m_modified && a.m_type == b.m_type &&
         a.m_fields == b.m_fields;
}

// The type and dates must come first, because that step clears the record; run after the loops it
// would wipe the fields just loaded.
void LoadParsedRecord(Refloom::IParsedRecord* parsed, OZRecord& record) {
  loadTypeAndDates(parsed, record);
  for (HVServices::FieldID id = Fields::kRecordNumber; id <= Fields::kLastStored; ++id)
    loadField(parsed, id, record);
  for (HVServices::FieldID id : kForeignKeyFields)
    loadField(parsed, id, record);
}

// Writes the type and the stored range of fields. The dates and the foreign key fields are not
// passed on, and nothing is saved until the caller calls Save.
void StoreParsedRecord(Refloom::IParsedRecord* parsed, const OZRecord& record) {
  if (!parsed) HVServices::FailOnError(HVServices::kErrNullParameter);
  (void)parsed->SetReferenceType(record.GetReferenceType());  // not examined
  // Goes through every id in the range, not just the record's entries, so an absent field is also
  // begun and ended, with an empty value sent in between.
  for (HVServices::FieldID id = Fields::kFirstStored; id <= Fields::kLastStored; ++id) {
    const CStyledString value = record.GetField(id);
    HVServices::FailOnError(parsed->BeginField(id));
    // A failing AddFieldText code stops SendPieces and comes back as its result, so the throw
    // happens here and EndField is not reached.
    HVServices::FailOnError(CLoadStyledString::SendPieces(
        value, [parsed, id](const wchar_t* piece, const auto& attributes) {
          return parsed->AddFieldText(id, piece, attributes);
        }));
    HVServices::FailOnError(parsed->EndField(id));
  }
}

void LoadXML(const char* recordText, OZRecord& record) {
  Refloom::IRecordParser* parser = GetRecordParser();
  if (!parser) HVServices::FailOnError(HVServices::kErrGeneric);
  // The owning pointer releases the parsed record on every way out, including a throw from the
  // load.
  CBasePtr<Refloom::IParsedRecord> parsed;
  HVServices::FailOnError(parser->ParseRecord(recordText, parsed.Out()));
  LoadParsedRecord(parsed.get(), record);
}

void LoadXML(HVServices::IDatabase* database, const char* recordId, OZRecord& record) {
  Refloom::IRecordParser* parser = GetRecordParser();
  if (!parser) HVServices::FailOnError(HVServices::kErrGeneric);
  CBasePtr<Refloom::IParsedRecord> parsed;
  HVServices::FailOnError(parser->OpenRecord(database, recordId, parsed.Out()));
  LoadParsedRecord(parsed.get(), record);
}

void LoadRecordFields(HVServices::IRecordList* list, std::int64_t position,
                      const std::vector<HVServices::FieldID>& fields, OZRecord& record) {
  Refloom::IRecordParser* parser = GetRecordParser();
  if (!parser) HVServices::FailOnError(HVServices::kErrGeneric);
  if (!list) HVServices::FailOnError(HVServices::kErrNullParameter);
  CBasePtr<Refloom::IParsedRecord> parsed;
  HVServices::FailOnError(parser->ParseRecordFieldsAt(
      list, position, fields.data(), static_cast<std::int32_t>(fields.size()), parsed.Out()));
  loadTypeAndDates(parsed.get(), record);
  // Requested ids outside the loaded range are skipped silently; a repeated id just loads the same
  // field again.
  for (HVServices::FieldID id : fields)
    if (isLoadedField(id)) loadField(parsed.get(), id, record);
}

void LoadRecordsFields(HVServices::IRecordList* list, const std::vector<std::int64_t>& positions,
                       const std::vector<HVServices::FieldID>& fields,
                       std::vector<std::optional<OZRecord>>& records) {
  // Sized and emptied before any check can throw, so the caller never sees results from an earlier
  // call, and the indexes match positions even after a failure.
  records.assign(positions.size(), std::nullopt);
  Refloom::IRecordParser* parser = GetRecordParser();
  if (!parser) HVServices::FailOnError(HVServices::kErrGeneric);
  if (!list) HVServices::FailOnError(HVServices::kErrNullParameter);
  // Starts as nulls, so a slot the engine leaves alone is later attached as null and skipped.
  std::vector<Refloom::IParsedRecord*> parsed(positions.size(), nullptr);
  // The code is kept rather than checked at once: a throw here would leak the records already
  // handed out as raw pointers.
  const HVServices::HVResult rc = parser->ParseRecordsFieldsAt(
      list, positions.data(), static_cast<std::int32_t>(positions.size()), fields.data(),
      static_cast<std::int32_t>(fields.size()), parsed.data());
  // Each record given out is held (and let go) before anything may throw.
  std::vector<CBasePtr<Refloom::IParsedRecord>> held(parsed.size());
  for (std::size_t i = 0; i < parsed.size(); ++i)
    held[i].Attach(parsed[i]);
  HVServices::FailOnError(rc);
  for (std::size_t i = 0; i < held.size(); ++i) {
    // A null slot leaves its entry without a value. With positions 4, 9 and 12 and the second slot
    // null, records[0] and records[2] are filled and records[1] stays empty.
    if (!held[i]) continue;
    OZRecord& record = records[i].emplace();
    loadTypeAndDates(held[i].get(), record);
    for (HVServices::FieldID id : fields)
      if (isLoadedField(id)) loadField(held[i].get(), id, record);
  }
}

// Resolves the position to a key and the key to its database, then loads through the overload
// taking a database and an id. The fields therefore come from the opened record, not from the
// list.
void LoadXML(HVServices::IRecordList* list, std::int64_t position, OZRecord& record) {
  if (!list) HVServices::FailOnError(HVServices::kErrNullParameter);
  CBasePtr<HVServices::IString> key;
  HVServices::FailOnError(list->GetRecordKey(position, key.Out()));
  CBasePtr<HVServices::IDatabase> database;
  HVServices::FailOnError(list->GetRecordDatabase(key->c_str(), database.Out()));
  LoadXML(database.get(), key->c_str(), record);
}

std::string StoreXML(HVServices::IDatabase* database, const char* recordId, const OZRecord& record,
                     bool updateTerms) {
  Refloom::IRecordParser* parser = GetRecordParser();
  if (!parser) HVServices::FailOnError(HVServices::kErrGeneric);
  CBasePtr<Refloom::IParsedRecord> parsed;
  if (recordId && *recordId)
    HVServices::FailOnError(parser->OpenRecord(database, recordId, parsed.Out()));
  else
    HVServices::FailOnError(parser->NewRecord(database, parsed.Out()));
  // Filling must finish before Save; if a field fails, the throw skips Save.
  StoreParsedRecord(parsed.get(), record);
  CBasePtr<HVServices::IString> key;
  HVServices::FailOnError(parsed->Save(updateTerms ? 1 : 0, key.Out()));
  return key ? std::string(key->c_str()) : std::string();
}

// Answers true for any id not listed, so a newly introduced field counts as checkable until it is
// added here.
bool IsCheckableField(HVServices::FieldID id) {
  using F = HVServices::Fields;
  // 35 to 37 are ids that no field of the catalogue uses.
  static constexpr HVServices::FieldID kUnchecked[] = {F::kAuthor,
                                                       F::kSecondaryAuthor,
                                                       F::kTertiaryAuthor,
                                                       F::kIsbn,
                                                       F::kUrl,
                                                       F::kFileAttachments,
                                                       35,
                                                       36,
                                                       37,
                                                       F::kYear,
                                                       F::kCallNumber,
                                                       F::kAccessionNumber,
                                                       F::kFigure,
                                                       F::kSubsidiaryAuthor,
                                                       F::kDoi,
                                                       F::kTranslatedAuthor,
                                                       F::kRead,
                                                       F::kRating};
  return std::find(std::begin(kUnchecked), std::end(kUnchecked), id) == std::end(kUnchecked);
}

// Without a break find_first_of gives npos and substr returns the whole text. "A\r\nB" gives "A",
// and a text that begins with a break gives an empty string.
std::wstring FirstParagraph(const std::wstring& text) {
  return text.substr(0, text.find_first_of(L"\r\n"));
}

// Only the first line goes to the transform service. No service, a failing code and a null result
// all read as an empty string, so callers cannot tell them apart.
std::wstring FirstAuthor(const std::wstring& authors) {
  Refloom::ISpecialTransformService* transform = GetTransformService();
  if (!transform) return {};
  CBasePtr<HVServices::IWideString> result;
  const std::wstring first = FirstParagraph(authors);
  if (transform->TransformText(0, first.c_str(), 0, result.Out()) != 0 || !result) return {};
  return result->c_str();
}

// Converts to wide text, uses the overload above and converts back; a result that cannot be
// converted becomes an empty string.
pf::String FirstAuthor(const pf::String& authors) {
  const std::wstring wide = Common::WideText(authors);
  return pf::String::fromWide(FirstAuthor(wide)).value_or(pf::String());
}

std::wstring MultipleAuthors(const std::wstring& authors, int maxLength) {
  // Lines joined by "; " until the limit is reached; empty lines (a trailing
  // break, the second half of a CR LF) name no author and add no separator.
  std::wstring result;
  std::size_t position = 0;
  while (position < authors.size()) {
    std::size_t separator = authors.find_first_of(L"\r\n", position);
    if (separator == std::wstring::npos) separator = authors.size();
    if (separator > position) {
      if (!result.empty()) {
        // The limit is tested only before a further name is added, so names are never cut and the
        // result may exceed it. "Ann\nBob\nCy" with limit 4 gives "Ann; Bob": 3 is below 4, so Bob
        // is added, then 8 stops the loop. The first name goes in whatever the limit.
        if (static_cast<int>(result.size()) >= maxLength) break;
        result += L"; ";
      }
      result += authors.substr(position, separator - position);
    }
    // Steps over the break; after the last line this passes the end of the text and ends the loop.
    position = separator + 1;
  }
  return result;
}
