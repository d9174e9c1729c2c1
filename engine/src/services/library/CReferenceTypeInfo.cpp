/*
 * Answers questions about one entry of a reference-type table: its name, its id, its field labels
 * and the order of its fields. Each answer is read from the entry given at creation, so it doesn't
 * change when the service replaces its table. A caller walks the fields by asking for the first
 * one and then passing each answer back to get the next.
 */
#include "engine/src/services/library/CReferenceTypeInfo.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CReferenceTypeInfo.h"

#include "engine/src/services/core/CEngineCall.h"

namespace ozcore {

using HVServices::HVResult;

CReferenceTypeInfo* CReferenceTypeInfo::Create(std::shared_ptr<const OZ::Store::RefTypeTable> table,
                                               const OZ::Store::RefTypeEntry* entry) {
  // No reference is added here; whoever hands the object out adds one for the caller.
  return new CReferenceTypeInfo(std::move(table), entry);
}

HVResult CReferenceTypeInfo::GetName(HVServices::IString** name) noexcept {
  return CEngineCall::Run([&] { return CEngineCall::SetString(name, m_entry->name); });
}

HVResult CReferenceTypeInfo::GetID(HVServices::ReferenceTypeID* id) noexcept {
  if (!id) return CEngineCall::Fail(HVServices::kErrNullParameter, "No id out.");
  *id = m_entry->id;
  return HVServices::kNoError;
}

HVResult CReferenceTypeInfo::GetFieldLabel(HVServices::FieldID field,
                                           HVServices::IString** label) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // A null result means that this entry lacks the field, even if other types have it.
    const OZ::Store::RefTypeField* f = m_entry->field(field);
    if (!f) {
      // Clears the label so that a failed call leaves no stale pointer behind; a null out pointer
      // is tolerated on this path.
      if (label) *label = nullptr;
      return CEngineCall::Fail(HVServices::kErrNoProperty,
                               m_entry->name + " has no field " + std::to_string(field) + ".");
    }
    return CEngineCall::SetString(label, f->label);
  });
}

HVResult CReferenceTypeInfo::GetFirstField(HVServices::FieldID* field) noexcept {
  if (!field) return CEngineCall::Fail(HVServices::kErrNullParameter, "No field out.");
  *field = m_entry->firstField();
  return HVServices::kNoError;
}

HVResult CReferenceTypeInfo::GetNextField(HVServices::FieldID field,
                                          HVServices::FieldID* next) noexcept {
  // The answer is set to 0 before the field is checked, so an error never leaves the caller's old
  // value in place.
  if (!next) return CEngineCall::Fail(HVServices::kErrNullParameter, "No field out.");
  *next = 0;
  // A field that is not in the entry is an error and not the end of the walk, so callers must pass
  // back a field this same entry gave them.
  if (!m_entry->field(field))
    return CEngineCall::Fail(HVServices::kErrNoProperty,
                             m_entry->name + " has no field " + std::to_string(field) + ".");
  *next = m_entry->nextField(field);
  return HVServices::kNoError;
}

}  // namespace ozcore
