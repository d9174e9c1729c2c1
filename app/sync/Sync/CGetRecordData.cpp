/*
 * Converts one reference between the form the sync exchanges and an engine record, and tells
 * whether the two differ. Plain texts live in m_content and their styles in a separate document,
 * m_styleRun; GetParsedRecord joins them while writing and SetParsedRecord takes them apart while
 * reading. Read status and rating are kept apart from the content, in the sync state. The texts
 * written or compared from this side pass through GetField, which has already cleaned them for
 * XML.
 */
#include "app/sync/Sync/CGetRecordData.h"

#include <cwchar>

#include "HVServices/FieldIds.h"
#include "HVServices/IWideString.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "app/core/Services/FailOnError.h"
#include "app/sync/Sync/CStyleRunDocument.h"
#include "app/sync/Sync/SyncRecordFields.h"
#include "pf/TextConversion.h"

namespace {

using HVServices::FieldID;
using HVServices::Fields;

// The order in which a reference's fields are written into an engine record; 71 and 72
// (read status and rating) come from the sync state.
constexpr FieldID kWriteOrder[] = {4,  3,  41, 71, 72, 25, 44, 13, 63, 64, 48, 59, 62,
                                   7,  45, 66, 33, 49, 65, 14, 16, 51, 5,  17, 26, 53,
                                   61, 60, 52, 24, 23, 56, 50, 38, 47, 12, 43, 6,  54,
                                   57, 46, 18, 19, 20, 21, 22, 40, 58, 67, 15, 39};
// The fields whose plain text decides whether the content changed; the caption is not
// among them, nor anything the sync settles one by one.
constexpr FieldID kCompareOrder[] = {
    4,  3,  41, 25, 44, 13, 63, 64, 48, 59, 62, 7,  45, 66, 33, 49, 65, 14, 16, 51, 5,  17, 26, 53,
    61, 60, 52, 24, 23, 50, 38, 47, 12, 43, 6,  54, 57, 46, 18, 19, 20, 21, 22, 40, 58, 67, 15, 39};

bool allowedInXml(wchar_t c) {
  const auto u = static_cast<std::uint32_t>(c);
  // The gaps leave out most control characters, the surrogates D800 to DFFF, and FFFE and FFFF.
  return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
         (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
}

std::wstring fieldText(Refloom::IParsedRecord* record, FieldID field, bool& readable) {
  Ovalith::CBasePtr<HVServices::IWideString> text;
  // The flag tells a field that could not be read from one that is empty: a successful call
  // without a text object counts as readable and empty.
  readable = record && record->GetFieldText(field, text.Out()) == HVServices::kNoError;
  return readable && text ? std::wstring(text->c_str()) : std::wstring();
}

}  // namespace

bool CGetRecordData::GetField(FieldID field, std::wstring& value) const {
  value = m_content.GetField(field).text;
  StripNonValidXMLCharacters(value);
  return !value.empty();
}

bool CGetRecordData::GetField(FieldID field, std::vector<std::wstring>& lines) const {
  lines.clear();
  std::wstring text;
  if (GetField(field, text)) SetMultiple(text, lines);
  return !lines.empty();
}

void CGetRecordData::SetField(FieldID field, const std::wstring& value) {
  CStyledString styled;
  styled.text = value;
  m_content.SetField(field, styled);
}

void CGetRecordData::SetField(FieldID field, const std::vector<std::wstring>& lines) {
  std::wstring joined;
  for (const std::wstring& line : lines) {
    // The test looks at the text joined so far, not at the line's position: the lines "", "a", "",
    // "b" give "a", two carriage returns and "b".
    if (!joined.empty()) joined += L'\r';
    joined += line;
  }
  SetField(field, joined);
}

bool CGetRecordData::GetStyleRun(std::wstring& document) const {
  document = m_styleRun;
  return !m_styleRun.empty();
}

void CGetRecordData::Clear() {
  m_content.Clear();
  m_styleRun.clear();
  CSyncChunk::Clear();
}

bool CGetRecordData::GetParsedRecord(Refloom::IParsedRecord* record) const {
  if (!record) HVServices::FailOnError(HVServices::kErrNullParameter);
  HVServices::FailOnError(record->SetReferenceType(m_content.GetReferenceType()));
  // A document that does not parse costs the styles, never the texts: every field is then
  // written plain.
  CStyleRunDocument document;
  // Parsed once here and shared by all the fields in the loop.
  const bool styled = !m_styleRun.empty() && document.Parse(pf::wideToUtf8Replacing(m_styleRun));
  for (FieldID field : kWriteOrder) {
    std::wstring plain;
    if (field == Fields::kRead) {
      plain = hasBeenRead;
    } else if (field == Fields::kRating) {
      plain = userRating;
    } else {
      // The result is ignored because an empty field is passed on too, rather than skipped.
      GetField(field, plain);
    }
    GetParseStyleRun(field, styled ? &document : nullptr, record, plain);
  }
  return true;
}

bool CGetRecordData::SetParsedRecord(Refloom::IParsedRecord* record) {
  LoadParsedRecord(record, m_content);
  bool readable = false;
  std::wstring text = fieldText(record, Fields::kRead, readable);
  // A status or rating that cannot be read keeps the value this object already had.
  if (readable) SetHasBeenRead(text);
  text = fieldText(record, Fields::kRating, readable);
  if (readable) SetUserRating(text);
  SetParseStyleRun(record, m_styleRun);
  return true;
}

bool CGetRecordData::IsFieldDiff(FieldID field, Refloom::IParsedRecord* record,
                                 const std::wstring& text) {
  bool readable = false;
  const std::wstring local = fieldText(record, field, readable);
  // An unreadable field counts as different, so doubt leads to an update and not to a missed
  // change.
  return !readable || local != text;
}

bool CGetRecordData::IsBiblioContentUpdated(Refloom::IParsedRecord* local) const {
  for (FieldID field : kCompareOrder) {
    std::wstring plain;
    GetField(field, plain);
    // The first difference settles the answer. The type comes last and is compared as decimal
    // text, 17 as "17".
    if (IsFieldDiff(field, local, plain)) return true;
  }
  return IsFieldDiff(Fields::kType, local, std::to_wstring(m_content.GetReferenceType()));
}

void CGetRecordData::StripNonValidXMLCharacters(std::wstring& text) {
  // One character gives way to one space, so the text keeps its length and the start and length of
  // its style runs still fit.
  for (wchar_t& c : text)
    if (!allowedInXml(c)) c = L' ';
}
