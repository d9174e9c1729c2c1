// The database extension's batches over the files of records: storing linked
// files, converting figures and renaming stored files.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "HVServices/FieldIds.h"
#include "engine/src/attachments/AttachmentNames.h"
#include "engine/src/attachments/AttachmentPaths.h"
#include "engine/src/attachments/RecordFileEdits.h"
#include "engine/src/services/attachments/CPdfCollection.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/core/CProgressBridge.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseExtension.h"
#include "engine/src/storage/Library.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Store::Fields;
using OZ::Store::RecordData;

namespace {

// What a batch edit does to one record: its fields are set from the result.
using RecordFileEdit = std::function<RecordFileEdits::Result(
    const RecordData& record, const std::filesystem::path& dataFolder)>;

// The field records counts records that were saved, while the other three add up the numbers each
// edit reports. A saved record whose result says done 3 and left 1 therefore adds 1 to records, 3
// to done and 1 to left.
struct RecordFileCounts {
  std::int64_t records = 0, done = 0, left = 0, empty = 0;
};

// An absent field and an empty one look alike to the caller, since a missing field gives the
// shared empty text. The result is a reference, so it must not be used after the record has been
// changed or destroyed.
const std::wstring& FieldTextOf(const RecordData& record, OZ::Store::FieldId id) {
  static const std::wstring kNone;
  const OZ::Store::StyledText* text = record.field(id);
  return text ? text->text() : kNone;
}

// Every edit in these batches passes through here before it touches a file. An object that is not
// a CDatabase fails the same way as a null one, because the cast gives null for both. Go by the
// returned code and not by the pointers: on a read-only library both are already set when the call
// fails.
HVResult WritableLibraryOf(HVServices::IDatabase* database, CDatabase*& db,
                           OZ::Store::Library*& lib) {
  db = dynamic_cast<CDatabase*>(database);
  lib = nullptr;
  if (!db) return CEngineCall::Fail(HVServices::kErrNullParameter, "No library was given.");
  // A code that tests as true is a failure, as kNoError is zero. This form is used throughout to
  // pass the first error on unchanged.
  if (HVResult rc = db->Store(lib)) return rc;
  if (lib->isReadOnly())
    return CEngineCall::Fail(HVServices::kErrDatabaseReadOnly, "The library is read-only.");
  return HVServices::kNoError;
}

// Writes the texts of a result into the record as it was read; on failure its
// files go back. Only the fields the result changed are written: another
// connection (a second running copy) may have saved other fields meanwhile.
HVResult WriteRecordFiles(OZ::Store::Library& lib, const RecordData& read,
                          const RecordFileEdits::Result& result) {
  // The edit is made on a copy because update also needs the record as it was read, to tell which
  // fields differ.
  RecordData record = read;
  // Both fields are set whatever the edit did, so a result has to carry the full text of each. An
  // edit that only deals with links must still copy the old figure into its result, or the figure
  // would be wiped here.
  record.setField(Fields::kFileAttachments, OZ::Store::StyledText(result.links));
  record.setField(Fields::kFigure, OZ::Store::StyledText(result.figure));
  OZ::Store::Status status =
      lib.write([&]() -> OZ::Store::Status { return lib.records().update(record, read); });
  if (!status) {
    RecordFileEdits::Undo(result, lib.dataFolder());
    return CEngineCall::Result(status);
  }
  // The dropped file goes only after the save, because until then the stored record may still
  // refer to it and Undo may be needed. The outcome is ignored: the record is already saved, so a
  // file that stays behind does not make the call fail.
  if (!result.dropped.empty())
    (void)AttachmentPaths::RemoveStoredFile(result.dropped, lib.dataFolder());
  return HVServices::kNoError;
}

// Runs an edit over the records of a list, writing each changed record at once:
// a cancel or a failure keeps what was done before it.
HVResult EditRecordFiles(HVServices::IDatabase* database, HVServices::IRecordList* records,
                         HVServices::IProgress* progress, const wchar_t* prompt,
                         const RecordFileEdit& edit, RecordFileCounts& counts) {
  CDatabase* db = nullptr;
  OZ::Store::Library* lib = nullptr;
  if (HVResult rc = WritableLibraryOf(database, db, lib)) return rc;
  // The whole list is turned into numbers first, so a list that cannot be resolved fails before
  // any file has been touched.
  std::vector<OZ::Store::RecNo> recnos;
  if (HVResult rc = db->NumbersOf(records, recnos)) return rc;
  CProgressBridge bridge(progress, prompt, recnos.size());
  const OZ::Store::ProgressFn step = bridge.Fn();
  // The edits look at the attachments and the figure only, which most records (all those of
  // a usual import) lack: the two fields are read for a part of the list in one query, and
  // only a record that has one of them is read whole.
  constexpr std::size_t kPart = 2048;
  std::vector<RecordData> heads;
  bool headsRead = false;
  for (std::size_t i = 0; i < recnos.size(); ++i) {
    // Asked before each record, with the number already handled. A false answer stops between two
    // records, never in the middle of one, and counts keeps what was done so far. The function may
    // be empty, hence the first test.
    if (step && !step(i, recnos.size()))
      return CEngineCall::Fail(HVServices::kErrCancelled, "Cancelled.");
    // Starts a new part at every multiple of kPart. With 5000 records the parts start at 0, 2048
    // and 4096, and the last holds 904, which is why its end is capped at the list's size.
    if (i % kPart == 0) {
      const std::vector<OZ::Store::RecNo> part(
          recnos.begin() + static_cast<std::ptrdiff_t>(i),
          recnos.begin() + static_cast<std::ptrdiff_t>(std::min(i + kPart, recnos.size())));
      // A list that names a record twice, or one gone, is read a record at a time.
      headsRead =
          lib->records().readAhead(part, {Fields::kFileAttachments, Fields::kFigure}, heads).isOk();
    }
    RecordData record;
    // Heads come in the order of the part, so record 2050 of the list is at heads[2]. A head
    // without fields has neither attachments nor a figure and can go to the edit as it is; moving
    // it out is fine because each position is visited once. A head with a field must be read
    // whole, as the record also serves as the basis for the update and for names built from other
    // fields.
    if (headsRead && heads[i % kPart].fields.empty())
      record = std::move(heads[i % kPart]);
    else if (HVResult rc = CEngineCall::Result(lib->records().read(recnos[i], record)))
      return rc;
    const RecordFileEdits::Result result = edit(record, lib->dataFolder());
    // Added before the test for a change, so files that were left alone or had no name to take are
    // counted even when the record needs no saving.
    counts.done += result.done;
    counts.left += result.left;
    counts.empty += result.empty;
    if (!result.changed) continue;
    if (HVResult rc = WriteRecordFiles(*lib, record, result)) {
      // The failed save has put the files back, so what this record had done now counts as left.
      // With done at 10 and left at 1, a result of done 3 first gives 13, then returns to 10 with
      // left at 4. The batch ends here; records saved earlier stay changed.
      counts.done -= result.done;
      counts.left += result.done;
      return rc;
    }
    ++counts.records;
  }
  return HVServices::kNoError;
}

// Lets callers pass null for a count they do not need.
void SetCount(std::int64_t* out, std::int64_t value) {
  if (out) *out = value;
}

}  // namespace

HVResult CDatabaseExtension::ConvertLinksToStored(HVServices::IDatabase* database,
                                                  HVServices::IRecordList* records,
                                                  HVServices::IProgress* progress, std::int32_t,
                                                  std::int64_t* changed, std::int64_t* converted,
                                                  std::int64_t* unconverted) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    RecordFileCounts counts;
    const HVResult rc = EditRecordFiles(
        database, records, progress, L"Copying files into the library",
        [](const RecordData& record, const std::filesystem::path& data) {
          RecordFileEdits::Result result = RecordFileEdits::StoreLinkedFiles(
              data, FieldTextOf(record, Fields::kFileAttachments));
          // Storing links does not concern the figure, but WriteRecordFiles writes both fields, so
          // the old text has to travel along.
          result.figure = FieldTextOf(record, Fields::kFigure);
          return result;
        },
        counts);
    // Set before rc is returned, whatever it is: after a cancel or an error the caller still
    // learns how much was changed.
    SetCount(changed, counts.records);
    SetCount(converted, counts.done);
    SetCount(unconverted, counts.left);
    return rc;
  });
}

HVResult CDatabaseExtension::ConvertFiguresToAttachments(HVServices::IDatabase* database,
                                                         HVServices::IRecordList* records,
                                                         HVServices::IProgress* progress,
                                                         std::int32_t, std::int64_t* changed,
                                                         std::int64_t* converted,
                                                         std::int64_t* unconverted) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    RecordFileCounts counts;
    const HVResult rc = EditRecordFiles(
        database, records, progress, L"Converting figures into file attachments",
        [](const RecordData& record, const std::filesystem::path& data) {
          // No figure has to be copied over here, since the edit receives both texts and returns
          // both. The limit comes from the PDF collection, so a change to it there also affects
          // this conversion.
          return RecordFileEdits::FigureToLink(data, FieldTextOf(record, Fields::kFileAttachments),
                                               FieldTextOf(record, Fields::kFigure),
                                               CPdfCollection::kLinkLimit);
        },
        counts);
    SetCount(changed, counts.records);
    SetCount(converted, counts.done);
    SetCount(unconverted, counts.left);
    return rc;
  });
}

HVResult CDatabaseExtension::RenameAttachment(HVServices::IDatabase* database, const char* key,
                                              std::int32_t index, const wchar_t* name) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = WritableLibraryOf(database, db, lib)) return rc;
    OZ::Store::RecNo recno = 0;
    if (HVResult rc = db->NumberOf(key, recno)) return rc;
    RecordData record;
    if (HVResult rc = CEngineCall::Result(lib->records().read(recno, record))) return rc;
    RecordFileEdits::Result result;
    // Filled in before the rename, because a successful rename goes straight to WriteRecordFiles,
    // which also writes the figure.
    result.figure = FieldTextOf(record, Fields::kFigure);
    switch (RecordFileEdits::RenameOne(lib->dataFolder(),
                                       FieldTextOf(record, Fields::kFileAttachments), index,
                                       name ? name : L"", result)) {
      // The file already has its new name at this point. If saving the new link fails,
      // WriteRecordFiles undoes the rename, so record and disk agree again.
      case RecordFileEdits::Rename::kRenamed:
        return WriteRecordFiles(*lib, record, result);
      case RecordFileEdits::Rename::kSame:
        return HVServices::kNoError;
      case RecordFileEdits::Rename::kNotStored:
        return CEngineCall::Fail(HVServices::kErrMemory,
                                 "The reference has no stored file at that place.");
      case RecordFileEdits::Rename::kNameTaken:
        return CEngineCall::Fail(HVServices::kErrGeneric,
                                 "Another file of the reference has that name.");
      case RecordFileEdits::Rename::kNoName:
        return CEngineCall::Fail(HVServices::kErrGeneric, "The name cannot be a file's name.");
      // Leaves the switch for the general error below, which also catches a value that no case
      // lists.
      case RecordFileEdits::Rename::kFailed:
        break;
    }
    return CEngineCall::Fail(HVServices::kErrFileAccessDenied, "The file could not be renamed.");
  });
}

HVResult CDatabaseExtension::RenameAttachments(
    HVServices::IDatabase* database, HVServices::IRecordList* list, HVServices::IProgress* progress,
    const HVServices::IRecordAttachments::RenameOptions* options, std::int64_t* records,
    std::int64_t* renamed, std::int64_t* empty, std::int64_t* failed,
    const LinkIndexes* indexes) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // Zeroed first so that the early returns below do not leave the caller's old values in place.
    SetCount(records, 0);
    SetCount(renamed, 0);
    SetCount(empty, 0);
    SetCount(failed, 0);
    if (!options || options->kind != 5)
      return CEngineCall::Fail(HVServices::kErrNotImplemented,
                               "Files are renamed only after a pattern of fields.");
    // Read from the pattern once, before the batch, so a pattern without fields is refused while
    // no file has been renamed.
    const std::vector<std::int32_t> ids = AttachmentNames::PatternFieldIds(options->pattern);
    if (ids.empty())
      return CEngineCall::Fail(HVServices::kErrGeneric, "The pattern names no field.");
    std::vector<std::int32_t> chosen;
    if (indexes && indexes->items && indexes->count > 0)
      chosen.assign(indexes->items, indexes->items + indexes->count);
    // Keeps three cases apart: no indexes gives null, items 0 and 2 give a list of those two, and
    // indexes without items give a pointer to an empty list. Passing null for the last would turn
    // an empty choice into no restriction.
    const std::vector<std::int32_t>* only = indexes ? &chosen : nullptr;
    RecordFileCounts counts;
    const HVResult rc = EditRecordFiles(
        database, list, progress, L"Renaming attached files",
        [&](const RecordData& record, const std::filesystem::path& data) {
          std::vector<std::wstring> texts;
          // Texts stay in step with ids, so a missing field adds an empty text instead of being
          // skipped. Id 1 is taken from the record's type and not from its fields: a refType of 17
          // becomes the text "17". A record that arrives without fields gives empty texts, but it
          // has no attachment text to rename either.
          for (std::int32_t id : ids)
            texts.push_back(id == 1 ? std::to_wstring(record.refType)
                                    : FieldTextOf(record, static_cast<OZ::Store::FieldId>(id)));
          RecordFileEdits::Result result = RecordFileEdits::RenameStored(
              data, FieldTextOf(record, Fields::kFileAttachments), only,
              [&](const std::wstring& current) {
                // The field texts are the same for all files of the record, and only the extension
                // is taken from the current name. The length limit is worked out from the data
                // folder's path.
                return AttachmentNames::FromFields(texts, AttachmentNames::Extension(current),
                                                   AttachmentNames::NameLimit(data.string()));
              });
          result.figure = FieldTextOf(record, Fields::kFigure);
          return result;
        },
        counts);
    SetCount(records, counts.records);
    SetCount(renamed, counts.done);
    SetCount(empty, counts.empty);
    // What the batch counts as left is reported as failed, including renames undone because their
    // record could not be saved; empty is reported separately.
    SetCount(failed, counts.left);
    return rc;
  });
}

}  // namespace ozcore
