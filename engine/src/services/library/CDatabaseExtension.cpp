/*
 * Answers library-level requests: opening, copying, converting, recovering and deleting libraries,
 * and editing, copying, exporting and sorting their records. A typical method resolves the
 * caller's database with CDatabase::StoreOf, turns a key or record list into record numbers, lets
 * the storage layer do the work and maps its Status to a result code with CEngineCall::Result. Two
 * kinds of state outlast a call. CopyRecords notes in m_pendingCopies which new records still name
 * files of their source, and PostCopyRecords must follow to settle them. SortAndCacheRecords
 * stores an order in the library that GetCachedSort, GetSortLocale and RedoCachedSort later read.
 */
#include "engine/src/services/library/CDatabaseExtension.h"
#include "engine/src/attachments/FileTextCache.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <filesystem>
#include <unordered_set>

#include "HVServices/IRecordList.h"
#include "Refloom/IRecordEditor.h"
#include "Refloom/LibraryPropertyIds.h"
#include "Refloom/RecordExportFormats.h"
#include "engine/src/attachments/AttachmentPaths.h"
#include "engine/src/attachments/RecordFileCopy.h"
#include "engine/src/import/RecordWriters.h"
#include "engine/src/query/SortOrder.h"
#include "engine/src/services/attachments/AttachmentCalls.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/core/CProgressBridge.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CDatabaseSync.h"
#include "engine/src/services/library/CEditableRecord.h"
#include "engine/src/services/library/CLibrarySession.h"
#include "engine/src/services/library/CRecordComments.h"
#include "engine/src/services/library/CRecordList.h"
#include "engine/src/services/library/CReferenceTypeService.h"
#include "engine/src/services/library/CopiedRecordFiles.h"
#include "engine/src/services/library/ExpandedLibrary.h"
#include "engine/src/services/library/LibraryConversion.h"
#include "engine/src/services/query/QueryCalls.h"
#include "engine/src/services/terms/CTermLists.h"
#include "engine/src/storage/CachedSortTable.h"
#include "engine/src/storage/FieldWordIndex.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/LibraryFiles.h"
#include "engine/src/storage/RecordXml.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/src/storage/WordIndex.h"
#include "pf/Runtime.h"

namespace fs = std::filesystem;

namespace ozcore {

using HVServices::HVResult;
using OZ::Store::Fields;
using OZ::Store::RecNo;
using OZ::Store::TextCodec;

namespace {

// Gives a result code, not a yes or no: kNoError (so the usual "if (rc) return rc" falls through)
// when the path has at least one character, and a failure for both null and empty text.
HVResult noPath(const char* path) {
  return path && *path ? HVServices::kNoError
                       : CEngineCall::Fail(HVServices::kErrNullParameter, "No path was given.");
}

// An empty target is not counted as missing: no file could be worked out for the link, so there is
// nothing to look for and RemoveMissingLinks keeps it.
bool missing(const fs::path& target) {
  std::error_code ec;
  return !target.empty() && !fs::exists(target, ec);
}

}  // namespace

// The library reads its own property. The pointer is tested here because the call goes straight
// through it, without StoreOf.
HVResult CDatabaseExtension::GetDatabaseProperty(HVServices::IDatabase* database, std::int32_t id,
                                                 HVServices::IString** value) noexcept {
  if (!database) return CEngineCall::Fail(HVServices::kErrNullParameter, "No library was given.");
  return database->GetProperty(id, value);
}

// A null value is handed on as empty text. Taking a property away altogether is the work of
// RemoveDatabaseProperties.
HVResult CDatabaseExtension::SetDatabaseProperty(HVServices::IDatabase* database, std::int32_t id,
                                                 const char* value) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    return CEngineCall::Result(
        lib->setProperty(id, TextCodec::toUtf8FromCaller(value ? value : "")));
  });
}

HVResult CDatabaseExtension::GetTermLists(HVServices::IDatabase* database,
                                          Refloom::ITermLists** lists) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // The out pointer is tested and cleared before anything else can fail, so that a caller who
    // ignores the result code finds null rather than an old pointer. The other methods that hand
    // out objects keep to the same order.
    if (!lists) return CEngineCall::Fail(HVServices::kErrNullParameter, "No lists out.");
    *lists = nullptr;
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    CTermLists* made = nullptr;
    // Create reports its own failure and fills made only for this method to pass on. *lists is set
    // after that check, so it stays null when the lists could not be made.
    if (HVResult rc = CTermLists::Create(db, &m_types, &made)) return rc;
    *lists = made;
    return HVServices::kNoError;
  });
}

// Turns the key into a record number, then asks the record table whether that record exists before
// making the comments object. A key can be well formed and still name no record.
HVResult CDatabaseExtension::GetRecordComments(HVServices::IDatabase* database, const char* key,
                                               Refloom::IRecordComments** comments) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!comments) return CEngineCall::Fail(HVServices::kErrNullParameter, "No comments out.");
    *comments = nullptr;
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    RecNo recno = 0;
    if (HVResult rc = db->NumberOf(key, recno)) return rc;
    bool exists = false, trashed = false;
    if (HVResult rc = CEngineCall::Result(lib->records().state(recno, exists, trashed))) return rc;
    // Only existence decides: trashed is filled by the same call but not tested, so the comments
    // of a record in the trash can be had too.
    if (!exists) return CEngineCall::Result(lib->records().noRecord(recno));
    CRecordComments* made = CRecordComments::Create(db, recno);
    // The reference taken here is the one the caller receives with the pointer and has to release.
    made->AddRef();
    *comments = made;
    return HVServices::kNoError;
  });
}

HVResult CDatabaseExtension::RemoveDatabaseProperties(HVServices::IDatabase* database,
                                                      const std::int32_t* ids,
                                                      std::size_t count) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // A null array is accepted when count is 0, since the loop below then never reads it.
    if (!ids && count) return CEngineCall::Fail(HVServices::kErrNullParameter, "No ids.");
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    // Asked before the transaction starts, so a read-only library is refused even when count is 0
    // or the ids name nothing that would be removed.
    if (HVResult rc = CEngineCall::Result(lib->requireWritable())) return rc;
    return CEngineCall::Result(lib->write([&]() -> OZ::Store::Status {
      for (std::size_t i = 0; i < count; ++i) {
        // The two ids under which the library's own identity is kept are passed over without an
        // error. A caller can hand in a whole list of ids, and the others are still removed.
        if (ids[i] == Refloom::LibraryProperties::kLibraryId ||
            ids[i] == Refloom::LibraryProperties::kLibraryIdToo)
          continue;
        OZ::Store::Status status = lib->removeProperty(ids[i]);
        // Ends the transaction with a failure, so properties removed earlier in the loop come
        // back: the list is removed as a whole or not at all.
        if (!status) return status;
      }
      return OZ::Store::Status::ok();
    }));
  });
}

HVResult CDatabaseExtension::GetDatabaseSync(HVServices::IDatabase* database,
                                             Refloom::IDatabaseSync** sync) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!sync) return CEngineCall::Fail(HVServices::kErrNullParameter, "No sync tracking out.");
    *sync = nullptr;
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    CDatabaseSync* made = CDatabaseSync::Create(db);
    // As with the comments object, the caller owns the reference taken here.
    made->AddRef();
    *sync = made;
    return HVServices::kNoError;
  });
}

namespace {

// The fields whose text or styles differ between two states of a record.
std::vector<OZ::Store::FieldId> changedFields(const OZ::Store::RecordData& before,
                                              const OZ::Store::RecordData& after) {
  std::vector<OZ::Store::FieldId> ids;
  // This pass finds fields that changed or went away; the one after it adds fields that are new.
  // With before {1: "A", 2: "B"} and after {1: "A", 3: "C"}, the first pass gives 2 and the second
  // 3. The second skips ids that before holds, so no field is listed twice.
  for (const auto& [id, value] : before.fields) {
    const OZ::Store::StyledText* now = after.field(id);
    if (!now || !(*now == value)) ids.push_back(id);
  }
  for (const auto& [id, value] : after.fields)
    if (!before.field(id)) ids.push_back(id);
  return ids;
}

// Whether the text of a field the word index holds differs between them.
bool changesIndexedField(const OZ::Store::RecordData& before, const OZ::Store::RecordData& after) {
  // Stands in for a field that one side lacks, so an absent field and one with empty text compare
  // as equal. Only text is compared: a change of style alone leaves the words as they were and
  // does not count, although changedFields does list it.
  static const OZ::Store::StyledText kNone;
  // Both sides are walked because a field may be in just one of them: walking before alone would
  // miss an added field, walking after alone a removed one.
  for (const OZ::Store::RecordData* side : {&before, &after})
    for (const auto& [id, value] : side->fields) {
      if (!Fields::isIndexed(id)) continue;
      const OZ::Store::StyledText* a = before.field(id);
      const OZ::Store::StyledText* b = after.field(id);
      if ((a ? a->text() : kNone.text()) != (b ? b->text() : kNone.text())) return true;
    }
  return false;
}

}  // namespace

// Hands each listed record to the editor in list order and writes those it answers kWrite for.
// Records are read ahead in slices, edited in memory and collected; writeSlice stores the
// collected edits before the next slice is read. All of it happens in one lib->write, and the
// count is reported only once that has succeeded.
HVResult CDatabaseExtension::EditRecords(HVServices::IDatabase* database,
                                         HVServices::IRecordList* records,
                                         Refloom::IRecordEditor* editor,
                                         HVServices::IProgress* progress,
                                         std::int64_t* written) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (written) *written = 0;
    if (!editor) return CEngineCall::Fail(HVServices::kErrNullParameter, "No editor was given.");
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    std::vector<RecNo> recnos;
    if (HVResult rc = db->NumbersOf(records, recnos)) return rc;
    std::int64_t changed = 0;
    CProgressBridge bridge(progress, L"Changing references", recnos.size());
    OZ::Store::ProgressFn step = bridge.Fn();
    // One transaction for the whole batch: a cancel or a failure part way
    // leaves every record as it was.
    OZ::Store::FieldWordIndex words(*lib);
    // The records of a slice are read together, and those edited written
    // together, so that their rows and their words change in a few
    // statements; a record named twice starts a new slice, so that it is read
    // again after its first edit was written.
    std::vector<OZ::Store::RecordTable::Edit> slice;
    // A large batch leaves the words of the records it changes to the idle
    // turns (searches read those records meanwhile); a small one keeps the
    // word index right as it writes.
    const bool deferWords = recnos.size() >= OZ::Store::WordIndex::kDeferFrom;
    // Stores the collected edits and keeps the word index in step. It runs before each new slice
    // is read and once after the loop, and does nothing when no edit is waiting, as for a slice
    // where the editor wrote nothing.
    const auto writeSlice = [&]() -> OZ::Store::Status {
      if (slice.empty()) return OZ::Store::Status::ok();
      OZ::Store::Status st;
      if (deferWords) {
        std::vector<RecNo> stale;
        // Only records whose indexed text differs are marked, so a batch that touches styles or
        // unindexed fields leaves no index work behind.
        for (const auto& e : slice)
          if (changesIndexedField(e.before, e.after)) stale.push_back(e.after.recno);
        st = lib->wordIndex().markStale(stale);
      } else {
        // Both states of each record are at hand here, so the index is told just the fields that
        // differ. A record with one edited field does not have the words of its others taken out
        // and put back.
        std::vector<std::pair<RecNo, std::vector<OZ::Store::FieldId>>> changes;
        for (const auto& e : slice)
          changes.emplace_back(e.after.recno, changedFields(e.before, e.after));
        // The order matters: words leave the index while the rows still hold the old text, and
        // putBack runs after writeEdited, when they hold the new. With the write first, the old
        // words could no longer be found from the rows.
        st = words.takeOut(changes);
      }
      std::size_t stored = 0;
      if (st) st = lib->records().writeEdited(slice, stored);
      // Adds what writeEdited reports as stored, not the number of kWrite answers. When the write
      // failed the sum is of no use, but it is never handed out then.
      changed += static_cast<std::int64_t>(stored);
      if (st && !deferWords) st = words.putBack();
      // Emptied on failure as well as success, so no edit can be written a second time by a later
      // call.
      slice.clear();
      return st;
    };
    constexpr std::size_t kSlice = 512;
    // Each field is read as the editor asks for it: one changed field of many
    // records reads and compares that field alone. The fields it asked for so
    // far are read with the records of the next slices.
    std::vector<OZ::Store::FieldId> wanted;
    // wantedSlots holds the same fields as wanted, as bits, to tell quickly whether a field is
    // already on the list. readSlots is what wantedSlots was when the current slice was read.
    std::bitset<OZ::Store::Fields::kStoredCount> wantedSlots, readSlots;
    std::vector<RecNo> ahead;
    std::vector<OZ::Store::RecordData> read;
    // The records already in the current slice; a number that cannot be inserted is a repeat and
    // ends the slice.
    std::unordered_set<RecNo> named;
    OZ::Store::Status status = lib->write([&]() -> OZ::Store::Status {
      // A large batch does the work of some triggers once a slice instead of
      // once a record; they are back before the commit, or with the rollback.
      struct Resume {
        OZ::Store::RecordTable* table = nullptr;
        // Runs on each early return from the lambda, so the triggers are resumed after a cancel or
        // a failure too. A destructor has no way to pass on a status, which is why the normal end
        // resumes them itself and checks the answer.
        ~Resume() {
          if (table) (void)table->resumeRowTriggers();
        }
      } resume;
      if (deferWords) {
        if (OZ::Store::Status st = lib->records().suspendRowTriggers(); !st) return st;
        // Set only after the suspension succeeded, so the destructor never resumes triggers that
        // were not suspended.
        resume.table = &lib->records();
      }
      std::size_t first = 0, next = 0;  // the records read ahead
      for (std::size_t i = 0; i < recnos.size(); ++i) {
        // Asked at records 0, 256, 512 and so on, to keep the cost of reporting low. An error
        // status makes lib->write undo the slices already written, which is what lets the message
        // say that nothing was changed.
        if (step && i % 256 == 0 && !step(i, recnos.size()))
          return OZ::Store::Status::error(HVServices::kErrCancelled,
                                          "Cancelled; no reference was changed.");
        // The slice read last is used up. Its edits are written before anything more is read,
        // because the next slice may begin with a record edited in this one.
        if (i == next) {
          if (OZ::Store::Status st = writeSlice(); !st) return st;
          ahead.clear();
          named.clear();
          first = next;
          // With the list 5, 7, 5 the first slice takes 5 and 7, and the second 5 cannot be
          // inserted, so next stops at 2. When i reaches 2 the edits are written, named is cleared
          // and 5 is read afresh. Since named starts empty, each slice takes at least one record
          // and the loop moves on. The size is tested before the insert, so a full slice does not
          // enter a record it leaves out.
          while (next < recnos.size() && ahead.size() < kSlice && named.insert(recnos[next]).second)
            ahead.push_back(recnos[next++]);
          if (OZ::Store::Status st = lib->records().readAhead(ahead, wanted, read); !st) return st;
          // A copy, because wantedSlots can grow while this slice is being edited. The records
          // already read do not hold those later fields, and must not be reported as having them.
          readSlots = wantedSlots;
        }
        // The slice starts at list position first, so for first = 512 and i = 515 this is read[3].
        // It relies on readAhead giving the records in the order of ahead.
        OZ::Store::RecordData& r = read[i - first];
        // Kept as the state to compare with. The editable record is given both: a field loaded
        // later has to reach before as well as r, or changedFields would take a field that was
        // merely read for a new one.
        OZ::Store::RecordData before = r;
        CEditableRecord record(r, before, lib->records());
        record.SetLoaded(readSlots);
        // The editable record lives on the stack for this one turn, so an editor may use the
        // pointer during the call but must not keep it. It gets the position in the list, not the
        // record number.
        const std::int32_t answer = editor->EditRecord(static_cast<std::int64_t>(i), &record);
        // Fields loaded on demand for this record that no earlier record asked for. They join
        // wanted, so from the next slice on they are read together with the records; those left in
        // this slice still load them one by one. This is done whatever the editor answered, since
        // a record that was only looked at tells as much about the next ones.
        if (const auto fresh = record.Loaded() & ~wantedSlots; fresh.any())
          for (std::size_t slot = 0; slot < fresh.size(); ++slot)
            if (fresh.test(slot)) {
              wantedSlots.set(slot);
              wanted.push_back(OZ::Store::Fields::idAtSlot(static_cast<int>(slot)));
            }
        // Tested before the answer, so an edit that failed inside the record stops the batch even
        // if the editor went on to answer kWrite.
        if (record.Failed())
          return OZ::Store::Status::error(HVServices::kErrMemory, "A field could not be edited.");
        if (answer == Refloom::IRecordEditor::kCancel)
          return OZ::Store::Status::error(HVServices::kErrCancelled,
                                          "Cancelled; no reference was changed.");
        if (answer != Refloom::IRecordEditor::kWrite) continue;
        // Only what the editor changed is written: a batch that edits one
        // field rewrites neither the others nor their styles, nor their words.
        slice.push_back({std::move(before), std::move(r)});
      }
      // The loop writes a slice only when the next one begins, so the edits of the last one are
      // still waiting here.
      if (OZ::Store::Status st = writeSlice(); !st) return st;
      // The guard is disarmed first, so that the triggers are resumed once, by the next line,
      // where a failure becomes the status of the transaction and undoes the batch.
      resume.table = nullptr;
      return deferWords ? lib->records().resumeRowTriggers() : OZ::Store::Status::ok();
    });
    if (HVResult rc = CEngineCall::Result(status)) return rc;
    if (written) *written = changed;
    return HVServices::kNoError;
  });
}

HVResult CDatabaseExtension::CountRecords(HVServices::IDatabase* database,
                                          HVServices::IRecordList* records,
                                          std::int64_t* count) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!count) return CEngineCall::Fail(HVServices::kErrNullParameter, "No count out.");
    *count = 0;
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    std::vector<RecNo> recnos;
    if (HVResult rc = db->NumbersOf(records, recnos)) return rc;
    // Counts the listed records within the scope of this database object, so a trash view and a
    // library view can give different answers for one list.
    return CEngineCall::Result(lib->records().countListed(recnos, db->Scope(), *count));
  });
}

HVResult CDatabaseExtension::IsReadyForSmartRecalc(HVServices::IDatabase* database,
                                                   bool* ready) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!ready) return CEngineCall::Fail(HVServices::kErrNullParameter, "No answer out.");
    *ready = false;
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    // A search inside an unfinished change would store a half-made answer.
    *ready = !lib->inTransaction();
    return HVServices::kNoError;
  });
}

HVResult CDatabaseExtension::GetImageCollection(HVServices::IDatabase* database,
                                                Refloom::IImageCollection** figures) noexcept {
  return AttachmentCalls::ImageCollection(database, figures);
}

HVResult CDatabaseExtension::GetPdfCollection(HVServices::IDatabase* database,
                                              Refloom::IPdfCollection** files) noexcept {
  return AttachmentCalls::PdfCollection(database, files);
}

// Copies the listed records into the destination and returns a list of the new ones, numbered as
// the destination numbers them. Files are not copied here; what is needed to do so is noted for
// PostCopyRecords.
HVResult CDatabaseExtension::CopyRecords(HVServices::IDatabase* source,
                                         HVServices::IRecordList* records,
                                         HVServices::IDatabase* destination,
                                         HVServices::IRecordList** copied,
                                         HVServices::IProgress* progress) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (copied) *copied = nullptr;
    CDatabase* from = nullptr;
    CDatabase* to = nullptr;
    OZ::Store::Library* fromLib = nullptr;
    OZ::Store::Library* toLib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(source, from, fromLib)) return rc;
    if (HVResult rc = CDatabase::StoreOf(destination, to, toLib)) return rc;
    std::vector<RecNo> recnos;
    if (HVResult rc = from->NumbersOf(records, recnos)) return rc;
    std::vector<RecNo> made;
    {
      CProgressBridge bridge(progress, L"Copying references", recnos.size());
      OZ::Store::Status status = toLib->records().copyFrom(*fromLib, recnos, &made, bridge.Fn());
      if (HVResult rc = CEngineCall::Result(status)) return rc;
    }
    // The copies still name the files of the records they came from; the
    // post-copy step gives them copies of their own.
    auto& pending = m_pendingCopies[toLib->path().string()];
    // Keyed by the destination's path, then by the new record number, with the source's data
    // folder as the value. Copies from two sources into one library can therefore wait side by
    // side, each record remembering where its own files are.
    for (RecNo recno : made)
      pending[recno] = fromLib->dataFolder();
    return to->MakeList(made, false, copied);
  });
}

// Gives copied records files of their own. It acts on the records that CopyRecords noted for this
// library in this same object, so it has to come after that call; a null list, or a library with
// nothing noted, is a success with nothing done.
HVResult CDatabaseExtension::PostCopyRecords(HVServices::IDatabase* destination,
                                             HVServices::IRecordList* copied,
                                             std::int32_t flag) noexcept {
  (void)flag;
  return CEngineCall::Run([&]() -> HVResult {
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(destination, db, lib)) return rc;
    if (!copied) return HVServices::kNoError;
    std::vector<RecNo> recnos;
    if (HVResult rc = db->NumbersOf(copied, recnos)) return rc;
    auto found = m_pendingCopies.find(lib->path().string());
    if (found == m_pendingCopies.end()) return HVServices::kNoError;
    auto& pending = found->second;
    std::vector<RecNo> mine;
    // The list may name records that were not copied or are already settled; those are left alone.
    // It also means that pending[recno] below finds an existing entry and never adds an empty one.
    for (RecNo recno : recnos)
      if (pending.count(recno)) mine.push_back(recno);
    const HVResult rc = CopiedRecordFiles::Copy(*lib, mine, [&](RecNo recno) {
      const fs::path from = pending[recno];
      CopiedRecordFiles::Sources sources;
      // The folder is captured by value, since these functions are returned to
      // CopiedRecordFiles::Copy and outlive the local they come from.
      sources.link = [from](std::wstring_view link) {
        return RecordFileCopy::StoredLinkSource(link, from);
      };
      sources.figure = [from](std::wstring_view figure) {
        return RecordFileCopy::FigureSource(figure, from);
      };
      sources.where = [from](std::wstring_view link) {
        return AttachmentPaths::LinkTarget(link, from);
      };
      return sources;
    });
    // Leaves the notes in place, so the same records can be passed in again after a failure.
    if (rc) return rc;
    for (RecNo recno : mine)
      pending.erase(recno);
    // The library's entry goes with its last waiting record. pending refers into that entry and
    // must not be used after this.
    if (pending.empty()) m_pendingCopies.erase(found);
    return HVServices::kNoError;
  });
}

HVResult CDatabaseExtension::IsReadOnly(HVServices::IDatabase* database, bool* readOnly) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!readOnly) return CEngineCall::Fail(HVServices::kErrNullParameter, "No answer out.");
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    *readOnly = lib->isReadOnly();
    return HVServices::kNoError;
  });
}

HVResult CDatabaseExtension::OpenDatabase(HVServices::IDatabaseService* service, const char* path,
                                          std::int32_t flags, HVServices::IProgress* progress,
                                          std::int32_t rebuild,
                                          HVServices::IDatabase** database) noexcept {
  (void)service;
  (void)flags;
  (void)progress;  // opening is quick: an upgrade of the file format is the longest step
  return CEngineCall::Run([&]() -> HVResult {
    if (!database) return CEngineCall::Fail(HVServices::kErrNullParameter, "No database out.");
    *database = nullptr;
    if (HVResult rc = noPath(path)) return rc;
    CDatabase* opened = nullptr;
    // The pointer is stored before the result is returned: when Open fails without setting opened,
    // the caller gets null along with the error.
    const HVResult rc =
        m_service.Open(TextCodec::toUtf8FromCaller(path), false, rebuild != 0, &opened);
    *database = opened;
    return rc;
  });
}

HVResult CDatabaseExtension::GetLibraryState(const char* path, bool* classified,
                                             std::int32_t* generation) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!classified || !generation)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No answer out.");
    if (HVResult rc = noPath(path)) return rc;
    return CEngineCall::Result(OZ::Compressed::ExpandedLibrary::LibraryState(
        TextCodec::pathFromCaller(path), *classified, *generation));
  });
}

HVResult CDatabaseExtension::ConvertLibrary(const char* source, const char* destination,
                                            HVServices::IProgress* progress,
                                            std::int32_t options) noexcept {
  return OZ::Compressed::ExpandedLibrary::ConvertLibrary(source, destination, progress, options);
}

HVResult CDatabaseExtension::PrepareCopy(HVServices::IDatabase* database) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    // Comes before the checkpoint, so that anything written to the library while notices are
    // handled is still brought into the file.
    lib->deliverNotices();
    return CEngineCall::Result(lib->checkpoint(true));
  });
}

// Copies a library by its paths, whether or not it is open here. *copied turns true only after the
// whole copy has succeeded.
HVResult CDatabaseExtension::CopyLibraryFiles(const char* from, const char* to,
                                              bool* copied) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (copied) *copied = false;
    if (HVResult rc = noPath(from)) return rc;
    if (HVResult rc = noPath(to)) return rc;
    // Open libraries are looked up by canonical path, so that another spelling of the same path
    // still finds the open one.
    const std::string source = CDatabaseService::CanonicalPath(TextCodec::toUtf8FromCaller(from));
    // An open source is brought up to date in its file first.
    if (CDatabase* open = m_service.FindOpen(source))
      if (OZ::Store::Library* lib = open->Session().Library())
        if (HVResult rc = CEngineCall::Result(lib->checkpoint(true))) return rc;
    // Links found in the data folder are not followed into the copy. They are no failure: the copy
    // succeeds and each is named in the log, provided a runtime exists to log to.
    std::vector<std::filesystem::path> skipped;
    OZ::Store::Status status =
        OZ::Store::LibraryFiles::copyLibrary(source, TextCodec::pathFromCaller(to), &skipped);
    if (HVResult rc = CEngineCall::Result(status)) return rc;
    if (pf::Runtime* runtime = pf::Runtime::currentOrNull())
      for (const std::filesystem::path& link : skipped)
        runtime->log("A link in the data folder was left out of the copy: " + link.string());
    if (copied) *copied = true;
    return HVServices::kNoError;
  });
}

// The library deletes the records itself; this passes the list on with fixed values for the other
// two arguments.
HVResult CDatabaseExtension::DeleteRecords(HVServices::IDatabase* database,
                                           HVServices::IRecordList* records) noexcept {
  if (!database) return CEngineCall::Fail(HVServices::kErrNullParameter, "No library was given.");
  return database->DeleteRecords(records, 0, false);
}

HVResult CDatabaseExtension::CompleteExpandedLibrary(const char* path,
                                                     HVServices::IProgress* progress) noexcept {
  (void)progress;
  return CEngineCall::Run([&]() -> HVResult {
    if (HVResult rc = noPath(path)) return rc;
    return CEngineCall::Result(
        OZ::Store::LibraryFiles::completeExpanded(TextCodec::pathFromCaller(path)));
  });
}

HVResult CDatabaseExtension::DeleteLibrary(const char* path) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (HVResult rc = noPath(path)) return rc;
    const std::string canonical =
        CDatabaseService::CanonicalPath(TextCodec::toUtf8FromCaller(path));
    // Files in use must not be removed from under an open library, so the caller has to close it
    // first. The lookup covers the libraries opened through m_service.
    if (m_service.FindOpen(canonical))
      return CEngineCall::Fail(HVServices::kErrCannotReplaceOpenDatabase,
                               "The library " + canonical + " is open and cannot be deleted.");
    return CEngineCall::Result(OZ::Store::LibraryFiles::deleteLibrary(canonical));
  });
}

HVResult CDatabaseExtension::RecoverRecords(const char* source, const wchar_t* destination,
                                            HVServices::IProgress* progress,
                                            std::int64_t* recovered) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (recovered) *recovered = 0;
    if (HVResult rc = noPath(source)) return rc;
    // Tested by hand because the destination is wide text and noPath takes narrow text.
    if (!destination || !*destination)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No destination was given.");
    const std::string from = CDatabaseService::CanonicalPath(TextCodec::toUtf8FromCaller(source));
    // Recovery works on the file itself, so a library still open in m_service is refused.
    if (m_service.FindOpen(from))
      return CEngineCall::Fail(HVServices::kErrCannotReplaceOpenDatabase,
                               "Close the library " + from + " before recovering it.");
    std::int64_t count = 0;
    // The total is 0 because nothing here has counted the records beforehand.
    CProgressBridge bridge(progress, L"Recovering references", 0);
    OZ::Store::Status status = OZ::Store::LibraryFiles::recoverRecords(
        from, fs::path(TextCodec::toUtf8(destination)), bridge.Fn(), count);
    if (HVResult rc = CEngineCall::Result(status)) return rc;
    if (recovered) *recovered = count;
    return HVServices::kNoError;
  });
}

// Drops file links and figures whose file is no longer there, and lists the records that changed.
// One transaction covers the whole list, so a cancel or an error puts back the links already
// removed. No file is touched, only the fields that name them.
HVResult CDatabaseExtension::RemoveMissingLinks(HVServices::IDatabase* database,
                                                HVServices::IRecordList* records,
                                                std::int64_t* removed,
                                                HVServices::IRecordList** changed,
                                                HVServices::IProgress* progress) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (removed) *removed = 0;
    if (changed) *changed = nullptr;
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    std::vector<RecNo> recnos;
    if (HVResult rc = db->NumbersOf(records, recnos)) return rc;
    std::int64_t dropped = 0;
    std::vector<RecNo> touched;
    CProgressBridge bridge(progress, L"Removing missing file links", recnos.size());
    OZ::Store::ProgressFn step = bridge.Fn();
    OZ::Store::Status status = lib->write([&]() -> OZ::Store::Status {
      for (std::size_t i = 0; i < recnos.size(); ++i) {
        if (step && i % 100 == 0 && !step(i, recnos.size()))
          return OZ::Store::Status::error(HVServices::kErrCancelled,
                                          "Cancelled; nothing was removed.");
        OZ::Store::RecordData r;
        OZ::Store::Status st = lib->records().read(recnos[i], r);
        if (!st) return st;
        bool edited = false;
        if (const OZ::Store::StyledText* links = r.field(Fields::kFileAttachments)) {
          const std::vector<std::wstring> lines = AttachmentPaths::Lines(links->text());
          std::vector<std::wstring> kept;
          // Each line of the field is one link. Of three lines with one missing, two end up in
          // kept and dropped grows by 1. The sizes then differ, so the field is rewritten from
          // kept with the order unchanged; with equal sizes it is left as it was.
          for (const std::wstring& line : lines) {
            if (missing(AttachmentPaths::LinkTarget(line, lib->dataFolder())))
              ++dropped;
            else
              kept.push_back(line);
          }
          if (kept.size() != lines.size()) {
            edited = true;
            r.setField(Fields::kFileAttachments,
                       OZ::Store::StyledText(AttachmentPaths::Join(kept)));
          }
        }
        // A figure field names a single file, so the whole field is erased instead of being
        // filtered line by line.
        if (const OZ::Store::StyledText* figure = r.field(Fields::kFigure)) {
          if (missing(AttachmentPaths::FigureTarget(figure->text(), lib->dataFolder()))) {
            ++dropped;
            edited = true;
            r.fields.erase(Fields::kFigure);
          }
        }
        // Both checks share one update, so a record is written and listed once however much it
        // lost. With two missing links and a missing figure, it adds 3 to the number removed and
        // one entry to the changed list.
        if (edited) {
          st = lib->records().update(r);
          if (!st) return st;
          touched.push_back(r.recno);
        }
      }
      return OZ::Store::Status::ok();
    });
    if (HVResult rc = CEngineCall::Result(status)) return rc;
    // Set only after the transaction has succeeded, so a failed or cancelled run reports 0.
    if (removed) *removed = dropped;
    return db->MakeList(touched, db->IsTrashView(), changed);
  });
}

// Gives one record as text in the asked format. The format is checked before the library or the
// key, so an unknown one fails the same way whatever else was passed.
HVResult CDatabaseExtension::ExportRecord(HVServices::IDatabase* database, const char* key,
                                          std::int32_t format,
                                          HVServices::IString** text) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (text) *text = nullptr;
    namespace Export = Refloom::RecordExportFormat;
    if (format != Export::kRecordXml && format != 35 && format != Export::kRecordXmlBare &&
        format != Export::kRis && format != Export::kBibTeX)
      return CEngineCall::Fail(HVServices::kErrNotImplemented,
                               "Export format " + std::to_string(format) + " is not available.");
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    RecNo recno = 0;
    if (HVResult rc = db->NumberOf(key, recno)) return rc;
    OZ::Store::RecordData r;
    if (HVResult rc = CEngineCall::Result(lib->records().read(recno, r))) return rc;
    // The two plain-text formats need just the record's fields and return here; the XML formats go
    // on to need an identity and a wrapper.
    if (format == Export::kRis)
      return CEngineCall::SetString(text, OZ::Import::RecordWriters::ris(r));
    if (format == Export::kBibTeX)
      return CEngineCall::SetString(text, OZ::Import::RecordWriters::bibtex(r));
    OZ::Store::RecordXml::Identity id;
    id.recno = recno;
    id.libraryId = lib->uuid();
    // A record whose type is not in the type table is exported all the same, with the type name
    // left unset.
    if (const OZ::Store::RefTypeEntry* type = m_types.Table()->byId(r.refType))
      id.typeName = type->name;
    // The second argument of wrap is false for format 63 and true for the other XML formats let
    // through above.
    const std::string xml =
        OZ::Store::RecordXml::wrap(OZ::Store::RecordXml::write(r, id), format != 63);
    return CEngineCall::SetString(text, xml);
  });
}

HVResult CDatabaseExtension::PrepareTextCache(HVServices::IDatabase* database,
                                              HVServices::IRecordList* records) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    std::vector<RecNo> recnos;
    if (HVResult rc = db->NumbersOf(records, recnos)) return rc;
    // No status comes back from this call, so success means that the database and the records were
    // found, not that each text could be read. UpdatePDFTextCache returns a status from its own
    // step.
    FileTextCache::Of(*lib).Prepare(recnos);
    return HVServices::kNoError;
  });
}

// Puts one text into the same field of all listed records with a single storage call. A null text
// is written as empty text, and the new value is built from plain text alone.
HVResult CDatabaseExtension::SetFieldText(HVServices::IDatabase* database,
                                          HVServices::IRecordList* records,
                                          HVServices::FieldID field, const wchar_t* text,
                                          std::int32_t reserved1, std::int32_t reserved2) noexcept {
  (void)reserved1;
  (void)reserved2;
  return CEngineCall::Run([&]() -> HVResult {
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    std::vector<RecNo> recnos;
    if (HVResult rc = db->NumbersOf(records, recnos)) return rc;
    return CEngineCall::Result(
        lib->records().setFieldForRecords(recnos, field, OZ::Store::StyledText(text ? text : L"")));
  });
}

// Sorts the caller's list in place, then keeps the order in the library if the list turns out to
// be exactly the library's records. Failing one of those tests is no error: the list has been
// sorted, which is what was asked, and the method returns kNoError.
HVResult CDatabaseExtension::SortAndCacheRecords(HVServices::IDatabase* database,
                                                 const char* sortXml,
                                                 HVServices::IRecordList* records) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    // The sort needs the engine's own list class, so an object of another class is refused just
    // like a null one.
    auto* list = dynamic_cast<CRecordList*>(records);
    if (!list || !sortXml)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No record list or sort order.");
    if (HVResult rc = QueryCalls::Sort(*list, sortXml)) return rc;
    // Only the library itself becomes its cached sort: a list of as many
    // records that holds others (a trash, a list with duplicates, records of
    // another library) is sorted and nothing more.
    CDatabase* libraryView = db->Session().LibraryView();
    if (db->IsTrashView() || !libraryView) return HVServices::kNoError;
    std::vector<RecNo> recnos;
    recnos.reserve(list->List().size());
    for (const OZ::Store::RecordRef& ref : list->List().items()) {
      // Record numbers mean something only within one library, so a single record of another
      // database ends the attempt to keep the order.
      if (ref.db != libraryView->Handle()) return HVServices::kNoError;
      recnos.push_back(ref.recno);
    }
    std::vector<RecNo> all;
    if (HVResult rc =
            CEngineCall::Result(lib->records().list(OZ::Store::RecordScope::Library, all)))
      return rc;
    // A cheap test ahead of the two sorts below. It does not settle the matter: for a library of
    // 1, 2, 3 the list 3, 1, 1 has the right size, but sorted it reads 1, 1, 3 and fails the
    // comparison.
    if (all.size() != recnos.size()) return HVServices::kNoError;
    // A copy is sorted for the comparison because recnos carries the order that is about to be
    // stored.
    std::vector<RecNo> members = recnos;
    std::sort(members.begin(), members.end());
    std::sort(all.begin(), all.end());
    if (members != all) return HVServices::kNoError;
    const OZ::Store::Status kept = OZ::Store::CachedSortTable(*lib).put(sortXml, recnos);
    // A read-only library sorts without keeping the order.
    if (kept.code() == HVServices::kErrDatabaseReadOnly) return HVServices::kNoError;
    return CEngineCall::Result(kept);
  });
}

namespace {

// Every record of the library in the order a sort description gives, kept as
// its cached sort when the library can be written.
HVResult sortWholeLibrary(CDatabase& db, OZ::Store::Library& lib, const std::string& sortXml,
                          std::vector<RecNo>& recnos) {
  if (HVResult rc =
          CEngineCall::Result(lib.records().list(OZ::Store::RecordScope::Library, recnos)))
    return rc;
  // Comes before the put, so a description that cannot be sorted by leaves the order kept earlier
  // in place.
  if (HVResult rc = QueryCalls::SortNumbers(db, sortXml.c_str(), recnos)) return rc;
  const OZ::Store::Status kept = OZ::Store::CachedSortTable(lib).put(sortXml, recnos);
  if (kept.code() == HVServices::kErrDatabaseReadOnly) return HVServices::kNoError;
  return CEngineCall::Result(kept);
}

}  // namespace

// Returns the kept sort description and the records in its order. Without a kept sort, the status
// from the table is returned as the error. If the order is out of date and cannot be made again,
// the call still succeeds, with the description set and the record list null.
HVResult CDatabaseExtension::GetCachedSort(HVServices::IDatabase* database,
                                           HVServices::IString** sortXml,
                                           HVServices::IRecordList** records) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (sortXml) *sortXml = nullptr;
    if (records) *records = nullptr;
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    if (db->IsTrashView())
      return CEngineCall::Fail(HVServices::kErrNoProperty, "The trash has no cached sort.");
    std::string xml;
    std::vector<RecNo> recnos;
    bool current = false;
    if (HVResult rc =
            CEngineCall::Result(OZ::Store::CachedSortTable(*lib).get(xml, recnos, current)))
      return rc;
    // Set before the order is checked, so the caller has the description to sort by even when no
    // list follows.
    if (sortXml)
      if (HVResult rc = CEngineCall::SetString(sortXml, xml)) return rc;
    // A library changed since the sort was kept is sorted again by it; when
    // that fails the caller sorts (the list stays empty).
    if (!current && sortWholeLibrary(*db, *lib, xml, recnos) != HVServices::kNoError)
      return HVServices::kNoError;
    // recnos comes straight from the table when the order is current, and from sortWholeLibrary
    // when it was not.
    return db->MakeList(recnos, false, records);
  });
}

HVResult CDatabaseExtension::GetSortLocale(HVServices::IDatabase* database,
                                           HVServices::IString** locale) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!locale) return CEngineCall::Fail(HVServices::kErrNullParameter, "No locale out.");
    *locale = nullptr;
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    std::string xml;
    std::vector<RecNo> recnos;
    bool current = false;
    const OZ::Store::Status found = OZ::Store::CachedSortTable(*lib).get(xml, recnos, current);
    // Starts with its default locale, which is the answer when no sort is kept: a library without
    // one is no error here. Any other failure to read the table is returned.
    OZ::Query::SortOrder order;
    if (found.code() != HVServices::kErrNoProperty) {
      if (HVResult rc = CEngineCall::Result(found)) return rc;
      // A kept order that no longer reads names no locale.
      (void)OZ::Query::SortOrder::parse(xml, order);
    }
    return CEngineCall::SetString(locale, order.locale);
  });
}

// Sorts the library again by its kept description, even if the kept order is still current; the
// flag is not looked at.
HVResult CDatabaseExtension::RedoCachedSort(HVServices::IDatabase* database,
                                            HVServices::IProgress* progress) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    std::string xml;
    std::vector<RecNo> recnos;
    bool current = false;
    const OZ::Store::Status found = OZ::Store::CachedSortTable(*lib).get(xml, recnos, current);
    // With no sort kept there is nothing to redo, which counts as success.
    if (found.code() == HVServices::kErrNoProperty) return HVServices::kNoError;
    if (HVResult rc = CEngineCall::Result(found)) return rc;
    CProgressBridge bridge(progress, L"Sorting References", 1);
    if (HVResult rc = sortWholeLibrary(*db, *lib, xml, recnos)) return rc;
    // The single step is reported once sorting is over. A cancel answered here changes the result
    // code, not the order that was just made.
    if (auto step = bridge.Fn(); step && !step(1, 1)) return HVServices::kErrCancelled;
    return HVServices::kNoError;
  });
}

HVResult CDatabaseExtension::UpdatePDFTextCache(HVServices::IDatabase* database,
                                                HVServices::IRecordList* records,
                                                bool permitProgress) noexcept {
  (void)permitProgress;  // a few files of one record: quick enough without progress
  return CEngineCall::Run([&]() -> HVResult {
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    std::vector<RecNo> recnos;
    if (HVResult rc = db->NumbersOf(records, recnos)) return rc;
    return CEngineCall::Result(FileTextCache::Of(*lib).Update(recnos));
  });
}

HVResult CDatabaseExtension::CleanUpAttachments(HVServices::IDatabase* database) noexcept {
  // No attachment index is kept yet, so there is nothing left behind to clean.
  return CEngineCall::Run([&]() -> HVResult {
    // Only resolves the database, so a null or unusable one is still reported to the caller.
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    return CDatabase::StoreOf(database, db, lib);
  });
}

}  // namespace ozcore
