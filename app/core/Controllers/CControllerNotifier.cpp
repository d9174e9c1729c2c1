/*
 * Delivers broadcast messages to the controllers that listen for a code within the sender's bus
 * domain. Domains and listeners are each given a UUID; lists of listener UUIDs are kept per domain
 * and code, and a separate table leads from a UUID back to the controller. A broadcast looks up
 * the list, walks a copy and resolves each UUID just before the call, so a handler may change
 * registrations meanwhile. Removals from the lists made during a broadcast wait until the
 * outermost one has ended.
 */
#include "app/core/Controllers/CControllerNotifier.h"

#include <algorithm>

#include "app/core/Controllers/CGeneralController.h"
#include "foundation/CPHelpers2.0/CPProcess.h"
#include "foundation/Common/CaughtFailure.h"

namespace Controller {

namespace {

// A fresh UUID in text form; empty when none can be made.
std::string _get_unique_identifier() {
  // A UUID's text is 36 characters plus the terminator, so 40 bytes hold it.
  CPUUID uuid;
  char text[40];
  if (!cpprocess_uuid(&uuid) || !cpprocess_uuid_to_string(uuid, text, sizeof text)) return {};
  return text;
}

bool _find_listener(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// Keeps the depth right however a broadcast ends.
class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
  ~DepthGuard() { --m_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& m_depth;
};

}  // namespace

// The state is created on first use and never destroyed, so it stays usable during static
// teardown.
CControllerNotifier::State& CControllerNotifier::state() {
  static auto* s = new State();
  return *s;
}

int CControllerNotifier::BroadcastDepth() {
  return state().s_broadcastDepth;
}

// Without create, an unknown broadcaster gives false and nothing is stored, which lets sending and
// removal leave the tables as they were.
bool CControllerNotifier::_get_broadcaster_id(std::int64_t broadcaster, std::string& id,
                                              bool create) {
  auto& ids = state().s_broadcastIDs;
  auto found = ids.find(broadcaster);
  if (found != ids.end()) {
    id = found->second;
    return true;
  }
  if (!create) return false;
  std::string fresh = _get_unique_identifier();
  if (fresh.empty()) return false;
  ids.emplace(broadcaster, fresh);
  id = std::move(fresh);
  return true;
}

// The two listener tables mirror each other: address to UUID and UUID to address. An entry must be
// added to or removed from both.
bool CControllerNotifier::_get_listener_id(CGeneralController* controller, std::string& id,
                                           bool create) {
  auto& s = state();
  auto found = s.s_listenerIDs.find(controller);
  if (found != s.s_listenerIDs.end()) {
    id = found->second;
    return true;
  }
  if (!create) return false;
  std::string fresh = _get_unique_identifier();
  if (fresh.empty()) return false;
  s.s_listenerIDs.emplace(controller, fresh);
  // If the UUID is already taken, the first insertion is rolled back so that the tables stay in
  // step.
  if (!s.s_listeners.emplace(fresh, controller).second) {
    s.s_listenerIDs.erase(controller);
    return false;
  }
  id = std::move(fresh);
  return true;
}

CControllerNotifier::CodeMap& CControllerNotifier::_get_notifications(
    const std::string& broadcasterId) {
  return state().s_notifications[broadcasterId];
}

// With create, missing map entries are made on the way and the result is never null. Without it,
// null means that nobody has listened for this code in the domain.
std::vector<std::string>* CControllerNotifier::_get_listeners(const std::string& broadcasterId,
                                                              std::int64_t code, bool create) {
  auto& notifications = state().s_notifications;
  if (!create) {
    auto codes = notifications.find(broadcasterId);
    if (codes == notifications.end()) return nullptr;
    auto list = codes->second.find(code);
    return list == codes->second.end() ? nullptr : &list->second;
  }
  return &_get_notifications(broadcasterId)[code];
}

std::int64_t CControllerNotifier::Broadcast(CGeneralController* sender, std::int64_t code,
                                            ParameterVector* params) {
  if (!sender) return 0;
  std::string broadcasterId;
  // A domain gets its UUID when a controller first listens in it, so no UUID means no listeners
  // and a count of 0.
  if (!_get_broadcaster_id(sender->GetBroadcastID(), broadcasterId, false)) return 0;
  std::vector<std::string>* listeners = _get_listeners(broadcasterId, code, false);
  if (!listeners) return 0;
  auto& s = state();
  std::int64_t count = 0;
  {
    DepthGuard depth(s.s_broadcastDepth);
    // The walk is over a copy: listeners may listen, tune out or go away meanwhile.
    count = _alert_all_listeners(*listeners, sender, code, params);
  }
  // The guard's block has closed, so a nested broadcast sees depth 1 here and leaves the removals
  // alone; the outermost sees 0 and applies them.
  if (s.s_broadcastDepth == 0) _apply_pending_removals();
  return count;
}

std::int64_t CControllerNotifier::_alert_all_listeners(std::vector<std::string> listeners,
                                                       CGeneralController* sender,
                                                       std::int64_t code, ParameterVector* params) {
  ParameterVector own;
  ParameterVector* vector = params ? params : &own;
  try {
    // The sender goes behind the caller's values and stays there afterwards. With two values sent,
    // it is element 2 and the first answer is element 3, as AnswerSlot::Take expects.
    vector->push_back(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(sender)));
  } catch (...) {
    Common::LogCaughtOnce();
    return 0;
  }
  std::int64_t count = 0;
  for (const std::string& id : listeners) {
    auto& registered = state().s_listeners;
    auto found = registered.find(id);
    if (found == registered.end()) continue;  // destroyed, or disconnected meanwhile
    try {
      // Handlers share one vector, so each also sees what earlier ones appended. Only non-zero
      // returns are counted.
      if (found->second->AcceptMessage(code, vector) != 0) ++count;
    } catch (...) {
      Common::LogCaughtOnce();
      break;  // the broadcast ends; the count so far stands
    }
  }
  return count;
}

bool CControllerNotifier::Listen(CGeneralController* controller, std::int64_t code) {
  if (!controller || code < kFirstBroadcastCode) return false;
  std::string broadcasterId;
  std::string listenerId;
  if (!_get_broadcaster_id(controller->GetBroadcastID(), broadcasterId, true)) return false;
  if (!_get_listener_id(controller, listenerId, true)) return false;
  std::vector<std::string>* list = _get_listeners(broadcasterId, code, true);
  if (!list) return false;
  // A tune-out waiting for the end of a broadcast is undone by listening again.
  auto& pending = state().s_pendingRemovals;
  // Without this, a listener that tunes out and listens again within one broadcast would be
  // dropped when the pending removals are applied.
  pending.erase(std::remove_if(pending.begin(), pending.end(),
                               [&](const PendingRemoval& r) {
                                 return r.broadcasterId == broadcasterId && r.code == code &&
                                        r.listenerId == listenerId;
                               }),
                pending.end());
  // A UUID is listed once per code, so listening twice still brings one delivery per broadcast.
  if (!_find_listener(*list, listenerId)) list->push_back(listenerId);
  return true;
}

void CControllerNotifier::TuneOut(CGeneralController* controller, std::int64_t code) {
  if (!controller) return;
  _remove_listener(controller, controller->GetBroadcaster(), code);
}

// The broadcaster is passed in and the controller serves only as a lookup key, so no virtual call
// is made on it. Code 0 stands for all codes.
void CControllerNotifier::Disconnect(CGeneralController* controller, std::int64_t broadcaster) {
  _remove_listener(controller, broadcaster, 0);
}

void CControllerNotifier::_remove_listener(CGeneralController* controller, std::int64_t broadcaster,
                                           std::int64_t code) {
  if (!controller || (code != 0 && code < kFirstBroadcastCode)) return;
  std::string broadcasterId;
  std::string listenerId;
  if (!_get_broadcaster_id(broadcaster, broadcasterId, false)) return;
  if (!_get_listener_id(controller, listenerId, false)) return;
  auto& s = state();
  std::vector<std::int64_t> codes;
  if (code == 0) {
    // Dropping the registration at once makes a running broadcast skip this controller. If it
    // listens again, it gets a fresh UUID, which the removals queued under the old one cannot
    // touch.
    s.s_listenerIDs.erase(controller);
    s.s_listeners.erase(listenerId);
    auto found = s.s_notifications.find(broadcasterId);
    if (found != s.s_notifications.end()) {
      for (const auto& [c, list] : found->second)
        codes.push_back(c);
    }
  } else {
    codes.push_back(code);
  }
  for (std::int64_t c : codes) {
    // After a mere tune-out the registration remains, so the controller can still be called until
    // the outermost broadcast ends.
    if (s.s_broadcastDepth > 0) {
      s.s_pendingRemovals.push_back({broadcasterId, c, listenerId});
    } else {
      _remove_one_listener(broadcasterId, c, listenerId);
    }
  }
}

void CControllerNotifier::_remove_one_listener(const std::string& broadcasterId, std::int64_t code,
                                               const std::string& listenerId) {
  auto& notifications = state().s_notifications;
  auto codes = notifications.find(broadcasterId);
  if (codes == notifications.end()) return;
  auto list = codes->second.find(code);
  if (list != codes->second.end()) {
    auto& ids = list->second;
    ids.erase(std::remove(ids.begin(), ids.end(), listenerId), ids.end());
    // Emptied lists, and then emptied domains, are erased so the maps hold no leftovers; the
    // domain's UUID is kept.
    if (ids.empty()) codes->second.erase(list);
  }
  if (codes->second.empty()) notifications.erase(codes);
}

void CControllerNotifier::_apply_pending_removals() {
  auto& s = state();
  std::vector<PendingRemoval> pending;
  // Swapping leaves the shared queue empty before the removals are carried out in the order they
  // were queued.
  pending.swap(s.s_pendingRemovals);
  for (const PendingRemoval& r : pending)
    _remove_one_listener(r.broadcasterId, r.code, r.listenerId);
}

}  // namespace Controller
