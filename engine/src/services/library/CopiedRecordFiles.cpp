/*
 * Works in two phases. The loop reads the two file fields of each record, lets RecordFileCopy make
 * the files and gathers a before and after image of each changed record; then a single
 * library.write stores them all. The files come into being before that write and outside it, so
 * each failure exit, from a failed read to a failed write, has to run undo over the copies made so
 * far.
 */
#include "engine/src/services/library/CopiedRecordFiles.h"

#include <utility>

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordData.h"
#include "engine/src/storage/RecordTable.h"

namespace ozcore {

using OZ::Store::Fields;
using OZ::Store::RecNo;
using OZ::Store::RecordData;
using OZ::Store::StyledText;

HVServices::HVResult CopiedRecordFiles::Copy(OZ::Store::Library& library,
                                             const std::vector<RecNo>& recnos,
                                             const std::function<Sources(RecNo)>& sourcesOf) {
  struct Edit {
    RecordData before, after;
  };
  std::vector<Edit> edits;
  std::vector<RecordFileCopy::Result> copies;
  auto undo = [&] {
    for (const auto& made : copies)
      RecordFileCopy::Undo(made, library.dataFolder());
  };
  for (RecNo recno : recnos) {
    // Most records name no file: two fields tell, before the whole record is read.
    StyledText linkField, figureField;
    OZ::Store::Status st = library.records().readField(recno, Fields::kFileAttachments, linkField);
    // Runs only when the first read succeeded, so st keeps the first failure and one check covers
    // both.
    if (st) st = library.records().readField(recno, Fields::kFigure, figureField);
    if (!st) {
      undo();
      return CEngineCall::Result(st);
    }
    if (linkField.empty() && figureField.empty()) continue;
    RecordData r;
    if (HVServices::HVResult rc = CEngineCall::Result(library.records().read(recno, r))) {
      undo();
      return rc;
    }
    const StyledText* links = r.field(Fields::kFileAttachments);
    const StyledText* figure = r.field(Fields::kFigure);
    if (!links && !figure) continue;
    const Sources sources = sourcesOf(recno);
    RecordFileCopy::Result made = RecordFileCopy::Copy(
        library.dataFolder(), links ? std::wstring_view(links->text()) : std::wstring_view(),
        figure ? std::wstring_view(figure->text()) : std::wstring_view(), sources.link,
        sources.figure, sources.where);
    // An unchanged result adds neither an edit nor a copy, so undo has nothing to take back for
    // this record.
    if (!made.changed) continue;
    Edit edit{r, r};
    edit.after.setField(Fields::kFileAttachments, StyledText(made.links));
    edit.after.setField(Fields::kFigure, StyledText(made.figure));
    edits.push_back(std::move(edit));
    copies.push_back(std::move(made));
  }
  // Without edits the write is not entered, so records that name no files cost only the reads
  // above.
  if (edits.empty()) return HVServices::kNoError;
  OZ::Store::Status status = library.write([&]() -> OZ::Store::Status {
    for (const Edit& edit : edits) {
      bool changed = false;
      if (OZ::Store::Status st = library.records().writeEdited(edit.before, edit.after, changed);
          !st)
        return st;
    }
    return OZ::Store::Status::ok();
  });
  if (!status) undo();
  return CEngineCall::Result(status);
}

}  // namespace ozcore
