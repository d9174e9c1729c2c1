#pragma once

#include <cstdint>

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

// Makes a new object with a count of 0.
using ObjectFactory = Ovalith::IBase* (*)();

// Extension 115: the application registers its own services and factories.
class IRegisterService : public Ovalith::IBase {
 public:
  // The object answers the id's lookup from then on (ids below 100 through
  // GetService, the others through GetExtension); the engine keeps a
  // reference. kErrNullParameter for a null object or an id the engine serves itself.
  [[nodiscard]] virtual HVResult RegisterService(std::int32_t id,
                                                 Ovalith::IBase* object) noexcept = 0;
  [[nodiscard]] virtual HVResult Reserved5() noexcept { return kErrNotImplemented; }
  // The engine makes the id's objects through the factory; kErrNullParameter for null.
  [[nodiscard]] virtual HVResult RegisterFactory(std::int32_t id,
                                                 ObjectFactory factory) noexcept = 0;
};

}  // namespace HVServices
