#pragma once

#include "Ovalith/CBaseObject.h"
#include "app/core/Threads/IThreadProgress.h"

class CThreadProgress : public Ovalith::CBaseObject<IThreadProgress> {
 public:
  // Does nothing.
  void SetStatusMessage(const std::wstring& text) override;
  // Off the main thread: true at once. On it: serves everything due in the default mode
  // (timers, the main queue, performers) without waiting, dispatches every waiting input
  // event, and answers true.
  bool HandleEvents() override;
};
