#include "Window/SearchParts.h"

#include "Application/OZApplicationParts.h"
#include "Window/ConnectionStatusController.h"

namespace Refloom::Search {

void RegisterApplicationParts(OZApplicationParts& parts) {
  parts.connectionStatusController = []() -> pf::Object* {
    return &ConnectionStatusController::shared();
  };
}

void registerNibs(pf::NibRegistry& nibs) {
  nibs.add(ConnectionStatusController::kNibName, &ConnectionStatusController::buildWindow);
}

}  // namespace Refloom::Search
