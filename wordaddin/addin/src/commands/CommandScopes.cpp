/*
 * Scope objects that change the add-in's or the word processor's state when made and put it back
 * when destroyed, so a command that throws restores it too. The suspend scopes share one
 * process-wide count, which lets only the outermost stop and resume the background scan.
 */
#include "wordaddin/addin/src/commands/CommandScopes.h"

#include "foundation/Common/CaughtFailure.h"
#include "pf/word/Application.h"
#include "pf/word/Document.h"
#include "pf/word/Selection.h"
#include "pf/word/Window.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/IDocument.h"

namespace WT {

namespace {
int& OpenSuspendScopes() {
  static int count = 0;
  return count;
}
}  // namespace

int SuspendCount() {
  return OpenSuspendScopes();
}

WTSuspendBackgroundTasks::WTSuspendBackgroundTasks() {
  // Tested before the count goes up, so only the outermost scope finds 0.
  if (gAddinState != nullptr && OpenSuspendScopes() == 0) gAddinState->SuspendBackgroundTasks();
  ++OpenSuspendScopes();
  if (gAddinState != nullptr) ++gAddinState->m_commandNesting;
  if (gWordApp != nullptr)
    if (auto document = IDocument::GetActiveDocument()) document->DoHideFieldCodesPref();
}

WTSuspendBackgroundTasks::~WTSuspendBackgroundTasks() {
  // The counts drop before any early return or throwing call, so they stay balanced even when the
  // word processor is gone.
  --OpenSuspendScopes();
  if (gAddinState != nullptr) --gAddinState->m_commandNesting;
  // An exception leaving a destructor would end the process, so it is logged instead.
  try {
    if (gWordApp == nullptr) return;
    auto document = IDocument::GetActiveDocument();
    if (!document) return;
    if (OpenSuspendScopes() == 0 && gAddinState != nullptr && document->NeedsBackgroundTask())
      gAddinState->ResumeBackgroundTasks();
    document->DoHideFieldCodesPref();
  } catch (...) {
    Common::LogCaught();
  }
}

stEnableDraftView::stEnableDraftView(IDocument* document) {
  window_ = document->GetWordDocument()->activeWindow();
  if (!window_) return;
  auto selection = window_->selection();
  // A selection inside a comment is not remembered, so it is not selected again at the end.
  if (selection && selection->storyType() != pf::word::StoryType::Comments)
    selection_ = selection->range();
  kept_ = window_->viewType();
  if (kept_ == pf::word::ViewType::MasterDocument || kept_ == pf::word::ViewType::Outline)
    window_->setViewType(pf::word::ViewType::Normal);
}

stEnableDraftView::~stEnableDraftView() {
  try {
    // If the view is the same as at the start, the selection is left where the command put it.
    if (!window_ || window_->viewType() == kept_) return;
    window_->setViewType(kept_);
    if (selection_) selection_->select();
  } catch (...) {
    Common::LogCaught();
  }
}

// Nested scopes unwind correctly: the inner one puts back 0, the outer one the cursor found at the
// start.
stWordWaitCursor::stWordWaitCursor() : kept_(gWordApp != nullptr ? gWordApp->cursor : 2) {
  if (gWordApp != nullptr) gWordApp->cursor = 0;
}

stWordWaitCursor::~stWordWaitCursor() {
  if (gWordApp != nullptr) gWordApp->cursor = kept_;
}

}  // namespace WT
