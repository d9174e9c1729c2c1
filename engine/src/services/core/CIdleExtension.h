#pragma once

#include <functional>
#include <vector>

#include "HVServices/IIdleExtension.h"
#include "engine/src/services/core/CEngineObject.h"

namespace ozcore {

// Extension 103: each idle pass runs every engine part's idle slice, in the
// order the parts were added.
class CIdleExtension : public CEngineObject<HVServices::IIdleExtension> {
 public:
  using Handler = std::function<void()>;

  void AddHandler(Handler handler);

  HVServices::HVResult OnIdle() noexcept override;

 private:
  std::vector<Handler> m_handlers;
};

}  // namespace ozcore
