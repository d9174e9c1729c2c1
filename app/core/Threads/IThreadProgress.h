#pragma once

#include <string>

#include "Ovalith/IBase.h"

// The progress of a worker-queue call, pumped while the main thread waits.
class IThreadProgress : public Ovalith::IBase {
 public:
  virtual void SetStatusMessage(const std::wstring& text) = 0;
  // Handles what is waiting on the main thread; false asks to cancel the call.
  virtual bool HandleEvents() = 0;

  // A new progress object with a count of 0.
  static IThreadProgress* CreateInstance();
};
