#include "engine/src/services/groups/CGroupsExtension.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/groups/CGroupsExtension.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CLibrarySession.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CLibrarySession.h"

namespace ozcore {

namespace {

HVServices::HVResult SessionOf(HVServices::IDatabase* database,
                               std::shared_ptr<CLibrarySession>& session) {
  auto* db = dynamic_cast<CDatabase*>(database);
  if (!db) return CEngineCall::Fail(HVServices::kErrNullParameter, "No library was given.");
  if (!db->Session().IsOpen())
    return CEngineCall::Fail(HVServices::kErrGeneric,
                             "The library " + db->Session().Path() + " is closed.");
  session = db->Session().shared_from_this();
  return HVServices::kNoError;
}

}  // namespace

CGroupsExtension::~CGroupsExtension() = default;

void CGroupsExtension::DropClosed() {
  // Moved out first: releasing a callback may call back into the engine.
  std::vector<Entry> dropped;
  std::erase_if(m_entries, [&](Entry& e) {
    auto session = e.session.lock();
    if (session && session->IsOpen()) return false;
    dropped.push_back(std::move(e));
    return true;
  });
}

HVServices::HVResult CGroupsExtension::RegisterRuleCallback(
    HVServices::IDatabase* database, const char* key,
    HVServices::IRuleCallback* callback) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    DropClosed();
    if (!key || !*key) return CEngineCall::Fail(HVServices::kErrNullParameter, "No rule key.");
    std::shared_ptr<CLibrarySession> session;
    if (HVServices::HVResult rc = SessionOf(database, session)) return rc;
    Ovalith::CBasePtr<HVServices::IRuleCallback> keep(callback);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
      if (it->session.lock() == session && it->key == key) {
        if (keep) {
          std::swap(it->callback, keep);  // the earlier one is released on return
        } else {
          keep = std::move(it->callback);
          m_entries.erase(it);
        }
        return HVServices::kNoError;
      }
    }
    if (keep) m_entries.push_back({session, key, std::move(keep)});
    return HVServices::kNoError;
  });
}

HVServices::HVResult CGroupsExtension::GetRuleCallback(
    HVServices::IDatabase* database, const char* key,
    HVServices::IRuleCallback** callback) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!callback) return CEngineCall::Fail(HVServices::kErrNullParameter, "No callback out.");
    *callback = nullptr;
    DropClosed();
    if (!key || !*key) return CEngineCall::Fail(HVServices::kErrNullParameter, "No rule key.");
    std::shared_ptr<CLibrarySession> session;
    if (HVServices::HVResult rc = SessionOf(database, session)) return rc;
    for (const auto& e : m_entries) {
      if (e.session.lock() == session && e.key == key) {
        e.callback->AddRef();
        *callback = e.callback.get();
        return HVServices::kNoError;
      }
    }
    return CEngineCall::Fail(HVServices::kErrNoProperty,
                             std::string("No rule is registered under ") + key + ".");
  });
}

}  // namespace ozcore
