#pragma once

// A concrete controller and a window-side owner for the controller tests.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "pf/MethodTable.h"
#include "pf/Object.h"
#include "pf/Value.h"

// Controller-side operations only; the bridge supplies the window side.
class ProbeController : public Controller::CGeneralController {
 public:
  std::function<std::int64_t(std::int64_t, Controller::ParameterVector*)> onMessage;
  std::vector<std::int64_t> received;

  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override {
    received.push_back(code);
    return onMessage ? onMessage(code, params) : 1;
  }
  bool GetLabel(std::int64_t, std::int64_t, std::wstring&) override { return false; }
  bool GetSettings(std::int64_t, std::int64_t, Controller::ISettings**) override { return false; }
  void Menu(std::int64_t, bool) override {}
  bool IsMenuEnabled(std::int64_t, bool, std::wstring&, std::int64_t&) override { return false; }
  bool IsMenuHandled(std::int64_t) override { return false; }
  bool DynamicMenu(std::int64_t, std::int64_t,
                   std::vector<Controller::dynamic_menu_item>&) override {
    return false;
  }
  bool Click(std::int64_t, std::int64_t, bool) override { return false; }
  bool DoubleClick(std::int64_t, std::int64_t, bool) override { return false; }
  bool RightClick(std::int64_t, std::int64_t, bool) override { return false; }
  bool Drag(std::int64_t, std::int64_t, Controller::IClipSource*, bool) override { return false; }
  bool Drop(std::int64_t, std::int64_t, Controller::IClipSource*, bool) override { return false; }
  bool KeyDown(std::int64_t, std::int64_t, std::int64_t) override { return false; }
};

using ProbeBridge = TMacGeneralControllerImp<ProbeController>;

// A window-side owner that records the messages it is handed.
class ProbeOwner : public pf::Object {
 public:
  struct Received {
    std::int64_t code = 0;
    std::vector<std::int64_t> params;
    bool hadParams = false;
    Controller::CBaseController* sender = nullptr;
  };
  std::vector<Received> messages;
  std::int64_t answer = 7;

  std::int64_t handleControllerMessage(const pf::Value& message) {
    Received r;
    r.code = ControllerMessage::Code(message);
    if (auto* p = ControllerMessage::Parameters(message)) {
      r.params = *p;
      r.hadParams = true;
    }
    r.sender = ControllerMessage::Sender(message);
    messages.push_back(r);
    return answer;
  }

  const pf::MethodTable& methods() const override {
    static const auto table = pf::MethodTable::of<ProbeOwner>(pf::Object::classMethods())
                                  .method(ControllerMessage::kHandleControllerMessage,
                                          &ProbeOwner::handleControllerMessage);
    return table;
  }
};
