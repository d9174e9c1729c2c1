/*
 * Supplies a controller class with its platform operations by deriving from it and overriding its
 * virtual methods. Preference calls go through ReadPreference and WritePreference, which find the
 * preference object by id and check its kind; alerts go through Controller::_display_alert with a
 * button set and a style; strings, URLs, menu ids and resource names go straight to the GCU_
 * functions. Messages pass the controller's own filter first and then go out together with the
 * owner. The owner is the only state kept here, and it is not kept alive by it.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/Controllers/CBaseController.h"
#include "app/core/Controllers/ControllerMenuTable.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/ControllerPreferences.h"
#include "app/core/Controllers/ControllerResources.h"
#include "app/core/Controllers/ControllerURL.h"
#include "app/core/Controllers/MessageTypeButtons.h"
#include "foundation/Common/CPrefBool.h"
#include "foundation/Common/CPrefInt.h"
#include "foundation/Common/CPrefString.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"

// The window-side half of every controller: binds a concrete controller class
// to one window-side owner (a pf::Object held weakly) and fills in the
// operations that need the platform: preferences, alerts, localized strings,
// messages to the owner, the broadcaster, URLs, menu ids and resource names.
// All controllers made with the same owner share one bus domain.
template <class T>
class TMacGeneralControllerImp : public T {
 public:
  // T is built with its default constructor, so a class used here has to have one. The owner must
  // not count on being held by its controller.
  explicit TMacGeneralControllerImp(pf::Object* owner) : m_owner(owner) {}
  ~TMacGeneralControllerImp() override = default;

  using T::DisplayError;
  using T::DisplayMessage;
  using T::DisplayWarning;

  // The type of the output picks the overload and with it the kind of preference: asking for a
  // string under the id of a bool preference gives false.
  bool GetPreference(std::int64_t id, std::wstring& value) override {
    return ReadPreference<Common::CPrefString>(
        id, [&](Common::CPrefString& p) { value = static_cast<const wchar_t*>(p); });
  }
  bool GetPreference(std::int64_t id, bool& value) override {
    return ReadPreference<Common::CPrefBool>(id, [&](Common::CPrefBool& p) { value = bool(p); });
  }
  bool GetPreference(std::int64_t id, std::int64_t& value) override {
    return ReadPreference<Common::CPrefInt>(
        id, [&](Common::CPrefInt& p) { value = static_cast<std::int64_t>(static_cast<int>(p)); });
  }
  bool SetPreference(std::int64_t id, const std::wstring& value) override {
    return WritePreference<Common::CPrefString>(
        id, [&](Common::CPrefString& p) { return p = value.c_str(); });
  }
  bool SetPreference(std::int64_t id, bool value) override {
    return WritePreference<Common::CPrefBool>(id, [&](Common::CPrefBool& p) { return p = value; });
  }
  // The preference is assigned an int, so callers have to stay within the 32-bit range.
  bool SetPreference(std::int64_t id, std::int64_t value) override {
    return WritePreference<Common::CPrefInt>(id, [&](Common::CPrefInt& p) {
      return p = static_cast<int>(static_cast<std::int32_t>(value));
    });
  }

  // True says that the request was handled, not that a button was pressed; the answer is in the
  // result alone. The using declarations above keep T's other overloads of these names visible,
  // which the overrides would otherwise hide.
  bool DisplayError(const std::wstring& text, std::int32_t& result,
                    std::int32_t messageType) override {
    Controller::_display_alert(text, result, Controller::MessageTypeButtons::Standard(messageType),
                               kCritical);
    return true;
  }
  bool DisplayMessage(const std::wstring& text, std::int32_t& result,
                      std::int32_t messageType) override {
    Controller::_display_alert(text, result, Controller::MessageTypeButtons::Standard(messageType),
                               kInformational);
    return true;
  }
  bool DisplayWarning(const std::wstring& text, std::int32_t& result,
                      std::int32_t messageType) override {
    Controller::_display_alert(text, result, Controller::MessageTypeButtons::Standard(messageType),
                               kWarning);
    return true;
  }
  // The custom forms answer with 1000 for the first title, 1001 for the second and 1002 for the
  // third, so the caller compares with positions and not with the standard codes.
  bool DisplayErrorCustom(const std::wstring& text, std::int32_t& result,
                          const std::vector<std::wstring>& titles) override {
    Controller::_display_alert(text, result, Controller::MessageTypeButtons::Custom(titles),
                               kCritical);
    return true;
  }
  bool DisplayMessageCustom(const std::wstring& text, std::int32_t& result,
                            const std::vector<std::wstring>& titles) override {
    Controller::_display_alert(text, result, Controller::MessageTypeButtons::Custom(titles),
                               kInformational);
    return true;
  }
  bool DisplayWarningCustom(const std::wstring& text, std::int32_t& result,
                            const std::vector<std::wstring>& titles) override {
    Controller::_display_alert(text, result, Controller::MessageTypeButtons::Custom(titles),
                               kWarning);
    return true;
  }

  bool LoadString(std::int64_t stringId, std::wstring& text) override {
    return GCU_LoadString(stringId, text);
  }

  std::int64_t Message(std::int64_t code, Controller::ParameterVector* params,
                       bool defer) override {
    std::int64_t result = 0;
    // The filter may settle the message itself; its result is then the answer and the owner never
    // sees the message.
    if (this->MessageFilter(code, params, defer, result)) return result;
    // The weak pointer alone would let the owner be destroyed while it handles the message.
    pf::Ref<pf::Object> owner = m_owner.lock();  // held for the call
    return GCU_Message(code, params, defer, this->AsBaseController(), owner.get());
  }

  // The owner's address serves as the sender's identity, so controllers of one owner give the same
  // number. It is for comparing and keeps nothing alive.
  std::int64_t GetBroadcaster() override {
    return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(m_owner.get()));
  }

  void LaunchURL(const std::wstring& url) override { GCU_LaunchURL(url); }

  std::int64_t ConvertMenuID(std::uint64_t action) override { return GCU_ConvertMenuID(action); }

  std::wstring GetPlatformResourceID(std::int64_t resourceId) override {
    return GCU_GetPlatformResourceID(resourceId);
  }

 private:
  // The style handed on with the alert; it tells the three families of Display methods apart,
  // while their buttons are made alike.
  static constexpr std::int32_t kWarning = 0;
  static constexpr std::int32_t kInformational = 1;
  static constexpr std::int32_t kCritical = 2;

  // A preference of the id and of the kind the caller asked for; an id without
  // one, or of another kind, gives false and leaves the output alone.
  template <class Pref, class Read>
  static bool ReadPreference(std::int64_t id, Read read) {
    try {
      auto* pref = dynamic_cast<Pref*>(
          Controller::PrivateToControllerImplementations::lookup_controller_preference(id));
      if (!pref) return false;
      // Synchronized before the value is read, so that the read does not work on what the object
      // held until now.
      pref->Synch();
      read(*pref);
      return true;
    } catch (...) {
      Common::LogCaught();
      return false;
    }
  }
  // The write counterpart: a missing id or another kind gives false without calling write.
  // Otherwise the outcome is what the assignment to the preference yields, and an exception is
  // logged and becomes false.
  template <class Pref, class Write>
  static bool WritePreference(std::int64_t id, Write write) {
    try {
      auto* pref = dynamic_cast<Pref*>(
          Controller::PrivateToControllerImplementations::lookup_controller_preference(id));
      return pref && write(*pref);
    } catch (...) {
      Common::LogCaught();
      return false;
    }
  }

  pf::Weak<pf::Object> m_owner;
};
