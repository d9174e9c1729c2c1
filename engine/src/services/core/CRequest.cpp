/*
 * Holds the tables that map ids to services and extensions, and settles who owns each object.
 * Engine parts are owned through m_owned and entered while the request is built; application
 * objects are held by a counted reference; objects from makers are kept until the next lookup of
 * their id. Lookups return pointers without adding a reference, and Init later runs the start
 * handlers once.
 */
#include "engine/src/services/core/CRequest.h"

#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "engine/src/services/core/CGeneralService.h"
#include "engine/src/services/core/CIdleExtension.h"
#include "engine/src/services/core/CRegisterService.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/core/CUIServicesExtension.h"

#include "engine/src/services/core/CIdleExtension.h"
#include "engine/src/services/core/CRegisterService.h"
#include "engine/src/services/core/CUIServicesExtension.h"

namespace ozcore {

namespace {
// Splits the ids between the two tables: 99 is a service, 100 an extension.
constexpr std::int32_t kFirstExtensionId = 100;
}

CRequest::CRequest() {
  m_idle = AddService(HVServices::ExtensionID::kIdle, std::make_unique<CIdleExtension>());
  m_uiServices =
      AddService(HVServices::ExtensionID::kUIServices, std::make_unique<CUIServicesExtension>());
  AddService(HVServices::ExtensionID::kRegister, std::make_unique<CRegisterService>(*this));
  AddService(HVServices::ServiceID::kGeneral, std::make_unique<CGeneralService>());
  // Runs last, so the parts already find Idle() and UIServices() set.
  InstallServices(*this);
}

CRequest::~CRequest() {
  for (auto& [id, object] : m_made)
    if (object) object->Release();
  m_made.clear();
  // The application's objects first: they may still call engine objects.
  for (auto* table : {&m_extensions, &m_services}) {
    for (auto& [id, entry] : *table) {
      // Only application entries hold a reference; engine objects are destroyed through m_owned
      // below.
      if (entry.application && entry.object) entry.object->Release();
      entry.object = nullptr;
    }
  }
  // Engine parts in the reverse order of their making.
  while (!m_owned.empty())
    m_owned.pop_back();
}

CRequest& CRequest::Shared() {
  static CRequest* shared = new CRequest();
  return *shared;
}

Ovalith::IBase* CRequest::GetService(std::int32_t id) noexcept {
  if (id >= kFirstExtensionId) return nullptr;
  auto found = m_services.find(id);
  return found == m_services.end() ? nullptr : found->second.object;
}

Ovalith::IBase* CRequest::GetExtension(std::int32_t id) noexcept {
  if (id < kFirstExtensionId) return nullptr;
  // Makers are asked before the table, so an id with a maker gets a new object on each lookup.
  if (auto maker = m_makers.find(id); maker != m_makers.end()) {
    Ovalith::IBase* made = nullptr;
    try {
      made = maker->second();
    } catch (...) {
      return nullptr;
    }
    Ovalith::IBase*& last = m_made[id];
    // The earlier object goes only after the new one was made, so a maker that throws leaves it in
    // place. A borrowed pointer from the previous lookup may be dead from here on.
    if (last) last->Release();
    last = made;
    return made;
  }
  auto found = m_extensions.find(id);
  return found == m_extensions.end() ? nullptr : found->second.object;
}

std::map<std::int32_t, CRequest::Entry>& CRequest::TableFor(std::int32_t id) {
  return id < kFirstExtensionId ? m_services : m_extensions;
}

void CRequest::SetEntry(std::int32_t id, Ovalith::IBase* object) {
  TableFor(id)[id] = Entry{object, false};
}

HVServices::HVResult CRequest::Register(std::int32_t id, Ovalith::IBase* object) {
  if (!object) return HVServices::kErrNullParameter;
  auto& table = TableFor(id);
  auto found = table.find(id);
  // The application may replace its own object but not an engine part's: registering 115 is
  // refused, as the constructor entered that id.
  if (found != table.end() && !found->second.application) {
    return HVServices::kErrNullParameter;  // an engine part serves this id
  }
  // Taken before the old reference is released, so registering the same object again cannot drop
  // its last reference.
  object->AddRef();
  if (found != table.end()) {
    Ovalith::IBase* old = found->second.object;
    found->second.object = object;
    if (old) old->Release();
  } else {
    table[id] = Entry{object, true};
  }
  return HVServices::kNoError;
}

HVServices::HVResult CRequest::RegisterFactory(std::int32_t id, HVServices::ObjectFactory factory) {
  if (!factory) return HVServices::kErrNullParameter;
  // A later factory for the same id replaces the earlier one.
  m_factories[id] = factory;
  return HVServices::kNoError;
}

HVServices::ObjectFactory CRequest::Factory(std::int32_t id) const {
  auto found = m_factories.find(id);
  return found == m_factories.end() ? nullptr : found->second;
}

void CRequest::AddInitHandler(std::function<void()> handler) {
  m_initHandlers.push_back(std::move(handler));
}

void CRequest::Init() {
  if (m_initialized) return;
  // Set before the handlers run, so a handler that calls Init again returns at once and does not
  // start the parts twice.
  m_initialized = true;
  for (std::size_t i = 0; i < m_initHandlers.size(); ++i) {
    try {
      m_initHandlers[i]();
    } catch (...) {
      // A part that cannot start stays unavailable; the others still start.
    }
  }
}

}  // namespace ozcore
