/*
 * Answers questions about reference types, their fields and their numbers by asking the engine's
 * services. Type and field queries fetch the type afresh through EngineType, and number
 * conversions go through Transform. The two sides fail differently: a type that cannot be fetched
 * throws the engine's code, while a conversion that fails gives 0.
 */
#include "app/styles/EngineFieldCatalog.h"

#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/ISpecialTransformService.h"
#include "app/core/Services/EngineServices.h"
#include "pf/TextConversion.h"

namespace {

using HVServices::HVResult;
using Ovalith::CBasePtr;

// The catalog's failures travel as the engine's code in an int.
void ThrowOnError(HVResult code) {
  // What is thrown is a plain int, so a handler for std::exception does not catch it.
  if (code != HVServices::kNoError) throw static_cast<int>(code);
}

CBasePtr<HVServices::IReferenceTypeInfo> EngineType(std::int32_t globalType) {
  HVServices::HVResult why = HVServices::kNoError;
  CBasePtr<HVServices::IReferenceTypeTable> table = GetReferenceTypeTable(&why);
  // A missing table must throw a real error even when no reason was given, hence the generic code
  // in place of 0.
  if (!table) throw static_cast<int>(why ? why : HVServices::kErrGeneric);
  CBasePtr<HVServices::IReferenceTypeInfo> type;
  ThrowOnError(table->GetTypeByID(globalType, type.Out()));
  // A call may report success and still give no object. Throwing here lets callers use the result
  // without testing it.
  if (!type) throw static_cast<int>(HVServices::kErrGeneric);
  return type;
}

std::wstring Text(HVServices::IString* text) {
  return text ? pf::utf8ToWideReplacing(text->c_str()) : std::wstring();
}

// A transform answer; 0 when there is no service, no conversion or a failure.
template <class Call>
std::int32_t Transform(Call&& call) {
  Refloom::ISpecialTransformService* service = GetTransformService();
  if (!service) return 0;
  // Starting from 0 makes a call that succeeds without writing an answer read as no conversion; a
  // negative answer counts the same.
  std::int32_t out = 0;
  if (call(*service, &out) != HVServices::kNoError || out < 0) return 0;
  return out;
}

}  // namespace

std::vector<EngineFieldCatalog::Field> EngineFieldCatalog::TypeFields(std::int32_t globalType) {
  CBasePtr<HVServices::IReferenceTypeInfo> type = EngineType(globalType);
  std::vector<Field> fields;
  HVServices::FieldID field = 0;
  // A type whose first field cannot be had gives an empty list and no exception.
  if (type->GetFirstField(&field) != HVServices::kNoError) return fields;
  // Field number 0 ends the walk.
  while (field != 0) {
    CBasePtr<HVServices::IString> label;
    // A failure partway keeps what was gathered: if the third label fails, the first two fields
    // are returned.
    if (type->GetFieldLabel(field, label.Out()) != HVServices::kNoError) break;
    fields.push_back({field, Text(label.get())});
    // Reset on each round, so a call that leaves it unwritten ends the loop and does not repeat a
    // field.
    HVServices::FieldID next = 0;
    if (type->GetNextField(field, &next) != HVServices::kNoError) break;
    field = next;
  }
  return fields;
}

std::wstring EngineFieldCatalog::TypeName(std::int32_t globalType) {
  CBasePtr<HVServices::IReferenceTypeInfo> type = EngineType(globalType);
  CBasePtr<HVServices::IString> name;
  ThrowOnError(type->GetName(name.Out()));
  return Text(name.get());
}

std::optional<std::wstring> EngineFieldCatalog::FieldName(std::int32_t globalType,
                                                          std::int32_t globalField) {
  // An unknown type still throws; only a label that cannot be had gives nullopt.
  CBasePtr<HVServices::IReferenceTypeInfo> type = EngineType(globalType);
  CBasePtr<HVServices::IString> label;
  if (type->GetFieldLabel(globalField, label.Out()) != HVServices::kNoError) return std::nullopt;
  return Text(label.get());
}

std::int32_t EngineFieldCatalog::LocalToGlobalType(std::int32_t local) {
  return Transform([&](Refloom::ISpecialTransformService& s, std::int32_t* out) {
    return s.LocalToGlobalRefType(local, out);
  });
}

std::int32_t EngineFieldCatalog::GlobalToLocalType(std::int32_t global) {
  return Transform([&](Refloom::ISpecialTransformService& s, std::int32_t* out) {
    return s.GlobalToLocalRefType(global, out);
  });
}

std::int32_t EngineFieldCatalog::GlobalToLocalField(std::int32_t global) {
  return Transform([&](Refloom::ISpecialTransformService& s, std::int32_t* out) {
    return s.GlobalToLocalFieldID(global, out);
  });
}

std::int32_t EngineFieldCatalog::LocalToGlobalField(std::int32_t local) {
  return Transform([&](Refloom::ISpecialTransformService& s, std::int32_t* out) {
    return s.LocalToGlobalFieldID(local, out);
  });
}
