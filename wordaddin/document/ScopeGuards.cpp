/*
 * Scopes that change the word processor's state on construction and undo it on destruction, so an
 * early return or an exception undoes it too. Each remembers what it found and undoes only its own
 * change, which lets scopes nest. Undo records nest by ownership, revision tracking by an object
 * shared through the document, and screen updating by the value read. The insertion state alone
 * changes nothing and is a snapshot.
 */
#include "wordaddin/document/ScopeGuards.h"

#include "foundation/Common/CaughtFailure.h"
#include "pf/word/Application.h"
#include "pf/word/ComError.h"
#include "pf/word/Document.h"
#include "pf/word/Selection.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/IDocument.h"

namespace WT {

stUndoRecord::stUndoRecord(unsigned stringID) {
  if (gWordApp == nullptr) return;
  pf::word::UndoRecord& record = gWordApp->undoRecord();
  m_held = true;
  // A record already running was started elsewhere and stays open after this scope; these edits
  // join its undo step.
  if (!record.isRecordingCustomRecord()) {
    record.startCustomRecord(LoadWordString(stringID));
    m_owner = true;
  }
}

stUndoRecord::~stUndoRecord() {
  EndRecording();
}

bool stUndoRecord::EndRecording() {
  if (!m_held || !m_owner || gWordApp == nullptr) return false;
  gWordApp->undoRecord().endCustomRecord();
  // Cleared so that the destructor, after an explicit call, does not end a record started since by
  // another scope.
  m_owner = false;
  return true;
}

stDisableScreenUpdating::stDisableScreenUpdating(IDocument* /*document*/)
    : m_wasOn(WordApp().screenUpdating()) {
  if (m_wasOn) WordApp().setScreenUpdating(false);
}

stDisableScreenUpdating::~stDisableScreenUpdating() {
  if (!m_wasOn || gWordApp == nullptr) return;
  gWordApp->setScreenUpdating(true);
  gWordApp->screenRefresh();
}

stRestoreScreenUpdating::stRestoreScreenUpdating(IDocument* /*document*/, int refresh)
    : m_saved(WordApp().screenUpdating() ? -1 : 0) {
  WordApp().setScreenUpdating(true);
  if (refresh != 0) WordApp().screenRefresh();
}

stRestoreScreenUpdating::~stRestoreScreenUpdating() {
  if (gWordApp != nullptr) gWordApp->setScreenUpdating(m_saved != 0);
}

RevisionTrackingSuppression::RevisionTrackingSuppression(IDocument* document)
    : m_document(document), m_wasOn(document->GetWordDocument()->trackRevisions()) {
  if (m_wasOn) document->GetWordDocument()->setTrackRevisions(false);
}

RevisionTrackingSuppression::~RevisionTrackingSuppression() {
  if (!m_wasOn) return;
  // An exception leaving a destructor would end the program, so failures stop here.
  try {
    auto doc = m_document->GetWordDocument();
    if (doc->valid()) doc->setTrackRevisions(true);
  } catch (...) {
    // A document closed meanwhile keeps what it had.
    Common::LogCaught();
  }
}

stDisableRevisionTracking::stDisableRevisionTracking(IDocument* document) : m_document(document) {
  if (!document->m_revisionSuppression)
    document->m_revisionSuppression = std::make_shared<RevisionTrackingSuppression>(document);
  m_suppression = document->m_revisionSuppression;
}

stDisableRevisionTracking::~stDisableRevisionTracking() {
  // The document's pointer and this scope's hold it; the last scope puts the setting back.
  if (m_suppression.use_count() == 2 && m_document->m_revisionSuppression == m_suppression)
    m_document->m_revisionSuppression.reset();
  // With two nested scopes the inner one finds a count of 3 and only lets go; the outer finds 2,
  // clears the document's pointer, and this release destroys the suppression, which restores
  // tracking.
  m_suppression.reset();
}

stInsertState::stInsertState(IDocument* document) {
  try {
    m_replaceSelection = WordApp().replaceSelection ? 1 : 0;
  } catch (const pf::word::com::Error&) {
    // No word processor to ask: the setting reads as off.
    m_replaceSelection = 0;
  }
  auto selection = document->GetSelection();
  m_insertionPoint = selection->type() == pf::word::SelectionType::InsertionPoint ? 1 : 0;
}

}  // namespace WT
