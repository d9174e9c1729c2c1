/*
 * Forwards the window-side operations of a sub-controller to the controller that owns it, so that
 * a sub-controller needs no window of its own. Each operation checks the owner pointer first and,
 * without an owner, gives a neutral answer: false, -1, an empty string or nothing done. The owner
 * pointer is the only state added here. It is a plain pointer, so an owner that goes first has to
 * call ForgetOwner on its sub-controllers before it is destroyed.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/core/Controllers/CGeneralController.h"

// Turns a sub-controller class X into an object owned by another controller (a library
// sub-controller by the library controller, an online search by its group controller):
// X's window-side operations are those of the owner (its bridge), so a sub-controller's
// messages reach the window, or are broadcast with the owner as sender, exactly as the
// owner's own.
template <class X, class Owner>
class TSubControllerImp : public X {
 public:
  // X is built first, from the remaining arguments. While its constructor runs, these overrides
  // are not yet in force, so X must not expect to reach the owner from there.
  template <class... Args>
  explicit TSubControllerImp(Owner* owner, Args&&... args)
      : X(std::forward<Args>(args)...), m_pOwner(owner) {}
  ~TSubControllerImp() override = default;

  using X::DisplayError;
  using X::DisplayMessage;
  using X::DisplayWarning;

  // The owner goes before its sub-controllers only when it forgets them.
  void ForgetOwner() { m_pOwner = nullptr; }

  // Without an owner the output keeps the value the caller gave it, so a default set beforehand
  // survives.
  bool GetPreference(std::int64_t id, std::wstring& value) override {
    return m_pOwner && m_pOwner->GetPreference(id, value);
  }
  bool GetPreference(std::int64_t id, bool& value) override {
    return m_pOwner && m_pOwner->GetPreference(id, value);
  }
  bool GetPreference(std::int64_t id, std::int64_t& value) override {
    return m_pOwner && m_pOwner->GetPreference(id, value);
  }
  bool SetPreference(std::int64_t id, const std::wstring& value) override {
    return m_pOwner && m_pOwner->SetPreference(id, value);
  }
  bool SetPreference(std::int64_t id, bool value) override {
    return m_pOwner && m_pOwner->SetPreference(id, value);
  }
  bool SetPreference(std::int64_t id, std::int64_t value) override {
    return m_pOwner && m_pOwner->SetPreference(id, value);
  }
  // False here means that nobody was asked: the result is then untouched and must not be read as a
  // pressed button.
  bool DisplayError(const std::wstring& text, std::int32_t& result,
                    std::int32_t messageType) override {
    return m_pOwner && m_pOwner->DisplayError(text, result, messageType);
  }
  bool DisplayMessage(const std::wstring& text, std::int32_t& result,
                      std::int32_t messageType) override {
    return m_pOwner && m_pOwner->DisplayMessage(text, result, messageType);
  }
  bool DisplayWarning(const std::wstring& text, std::int32_t& result,
                      std::int32_t messageType) override {
    return m_pOwner && m_pOwner->DisplayWarning(text, result, messageType);
  }
  bool DisplayErrorCustom(const std::wstring& text, std::int32_t& result,
                          const std::vector<std::wstring>& titles) override {
    return m_pOwner && m_pOwner->DisplayErrorCustom(text, result, titles);
  }
  bool DisplayMessageCustom(const std::wstring& text, std::int32_t& result,
                            const std::vector<std::wstring>& titles) override {
    return m_pOwner && m_pOwner->DisplayMessageCustom(text, result, titles);
  }
  bool DisplayWarningCustom(const std::wstring& text, std::int32_t& result,
                            const std::vector<std::wstring>& titles) override {
    return m_pOwner && m_pOwner->DisplayWarningCustom(text, result, titles);
  }
  bool LoadString(std::int64_t stringId, std::wstring& text) override {
    return m_pOwner && m_pOwner->LoadString(stringId, text);
  }
  // The owner's Message runs as a whole, including the filtering it may do; no filter of X is
  // asked here. The -1 for a missing owner is an ordinary return value, so callers must not take
  // it for a handled message.
  std::int64_t Message(std::int64_t code, Controller::ParameterVector* params,
                       bool defer) override {
    return m_pOwner ? m_pOwner->Message(code, params, defer) : -1;
  }
  std::int64_t GetBroadcaster() override { return m_pOwner ? m_pOwner->GetBroadcaster() : -1; }
  void LaunchURL(const std::wstring& url) override {
    if (m_pOwner) m_pOwner->LaunchURL(url);
  }
  std::int64_t ConvertMenuID(std::uint64_t action) override {
    // The cast of a null owner is null as well, so this one test covers both a forgotten owner and
    // one that is not a general controller.
    auto* general = dynamic_cast<Controller::CGeneralController*>(m_pOwner);
    return general ? m_pOwner->ConvertMenuID(action) : -1;
  }
  std::wstring GetPlatformResourceID(std::int64_t resourceId) override {
    auto* general = dynamic_cast<Controller::CGeneralController*>(m_pOwner);
    return general ? m_pOwner->GetPlatformResourceID(resourceId) : std::wstring();
  }

 private:
  // Not owned, and null after ForgetOwner.
  Owner* m_pOwner;
};
