/*
 * Holds one record in memory and gives out its fields as plain text, as separate terms or as
 * styled runs. ValueOf is the common source for these three readers and also makes up values for
 * fields that are not kept as text. Writing goes the other way: BeginField, AddFieldText for each
 * styled piece, then EndField, which puts the gathered text into the record. The library changes
 * only at Save, which creates or updates the record and then reloads it, so that the object
 * matches what was stored.
 */
#include "engine/src/services/library/CParsedRecord.h"

#include <cwchar>

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CLibrarySession.h"
#include "engine/src/terms/TermListOps.h"

#include "engine/src/services/library/CParsedRecord.h"

#include "engine/src/services/attachments/CWideTextList.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CLibrarySession.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/src/terms/TermText.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Store::Fields;
using OZ::Store::StyledText;
using OZ::Store::StyleRun;

CParsedRecord* CParsedRecord::Create(CDatabase* database, OZ::Store::RecordData record,
                                     bool isNew) {
  return new CParsedRecord(database, std::move(record), isNew);
}

// Makes a record that was read with only some of its fields. It can be read like any other, but
// Save refuses it.
CParsedRecord* CParsedRecord::CreatePart(CDatabase* database, OZ::Store::RecordData record) {
  return new CParsedRecord(database, std::move(record), false, true);
}

CParsedRecord::CParsedRecord(CDatabase* database, OZ::Store::RecordData record, bool isNew,
                             bool part)
    : m_database(database), m_record(std::move(record)), m_isNew(isNew), m_part(part) {
  // A part is never saved: it needs no base to compare with.
  if (!m_isNew && !m_part) m_base = m_record;
}

// False means the field id is unknown. A known field without a value gives true and an empty text,
// so callers can report the two differently.
bool CParsedRecord::ValueOf(HVServices::FieldID field, StyledText& out) const {
  out.clear();
  if (field == Fields::kType) {
    out = StyledText(std::to_wstring(m_record.refType));
    return true;
  }
  if (field == Fields::kRecordNumber) {
    // A record not yet stored has no number, so the text stays empty rather than showing 0.
    if (m_record.recno > 0) out = StyledText(std::to_wstring(m_record.recno));
    return true;
  }
  // The date fields are known but give no text here; their numbers come from GetDates.
  if (field == Fields::kAdded || field == Fields::kModified) return true;  // see GetDates
  if (Fields::isStored(field)) {
    if (const StyledText* value = m_record.field(field)) out = *value;
    return true;
  }
  // The foreign key: as stored, or this record's own key in its library.
  const OZ::Store::ForeignKey& key = m_record.foreignKey;
  // The three foreign-key fields switch together. A record numbered 42 with no stored key gives
  // "42", the library's uuid and its own added date; a record with a stored key gives that key's
  // three parts.
  const bool own = key.empty() && m_database && m_record.recno > 0;
  std::string text;
  if (field == Fields::kForeignKey) {
    text = own ? std::to_string(m_record.recno) : key.key;
  } else if (field == Fields::kForeignDbId) {
    // Library() is null once the session is closed, and the database id is then empty.
    OZ::Store::Library* lib = m_database ? m_database->Session().Library() : nullptr;
    text = own ? (lib ? lib->uuid() : std::string()) : key.dbId;
  } else if (field == Fields::kForeignStamp) {
    text = own ? std::to_string(m_record.added) : key.stamp;
  } else {
    return false;
  }
  if (!text.empty()) out = StyledText(OZ::Store::TextCodec::toWide(text));
  return true;
}

// Changes the record in memory only; Save writes it.
HVResult CParsedRecord::SetReferenceType(HVServices::ReferenceTypeID type) noexcept {
  m_record.refType = type;
  return HVServices::kNoError;
}

HVResult CParsedRecord::GetDates(std::int64_t* added, std::int64_t* modified) noexcept {
  if (!added || !modified)
    return CEngineCall::Fail(HVServices::kErrNullParameter, "No place for the dates.");
  *added = m_record.added;
  *modified = m_record.modified;
  return HVServices::kNoError;
}

HVResult CParsedRecord::GetFieldText(HVServices::FieldID field,
                                     HVServices::IWideString** text) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    StyledText value;
    if (!ValueOf(field, value))
      return CEngineCall::Fail(HVServices::kErrMemory,
                               "There is no field " + std::to_string(field) + ".");
    return CEngineCall::SetWideString(text, value.text());
  });
}

HVResult CParsedRecord::GetFieldTerms(HVServices::FieldID field, std::int32_t flags,
                                      HVServices::IWideStringList** terms) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // The out pointer is nulled before anything else can fail, so the caller never finds a stale
    // list after an error.
    if (!terms) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *terms = nullptr;
    StyledText value;
    if (!ValueOf(field, value))
      return CEngineCall::Fail(HVServices::kErrMemory,
                               "There is no field " + std::to_string(field) + ".");
    const std::wstring& text = value.text();
    std::vector<std::wstring> entries;
    const bool names = OZ::Terms::isNameField(field);
    // Name fields and other fields each have their own flag. A field whose flag is not set comes
    // back as a single entry.
    const bool split = names ? (flags & Refloom::kFieldTermsNames) != 0
                             : (flags & Refloom::kFieldTermsOthers) != 0;
    if (split) {
      OZ::Terms::Splitting splitting;
      splitting.wholeLines = true;
      OZ::Store::Library* lib = m_database ? m_database->Session().Library() : nullptr;
      // Only non-name fields ask the library for their splitting. Without an open library the
      // whole-lines setting above is used as it is.
      if (!names && lib)
        if (HVResult rc = CEngineCall::Result(
                OZ::Terms::TermListOps(*lib).splittingOfField(field, splitting)))
          return rc;
      for (const OZ::Terms::TermSpan& span : OZ::Terms::splitTerms(text, splitting))
        entries.push_back(text.substr(span.start, span.length));
    } else {
      // Unsplit text is trimmed, and if nothing remains the list is empty rather than holding one
      // blank entry.
      const std::wstring whole = OZ::Terms::trimmedTerm(text);
      if (!whole.empty()) entries.push_back(whole);
    }
    *terms = CWideTextList::Create(std::move(entries));
    (*terms)->AddRef();
    return HVServices::kNoError;
  });
}

HVResult CParsedRecord::GetField(HVServices::FieldID field,
                                 HVServices::IFormatServiceCallback* callback) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!callback) return CEngineCall::Fail(HVServices::kErrNullParameter, "No callback.");
    StyledText value;
    if (!ValueOf(field, value))
      return CEngineCall::Fail(HVServices::kErrMemory,
                               "There is no field " + std::to_string(field) + ".");
    // A nonzero result from any callback ends the walk at once and is returned; OnEndRecord is
    // then not called.
    if (HVResult rc = callback->OnBeginRecord()) return rc;
    std::size_t pos = 0;
    // Run lengths are consecutive: runs of 5 and 6 over "Hello world" give "Hello" and then "
    // world". Their sum must not pass the text's end, because substr throws when pos lies beyond
    // it.
    for (const StyleRun& run : value.runs()) {
      const std::wstring piece = value.text().substr(pos, run.length);
      pos += run.length;
      HVServices::IFormatServiceCallback::TextAttributes attributes;
      // At most 63 characters are copied so that the terminator fits: a font name of 70 characters
      // is cut to 63 and ended at index 63.
      const std::size_t n = std::min<std::size_t>(run.font.size(), 63);
      std::wmemcpy(attributes.fontName, run.font.data(), n);
      attributes.fontName[n] = L'\0';
      attributes.style = run.style;
      attributes.size = run.size;
      attributes.charset = run.charset;
      if (HVResult rc = callback->OnFormatText(piece.c_str(), attributes)) return rc;
    }
    return callback->OnEndRecord();
  });
}

HVResult CParsedRecord::BeginField(HVServices::FieldID field) noexcept {
  if (!Fields::isWritable(field))
    return CEngineCall::Fail(HVServices::kErrMemory,
                             "Field " + std::to_string(field) + " cannot be written.");
  // One field is open at a time, and 0 stands for none. Beginning another field before EndField
  // drops the text gathered so far and leaves the earlier field's value as it was.
  m_openField = field;
  m_pending.clear();
  return HVServices::kNoError;
}

HVResult CParsedRecord::AddFieldText(
    HVServices::FieldID field, const wchar_t* text,
    const HVServices::IFormatServiceCallback::TextAttributes& attributes) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!text) return CEngineCall::Fail(HVServices::kErrNullParameter, "No text.");
    if (m_openField == 0 || field != m_openField)
      return CEngineCall::Fail(HVServices::kErrNullParameter,
                               "Field " + std::to_string(field) + " was not begun.");
    StyleRun look;
    // The length is bounded by the array's size, so a font name that fills it without a terminator
    // is not read past its end.
    look.font.assign(attributes.fontName,
                     wcsnlen(attributes.fontName, std::size(attributes.fontName)));
    look.style = attributes.style;
    look.size = attributes.size;
    look.charset = attributes.charset;
    // Pieces gather in m_pending; the record keeps its old value until EndField.
    m_pending.append(text, look);
    return HVServices::kNoError;
  });
}

HVResult CParsedRecord::EndField(HVServices::FieldID field) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (m_openField == 0 || field != m_openField)
      return CEngineCall::Fail(HVServices::kErrNullParameter,
                               "Field " + std::to_string(field) + " was not begun.");
    // Replaces the whole value instead of adding to it. Begin followed directly by End therefore
    // stores an empty text.
    m_record.setField(field, std::move(m_pending));
    // A moved-from value has no promised content, so it is cleared before the next field can use
    // it.
    m_pending.clear();
    m_openField = 0;
    return HVServices::kNoError;
  });
}

// Works in three steps: refuse records that cannot be saved, write within one call of the
// library's write, then read the record back. The key is given out only after all of them succeed.
HVResult CParsedRecord::Save(std::uint8_t updateTerms, HVServices::IString** key) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (key) *key = nullptr;
    if (!m_database)
      return CEngineCall::Fail(HVServices::kErrNullParameter,
                               "This record was read from text and belongs to no library.");
    if (m_part)
      return CEngineCall::Fail(HVServices::kErrNullParameter,
                               "Only some fields of this record were read: it cannot be saved.");
    // An open field still has its text in m_pending, and saving now would leave that text out.
    if (m_openField)
      return CEngineCall::Fail(
          HVServices::kErrNullParameter,
          "Field " + std::to_string(m_openField) + " was begun but not ended.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    OZ::Store::RecNo created = 0;
    // The record and, when asked, the terms its fields bring to the lists
    // linked to them: one change.
    OZ::Store::Status status = lib->write([&]() -> OZ::Store::Status {
      OZ::Store::Status saved;
      if (m_isNew) {
        // The creation works on a copy without number, guid or dates. m_record stays as it was if
        // the write fails, so the object remains new and can be saved again.
        OZ::Store::RecordData fresh = m_record;
        fresh.recno = 0;
        fresh.guid.clear();
        fresh.added = fresh.modified = 0;
        saved = lib->records().create(fresh);
        created = fresh.recno;
      } else {
        // m_base is the record as last read, which lets the update compare it with the edited one.
        saved = lib->records().update(m_record, m_base);
      }
      // Terms are added only after the record itself was saved. A failure in either step is what
      // the write gets back as its status.
      if (!saved || !updateTerms) return saved;
      std::int64_t added = 0;
      return OZ::Terms::TermListOps(*lib).addFromRecordToAllLists(m_record, added);
    });
    if (HVResult rc = CEngineCall::Result(status)) return rc;
    if (m_isNew) {
      // From now on this object is that record.
      m_isNew = false;
      m_record.recno = created;
    }
    // Reading back brings in what the store set, such as the number and dates. Base and record
    // must start equal again, or the next update would compare with values from before this save.
    OZ::Store::RecordData stored;
    if (HVResult rc = CEngineCall::Result(lib->records().read(m_record.recno, stored))) return rc;
    m_record = std::move(stored);
    m_base = m_record;
    if (!key) return HVServices::kNoError;
    // The key depends on whether the record is in the trash, as the library and the trash view
    // have different handles.
    return CEngineCall::SetString(key,
                                  m_database->Session().KeyFor(m_record.trashed, m_record.recno));
  });
}

}  // namespace ozcore
