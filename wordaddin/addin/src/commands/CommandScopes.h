#pragma once

#include <memory>

#include "pf/word/Constants.h"
#include "pf/word/Range.h"

namespace pf::word {
class Window;
}

// The scopes a command opens around its work that the document model does not: the
// background scan held off, the draft view, the wait cursor.
namespace WT {

class IDocument;

// Holds the background scan off while a command runs; nested scopes suspend and resume it
// once, at the outermost start and end.
class WTSuspendBackgroundTasks {
 public:
  WTSuspendBackgroundTasks();
  ~WTSuspendBackgroundTasks();
  WTSuspendBackgroundTasks(const WTSuspendBackgroundTasks&) = delete;
  WTSuspendBackgroundTasks& operator=(const WTSuspendBackgroundTasks&) = delete;
};

// Shows an outline or master-document view as the normal view for the scope, with the
// selection put back at its end.
class stEnableDraftView {
 public:
  explicit stEnableDraftView(IDocument* document);
  ~stEnableDraftView();
  stEnableDraftView(const stEnableDraftView&) = delete;
  stEnableDraftView& operator=(const stEnableDraftView&) = delete;

 private:
  std::shared_ptr<pf::word::Window> window_;
  pf::word::RangePtr selection_;
  pf::word::ViewType kept_{pf::word::ViewType::PrintLayout};
};

// The wait cursor for the scope.
class stWordWaitCursor {
 public:
  stWordWaitCursor();
  ~stWordWaitCursor();
  stWordWaitCursor(const stWordWaitCursor&) = delete;
  stWordWaitCursor& operator=(const stWordWaitCursor&) = delete;

 private:
  int kept_;
};

// How many WTSuspendBackgroundTasks scopes are open.
int SuspendCount();

}  // namespace WT
