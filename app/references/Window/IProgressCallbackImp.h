#pragma once

#include <cstdint>

#include "HVServices/IProgress.h"
#include "Ovalith/CBaseObject.h"
#include "pf/Object.h"
#include "pf/Ref.h"

namespace Refloom {

// The application's progress callback for the engine. Its window controller shows the
// progress; one made without a window lets every step go on, as nothing can cancel it.
class IProgressCallbackImp : public Ovalith::CBaseObject<HVServices::IProgress> {
 public:
  // A new object with a count of 0 and no window; null when memory runs out.
  static IProgressCallbackImp* CreateInstance() noexcept;
  static HVServices::IProgress* CreateProgress() noexcept { return CreateInstance(); }

  void BeginProgress(std::int32_t min, std::int32_t max, const wchar_t* prompt) noexcept override;
  void BeginProgressNoCancel(std::int32_t min, std::int32_t max,
                             const wchar_t* prompt) noexcept override;
  bool EndProgress() noexcept override;
  bool IncrementProgress() noexcept override;
  bool UpdateProgress(std::int32_t value) noexcept override;
  bool CheckProgress() noexcept override;

  pf::Object* progressWindowController() const { return m_progressWindow.get(); }
  bool isRunning() const { return m_running; }
  std::int32_t value() const { return m_value; }

 protected:
  IProgressCallbackImp() = default;

 private:
  pf::Ref<pf::Object> m_progressWindow;
  bool m_running = false;
  std::int32_t m_min = 0;
  std::int32_t m_max = 0;
  std::int32_t m_value = 0;
};

}  // namespace Refloom
