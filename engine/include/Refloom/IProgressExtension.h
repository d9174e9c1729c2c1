#pragma once

#include <cstdint>
#include <functional>

#include "HVServices/IProgress.h"

namespace Refloom {

// The application's progress window as the engine and the application drive it.
class IProgressExtension : public HVServices::IProgress {
 public:
  virtual bool IsIndeterminate() noexcept = 0;
  virtual void SetStatusMessage(const wchar_t* text) noexcept = 0;
  virtual void SetValue(std::int32_t value) noexcept = 0;
  virtual void SetRange(std::int32_t min, std::int32_t max) noexcept = 0;
  virtual void CreateAsyncProgress(const wchar_t* prompt,
                                   std::function<void()> cancelHandler) noexcept = 0;
  virtual std::int32_t RunModal() noexcept = 0;
  virtual void StopModal(std::int32_t code) noexcept = 0;
};

}  // namespace Refloom
