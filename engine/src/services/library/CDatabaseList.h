/*
 * Keeps open libraries in a vector that callers can add to, index, search by record key and remove
 * from, all tied to one database service.
 */
#pragma once

#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseList.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"

namespace ozcore {

class CDatabaseService;

// A list of open libraries; it holds a reference to each.
class CDatabaseList : public Ovalith::CBaseObject<HVServices::IDatabaseList> {
 public:
  static CDatabaseList* Create(CDatabaseService& service);

  HVServices::HVResult AddDatabase(HVServices::IDatabase* database) noexcept override;
  std::int32_t GetCount() noexcept override;
  HVServices::HVResult GetDatabaseAt(std::int32_t index,
                                     HVServices::IDatabase** database) noexcept override;
  HVServices::HVResult GetDatabaseForKey(const char* recordKey,
                                         HVServices::IDatabase** database) noexcept override;
  HVServices::HVResult RemoveDatabase(HVServices::IDatabase* database) noexcept override;
  HVServices::HVResult CreateRecordList(HVServices::IRecordList** list) noexcept override;

 private:
  // Private, so code outside the class has to go through Create to get a list.
  explicit CDatabaseList(CDatabaseService& service) : m_service(service) {}

  // Held by reference and not owned, so the service must outlive the list.
  CDatabaseService& m_service;
  // Ownership is shared: a library stays referenced while its entry is here, whatever its other
  // holders release.
  std::vector<Ovalith::CBasePtr<HVServices::IDatabase>> m_databases;
};

}  // namespace ozcore
