#pragma once

#include <cstdint>

#include "Ovalith/CBasePtr.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IProgress;
}

// The status of a web call that the main thread waits for: a text in the engine's
// progress display, the user's cancel, and the user interface kept alive.
class ISoapProgress : public Ovalith::IBase {
 public:
  // The live one when there is one (the given progress is then ignored), else a new one
  // over the given progress; its count is 0.
  static ISoapProgress* CreateInstance(HVServices::IProgress* progress);

  // Shows the text of a message id; an id without one shows the prompt shown last.
  virtual void SetStatusMessage(std::int32_t messageId) = 0;
  // True while the user lets the call go on; once the user stops, every pending event is
  // handled and the answer is false.
  virtual bool HandleEvents() = 0;
  virtual void SetStatusMessage(const wchar_t* text) = 0;
};

class CSoapProgress : public ISoapProgress {
 public:
  // The message ids with a text of their own. The values are fixed.
  static constexpr std::int32_t kAuthorizing = 12;
  static constexpr std::int32_t kAuthorizingAgain = 13;
  static constexpr std::int32_t kAddingCitations = 14;
  static constexpr std::int32_t kRetrievingAccount = 15;

  void SetStatusMessage(std::int32_t messageId) override;
  bool HandleEvents() override;
  void SetStatusMessage(const wchar_t* text) override;

 protected:
  explicit CSoapProgress(HVServices::IProgress* progress);
  ~CSoapProgress() override;

 private:
  friend class ISoapProgress;

  Ovalith::CBasePtr<HVServices::IProgress> m_progress;
};

// The one live progress adapter, or null.
extern CSoapProgress* g_pSoapProgress;
