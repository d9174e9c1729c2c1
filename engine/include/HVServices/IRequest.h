#pragma once

#include <cstdint>

#include "Ovalith/IBase.h"

namespace HVServices {

// The engine's request object, handed out by the bundle's "GetRequest" and
// never released. Its first three slots (the destructor pair and slot 2) are
// never called by the application; GetService is slot 3, GetExtension slot 4.
// Both lookups return a borrowed object (no reference added) or null when the
// id is not available.
class IRequest {
 protected:
  virtual ~IRequest() = default;

 public:
  virtual void Reserved2() noexcept {}
  virtual Ovalith::IBase* GetService(std::int32_t id) noexcept = 0;
  virtual Ovalith::IBase* GetExtension(std::int32_t id) noexcept = 0;
};

}  // namespace HVServices

// Signatures of the bundle's plain-named exports.
extern "C" {
using OZGetRequestFunction = HVServices::IRequest* (*)();
using OZInitFunction = void (*)();
}
