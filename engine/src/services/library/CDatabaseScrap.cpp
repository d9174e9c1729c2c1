/*
 * Moves records through a byte sink in two forms. SerializeRecords writes whole records with their
 * file entries; InsertRecords makes new records of them, and RecordsText makes temporary citations
 * without needing a library. WriteRecordIds writes only library ids and record numbers, which
 * ResolveRecordIds looks up again in a given library. The writing and reading sides share nothing
 * but the content itself, whose token ties it to the file copies held for it.
 */
#include "engine/src/services/library/CDatabaseScrap.h"

#include <charconv>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "HVServices/IRecordList.h"
#include "engine/src/attachments/AttachmentPaths.h"
#include "engine/src/attachments/RecordFileCopy.h"
#include "engine/src/attachments/ScrapHolds.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/core/CProgressBridge.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CRecordList.h"
#include "engine/src/services/library/CRecordListExtension.h"
#include "engine/src/services/library/CReferenceTypeService.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordList.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/RecordXml.h"
#include "engine/src/storage/RefTypeTable.h"
#include "engine/src/storage/ScrapFormat.h"
#include "engine/src/storage/TextCodec.h"

namespace fs = std::filesystem;

namespace ozcore {

using HVServices::HVResult;
using OZ::Store::Fields;
using OZ::Store::RecNo;
using OZ::Store::RecordData;
using OZ::Store::ScrapFormat;
using OZ::Store::StyledText;
using OZ::Store::TextCodec;

namespace {

// One shared answer for a missing sink, so the methods below all report it alike.
HVResult NoScrapSink() {
  return CEngineCall::Fail(HVServices::kErrNullParameter, "No clipboard data was given.");
}

// The function keeps the bare sink pointer without a reference, so it must not be used after the
// call that was given the sink.
ScrapFormat::WriteFn ScrapWriterOf(Refloom::IDatabaseScrapSink* sink) {
  return [sink](const void* data, std::size_t size) { return sink->Write(data, size); };
}

ScrapFormat::ReadFn ScrapReaderOf(Refloom::IDatabaseScrapSink* sink) {
  return [sink](void* data, std::size_t size) { return sink->Read(data, size); };
}

// The open library of a record list's entry.
HVResult LibraryOfScrapEntry(CDatabaseService& service, const OZ::Store::RecordRef& ref,
                             CDatabase*& database, OZ::Store::Library*& lib) {
  database = service.DatabaseForHandle(ref.db);
  lib = nullptr;
  // An unknown handle and a library whose store cannot be had end in the same error, which names
  // the entry's key.
  if (!database || database->Store(lib))
    return CEngineCall::Fail(HVServices::kErrNoProperty,
                             "The record " + OZ::Store::RecordList::keyOf(ref) + " is not open.");
  return HVServices::kNoError;
}

// The record number a serialized record carries in its key, 0 when none.
RecNo ScrapSourceNumber(const RecordData& record) {
  RecNo recno = 0;
  const std::string& key = record.foreignKey.key;
  // The whole key has to be a number that fits: "42" gives 42, while "42a", an empty key and an
  // overflowing one give 0.
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), recno);
  return ec == std::errc() && end == key.data() + key.size() ? recno : 0;
}

}  // namespace

// Collects everything in memory and writes only at the end, so a cancelled run or an unreadable
// record leaves the sink without partial content.
HVResult CDatabaseScrap::SerializeRecords(HVServices::IRecordList* records,
                                          Refloom::IDatabaseScrapSink* sink,
                                          HVServices::IProgress* progress) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!sink) return NoScrapSink();
    OZ::Store::RecordList list;
    if (HVResult rc = CRecordList::ToNative(records, list)) return rc;
    const auto& items = list.items();
    const auto types = m_types.Table();
    ScrapFormat::Records out;
    // One hold per library the records come from, all under one token.
    std::set<OZ::Store::Library*> holding;
    // Counts across all records and libraries, so no two Hold calls under the shared token get the
    // same number.
    std::size_t heldFiles = 0;
    CProgressBridge bridge(progress, L"Copying References", items.size());
    auto step = bridge.Fn();
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Progress is reported at every hundredth record, starting with the first, and this is also
      // where a cancel is noticed. The function may be empty, hence the test.
      if (step && i % 100 == 0 && !step(i, items.size())) return HVServices::kErrCancelled;
      CDatabase* database = nullptr;
      OZ::Store::Library* lib = nullptr;
      if (HVResult rc = LibraryOfScrapEntry(m_service, items[i], database, lib)) return rc;
      RecordData r;
      if (HVResult rc = CEngineCall::Result(lib->records().read(items[i].recno, r))) return rc;
      // A library with a hold is not asked again. A read-only one never gets a hold, and one where
      // Begin failed is tried again at its next record.
      bool held = holding.count(lib) > 0;
      if (!held && !lib->isReadOnly()) {
        // Without a hold the records still copy; their files then travel as
        // links to where they lie.
        held = ScrapHolds::Begin(*lib, out.token).isOk();
        if (held) holding.insert(lib);
      }
      ScrapFormat::Record record;
      OZ::Store::RecordXml::Identity identity;
      identity.recno = items[i].recno;
      identity.libraryId = lib->uuid();
      // Both the table and the entry may be missing; the record is then written without a type
      // name.
      if (const OZ::Store::RefTypeEntry* type = types ? types->byId(r.refType) : nullptr)
        identity.typeName = type->name;
      record.xml = OZ::Store::RecordXml::write(r, identity);
      record.libraryId = lib->uuid();
      // Fields that the XML does not carry travel beside it as plain UTF-8 text, without styling.
      // InsertRecords applies the same test when it puts them back.
      for (const auto& [id, value] : r.fields)
        if (!OZ::Store::RecordXml::carries(id))
          record.fields.emplace_back(id, TextCodec::toUtf8(value.text()));
      // Notes where the file lies in any case, but holds a copy only if the library has a hold and
      // the source is known. An empty held path tells the paste that there is no copy.
      auto addFile = [&](ScrapFormat::File::Kind kind, const std::wstring& text,
                         const fs::path& source) {
        ScrapFormat::File file;
        file.kind = kind;
        file.text = TextCodec::toUtf8(text);
        file.original = source.string();
        if (held && !source.empty())
          file.held = ScrapHolds::Hold(*lib, out.token, source, ++heldFiles).string();
        record.files.push_back(std::move(file));
      };
      if (const StyledText* links = r.field(Fields::kFileAttachments)) {
        // Only links to stored files get an entry. Other attachment lines still travel as part of
        // the record.
        for (const std::wstring& line : AttachmentPaths::Lines(links->text()))
          if (AttachmentPaths::IsStoredLink(line))
            addFile(ScrapFormat::File::kLink, line,
                    AttachmentPaths::LinkTarget(line, lib->dataFolder()));
      }
      if (const StyledText* figure = r.field(Fields::kFigure))
        addFile(ScrapFormat::File::kFigure, figure->text(),
                AttachmentPaths::FigureTarget(figure->text(), lib->dataFolder()));
      out.records.push_back(std::move(record));
    }
    return CEngineCall::Result(ScrapFormat::write(out, ScrapWriterOf(sink)));
  });
}

// Works in three stages: read the content, rebuild each record and copy its files, then import all
// records together. Files are copied before the import, so a failure in between has to take them
// back.
HVResult CDatabaseScrap::InsertRecords(Refloom::IDatabaseScrapSink* sink,
                                       HVServices::IDatabase* database,
                                       HVServices::IProgress* progress,
                                       HVServices::IRecordList** inserted) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!inserted) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *inserted = nullptr;
    if (!sink) return NoScrapSink();
    auto* db = dynamic_cast<CDatabase*>(database);
    if (!db) return CEngineCall::Fail(HVServices::kErrNullParameter, "No library was given.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = db->Store(lib)) return rc;
    // Checked before anything is read or copied, so a read-only library gets no files that would
    // have to be removed again.
    if (HVResult rc = CEngineCall::Result(lib->requireWritable())) return rc;
    ScrapFormat::Records in;
    if (HVResult rc = CEngineCall::Result(ScrapFormat::read(ScrapReaderOf(sink), in))) return rc;

    std::vector<RecordData> records;
    std::vector<RecordFileCopy::Result> copies;
    // File copies are not covered by the import, so they are removed by hand on failure. The
    // vector is captured by reference, so copies added later are included.
    auto undo = [&] {
      for (const auto& made : copies)
        RecordFileCopy::Undo(made, lib->dataFolder());
    };
    for (const ScrapFormat::Record& serialized : in.records) {
      RecordData r;
      if (HVResult rc = CEngineCall::Result(OZ::Store::RecordXml::read(serialized.xml, r))) {
        undo();
        return rc;
      }
      // The extra fields may only fill what the XML cannot carry. Without the two tests, content
      // could replace a value already read from the XML or set a field that is not writable.
      for (const auto& [id, value] : serialized.fields)
        if (OZ::Store::Fields::isWritable(id) && !OZ::Store::RecordXml::carries(id))
          r.setField(id, StyledText(TextCodec::toWide(value)));
      // A new record of this library, as any copy.
      r.recno = 0;
      r.guid.clear();
      r.added = r.modified = 0;
      r.trashed = false;
      r.foreignKey = {};
      // One map per kind, from the text in the record's field to its file entry. For a repeated
      // text emplace keeps the first entry. The pointers stay valid because the content is not
      // changed during the loop.
      std::map<std::wstring, const ScrapFormat::File*> files[2];
      for (const ScrapFormat::File& file : serialized.files)
        files[file.kind].emplace(TextCodec::toWide(file.text), &file);
      // Only held copies of this clipboard content are ever read.
      auto heldCopy = [&](int kind) {
        // The kind is captured by value because the inner function outlives this call's parameter.
        return [&, kind](std::wstring_view text) -> fs::path {
          auto found = files[kind].find(std::wstring(text));
          if (found == files[kind].end() || found->second->held.empty()) return {};
          const fs::path held = found->second->held;
          // The path comes out of the content, so it is used only if it is accepted as a held copy
          // for this token. Otherwise the result is empty, the same as for an unknown text.
          return ScrapHolds::IsHeldCopy(held, in.token) ? held : fs::path();
        };
      };
      // Tells where a linked file originally lay. The path is tidied as text only, so "/a/b/../c"
      // becomes "/a/c" without touching the disk; a relative or unknown one gives an empty path.
      auto where = [&](std::wstring_view text) -> fs::path {
        auto found = files[ScrapFormat::File::kLink].find(std::wstring(text));
        if (found == files[ScrapFormat::File::kLink].end()) return {};
        const fs::path original = found->second->original;
        return original.is_absolute() ? original.lexically_normal() : fs::path();
      };
      const StyledText* links = r.field(Fields::kFileAttachments);
      const StyledText* figure = r.field(Fields::kFigure);
      if (links || figure) {
        // The views passed here point into the fields of r, so those fields may be replaced only
        // after the copying is done.
        RecordFileCopy::Result made = RecordFileCopy::Copy(
            lib->dataFolder(), links ? std::wstring_view(links->text()) : std::wstring_view(),
            figure ? std::wstring_view(figure->text()) : std::wstring_view(),
            heldCopy(ScrapFormat::File::kLink), heldCopy(ScrapFormat::File::kFigure), where);
        if (made.changed) {
          r.setField(Fields::kFileAttachments, StyledText(made.links));
          r.setField(Fields::kFigure, StyledText(made.figure));
        }
        // Recorded even when nothing changed, and only after the texts were taken out of it,
        // because the move empties them.
        copies.push_back(std::move(made));
      }
      records.push_back(std::move(r));
    }
    std::vector<RecNo> created;
    {
      // The inner block ends the progress bridge before the result list is made.
      CProgressBridge bridge(progress, L"Pasting References", records.size());
      if (HVResult rc =
              CEngineCall::Result(lib->records().importRecords(records, &created, bridge.Fn()))) {
        undo();
        return rc;
      }
    }
    return db->MakeList(created, false, inserted);
  });
}

// Groups the entries by library. The order within one library is kept, but not how libraries
// alternate: A1, B5, A2 is written as A: 1, 2 and B: 5.
HVResult CDatabaseScrap::WriteRecordIds(HVServices::IRecordList* records,
                                        Refloom::IDatabaseScrapSink* sink) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!sink) return NoScrapSink();
    OZ::Store::RecordList list;
    if (HVResult rc = CRecordList::ToNative(records, list)) return rc;
    ScrapFormat::Ids ids;
    std::map<std::string, std::size_t> byLibrary;
    for (const OZ::Store::RecordRef& ref : list.items()) {
      CDatabase* database = nullptr;
      OZ::Store::Library* lib = nullptr;
      if (HVResult rc = LibraryOfScrapEntry(m_service, ref, database, lib)) return rc;
      // The map holds each library's position in ids.libraries. If the library is new, that
      // position is the present size, so its group must be appended right away.
      auto [at, added] = byLibrary.emplace(lib->uuid(), ids.libraries.size());
      if (added) ids.libraries.emplace_back(lib->uuid(), std::vector<RecNo>());
      ids.libraries[at->second].second.push_back(ref.recno);
    }
    return CEngineCall::Result(ScrapFormat::write(ids, ScrapWriterOf(sink)));
  });
}

// Finds again the records that the content names, without creating or changing any. Those of other
// libraries are passed over without an error, so the list may come back empty.
HVResult CDatabaseScrap::ResolveRecordIds(Refloom::IDatabaseScrapSink* sink,
                                          HVServices::IDatabase* database,
                                          HVServices::IRecordList** records) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!records) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *records = nullptr;
    if (!sink) return NoScrapSink();
    auto* db = dynamic_cast<CDatabase*>(database);
    if (!db) return CEngineCall::Fail(HVServices::kErrNullParameter, "No library was given.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = db->Store(lib)) return rc;
    ScrapFormat::Ids ids;
    if (HVResult rc = CEngineCall::Result(ScrapFormat::read(ScrapReaderOf(sink), ids))) return rc;
    std::vector<RecNo> found;
    std::set<RecNo> seen;
    for (const auto& [library, recnos] : ids.libraries) {
      if (library != lib->uuid()) continue;
      for (RecNo recno : recnos) {
        bool exists = false, trashed = false;
        // Numbers that cannot be a record and repeated ones are dropped before the library is
        // asked.
        if (recno <= 0 || !seen.insert(recno).second) continue;
        if (HVResult rc = CEngineCall::Result(lib->records().state(recno, exists, trashed)))
          return rc;
        // A record must be on the same side as the view: the trash view takes only trashed
        // records, an ordinary one only those that are not. Records deleted since the copy are
        // left out.
        if (exists && trashed == db->IsTrashView()) found.push_back(recno);
      }
    }
    return db->MakeList(found, db->IsTrashView(), records);
  });
}

// Needs only the content, not the library it came from. One unreadable record fails the whole
// call, and the text then stays null.
HVResult CDatabaseScrap::RecordsText(Refloom::IDatabaseScrapSink* sink,
                                     HVServices::IWideString** text) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!text) return CEngineCall::Fail(HVServices::kErrNullParameter, "No text out.");
    *text = nullptr;
    if (!sink) return NoScrapSink();
    ScrapFormat::Records in;
    if (HVResult rc = CEngineCall::Result(ScrapFormat::read(ScrapReaderOf(sink), in))) return rc;
    // Fetched once, so all citations of one text use the same marks.
    const auto marks = CRecordListExtension::CitationMarks::Current();
    std::wstring out;
    for (const ScrapFormat::Record& serialized : in.records) {
      RecordData r;
      if (HVResult rc = CEngineCall::Result(OZ::Store::RecordXml::read(serialized.xml, r)))
        return rc;
      // A record may lack either field; empty text then takes its place in the citation.
      const StyledText* authors = r.field(Fields::kAuthor);
      const StyledText* year = r.field(Fields::kYear);
      out += CRecordListExtension::TemporaryCitation(
          marks, authors ? authors->text() : L"", year ? year->text() : L"", ScrapSourceNumber(r));
    }
    return CEngineCall::SetWideString(text, out);
  });
}

}  // namespace ozcore
