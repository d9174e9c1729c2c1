/*
 * Packs a controller message into a dictionary and passes it to the owner's handler, at once or
 * later on the main thread. Pointers travel in it as integers, so the dictionary keeps nothing
 * alive: the parameters and the sender must outlast the handler's use of them. A direct call
 * leaves that to the caller, while a deferred one holds its own copy of the parameters and checks
 * the sender again on delivery.
 */
#include "app/core/Controllers/ControllerMessage.h"

#include <memory>
#include <optional>
#include <utility>

#include "foundation/Common/CaughtFailure.h"
#include "pf/MethodTable.h"
#include "pf/Object.h"
#include "pf/Perform.h"
#include "pf/Selector.h"
#include "pf/Weak.h"

namespace ControllerMessage {

namespace {
std::int64_t AddressOf(const void* p) {
  return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(p));
}
}  // namespace

pf::Value MakeDictionary(std::int64_t code, const Controller::ParameterVector* params,
                         const void* sender) {
  return pf::Value::dictionary({{kMessageCode, code},
                                {kParameters, AddressOf(params)},
                                {kControllerReference, AddressOf(sender)}});
}

std::int64_t Code(const pf::Value& message) {
  const pf::Value* v = message.find(kMessageCode);
  // A missing code reads as 0, just like a stored 0.
  return v ? v->integerValue() : 0;
}

// The result is borrowed; in a deferred message it points to a copy that is released with the
// queued lambda.
Controller::ParameterVector* Parameters(const pf::Value& message) {
  const pf::Value* v = message.find(kParameters);
  if (!v) return nullptr;
  return reinterpret_cast<Controller::ParameterVector*>(
      static_cast<std::uintptr_t>(v->integerValue()));
}

Controller::CBaseController* Sender(const pf::Value& message) {
  const pf::Value* v = message.find(kControllerReference);
  if (!v) return nullptr;
  return reinterpret_cast<Controller::CBaseController*>(
      static_cast<std::uintptr_t>(v->integerValue()));
}

}  // namespace ControllerMessage

std::int64_t GCU_Message(std::int64_t code, Controller::ParameterVector* params, bool defer,
                         Controller::CBaseController* sender, pf::Object* owner) {
  const pf::Selector handler(ControllerMessage::kHandleControllerMessage);
  // The caller cannot tell this 0 from a handler that returned 0.
  if (!owner || !owner->respondsTo(handler)) return 0;
  if (!defer) {
    return pf::invoke<std::int64_t, const pf::Value&>(
        *owner, handler, ControllerMessage::MakeDictionary(code, params, sender));
  }
  // The sender returns before the owner reads the message: the message owns a
  // copy of the parameters and names the sender only while it lives.
  std::shared_ptr<Controller::ParameterVector> copy;
  if (params) copy = std::make_shared<Controller::ParameterVector>(*params);
  // Read before returning, while the sender can still be used; an address alone could later belong
  // to another controller.
  const std::uint64_t serial = sender ? sender->InstanceSerial() : 0;
  pf::performOnMainThread(
      [weakOwner = pf::Weak<pf::Object>(owner), copy, code, sender, serial, handler] {
        // The strong reference holds the owner through the call; if the owner is already gone, the
        // message is dropped.
        pf::Ref<pf::Object> target = weakOwner.lock();
        if (!target) return;
        // A sender that has gone becomes null, and the message is still delivered.
        Controller::CBaseController* from =
            sender && Controller::CBaseController::IsLive(sender, serial) ? sender : nullptr;
        try {
          (void)pf::invoke<std::int64_t, const pf::Value&>(
              *target, handler, ControllerMessage::MakeDictionary(code, copy.get(), from));
        } catch (...) {
          // Nobody is left to hear a deferred message's failure.
          Common::LogCaught();
        }
      },
      false);
  // The handler's result is not known yet, so a deferred message answers 0.
  return 0;
}
