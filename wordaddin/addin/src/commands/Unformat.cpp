/*
 * Turns the add-in's live fields back into text in two ways. DoUnformatCitations replaces citation
 * fields with temporary citations, for the selection or, with a bare insertion point, for the
 * whole document, where the reference lists are deleted as well. DoRemoveFieldCodes unlinks
 * citations, reference lists and figure fields, on a copy or, after the user's choice, in the
 * document itself. Both gather the citation fields first and convert them afterwards, under guards
 * for background work, screen updating, revision tracking and undo.
 */
#include <filesystem>

#include "mfc/AfxMessageBox.h"
#include "pf/word/Application.h"
#include "pf/word/Bookmark.h"
#include "pf/word/ComError.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/Section.h"
#include "pf/word/Selection.h"
#include "wordaddin/addin/src/commands/CommandScopes.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/commands/Dialogs.h"
#include "wordaddin/addin/src/dialogs/NoteAndPrompts.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/FigureFields.h"
#include "wordaddin/document/ScopeGuards.h"
#include "wordaddin/document/WTProgress.h"

namespace WT {

namespace {

// Every citation field of the document, in order; false when the user cancelled.
bool CollectCitationFields(IDocument* document, std::vector<Ovalith::CBasePtr<ICitation>>& fields) {
  // The fields are listed before a caller unlinks the first one, because a walk by Next could not
  // go on from a field that is gone.
  for (auto field = document->GetFirstCitation(&IDocument::IsOZCitationField); field;
       field = field->Next()) {
    fields.push_back(field);
    if (WTProgress::SetValue(0) == 0) return false;
  }
  return true;
}

void UnlinkToTemporary(const Ovalith::CBasePtr<ICitation>& field) {
  std::vector<Citation> citations;
  // The citation data is read before the field is changed; a field whose data cannot be read or is
  // empty stays a field.
  if (!field->GetData(citations) || citations.empty()) return;
  field->ClearHyperlinks();
  const CString text = MakeUnformatted(citations);
  field->Unlink(&text);
}

// With unlink set the lists become plain text, without it they are deleted. The document's own
// list comes first, then the list of each section that has one.
void RemoveReferenceLists(IDocument* document, bool unlink) {
  if (document->ReferenceListExists()) {
    auto list = document->GetReferenceList();
    if (unlink)
      list->Unlink(nullptr);
    else
      document->DeleteReferenceList(list.get());
  }
  pf::word::DocumentPtr word = document->GetWordDocument();
  // Sections count from 1, up to and including sectionCount.
  for (int i = 1; i <= word->sectionCount(); ++i) {
    auto section = word->section(i);
    if (!document->SectionReferenceListExists(section)) continue;
    auto list = document->GetSectionReferenceList(section);
    if (unlink)
      list->Unlink(nullptr);
    else
      document->DeleteReferenceList(list.get());
  }
}

bool HasAnythingToConvert(IDocument* document) {
  if (document->GetFirstCitation(&IDocument::IsOZCitationField)) return true;
  if (document->ReferenceListExists()) return true;
  for (int kind : {0, 1}) {
    if (document->GetFigureListField(kind)) return true;
    if (figure_iterator(document, kind).first()) return true;
  }
  return false;
}

}  // namespace

void DoUnformatCitations() {
  ValidateActiveDocument();
  WTSuspendBackgroundTasks suspend;
  auto document = IDocument::GetActiveDocument();
  // Instant formatting must not turn the temporary citations back into fields.
  document->SuspendBackgroundScanning();
  stDisableScreenUpdating screen(document.get());
  stDisableRevisionTracking tracking(document.get());
  stUndoRecord undo(kUndoUnformat);
  StCacheUnformattedSpec cache;
  auto selection = document->GetSelection();
  WTProgress::SetMessage(22080u);
  if (selection->type() == pf::word::SelectionType::InsertionPoint) {
    std::vector<Ovalith::CBasePtr<ICitation>> fields;
    // A cancel here comes before the first change. In the loop below it stops between two fields,
    // with the earlier ones already converted.
    if (!CollectCitationFields(document.get(), fields)) return;
    WTProgress::SetMessage(22081u);
    WTProgress::SetRange(0, static_cast<int>(fields.size()), 0, 100);
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (WTProgress::SetValue(static_cast<int>(k + 1)) == 0) return;
      UnlinkToTemporary(fields[k]);
    }
    WTProgress::SetMessage(22082u);
    RemoveReferenceLists(document.get(), false);
  } else {
    std::vector<Ovalith::CBasePtr<ICitation>> fields;
    // Fields that GetFieldCitation does not take for citations are left out, and the reference
    // lists stay in this branch.
    for (const pf::word::FieldPtr& field : selection->range()->fields()) {
      if (WTProgress::SetValue(0) == 0) return;
      if (auto citation = document->GetFieldCitation(field)) fields.push_back(citation);
    }
    WTProgress::SetMessage(22081u);
    WTProgress::SetRange(0, static_cast<int>(fields.size()), 0, 100);
    // Replacing fields with text can disturb the selection, so its range is held and selected
    // again at the end.
    const pf::word::RangePtr kept = selection->range();
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (WTProgress::SetValue(static_cast<int>(k + 1)) == 0) return;
      UnlinkToTemporary(fields[k]);
    }
    kept->select();
  }
}

void DeleteBookmarks(const pf::word::RangePtr& range) {
  auto marks = range->bookmarks(true);
  // Goes from last to first, so a removal cannot renumber the marks still to be visited.
  for (auto it = marks.rbegin(); it != marks.rend(); ++it)
    (*it)->remove();
}

void DoSaveCopy() {
  pf::word::DocumentPtr source = WordApp().activeDocument();
  // A new, untitled document with the source's text and styles as they stand, not as its
  // file holds them: edits not yet saved go into the copy, and the source and its file stay
  // as they are, without a save the user did not ask for.
  pf::word::DocumentPtr copy = WordApp().addCopy(*source);
  WordApp().activate(*copy);
}

void DoRemoveFieldCodes() {
  ValidateActiveDocument();
  WTSuspendBackgroundTasks suspend;
  {
    // The inner block ends these guards before a dialog opens and before DoSaveCopy changes the
    // active document; new ones are made below for the document that is converted.
    auto document = IDocument::GetActiveDocument();
    stDisableScreenUpdating screen(document.get());
    stDisableRevisionTracking tracking(document.get());
    if (!HasAnythingToConvert(document.get())) {
      ShowMessage(kMsgNothingToConvert);
      return;
    }
  }
  pf::word::DocumentPtr word = WordApp().activeDocument();
  bool copy = false;
  // A document without a path has not been saved: 1006 saves it and then makes a copy, 1007 goes
  // on in place, and other answers leave. A failed save also leaves, with nothing converted.
  if (word->path().empty()) {
    const int answer = CocoaDialogs::CFieldCodesUnsavedDlg().DoModal();
    if (answer == 1006) {
      try {
        word->save();
      } catch (const pf::word::com::Error&) {
        return;
      }
      copy = true;
    } else if (answer != 1007) {
      return;
    }
  } else if (!std::filesystem::exists(std::filesystem::path(word->fullName()))) {
    if (CocoaDialogs::CFieldCodesContinueDlg(kMsgPlainTextNoFile).DoModal() != 1001) return;
  } else {
    if (ShowMessage(kMsgPlainTextCopy, MessageBoxOKCancel) != MessageBoxResultOK) return;
    copy = true;
  }
  if (copy) DoSaveCopy();

  // Fetched again, since DoSaveCopy has made the copy the active document; from here on the source
  // is not touched.
  auto document = IDocument::GetActiveDocument();
  document->SuspendBackgroundScanning();
  stDisableScreenUpdating screen(document.get());
  stDisableRevisionTracking tracking(document.get());
  stUndoRecord undo(kUndoPlainText);
  std::vector<Ovalith::CBasePtr<ICitation>> fields;
  if (!CollectCitationFields(document.get(), fields)) return;
  WTProgress::SetRange(0, static_cast<int>(fields.size()), 0, 100);
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (WTProgress::SetValue(static_cast<int>(k + 1)) == 0) return;
    fields[k]->ClearHyperlinks();
    fields[k]->Unlink(nullptr);
  }
  RemoveReferenceLists(document.get(), true);
  for (int kind : {0, 1}) {
    std::vector<ReferenceFigurePair> pairs;
    std::vector<CollectionSafeFieldPtr> remaining;
    if (GetFigureList(document.get(), kind, pairs, remaining)) {
      for (ReferenceFigurePair& pair : pairs) {
        // A pair without a figure is left as it is.
        if (!pair.figure) continue;
        pair.citation->unlink();
        // The bookmarks go first, while the field still has a result range to look them up in.
        DeleteBookmarks(pair.figure->result());
        pair.figure->unlink();
      }
      for (const CollectionSafeFieldPtr& field : remaining) {
        DeleteBookmarks(field->result());
        field->unlink();
      }
    }
    if (auto list = document->GetFigureListField(kind)) {
      DeleteBookmarks(list->result());
      list->unlink();
    }
  }
}

}  // namespace WT
