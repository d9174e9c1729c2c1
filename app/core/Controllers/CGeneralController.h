#pragma once

#include <cstdint>

#include "app/core/Controllers/CBaseController.h"

namespace Controller {

// The base of every concrete controller: the default message filter (codes from
// kFirstBroadcastCode go to the bus) and the bus membership. The root's
// interface is inherited protected: controllers are driven through their own
// classes and the bridge, and hand themselves on as CBaseController only from
// inside.
class CGeneralController : protected CBaseController {
 public:
  CGeneralController() = default;
  // Leaves the bus under the broadcaster it registered with.
  ~CGeneralController() override;

  // The whole interface stays public through the controller class.
  using CBaseController::AcceptMessage;
  using CBaseController::Click;
  using CBaseController::ConvertMenuID;
  using CBaseController::DisplayError;
  using CBaseController::DisplayErrorCustom;
  using CBaseController::DisplayMessage;
  using CBaseController::DisplayMessageCustom;
  using CBaseController::DisplayWarning;
  using CBaseController::DisplayWarningCustom;
  using CBaseController::DoubleClick;
  using CBaseController::Drag;
  using CBaseController::Drop;
  using CBaseController::DynamicMenu;
  using CBaseController::GetBroadcaster;
  using CBaseController::GetLabel;
  using CBaseController::GetPlatformResourceID;
  using CBaseController::GetPreference;
  using CBaseController::GetSettings;
  using CBaseController::InstanceSerial;
  using CBaseController::IsLive;
  using CBaseController::IsMenuEnabled;
  using CBaseController::IsMenuHandled;
  using CBaseController::KeyDown;
  using CBaseController::LaunchURL;
  using CBaseController::LoadString;
  using CBaseController::Menu;
  using CBaseController::Message;
  using CBaseController::RightClick;
  using CBaseController::SetPreference;

  // Broadcasts codes from kFirstBroadcastCode (result: the number of listeners
  // that accepted) and answers true; false for lower codes.
  bool MessageFilter(std::int64_t code, ParameterVector* params, bool defer,
                     std::int64_t& result) override;
  // Click with part, sub-part and flag; the second value is dropped.
  bool ClickEx(std::int64_t part, std::int64_t second, std::int64_t subPart, bool flag) override;

  std::int64_t GetBroadcastID() { return GetBroadcaster(); }
  // Listens to a code under the current broadcaster; false for codes below
  // kFirstBroadcastCode. Listening twice registers once.
  bool Listen(std::int64_t code);
  void TuneOut(std::int64_t code);

  // The broadcaster under which this controller last started to listen.
  std::int64_t RegisteredBroadcaster() const { return m_registeredBroadcaster; }

  // This controller as the root type, for code that takes any controller.
  CBaseController* AsBaseController() { return this; }

  // Asks the window-side owner for a dialog of the dialog table (DialogIds.h), for this
  // controller, and answers the owner's result. A dialog that is not built is never asked
  // for: the user reads DialogId::kNotBuiltMessage and the answer is 0.
  std::int64_t send_show_dialog(std::int64_t dialog);
  // The same for a dialog whose values travel behind its id (ShowDialogMsg, LoginMsg, ...).
  template <class Msg>
  requires(Msg::kCode == WindowMsg::kShowDialog) std::int64_t send_show_dialog(const Msg& message) {
    ParameterVector values = message.Pack();
    return send_dialog_request(values);
  }

 private:
  // values[0] is the dialog id; 0 when refused or when sending throws.
  std::int64_t send_dialog_request(ParameterVector& values);

  std::int64_t m_registeredBroadcaster = 0;
};

}  // namespace Controller
