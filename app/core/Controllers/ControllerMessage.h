#pragma once

#include <cstdint>

#include "app/core/Controllers/CBaseController.h"
#include "pf/Value.h"

namespace pf {
class Object;
}

// The message dictionary a controller hands to its window-side owner, and the
// owner's side of it. An owner is a pf::Object whose method table answers
// kHandleControllerMessage with the signature std::int64_t(const pf::Value&):
//
//   .method(ControllerMessage::kHandleControllerMessage, &LibraryDocument::handleControllerMessage)
//
// The dictionary holds three numbers: the code, the address of the parameter
// vector (0 for none) and the sending controller's address (0 for window-side
// senders). A deferred message carries a copy of the sender's parameters that
// lives until the owner's handler returns, and a sender that has been destroyed
// meanwhile arrives as 0.
namespace ControllerMessage {

inline constexpr char kHandleControllerMessage[] = "handleControllerMessage:";
inline constexpr char kMessageCode[] = "Message Code";
inline constexpr char kParameters[] = "Parameters";
inline constexpr char kControllerReference[] = "Controller Reference";

pf::Value MakeDictionary(std::int64_t code, const Controller::ParameterVector* params,
                         const void* sender);
std::int64_t Code(const pf::Value& message);
// The parameters, or null; valid while the handler runs.
Controller::ParameterVector* Parameters(const pf::Value& message);
// The sending controller, or null.
Controller::CBaseController* Sender(const pf::Value& message);

}  // namespace ControllerMessage

// Delivers a controller message to a window-side owner. Deferred: queued for a
// later turn of the main loop, answer 0. Otherwise the owner's answer. No
// owner, or one that does not answer handleControllerMessage:, gives 0.
std::int64_t GCU_Message(std::int64_t code, Controller::ParameterVector* params, bool defer,
                         Controller::CBaseController* sender, pf::Object* owner);
