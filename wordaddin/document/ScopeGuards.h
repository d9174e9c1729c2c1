#pragma once

#include <memory>

// Scope objects the add-in's commands and the document model put around their work in a
// document: one undo step, no screen updates, no tracked changes, the insertion state.
namespace WT {

class IDocument;

// Groups the edits of a command into one undo step named by a localized string. Only the
// scope that started a custom record ends it.
class stUndoRecord {
 public:
  explicit stUndoRecord(unsigned stringID);
  ~stUndoRecord();
  stUndoRecord(const stUndoRecord&) = delete;
  stUndoRecord& operator=(const stUndoRecord&) = delete;

  // True when this scope had started the record and has now ended it.
  bool EndRecording();

 private:
  bool m_held = false;   // an application's undo record is at hand
  bool m_owner = false;  // this scope started the custom record
};

// Screen updating off for the scope when it was on; on again, with a refresh, at its end.
class stDisableScreenUpdating {
 public:
  explicit stDisableScreenUpdating(IDocument* document);
  ~stDisableScreenUpdating();
  stDisableScreenUpdating(const stDisableScreenUpdating&) = delete;
  stDisableScreenUpdating& operator=(const stDisableScreenUpdating&) = delete;

 private:
  bool m_wasOn;
};

// Screen updating on while a dialog or a slow insertion runs inside a scope that turned it
// off; the value read is put back at the end.
class stRestoreScreenUpdating {
 public:
  stRestoreScreenUpdating(IDocument* document, int refresh);
  ~stRestoreScreenUpdating();
  stRestoreScreenUpdating(const stRestoreScreenUpdating&) = delete;
  stRestoreScreenUpdating& operator=(const stRestoreScreenUpdating&) = delete;

 private:
  short m_saved;
};

// The document's revision tracking, switched off once for every nested scope of it: the
// first scope records the setting, the last one puts it back.
class RevisionTrackingSuppression {
 public:
  explicit RevisionTrackingSuppression(IDocument* document);
  ~RevisionTrackingSuppression();
  RevisionTrackingSuppression(const RevisionTrackingSuppression&) = delete;
  RevisionTrackingSuppression& operator=(const RevisionTrackingSuppression&) = delete;

 private:
  IDocument* m_document;
  bool m_wasOn;
};

class stDisableRevisionTracking {
 public:
  explicit stDisableRevisionTracking(IDocument* document);
  ~stDisableRevisionTracking();
  stDisableRevisionTracking(const stDisableRevisionTracking&) = delete;
  stDisableRevisionTracking& operator=(const stDisableRevisionTracking&) = delete;

 private:
  IDocument* m_document;
  std::shared_ptr<RevisionTrackingSuppression> m_suppression;
};

// What an insertion needs to know of the word processor before it starts: whether typing
// replaces the selection, and whether the selection is an insertion point.
struct stInsertState {
  explicit stInsertState(IDocument* document);

  int m_replaceSelection = 0;
  int m_insertionPoint = 0;
};

}  // namespace WT
