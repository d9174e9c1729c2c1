#pragma once

#include <cstdint>

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IDatabase;
class IRuleCallback;
}  // namespace HVServices

namespace Refloom {

// Extension 117: what the groups of a library keep beside the group store.
// Rule callbacks are kept by key for each open library (its library view and
// trash view share them) until the library closes; registering again under a
// key replaces the earlier callback. The engine never calls a rule itself:
// the application's rule tasks look the callback up and call it.
class IGroupsExtension : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVServices::HVResult Reserved4() noexcept {
    return HVServices::kErrNotImplemented;
  }  // set reader
  [[nodiscard]] virtual HVServices::HVResult Reserved5() noexcept {
    return HVServices::kErrNotImplemented;
  }  // set writer
  // Keeps a reference to the callback; a null callback removes the key.
  // kErrNullParameter without a library or a key.
  [[nodiscard]] virtual HVServices::HVResult RegisterRuleCallback(
      HVServices::IDatabase* database, const char* key,
      HVServices::IRuleCallback* callback) noexcept = 0;
  // The callback with one reference for the caller; kErrNoProperty when none is kept.
  [[nodiscard]] virtual HVServices::HVResult GetRuleCallback(
      HVServices::IDatabase* database, const char* key,
      HVServices::IRuleCallback** callback) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Reserved8() noexcept {
    return HVServices::kErrNotImplemented;
  }  // membership notice
};

}  // namespace Refloom
