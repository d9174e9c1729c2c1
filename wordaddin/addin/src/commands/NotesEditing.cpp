/*
 * Inserts notes, sends cited references to the library for editing, and runs the Edit and Manage
 * Citations list. GetCitationList flattens the document's citation fields into entries that carry
 * their field's number, DoEditCitationsDlg lets the person change them, and ApplyEditCitations
 * walks the fields again and matches entries to fields by that number. Both walks must therefore
 * count alike: same field filter, same skipping of unreadable fields, and no citation field added
 * or removed in between.
 */
#include <map>
#include <stdexcept>
#include <string>

#include "formats/link/CAEDispatchDriver.h"
#include "formats/link/WTServer.h"
#include "formats/wt/NotificationManager.h"
#include "formats/wt/OZRecord.h"
#include "formats/wt/RecordXml.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"
#include "pf/word/Application.h"
#include "pf/word/Field.h"
#include "pf/word/Selection.h"
#include "wordaddin/addin/src/commands/CommandScopes.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/commands/Dialogs.h"
#include "wordaddin/addin/src/commands/EditCitationsTools.h"
#include "wordaddin/addin/src/dialogs/EditCitationDialog.h"
#include "wordaddin/addin/src/dialogs/NoteAndPrompts.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/IUnformatted.h"
#include "wordaddin/document/ScopeGuards.h"
#include "wordaddin/document/StyledText.h"
#include "wordaddin/online/RecordPreview.h"

namespace WT {

namespace {

constexpr unsigned kMsgNotInLibrary = 25040;

CStyledString StyledOf(const CString& text) {
  return CStyledString(std::wstring(text.View()).c_str());
}

}  // namespace

void ExcludeNoteCitations(std::vector<Citation>& citations) {
  std::erase_if(citations, [](const Citation& c) { return !c.Note.IsEmpty(); });
}

void DoInsertNote() {
  ValidateActiveDocument();
  ValidateInsertPoint(false);
  WTSuspendBackgroundTasks suspend;
  CocoaDialogs::CEditNoteDlg dialog;
  // What the person typed with the command, when it came with one.
  dialog.m_note = CommandArgument();
  if (dialog.DoModal() != CocoaDialogs::kDialogOK) return;
  Citation note;
  note.Note = dialog.m_note;
  const UnformattedSpec syntax(false);
  // The delimited text is what the field shows at first; the citation itself is passed along with
  // it below.
  const CString text = syntax.MakeDelimited(MakeUnformatted(note));
  stUndoRecord undo(kUndoInsertNote);
  auto document = IDocument::GetActiveDocument();
  auto selection = document->GetSelection();
  if (auto enclosing = GetEnclosingCitation(document.get())) {
    // A note never goes inside another citation.
    const std::int32_t after = enclosing->GetField()->result()->end() + 1;
    // One past the end of the result steps over the field's closing mark, which puts the insertion
    // point outside the citation.
    selection->setRange(after, after);
  }
  document->InsertCitation(selection->range(), StyledOf(text), note);
  TriggerInstantFormatting(document.get());
}

void DoEditCitations() {
  ValidateActiveDocument();
  WTSuspendBackgroundTasks suspend;
  auto document = IDocument::GetActiveDocument();
  stDisableScreenUpdating screen(document.get());
  stDisableRevisionTracking tracking(document.get());
  EditedCitations list;
  // GetCitationList sets this only while it is -1, so it has to start there.
  int selected = -1;
  if (GetCitationList(document.get(), list, selected))
    DoEditCitationsDlg(document.get(), selected, list);
  else
    ShowMessage(kMsgNoCitationsToEdit);
}

void DoEditLibraryReferences() {
  ValidateActiveDocument();
  ValidateRefloom();
  WTSuspendBackgroundTasks suspend;
  auto document = IDocument::GetActiveDocument();
  std::vector<Citation> citations;
  GetSelectedFormattedCitations(document.get(), citations);
  ExcludeNoteCitations(citations);
  // Formatted citations come first; unformatted ones are looked up in the text only while there is
  // room below the limit.
  if (citations.size() < static_cast<std::size_t>(kMaxEditedReferences)) {
    std::unique_ptr<IServer> server = IServer::CreateInstance();
    const UnformattedSpec syntax(false);
    const std::int32_t sinkID = PassDocumentSink(document.get());
    auto selection = document->GetSelection();
    const bool caret = selection->type() == pf::word::SelectionType::InsertionPoint;
    pf::word::RangePtr where = selection->range();
    // A bare caret has no text to search, so the search covers its whole paragraph, and the check
    // in the loop keeps only the citation around the caret.
    if (caret) {
      auto paragraphs = where->paragraphs();
      if (!paragraphs.empty()) where = paragraphs.front();
    }
    auto found =
        document->GetFirstUnformatted(syntax.m_openDelimiter, syntax.m_closeDelimiter, where);
    while (found && found->Find() &&
           citations.size() < static_cast<std::size_t>(kMaxEditedReferences)) {
      pf::word::RangePtr range = found->GetRange();
      // The test is inclusive: a caret right before the opening or right after the closing
      // delimiter still counts as inside.
      if (caret && !(range->start() <= selection->start() && selection->end() <= range->end()))
        continue;
      const std::wstring group(syntax.StripDelimiters(FromWord(GetSafeText(range))).View());
      CString one;
      // One pair of delimiters can hold several citations; they are taken by index until
      // ExtractCitation finds no more.
      for (int i = 0; syntax.ExtractCitation(one, group.c_str(), i); ++i) {
        Citation resolved;
        // A citation that can't be resolved is left out without a message, and with no server none
        // are added.
        if (server && server->ResolveUnformatted(one, resolved, sinkID, false))
          citations.push_back(resolved);
        // Leaves only the inner loop; the size test in the outer condition then ends the search.
        if (citations.size() >= static_cast<std::size_t>(kMaxEditedReferences)) break;
      }
    }
    // Repeated because the text search may have added notes, which have no library record to edit.
    ExcludeNoteCitations(citations);
  }
  DoEditLibraryReferences(std::move(citations));
}

void DoEditLibraryReferences(std::vector<Citation> citations) {
  if (citations.empty()) {
    ShowMessage(kMsgNoLibraryReferences);
    return;
  }
  // Still needed after the limit above, because the selected formatted citations alone can exceed
  // it. The first ones are kept.
  if (citations.size() > static_cast<std::size_t>(kMaxEditedReferences))
    citations.resize(kMaxEditedReferences);
  std::unique_ptr<IServer> server = IServer::CreateInstance();
  if (!ValidateOpenLibraries(server.get())) return;
  server->EditRefs(citations);
}

// ---- The Edit and Manage Citations list.

void GetEmbeddedLibraryInfo(IDocument* document, EditedCitation& entry) {
  OZRecord record;
  // Without readable record data the entry keeps its recordKey and libraryText as they were.
  if (entry.citation.MDL.IsEmpty() ||
      !LoadXML(pf::wideToUtf8Replacing(entry.citation.MDL.View()), record))
    return;
  const CStyledString number = record.GetField(static_cast<OZRecord::FieldID>(20485));
  const CStyledString library = record.GetField(static_cast<OZRecord::FieldID>(20486));
  // The bar keeps number and library apart: 1 with 23 gives 1|23, while 12 with 3 gives 12|3.
  entry.recordKey = CString(std::wstring_view(number.text + L"|" + library.text));
  const LibraryKeyMap& keys = document->GetLibraryKeyMap().Keys;
  const auto it = keys.find(pf::wideToUtf8Replacing(library.text));
  int recno = 0;
  // std::stoi throws invalid_argument for text such as abc and out_of_range for a number too large
  // for int; both derive from logic_error.
  try {
    recno = number.text.empty() ? 0 : std::stoi(number.text);
  } catch (const std::logic_error&) {
    // Not a record number: the citation is in no library.
    recno = 0;
  }
  if (it != keys.end() && it->second.recordIDs.count(recno) != 0)
    entry.libraryText = CString(std::wstring_view(pf::utf8ToWideReplacing(it->second.name)));
  else
    entry.libraryText = LoadCommandString(kMsgNotInLibrary);
}

void UpdateCitedCounts(EditedCitations& list) {
  // Takes two passes, since a later entry can raise the count of an earlier one: keys A, B, A give
  // 2, 1, 2. Notes are not counted and keep the value they had.
  std::map<std::wstring, int> counts;
  for (const EditedCitation& e : list)
    if (e.citation.Note.IsEmpty()) ++counts[std::wstring(e.recordKey.View())];
  for (EditedCitation& e : list)
    if (e.citation.Note.IsEmpty()) e.citedCount = counts[std::wstring(e.recordKey.View())];
}

bool GetCitationList(IDocument* document, EditedCitations& list, int& selected) {
  pf::word::RangePtr selection = WordApp().selection()->range();
  // Starts at -1 so that the first readable field becomes group 0, the number ApplyEditCitations
  // starts from.
  int group = -1;
  Common::CaughtTally failures;
  for (auto field = document->GetFirstCitation(&IDocument::IsOZCitationField); field;
       field = field->Next()) {
    std::vector<Citation> citations;
    try {
      if (!field->GetData(citations)) continue;
    } catch (...) {
      // One damaged field is logged and skipped, so the rest can still be listed. It takes no
      // group number.
      failures.Log();
      continue;
    }
    pf::word::RangePtr extent = MakeFieldRange(field->GetField());
    // Accepts a selection inside the field or a field inside the selection; the first such field
    // wins. The index points at the field's first citation, as its entries are not yet in the
    // list.
    if (selected == -1 && (selection->inRange(*extent) || extent->inRange(*selection)))
      selected = static_cast<int>(list.size());
    // One group number per field: the edited list is written back field by field.
    ++group;
    for (const Citation& c : citations) {
      EditedCitation entry;
      entry.citation = c;
      entry.groupIndex = group;
      entry.citedCount = 1;
      if (c.Note.IsEmpty()) GetEmbeddedLibraryInfo(document, entry);
      entry.field = field->GetField();
      list.push_back(std::move(entry));
    }
  }
  UpdateCitedCounts(list);
  return !list.empty();
}

std::vector<CStyledString> CitedRecordPreview(const Citation& citation) {
  std::vector<CStyledString> lines;
  if (citation.MDL.IsEmpty() || !citation.Note.IsEmpty()) return lines;
  std::unique_ptr<IServer> server = IServer::CreateInstance();
  // Asks the server unless it is a WTServer whose application is not running; in that case, or
  // with no server, the preview is built from the record data stored in the citation.
  if (server && !(dynamic_cast<WTServer*>(server.get()) && !Link::IsServerRunningForDrivers()))
    return server->GetRecordPreview(citation.MDL);
  GetRecordPreview(pf::wideToUtf8Replacing(citation.MDL.View()), lines);
  return lines;
}

void DoEditCitationsDlg(IDocument* document, int selected, EditedCitations& list) {
  // DoEditCitations calls this while holding a stDisableScreenUpdating guard; this one counters it
  // for the dialog.
  stRestoreScreenUpdating draw(document, 1);
  CocoaDialogs::CEditCitationDlg dialog(document);
  dialog << list;
  dialog.m_initialSelection = selected < 0 ? 0 : selected;
  if (dialog.DoModal() != CocoaDialogs::kDialogOK) return;
  dialog >> list;
  // The scan starts after ApplyEditCitations has returned, so its undo record and guards have
  // ended by then.
  if (ApplyEditCitations(document, list)) DoFormatBibliography();
}

bool ApplyEditCitations(IDocument* document, const EditedCitations& list) {
  stDisableScreenUpdating screen(document);
  stDisableRevisionTracking tracking(document);
  stUndoRecord undo(kUndoEditCitations);
  StCacheUnformattedSpec cache;
  bool changed = false;
  int group = 0;
  std::size_t at = 0;
  Common::CaughtTally failures;
  for (auto field = document->GetFirstCitation(&IDocument::IsOZCitationField); field;) {
    // Fetched first because Delete may remove the field that Next would start from.
    auto next = field->Next();
    std::vector<Citation> citations;
    bool readable = false;
    try {
      readable = field->GetData(citations);
    } catch (...) {
      failures.Log();
      readable = false;
    }
    if (!readable) {
      field = next;
      continue;
    }
    std::vector<Citation> edited;
    // The index only moves forward, so the list must stay ordered by groupIndex. With groups 0, 0,
    // 2 the first field gets two citations, the second none and the third one.
    while (at < list.size() && list[at].groupIndex == group)
      edited.push_back(list[at++].citation);
    // No entries left for this field means that its citations were all removed in the dialog, so
    // the field goes too.
    if (edited.empty()) {
      field->Delete();
      changed = true;
    } else if (edited != citations) {
      field->Update(false, CStyledString(), true, edited);
      changed = true;
    }
    // Counts a deleted field as well, since the numbers refer to the fields as they were listed.
    ++group;
    field = next;
  }
  return changed;
}

}  // namespace WT
