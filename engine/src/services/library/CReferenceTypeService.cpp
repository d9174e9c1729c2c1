#include "engine/src/services/library/CReferenceTypeService.h"

#include "HVServices/IReferenceTypeInfo.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CReferenceTypeTable.h"

#include "engine/src/services/library/CReferenceTypeService.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CReferenceTypeTable.h"
#include "engine/src/storage/RefTypeStore.h"
#include "pf/Runtime.h"

namespace ozcore {

using HVServices::HVResult;

std::shared_ptr<const OZ::Store::RefTypeTable> CReferenceTypeService::Table() {
  if (!m_table) {
    auto table = std::make_shared<OZ::Store::RefTypeTable>();
    OZ::Store::Status status = OZ::Store::RefTypeStore::load(*table);
    m_loadMessage = status ? std::string() : status.message();
    // The user's file is left as it is; say why their own types are missing.
    if (!status)
      if (pf::Runtime* runtime = pf::Runtime::currentOrNull())
        runtime->log("Using the built-in reference types: " + m_loadMessage);
    m_table = std::move(table);
  }
  return m_table;
}

HVResult CReferenceTypeService::GetListFieldName(HVServices::IReferenceTypeInfo* entry,
                                                 HVServices::FieldID field,
                                                 HVServices::IString** name) noexcept {
  if (!entry) return CEngineCall::Fail(HVServices::kErrNullParameter, "No type or field list.");
  return entry->GetFieldLabel(field, name);
}

HVResult CReferenceTypeService::GetFirstListField(HVServices::IReferenceTypeInfo* entry,
                                                  HVServices::FieldID* field) noexcept {
  if (!entry) return CEngineCall::Fail(HVServices::kErrNullParameter, "No type or field list.");
  return entry->GetFirstField(field);
}

HVResult CReferenceTypeService::GetNextListField(HVServices::IReferenceTypeInfo* entry,
                                                 HVServices::FieldID field,
                                                 HVServices::FieldID* next) noexcept {
  if (!entry) return CEngineCall::Fail(HVServices::kErrNullParameter, "No type or field list.");
  return entry->GetNextField(field, next);
}

HVResult CReferenceTypeService::GetReferenceTypeTable(
    HVServices::IReferenceTypeTable** table) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!table) return CEngineCall::Fail(HVServices::kErrNullParameter, "No table out.");
    CReferenceTypeTable* made = CReferenceTypeTable::Create(Table());
    made->AddRef();
    *table = made;
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
