/*
 * Answers lookups of reference types and named field lists from one table fixed at construction.
 * Objects come from Create, since the constructor is private. The lookups report through HVResult
 * while what they find goes to the caller's pointer. Nothing here can change the table, as it is
 * held as const.
 */
#pragma once

#include <memory>

#include "HVServices/IReferenceTypeTable.h"
#include "Ovalith/CBaseObject.h"
#include "engine/src/storage/RefTypeTable.h"

namespace ozcore {

// The reference-type table as one snapshot: its types by index, id and name,
// and its named field lists.
class CReferenceTypeTable : public Ovalith::CBaseObject<HVServices::IReferenceTypeTable> {
 public:
  static CReferenceTypeTable* Create(std::shared_ptr<const OZ::Store::RefTypeTable> table);

  std::int32_t GetCount() noexcept override;
  HVServices::HVResult GetTypeAt(std::int32_t index,
                                 HVServices::IReferenceTypeInfo** type) noexcept override;
  HVServices::HVResult GetFieldList(const char* name,
                                    HVServices::IReferenceTypeInfo** list) noexcept override;
  HVServices::HVResult GetTypeByID(HVServices::ReferenceTypeID id,
                                   HVServices::IReferenceTypeInfo** type) noexcept override;
  HVServices::HVResult GetTypeByName(const char* name,
                                     HVServices::IReferenceTypeInfo** type) noexcept override;
  HVServices::HVResult GetTypeByNumber(HVServices::ReferenceTypeID id,
                                       HVServices::IReferenceTypeInfo** type) noexcept override;

 private:
  explicit CReferenceTypeTable(std::shared_ptr<const OZ::Store::RefTypeTable> table)
      : m_table(std::move(table)) {}
  HVServices::HVResult GiveType(const OZ::Store::RefTypeEntry* entry, const std::string& what,
                                HVServices::IReferenceTypeInfo** type);

  // Shared ownership keeps the table alive for as long as this object lives, even when whoever
  // passed it in has let go of it.
  std::shared_ptr<const OZ::Store::RefTypeTable> m_table;
};

}  // namespace ozcore
