// A bundle that exports "GetRequest" but no "Init": it must load all the same.
#include <cstdlib>

#include "HVServices/IRequest.h"

namespace {

class EmptyRequest final : public HVServices::IRequest {
 public:
  Ovalith::IBase* GetService(std::int32_t) noexcept override { return nullptr; }
  Ovalith::IBase* GetExtension(std::int32_t) noexcept override { return nullptr; }
};

}  // namespace

// With REFLOOM_TEST_NULL_REQUEST set it answers no request object.
extern "C" __attribute__((visibility("default"))) HVServices::IRequest* GetRequest() {
  static EmptyRequest request;
  return std::getenv("REFLOOM_TEST_NULL_REQUEST") ? nullptr : &request;
}
