#pragma once

#include <functional>
#include <string>

#include "Ovalith/CBaseObject.h"
#include "app/core/Controllers/SharedGroupParams.h"

// Marks one shared group as being opened: the library controller begins it when it starts to
// open the group and ends it when the opening is done, and refuses a second open meanwhile.
class CSharedGroupsProgress : public Ovalith::CBaseObject<ISharedGroupProgress> {
 public:
  using OnRelease = std::function<void(CSharedGroupsProgress*)>;
  explicit CSharedGroupsProgress(OnRelease onRelease) : m_onRelease(std::move(onRelease)) {}

  void BeginProgress(std::int32_t, std::int32_t, const wchar_t* message) noexcept override;
  void BeginProgressNoCancel(std::int32_t, std::int32_t, const wchar_t*) noexcept override {}
  bool EndProgress() noexcept override;
  bool IncrementProgress() noexcept override { return !m_cancelled; }
  bool UpdateProgress(std::int32_t) noexcept override { return !m_cancelled; }
  bool CheckProgress() noexcept override { return !m_cancelled; }
  bool IsActive() noexcept override { return m_active; }

  const std::wstring& Message() const { return m_message; }
  // Its registry is going: the release reaches no one.
  void ForgetOwner() { m_onRelease = nullptr; }

 protected:
  ~CSharedGroupsProgress() override;

 private:
  std::wstring m_message;
  bool m_active = false;
  bool m_cancelled = false;
  OnRelease m_onRelease;
};
