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
  HVServices::HVResult GetDefaultTypeName(HVServices::ReferenceTypeID type,
                                          HVServices::IWideString** name) noexcept override;
  HVServices::HVResult GetDefaultFieldLabel(HVServices::ReferenceTypeID type,
                                            HVServices::FieldID field,
                                            HVServices::IWideString** label) noexcept override;
  HVServices::HVResult SetTypeName(HVServices::ReferenceTypeID type,
                                   const char* name) noexcept override;
  HVServices::HVResult SetFieldLabel(HVServices::ReferenceTypeID type, HVServices::FieldID field,
                                     const char* label) noexcept override;
  HVServices::HVResult LoadTable(const char* path) noexcept override;
  HVServices::HVResult SaveTable(const char* path) noexcept override;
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
  // Edits go into a copy that then replaces the current table, so tables and types handed
  // out earlier keep the snapshot they were made from.
  template <class Edit>
  HVServices::HVResult EditTable(Edit&& edit);

  std::shared_ptr<const OZ::Store::RefTypeTable> m_table;
  std::string m_loadMessage;
};

}  // namespace ozcore
