#pragma once

#include "HVServices/IProgress.h"
#include "Ovalith/CBasePtr.h"
#include "engine/src/services/core/CEngineObject.h"

namespace ozcore {

class CRequest;

// Service 4: the engine's progress, shown in the application's progress
// window for each run (from the UI-services callback). Without a window the
// run goes on to the end and is never cancelled.
class CProgressService : public CEngineObject<HVServices::IProgress> {
 public:
  explicit CProgressService(CRequest& request) : m_request(request) {}

  void BeginProgress(std::int32_t min, std::int32_t max, const wchar_t* prompt) noexcept override;
  void BeginProgressNoCancel(std::int32_t min, std::int32_t max,
                             const wchar_t* prompt) noexcept override;
  bool EndProgress() noexcept override;
  bool IncrementProgress() noexcept override;
  bool UpdateProgress(std::int32_t value) noexcept override;
  bool CheckProgress() noexcept override;

 private:
  void Open();

  CRequest& m_request;
  Ovalith::CBasePtr<HVServices::IProgress> m_window;
  bool m_cancelled = false;
};

}  // namespace ozcore
