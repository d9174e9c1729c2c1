#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "app/core/Controllers/CBaseController.h"

namespace Controller {

class CGeneralController;

// The process-wide message bus. A controller listens to a code under its
// broadcaster (its owner's identity); a broadcast reaches the controllers that
// listen to the code under the sender's broadcaster, in the order they started
// listening, the sender included when it listens.
//
// Broadcasts may nest (a listener broadcasting in turn). Each broadcast walks
// a snapshot of its listener list; a controller that starts listening during a
// broadcast is not called by it; tune-outs made during broadcasts are applied
// when the outermost one ends, and one that is followed by a new Listen of the
// same code before then is cancelled. A controller destroyed meanwhile is never
// called again. Main thread only.
class CControllerNotifier {
 public:
  // The number of listeners that accepted; 0 for a null sender or when nobody
  // listens. The sender's address is appended to params (to a vector of the
  // bus when params is null).
  static std::int64_t Broadcast(CGeneralController* sender, std::int64_t code,
                                ParameterVector* params);
  static bool Listen(CGeneralController* controller, std::int64_t code);
  // Stops listening to one code under the controller's current broadcaster.
  static void TuneOut(CGeneralController* controller, std::int64_t code);
  // Removes the controller from every code under that broadcaster and forgets
  // its listener id.
  static void Disconnect(CGeneralController* controller, std::int64_t broadcaster);

  // How deep the broadcasts in progress are nested (0: none).
  static int BroadcastDepth();

 private:
  using CodeMap = std::map<std::int64_t, std::vector<std::string>>;

  struct PendingRemoval {
    std::string broadcasterId;
    std::int64_t code;
    std::string listenerId;
  };

  struct State {
    std::map<std::string, CGeneralController*> s_listeners;
    std::map<CGeneralController*, std::string> s_listenerIDs;
    std::map<std::int64_t, std::string> s_broadcastIDs;
    std::map<std::string, CodeMap> s_notifications;
    int s_broadcastDepth = 0;
    std::vector<PendingRemoval> s_pendingRemovals;
  };

  static State& state();

  static bool _get_broadcaster_id(std::int64_t broadcaster, std::string& id, bool create);
  static bool _get_listener_id(CGeneralController* controller, std::string& id, bool create);
  static CodeMap& _get_notifications(const std::string& broadcasterId);
  static std::vector<std::string>* _get_listeners(const std::string& broadcasterId,
                                                  std::int64_t code, bool create);
  static std::int64_t _alert_all_listeners(std::vector<std::string> listeners,
                                           CGeneralController* sender, std::int64_t code,
                                           ParameterVector* params);
  static void _remove_listener(CGeneralController* controller, std::int64_t broadcaster,
                               std::int64_t code);
  static void _remove_one_listener(const std::string& broadcasterId, std::int64_t code,
                                   const std::string& listenerId);
  static void _apply_pending_removals();
};

}  // namespace Controller
