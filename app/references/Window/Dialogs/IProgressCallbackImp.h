#pragma once

#include <cstdint>
#include <functional>

#include "Ovalith/CBaseObject.h"
#include "Refloom/IProgressExtension.h"
#include "pf/Ref.h"

class OZProgressWindowController;

namespace Refloom {

// The application's progress callback for the engine's long operations: each call becomes
// an operation on one progress window, made at the first begin and closed at the end. A
// callback that has no window (none begun, or none could be made) lets every step go on:
// nothing could have cancelled it.
class IProgressCallbackImp : public Ovalith::CBaseObject<IProgressExtension> {
 public:
  // A new object with a count of 0 and no window; null when memory runs out.
  static IProgressCallbackImp* CreateInstance() noexcept;
  static HVServices::IProgress* CreateProgress() noexcept { return CreateInstance(); }
  // Makes the window of a run; tests may make none. Null restores the real one.
  using WindowFactory = std::function<pf::Ref<OZProgressWindowController>()>;
  static WindowFactory SetWindowFactory(WindowFactory factory);

  void BeginProgress(std::int32_t min, std::int32_t max, const wchar_t* prompt) noexcept override;
  void BeginProgressNoCancel(std::int32_t min, std::int32_t max,
                             const wchar_t* prompt) noexcept override;
  bool EndProgress() noexcept override;
  bool IncrementProgress() noexcept override;
  bool UpdateProgress(std::int32_t value) noexcept override;
  bool CheckProgress() noexcept override;
  bool IsIndeterminate() noexcept override;
  void SetStatusMessage(const wchar_t* text) noexcept override;
  void SetValue(std::int32_t value) noexcept override;
  void SetRange(std::int32_t min, std::int32_t max) noexcept override;
  void CreateAsyncProgress(const wchar_t* prompt,
                           std::function<void()> cancelHandler) noexcept override;
  std::int32_t RunModal() noexcept override;
  void StopModal(std::int32_t code) noexcept override;

  OZProgressWindowController* progressWindowController() const { return m_progressWindow.get(); }
  bool isRunning() const { return static_cast<bool>(m_progressWindow); }
  std::int32_t value() const;

 protected:
  IProgressCallbackImp() = default;
  ~IProgressCallbackImp() override;

 private:
  bool prepare(std::int32_t min, std::int32_t max, const wchar_t* prompt);

  pf::Ref<OZProgressWindowController> m_progressWindow;
};

}  // namespace Refloom
