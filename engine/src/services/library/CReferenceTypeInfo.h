/*
 * Declares the small read-only object that shows one table entry through the HVServices interface.
 * It shares ownership of the whole table, since the entry is a bare pointer into it.
 */
#pragma once

#include <memory>

#include "HVServices/IReferenceTypeInfo.h"
#include "Ovalith/CBaseObject.h"
#include "engine/src/storage/RefTypeTable.h"

namespace ozcore {

// One reference type (or named list) of a table snapshot.
class CReferenceTypeInfo : public Ovalith::CBaseObject<HVServices::IReferenceTypeInfo> {
 public:
  // `entry` must point into `table`; an entry from another table could dangle once that table is
  // released.
  static CReferenceTypeInfo* Create(std::shared_ptr<const OZ::Store::RefTypeTable> table,
                                    const OZ::Store::RefTypeEntry* entry);

  HVServices::HVResult GetName(HVServices::IString** name) noexcept override;
  HVServices::HVResult GetID(HVServices::ReferenceTypeID* id) noexcept override;
  HVServices::HVResult GetFieldLabel(HVServices::FieldID field,
                                     HVServices::IString** label) noexcept override;
  HVServices::HVResult GetFirstField(HVServices::FieldID* field) noexcept override;
  HVServices::HVResult GetNextField(HVServices::FieldID field,
                                    HVServices::FieldID* next) noexcept override;

 private:
  // Private, so that objects are made through Create, on the heap, as reference counting needs.
  CReferenceTypeInfo(std::shared_ptr<const OZ::Store::RefTypeTable> table,
                     const OZ::Store::RefTypeEntry* entry)
      : m_table(std::move(table)), m_entry(entry) {}

  std::shared_ptr<const OZ::Store::RefTypeTable> m_table;  // keeps m_entry alive
  // Borrowed, never deleted here.
  const OZ::Store::RefTypeEntry* m_entry;
};

}  // namespace ozcore
