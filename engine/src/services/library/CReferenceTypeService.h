#pragma once

#include <memory>
#include <string>

#include "HVServices/IReferenceType.h"
#include "engine/src/services/core/CEngineObject.h"
#include "engine/src/storage/RefTypeTable.h"

namespace ozcore {

// Extension 101: the user's reference-type table ("RefTypeTable.xml" in the
// application-support folder, made from the shipped table the first time).
class CReferenceTypeService : public CEngineObject<HVServices::IReferenceType> {
 public:
  HVServices::HVResult GetListFieldName(HVServices::IReferenceTypeInfo* entry,
                                        HVServices::FieldID field,
                                        HVServices::IString** name) noexcept override;
  HVServices::HVResult GetFirstListField(HVServices::IReferenceTypeInfo* entry,
                                         HVServices::FieldID* field) noexcept override;
  HVServices::HVResult GetNextListField(HVServices::IReferenceTypeInfo* entry,
                                        HVServices::FieldID field,
                                        HVServices::FieldID* next) noexcept override;
  HVServices::HVResult GetReferenceTypeTable(
      HVServices::IReferenceTypeTable** table) noexcept override;

  // The current table, read on first use; a damaged file gives the shipped
  // defaults (its message is kept in LoadMessage()).
  std::shared_ptr<const OZ::Store::RefTypeTable> Table();
  const std::string& LoadMessage() const { return m_loadMessage; }

 private:
  std::shared_ptr<const OZ::Store::RefTypeTable> m_table;
  std::string m_loadMessage;
};

}  // namespace ozcore
