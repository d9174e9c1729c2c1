/*
 * Checks the insertion point, collects references from a search dialog, from the server's
 * selection or from a caller, and writes them into the document as citations. The Validate
 * functions report failure by ending the command with an exception, so the commands call them
 * before they open an undo record. The three insert commands meet in DoInsertCitations, which
 * extends the citation around the selection or places a new group, then triggers instant
 * formatting. Finding that citation rests on GetSelectedFields, which also works for a bare
 * insertion point.
 */
#include <algorithm>
#include <string>

#include "mfc/AfxMessageBox.h"
#include "pf/word/Application.h"
#include "pf/word/ComError.h"
#include "pf/word/ContentControl.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/Selection.h"
#include "pf/word/Window.h"
#include "wordaddin/addin/src/commands/CommandScopes.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/commands/Dialogs.h"
#include "wordaddin/addin/src/dialogs/SearchDialogs.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/ScopeGuards.h"
#include "wordaddin/document/StyledText.h"

namespace WT {

namespace {

bool IsTextStory(pf::word::StoryType type) {
  using pf::word::StoryType;
  return type == StoryType::MainText || type == StoryType::Footnotes ||
         type == StoryType::Endnotes || type == StoryType::TextFrame;
}

CStyledString PlainStyled(const CString& text) {
  return CStyledString(std::wstring(text.View()).c_str());
}

}  // namespace

void ValidateActiveDocument() {
  if (!IDocument::GetActiveWordDocument()) FailCommand(kMsgNoActiveDocument);
}

// Without a server that can serve, the user is taken to Refloom and the command ends; no message
// is shown from here.
void ValidateRefloom() {
  std::unique_ptr<IServer> server = IServer::CreateInstance();
  if (!server || !server->CanService()) {
    DoGotoRefloom();
    EndCommand();
  }
}

void ValidateCitations(const std::vector<Citation>& citations) {
  if (citations.empty()) FailCommand(kMsgNoCitationsToInsert);
}

// Returns only if citations may be inserted at the selection. With refuseEnclosingCitation false,
// a selection inside a citation is accepted and the remaining checks are skipped.
void ValidateInsertPoint(bool refuseEnclosingCitation) {
  Ovalith::CBasePtr<IDocument> document = IDocument::GetActiveDocument();
  if (!document) FailCommand(kMsgNoActiveDocument);
  std::shared_ptr<pf::word::Selection> selection = document->GetSelection();
  pf::word::RangePtr range = selection->range();
  pf::word::StoryType story{};
  try {
    // The word processor may raise an error instead of naming a story; that counts as not being in
    // text.
    story = range->storyType();
  } catch (const pf::word::com::Error&) {
    FailCommand(kMsgNotInText);
  }
  if (!IsTextStory(story)) FailCommand(kMsgNotInText);
  if (auto window = document->GetWordDocument()->activeWindow();
      window && static_cast<int>(window->viewType()) > 6)
    FailCommand(kMsgViewCannotInsert);
  if (document->RangeInReferenceList(range)) FailCommand(kMsgInReferenceList);
  // Has to come before the overlap loop, which would otherwise refuse the enclosing citation's own
  // field.
  if (GetEnclosingCitation(document.get())) {
    if (refuseEnclosingCitation) FailCommand(kMsgInsideCitation);
    return;  // the new citations join that group
  }
  pf::word::RangePtr whole = range->duplicate();
  whole->wholeStory();
  for (const pf::word::FieldPtr& field : whole->fields()) {
    // Positions are comparable only within one story, so fields of another story are passed over.
    if (field->storyId() != range->storyId()) continue;
    pf::word::RangePtr extent = MakeFieldRange(field);
    // Touching is not overlapping. For a field from 10 to 20, an insertion point at 15 is refused,
    // while one at 10 or at 20 passes, because 10 < 10 and 20 < 20 are both false.
    if (range->start() < extent->end() && extent->start() < range->end())
      FailCommand(kMsgOverlapsField);
  }
  // Inside a content control only its type and lock are tested; the bibliography and citation
  // tests apply outside one.
  if (range->information(pf::word::Information::InContentControl)) {
    if (std::shared_ptr<pf::word::ContentControl> control = range->parentContentControl()) {
      if (control->type() != pf::word::ContentControlType::RichText)
        FailCommand(kMsgPlainContentControl);
      if (control->lockContents()) FailCommand(kMsgLockedContentControl);
    }
  } else if (range->information(pf::word::Information::InBibliography) ||
             range->information(pf::word::Information::InCitation)) {
    FailCommand(kMsgOverlapsField);
  }
}

// Offers the selected text as a search only when it lies in one paragraph and has at most 255
// characters; otherwise the result is empty.
CString GetQueryFromSelection() {
  std::shared_ptr<pf::word::Selection> selection = WordApp().selection();
  if (!selection || selection->type() != pf::word::SelectionType::Normal) return {};
  pf::word::RangePtr range = selection->range();
  if (range->paragraphCount() >= 2 || range->characterCount() >= 256) return {};
  std::wstring out;
  for (wchar_t c : std::wstring(FromWord(range->text()).View())) {
    // Line ends are dropped without a replacement, while a tab becomes a space so that the words
    // around it stay apart.
    if (c == L'\r' || c == L'\n') continue;
    out.push_back(c == L'\t' ? L' ' : c);
  }
  return CString(std::wstring_view(out));
}

// Takes the size of the group before anything is added: one below the limit passes, the limit
// itself is refused with a message.
bool PreflightMaxCitationsInGroup(int count) {
  if (count < kMaxCitationsInGroup) return true;
  const CString text = FormatCommandString(kMsgGroupFull, kMaxCitationsInGroup);
  AfxMessageBox(text.View().data(), 0);
  return false;
}

// An insertion point inside a field may contain no field of its own. In that case the first
// paragraph is searched for a field whose extent encloses the selection, and the fields of that
// extent are returned.
std::vector<pf::word::FieldPtr> GetSelectedFields(IDocument* document) {
  std::shared_ptr<pf::word::Selection> selection = document->GetSelection();
  pf::word::RangePtr range = selection->range();
  std::vector<pf::word::FieldPtr> fields = range->fields();
  if (!fields.empty()) return fields;
  std::vector<pf::word::RangePtr> paragraphs = range->paragraphs();
  if (paragraphs.empty()) return {};
  for (const pf::word::FieldPtr& field : paragraphs.front()->fields()) {
    pf::word::RangePtr extent = MakeFieldRange(field);
    if (range->inRange(*extent)) return extent->fields();
  }
  return {};
}

void GetSelectedFormattedCitations(IDocument* document, std::vector<Citation>& citations) {
  for (const pf::word::FieldPtr& field : GetSelectedFields(document)) {
    if (auto citation = document->GetFieldCitation(field)) citation->GetData(citations);
  }
}

// Null means either no citation or more than one; callers cannot tell the two apart.
Ovalith::CBasePtr<ICitation> GetSelectedCitation(IDocument* document) {
  Ovalith::CBasePtr<ICitation> found;
  for (const pf::word::FieldPtr& field : GetSelectedFields(document)) {
    if (auto citation = document->GetFieldCitation(field)) {
      if (found) return nullptr;
      found = citation;
    }
  }
  return found;
}

// Tests only the first citation found. For a citation from 10 to 20, an insertion point at 15
// yields it, while a selection from 5 to 25 reaches beyond it and yields null.
Ovalith::CBasePtr<ICitation> GetEnclosingCitation(IDocument* document) {
  pf::word::RangePtr selection = document->GetSelection()->range();
  for (const pf::word::FieldPtr& field : GetSelectedFields(document)) {
    if (auto citation = document->GetFieldCitation(field)) {
      pf::word::RangePtr extent = MakeFieldRange(citation->GetField());
      return selection->inRange(*extent) ? citation : nullptr;
    }
  }
  return nullptr;
}

void DoFindCitations() {
  ValidateActiveDocument();
  ValidateInsertPoint(false);
  ValidateRefloom();
  WTSuspendBackgroundTasks suspend;
  std::unique_ptr<IServer> server = IServer::CreateInstance();
  if (!ValidateOpenLibraries(server.get())) return;
  Ovalith::CBasePtr<IDocument> document = IDocument::GetActiveDocument();
  int groupSize = 0;
  if (auto enclosing = GetEnclosingCitation(document.get())) {
    std::vector<Citation> group;
    enclosing->GetData(group);
    groupSize = static_cast<int>(group.size());
  }
  // Stops before the dialog opens when the enclosing group is already full; outside a citation the
  // size is 0.
  if (!PreflightMaxCitationsInGroup(groupSize)) return;
  CocoaDialogs::CCitationSearchDlg dialog(groupSize);
  const CString typed = CommandArgument();
  // Text given with the command takes precedence over the selected text.
  dialog.SetSearchText(typed.IsEmpty() ? GetQueryFromSelection() : typed);
  if (dialog.DoModal() != 1001) return;
  // Opened only after the dialog is accepted, so a cancelled search leaves no undo record.
  stUndoRecord undo(kUndoFindInsert);
  document->AddNewRetractedReferences(dialog.RetractedReferences());
  DoInsertCitations(document.get(), dialog.Citations(), false);
}

void DoInsertSelectedCitations() {
  ValidateActiveDocument();
  ValidateInsertPoint(false);
  ValidateRefloom();
  WTSuspendBackgroundTasks suspend;
  std::vector<Citation> citations = IServer::CreateInstance()->GetSelectedRefs();
  if (citations.size() > static_cast<std::size_t>(kMaxCitationsInGroup)) {
    // The list is cut before the question is asked: Yes goes on with the first
    // kMaxCitationsInGroup references, No inserts nothing.
    citations.resize(kMaxCitationsInGroup);
    const CString text =
        FormatCommandString(kMsgTooManySelected, kMaxCitationsInGroup, kMaxCitationsInGroup);
    if (AfxMessageBox(text.View().data(), MessageBoxYesNo) == MessageBoxResultNo) return;
  }
  ValidateCitations(citations);
  stUndoRecord undo(kUndoInsertSelected);
  Ovalith::CBasePtr<IDocument> document = IDocument::GetActiveDocument();
  DoInsertCitations(document.get(), citations, true);
}

void DoInsertSelectedCitationsFromOZ(const std::vector<Citation>& citations,
                                     const std::vector<RetractedReference>& retracted) {
  ValidateActiveDocument();
  // A document the user cannot change is not changed from outside either.
  if (!isEditableDocument()) EndCommand();
  ValidateInsertPoint(false);
  ValidateRefloom();
  ValidateCitations(citations);
  WTSuspendBackgroundTasks suspend;
  stUndoRecord undo(kUndoInsertSelected);
  Ovalith::CBasePtr<IDocument> document = IDocument::GetActiveDocument();
  document->AddNewRetractedReferences(retracted);
  DoInsertCitations(document.get(), citations, true);
}

// With fromSelection false, selected text is kept and the citation goes after it; with true, the
// selection is passed on unchanged. Inside a citation the flag has no effect.
void DoInsertCitations(IDocument* document, const std::vector<Citation>& citations,
                       bool fromSelection) {
  stDisableScreenUpdating screen(document);
  stDisableRevisionTracking tracking(document);
  std::shared_ptr<pf::word::Selection> selection = document->GetSelection();
  if (auto enclosing = GetEnclosingCitation(document)) {
    std::vector<Citation> group;
    enclosing->GetData(group);
    // The first citation decides whether the group is a note. Otherwise the new citations are
    // appended, and the text is made again for the whole group.
    if (group.empty() || group.front().Note.IsEmpty()) {
      group.insert(group.end(), citations.begin(), citations.end());
      enclosing->Update(true, PlainStyled(MakeUnformatted(group)), true, group);
    } else {
      // A note takes no citations: the new group follows it.
      pf::word::RangePtr after = selection->range();
      // The result ends just before the field's end mark, so one more position leads out of the
      // field: a result ending at 40 puts the new group at 41.
      const std::int32_t end = enclosing->GetField()->result()->end();
      after->setRange(end + 1, end + 1);
      document->InsertCitationGroup(after, PlainStyled(MakeUnformatted(citations)), citations);
    }
  } else {
    if (!fromSelection && selection->start() != selection->end()) {
      pf::word::RangePtr last = selection->range();
      // Narrows the copy to the last selected character. With "Smith 2001" selected from 5 to 15
      // this reads the 1 at 14, types a space at 15 and inserts the citation at 16.
      last->setStart(last->end() - 1);
      const std::u16string ch = last->text();
      selection->collapse(pf::word::Collapse::End);
      // A selection that already ends in white space gets no extra space.
      if (ch.empty() || (ch[0] != u'\n' && ch[0] != u'\r' && ch[0] != u'\t' && ch[0] != u' ')) {
        selection->typeText(u" ");
        selection->collapse(pf::word::Collapse::End);
      }
    }
    document->InsertCitationGroup(selection->range(), PlainStyled(MakeUnformatted(citations)),
                                  citations);
  }
  // Reached after joining a group as well as after inserting a new one, with the guards above
  // still in force.
  TriggerInstantFormatting(document);
}

}  // namespace WT
