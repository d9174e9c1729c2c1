#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "HVServices/IRegisterService.h"
#include "HVServices/IRequest.h"
#include "HVServices/Types.h"

namespace ozcore {

class CIdleExtension;
class CUIServicesExtension;

// The engine's request object: the table of services and extensions by id.
// Engine parts enter their singletons while the request is built (see
// InstallServices); the application adds its own through extension 115.
// Lookups hand out borrowed pointers. Main thread only.
class CRequest final : public HVServices::IRequest {
 public:
  // Builds the core extensions (103, 104, 115) and service 1, then every engine part's.
  CRequest();
  ~CRequest() override;
  CRequest(const CRequest&) = delete;
  CRequest& operator=(const CRequest&) = delete;

  // The process's request, made on first use and never destroyed: the
  // application keeps borrowed pointers into it until the process ends.
  static CRequest& Shared();

  Ovalith::IBase* GetService(std::int32_t id) noexcept override;
  Ovalith::IBase* GetExtension(std::int32_t id) noexcept override;

  // For engine parts: the request owns the object and answers the id with it.
  template <class T>
  T* AddService(std::int32_t id, std::unique_ptr<T> object) {
    T* raw = Keep(std::move(object));
    SetEntry(id, raw);
    return raw;
  }
  // For engine parts whose object is per caller: each lookup of the id makes a
  // new one (with one reference), which the request keeps until the next lookup
  // of that id; a caller that keeps it takes its own reference.
  void AddMaker(std::int32_t id, std::function<Ovalith::IBase*()> make) {
    m_makers[id] = std::move(make);
  }
  // Keeps an engine object alive as long as the request, without an id.
  template <class T>
  T* Keep(std::unique_ptr<T> object) {
    T* raw = object.get();
    m_owned.emplace_back(std::shared_ptr<void>(std::move(object)));
    return raw;
  }

  // The application's objects (extension 115): the request keeps a reference.
  // 23005 for a null object or an id that an engine part serves.
  [[nodiscard]] HVServices::HVResult Register(std::int32_t id, Ovalith::IBase* object);
  [[nodiscard]] HVServices::HVResult RegisterFactory(std::int32_t id,
                                                     HVServices::ObjectFactory factory);
  // The factory registered under id, or null.
  HVServices::ObjectFactory Factory(std::int32_t id) const;

  // "Init": runs the handlers that engine parts added, once.
  void Init();
  void AddInitHandler(std::function<void()> handler);

  CIdleExtension& Idle() const { return *m_idle; }
  CUIServicesExtension& UIServices() const { return *m_uiServices; }

 private:
  struct Entry {
    Ovalith::IBase* object = nullptr;
    bool application = false;  // holds a reference of the request's own
  };

  void SetEntry(std::int32_t id, Ovalith::IBase* object);
  std::map<std::int32_t, Entry>& TableFor(std::int32_t id);

  std::map<std::int32_t, Entry> m_services;    // ids below 100
  std::map<std::int32_t, Entry> m_extensions;  // ids of 100 and above
  std::map<std::int32_t, HVServices::ObjectFactory> m_factories;
  std::map<std::int32_t, std::function<Ovalith::IBase*()>> m_makers;
  std::map<std::int32_t, Ovalith::IBase*> m_made;  // the last made per id, one reference
  std::vector<std::shared_ptr<void>> m_owned;
  std::vector<std::function<void()>> m_initHandlers;
  bool m_initialized = false;
  CIdleExtension* m_idle = nullptr;
  CUIServicesExtension* m_uiServices = nullptr;
};

// Enters every engine part's services into a new request. Each part adds one
// line here.
void InstallServices(CRequest& request);

}  // namespace ozcore
