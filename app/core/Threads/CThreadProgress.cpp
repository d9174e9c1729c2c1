/*
 * Pumps due main-thread work once without waiting and never asks to cancel, so a call using it
 * runs until its worker is done.
 */
#include "app/core/Threads/CThreadProgress.h"

#include "pf/EventSource.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"

IThreadProgress* IThreadProgress::CreateInstance() {
  return new CThreadProgress();
}

void CThreadProgress::SetStatusMessage(const std::wstring&) {}

bool CThreadProgress::HandleEvents() {
  auto& rt = pf::Runtime::current();
  if (!rt.isMainThread()) return true;
  (void)rt.mainRunLoop().runOnce(pf::RunLoop::Default, 0, false);
  rt.eventSource().dispatchQueued();
  return true;
}
