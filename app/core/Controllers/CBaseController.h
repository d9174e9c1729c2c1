#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Controllers/dynamic_menu_item.h"

namespace Controller {

class IClipSource;
class ISettings;

// The abstract root of every platform-neutral controller: one virtual interface
// through which the window side and the controllers talk, in a fixed slot
// order. The window-side operations are filled in by TMacGeneralControllerImp,
// the others by each concrete controller.
class CBaseController {
 public:
  CBaseController();
  virtual ~CBaseController();
  CBaseController(const CBaseController&) = delete;
  CBaseController& operator=(const CBaseController&) = delete;

  // Controller preferences by id (Controller utilities' preference table).
  virtual bool GetPreference(std::int64_t id, std::wstring& value) = 0;
  virtual bool GetPreference(std::int64_t id, bool& value) = 0;
  virtual bool GetPreference(std::int64_t id, std::int64_t& value) = 0;
  virtual bool SetPreference(std::int64_t id, const std::wstring& value) = 0;
  virtual bool SetPreference(std::int64_t id, bool value) = 0;
  virtual bool SetPreference(std::int64_t id, std::int64_t value) = 0;

  // Alerts. The string-id forms load the text first; false when it cannot be
  // loaded. Results: 1 OK, 2 Cancel, 4 Retry, 6 Yes, 7 No; 1000 to 1002 for the
  // caller's own button titles.
  virtual bool DisplayError(std::int64_t stringId, std::int32_t& result, std::int32_t messageType);
  virtual bool DisplayError(const std::wstring& text, std::int32_t& result,
                            std::int32_t messageType) = 0;
  virtual bool DisplayMessage(std::int64_t stringId, std::int32_t& result,
                              std::int32_t messageType);
  virtual bool DisplayMessage(const std::wstring& text, std::int32_t& result,
                              std::int32_t messageType) = 0;
  virtual bool DisplayWarning(std::int64_t stringId, std::int32_t& result,
                              std::int32_t messageType);
  virtual bool DisplayWarning(const std::wstring& text, std::int32_t& result,
                              std::int32_t messageType) = 0;
  virtual bool DisplayErrorCustom(const std::wstring& text, std::int32_t& result,
                                  const std::vector<std::wstring>& buttonTitles) = 0;
  virtual bool DisplayMessageCustom(const std::wstring& text, std::int32_t& result,
                                    const std::vector<std::wstring>& buttonTitles) = 0;
  virtual bool DisplayWarningCustom(const std::wstring& text, std::int32_t& result,
                                    const std::vector<std::wstring>& buttonTitles) = 0;

  virtual bool LoadString(std::int64_t stringId, std::wstring& text) = 0;
  // The bus entry point: broadcast (codes from kFirstBroadcastCode) or to the owner.
  virtual std::int64_t Message(std::int64_t code, ParameterVector* params, bool defer) = 0;
  // The identity of the window-side owner; controllers of one owner share a bus domain.
  virtual std::int64_t GetBroadcaster() = 0;
  virtual void LaunchURL(const std::wstring& url) = 0;
  // Asked first by Message: true when it took the message, its answer in result.
  virtual bool MessageFilter(std::int64_t code, ParameterVector* params, bool defer,
                             std::int64_t& result) = 0;

  virtual bool GetLabel(std::int64_t part, std::int64_t subPart, std::wstring& label) = 0;
  // The settings object of a part, with one reference for the caller.
  virtual bool GetSettings(std::int64_t part, std::int64_t subPart, ISettings** settings) = 0;
  virtual void Menu(std::int64_t menuId, bool focus) = 0;
  // menuCode starts at -1; 3 hides the item while disabled; others name a dynamic submenu.
  virtual bool IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                             std::int64_t& menuCode) = 0;
  virtual bool IsMenuHandled(std::int64_t menuId) = 0;
  // The menu id of a menu action (the action's selector handle as a number); -1 for none.
  virtual std::int64_t ConvertMenuID(std::uint64_t action) = 0;
  virtual bool DynamicMenu(std::int64_t part, std::int64_t subPart,
                           std::vector<dynamic_menu_item>& items) = 0;
  virtual bool Click(std::int64_t part, std::int64_t subPart, bool flag) = 0;
  virtual bool ClickEx(std::int64_t part, std::int64_t second, std::int64_t subPart, bool flag) = 0;
  virtual bool DoubleClick(std::int64_t part, std::int64_t subPart, bool flag) = 0;
  virtual bool RightClick(std::int64_t part, std::int64_t subPart, bool flag) = 0;
  virtual bool Drag(std::int64_t part, std::int64_t subPart, IClipSource* source, bool flag) = 0;
  virtual bool Drop(std::int64_t part, std::int64_t subPart, IClipSource* source, bool flag) = 0;
  virtual bool KeyDown(std::int64_t part, std::int64_t subPart, std::int64_t key) = 0;
  // Handles a message; non-zero means handled.
  virtual std::int64_t AcceptMessage(std::int64_t code, ParameterVector* params) = 0;
  // The platform name of a controller resource (an image name or a string key); empty
  // for an id without one.
  virtual std::wstring GetPlatformResourceID(std::int64_t resourceId) = 0;

  // A number that tells this controller apart from any other that lived, or
  // will live, at the same address; with IsLive it stands in for a weak
  // reference to a controller that deferred work names by address.
  std::uint64_t InstanceSerial() const { return m_serial; }
  static bool IsLive(const void* controller, std::uint64_t serial);

 private:
  std::uint64_t m_serial;
};

}  // namespace Controller
