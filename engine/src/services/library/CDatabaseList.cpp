/*
 * Holds libraries in the order they were added and finds them again by position or by the key of a
 * record. A key is resolved by the service, and the answer counts only if it shares a session with
 * a listed library. Positions are not lasting: removing a library moves the later ones down by
 * one.
 */
#include "engine/src/services/library/CDatabaseList.h"

#include <algorithm>

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseList.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CRecordList.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CRecordList.h"

namespace ozcore {

using HVServices::HVResult;

CDatabaseList* CDatabaseList::Create(CDatabaseService& service) {
  return new CDatabaseList(service);
}

HVResult CDatabaseList::AddDatabase(HVServices::IDatabase* database) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!database) return CEngineCall::Fail(HVServices::kErrNullParameter, "No database.");
    // Duplicates are not looked for, so a library added twice takes two positions and has to be
    // removed twice.
    m_databases.emplace_back(database);
    return HVServices::kNoError;
  });
}

std::int32_t CDatabaseList::GetCount() noexcept {
  return static_cast<std::int32_t>(m_databases.size());
}

HVResult CDatabaseList::GetDatabaseAt(std::int32_t index,
                                      HVServices::IDatabase** database) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!database) return CEngineCall::Fail(HVServices::kErrNullParameter, "No database out.");
    *database = nullptr;
    // With three libraries, positions 0 to 2 are valid. The sign is tested before the cast to an
    // unsigned type.
    if (index < 0 || static_cast<std::size_t>(index) >= m_databases.size())
      return CEngineCall::Fail(HVServices::kErrMemory,
                               "There is no library at position " + std::to_string(index) + ".");
    HVServices::IDatabase* db = m_databases[static_cast<std::size_t>(index)].get();
    // The caller gets a reference of its own and must release it; the list's entry is unaffected.
    db->AddRef();
    *database = db;
    return HVServices::kNoError;
  });
}

HVResult CDatabaseList::GetDatabaseForKey(const char* recordKey,
                                          HVServices::IDatabase** database) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!database) return CEngineCall::Fail(HVServices::kErrNullParameter, "No database out.");
    *database = nullptr;
    CDatabase* db = recordKey ? m_service.DatabaseForKey(recordKey) : nullptr;
    // The record's library, when it (or its trash) is one of the listed libraries.
    for (const auto& listed : m_databases) {
      auto* mine = dynamic_cast<CDatabase*>(listed.get());
      // Sessions are compared instead of pointers, so a trash matches the library it belongs to.
      // What is returned is the library the service found, which need not be the listed object.
      if (db && mine && &mine->Session() == &db->Session()) {
        db->AddRef();
        *database = db;
        return HVServices::kNoError;
      }
    }
    return CEngineCall::Fail(HVServices::kErrNoProperty,
                             std::string("No listed library holds the record ") +
                                 (recordKey ? recordKey : "(none)") + ".");
  });
}

HVResult CDatabaseList::RemoveDatabase(HVServices::IDatabase* database) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // Matches the very same object, not its session, and finds the first occurrence only.
    auto it = std::find_if(m_databases.begin(), m_databases.end(),
                           [&](const auto& held) { return held.get() == database; });
    if (!database || it == m_databases.end())
      return CEngineCall::Fail(HVServices::kErrNoProperty, "The library is not in the list.");
    m_databases.erase(it);
    return HVServices::kNoError;
  });
}

HVResult CDatabaseList::CreateRecordList(HVServices::IRecordList** list) noexcept {
  return m_service.CreateRecordList(list);
}

}  // namespace ozcore
