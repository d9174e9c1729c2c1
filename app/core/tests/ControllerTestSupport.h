#pragma once

// A concrete controller and a window-side owner for the controller tests.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/testsupport/core/StubController.h"
#include "pf/MethodTable.h"
#include "pf/Object.h"
#include "pf/Value.h"

// The stub controller with the window side of the bridge.
using ProbeBridge = TMacGeneralControllerImp<apptest::StubController<>>;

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
