#pragma once

#include "Refloom/INotifyChangedStylesService.h"
#include "engine/src/services/core/CEngineObject.h"

namespace ozcore {

class FormatServices;

// Extension 136: the application changed styles; the ones read for formatting go.
class CNotifyChangedStylesService : public CEngineObject<Refloom::INotifyChangedStylesService> {
 public:
  explicit CNotifyChangedStylesService(FormatServices& shared) : m_shared(shared) {}

  HVServices::HVResult StylesChanged() noexcept override;

 private:
  FormatServices& m_shared;
};

}  // namespace ozcore
