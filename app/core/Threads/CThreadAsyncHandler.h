#pragma once

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Ovalith/IBase.h"
#include "app/core/Threads/IThreadProgress.h"

// One synchronous worker-queue call: its state and its progress object. Counted like the
// engine's objects (a count of 0 when made); used on the main thread only.
class CThreadAsyncHandler : public Ovalith::CBaseObject<Ovalith::IBase> {
 public:
  enum State { kNew = 0, kPending = 1, kDone = 2, kFailed = 6 };

  explicit CThreadAsyncHandler(IThreadProgress* progress) : m_progress(progress) {}

  int GetState() const { return m_state; }
  void SetState(int state) { m_state = state; }
  IThreadProgress* GetProgress() const { return m_progress.get(); }

 private:
  int m_state = kNew;
  Ovalith::CBasePtr<IThreadProgress> m_progress;
};
