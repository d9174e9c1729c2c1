// A loadable engine that answers a request object (none with REFLOOM_TEST_NO_REQUEST set)
// which takes the UI callback but refuses every registration.
#include <cstdlib>

#include "HVServices/IRegisterService.h"
#include "HVServices/IRequest.h"
#include "Ovalith/CBaseObject.h"
#include "Refloom/IUIServicesCallback.h"
#include "Refloom/IUIServicesExtension.h"

namespace {

// Both methods answer with the same non-zero code and keep nothing, so a loader gets this far and
// then sees each registration fail.
class RefusingRegistrar final : public Ovalith::CBaseObject<HVServices::IRegisterService> {
 public:
  HVServices::HVResult RegisterService(std::int32_t, Ovalith::IBase*) noexcept override {
    return 23005;
  }
  HVServices::HVResult RegisterFactory(std::int32_t, HVServices::ObjectFactory) noexcept override {
    return 23005;
  }
};

class UIServices final : public Ovalith::CBaseObject<Refloom::IUIServicesExtension> {
 public:
  HVServices::HVResult SetUIServicesCallback(
      Refloom::IUIServicesCallback* callback) noexcept override {
    // The new callback is retained before the old one is released. In the other order, setting the
    // same callback twice could destroy it in between.
    if (callback) callback->AddRef();
    if (m_callback) m_callback->Release();
    m_callback = callback;
    return 0;
  }
  HVServices::HVResult PreferencesChanged() noexcept override { return 0; }

 private:
  Refloom::IUIServicesCallback* m_callback = nullptr;
};

class Request final : public HVServices::IRequest {
 public:
  Ovalith::IBase* GetService(std::int32_t) noexcept override { return nullptr; }
  Ovalith::IBase* GetExtension(std::int32_t id) noexcept override {
    // The extensions are members of the request, so the pointers stay valid as long as it does.
    // Any other id gets null.
    if (id == 104) return &m_ui;
    if (id == 115) return &m_registrar;
    return nullptr;
  }

 private:
  RefusingRegistrar m_registrar;
  UIServices m_ui;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HVServices::IRequest* GetRequest() {
  // Created on the first call and not deleted, so each caller gets the same object. The
  // environment variable is read on every call and can change the answer between calls.
  static Request* request = new Request();
  return std::getenv("REFLOOM_TEST_NO_REQUEST") ? nullptr : request;
}
