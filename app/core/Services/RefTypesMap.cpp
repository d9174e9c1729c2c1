#include "app/core/Services/RefTypesMap.h"

#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/RefTypeIds.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Services/EngineServices.h"
#include "pf/TextConversion.h"

namespace Refloom {

namespace {

using HVServices::FieldID;
using HVServices::HVResult;
using HVServices::ReferenceTypeID;
using Ovalith::CBasePtr;

void RaiseOnError(HVResult code) {
  if (code != HVServices::kNoError) throw static_cast<std::int16_t>(code);
}

CBasePtr<HVServices::IReferenceTypeTable> TableOf(HVServices::IReferenceType& service) {
  CBasePtr<HVServices::IReferenceTypeTable> table;
  RaiseOnError(service.GetReferenceTypeTable(table.Out()));
  if (!table) throw static_cast<std::int16_t>(HVServices::kErrGeneric);
  return table;
}

CBasePtr<HVServices::IReferenceTypeInfo> TypeOf(HVServices::IReferenceTypeTable& table,
                                                ReferenceTypeID id) {
  CBasePtr<HVServices::IReferenceTypeInfo> type;
  RaiseOnError(table.GetTypeByID(id, type.Out()));
  if (!type) throw static_cast<std::int16_t>(HVServices::kErrGeneric);
  return type;
}

std::wstring Wide(HVServices::IString* text) {
  return text ? pf::utf8ToWideReplacing(text->c_str()) : std::wstring();
}

std::wstring Wide(HVServices::IWideString* text) {
  return text ? std::wstring(text->c_str()) : std::wstring();
}

std::wstring DefaultName(HVServices::IReferenceType& service, ReferenceTypeID type) {
  CBasePtr<HVServices::IWideString> name;
  RaiseOnError(service.GetDefaultTypeName(type, name.Out()));
  return Wide(name.get());
}

std::wstring DefaultLabel(HVServices::IReferenceType& service, ReferenceTypeID type,
                          FieldID field) {
  CBasePtr<HVServices::IWideString> label;
  RaiseOnError(service.GetDefaultFieldLabel(type, field, label.Out()));
  return Wide(label.get());
}

}  // namespace

void LoadRefTypesMap(RefTypesMap& map, RefTypeFieldList& fields) {
  HVServices::IReferenceType* service = GetRefTypeService();
  if (!service) return;
  fields.clear();
  CBasePtr<HVServices::IReferenceTypeTable> table = TableOf(*service);
  CBasePtr<HVServices::IReferenceTypeInfo> generic = TypeOf(*table, HVServices::RefTypes::kGeneric);
  const std::int32_t count = table->GetCount();
  for (std::int32_t index = 0; index < count; ++index) {
    CBasePtr<HVServices::IReferenceTypeInfo> type;
    if (table->GetTypeAt(index, type.Out()) != HVServices::kNoError || !type) continue;
    CBasePtr<HVServices::IString> name;
    if (type->GetName(name.Out()) != HVServices::kNoError) continue;
    RefTypeInfo entry{Wide(name.get()), {}};
    ReferenceTypeID id = 0;
    if (type->GetID(&id) != HVServices::kNoError) continue;

    FieldID field = 0;
    RaiseOnError(generic->GetFirstField(&field));
    while (field != 0) {
      CBasePtr<HVServices::IString> genericLabel;
      if (generic->GetFieldLabel(field, genericLabel.Out()) != HVServices::kNoError) break;
      if (id == HVServices::RefTypes::kGeneric) fields.push_back(field);
      CBasePtr<HVServices::IString> label;
      const bool uses = type->GetFieldLabel(field, label.Out()) == HVServices::kNoError;
      entry.fieldNames.emplace(field, uses ? Wide(label.get()) : std::wstring());
      FieldID next = 0;
      if (generic->GetNextField(field, &next) != HVServices::kNoError) break;
      field = next;
    }
    map[id] = std::move(entry);
  }
}

void LoadRefTypesMapWithDefault(ReferenceTypeID type, RefTypesMap& map,
                                const RefTypeFieldList& fields) {
  HVServices::IReferenceType* service = GetRefTypeService();
  if (!service) return;
  CBasePtr<HVServices::IReferenceTypeTable> table = TableOf(*service);
  (void)TypeOf(*table, type);
  RefTypeInfo entry{DefaultName(*service, type), {}};
  for (FieldID field : fields)
    entry.fieldNames.emplace(field, DefaultLabel(*service, type, field));
  map[type] = std::move(entry);
}

void LoadRefTypesMapWithDefaults(RefTypesMap& map, const RefTypeFieldList& fields) {
  HVServices::IReferenceType* service = GetRefTypeService();
  if (!service) return;
  CBasePtr<HVServices::IReferenceTypeTable> table = TableOf(*service);
  const std::int32_t count = table->GetCount();
  for (std::int32_t index = 0; index < count; ++index) {
    CBasePtr<HVServices::IReferenceTypeInfo> type;
    if (table->GetTypeAt(index, type.Out()) != HVServices::kNoError || !type) continue;
    ReferenceTypeID id = 0;
    RaiseOnError(type->GetID(&id));
    LoadRefTypesMapWithDefault(id, map, fields);
  }
}

void LoadRefTypesMapFromFile(RefTypesMap& map, RefTypeFieldList& fields, const std::string& path) {
  HVServices::IReferenceType* service = GetRefTypeService();
  if (!service) return;
  (void)TableOf(*service);
  RaiseOnError(service->LoadTable(path.c_str()));
  // Whatever happens while reading it, the engine goes back to its own stored table.
  struct Restore {
    HVServices::IReferenceType* service;
    bool done = false;
    ~Restore() {
      if (!done) (void)service->LoadTable(nullptr);
    }
  } restore{service};
  LoadRefTypesMap(map, fields);
  restore.done = true;
  RaiseOnError(service->LoadTable(nullptr));
}

namespace {

void ApplyRefTypesMap(HVServices::IReferenceType& service, HVServices::IReferenceTypeTable& table,
                      const RefTypesMap& map) {
  for (const auto& [id, entry] : map) {
    (void)TypeOf(table, id);
    RaiseOnError(service.SetTypeName(id, pf::wideToUtf8Replacing(entry.name).c_str()));
    for (const auto& [field, label] : entry.fieldNames)
      (void)service.SetFieldLabel(id, field, pf::wideToUtf8Replacing(label).c_str());
  }
}

}  // namespace

void SaveRefTypesMap(const RefTypesMap& map, const std::optional<std::string>& path) {
  HVServices::IReferenceType* service = GetRefTypeService();
  if (!service) return;
  CBasePtr<HVServices::IReferenceTypeTable> table = TableOf(*service);
  if (!path) ApplyRefTypesMap(*service, *table, map);
  // A table that could not be written is the caller's failure, not a success.
  RaiseOnError(service->SaveTable(path ? path->c_str() : nullptr));
}

void ExportRefTypesMap(const RefTypesMap& map, const std::string& path) {
  HVServices::IReferenceType* service = GetRefTypeService();
  if (!service) return;
  CBasePtr<HVServices::IReferenceTypeTable> table = TableOf(*service);
  // The engine goes back to its stored table whatever happens.
  struct Restore {
    HVServices::IReferenceType* service;
    ~Restore() { (void)service->LoadTable(nullptr); }
  } restore{service};
  ApplyRefTypesMap(*service, *table, map);
  RaiseOnError(service->SaveTable(path.c_str()));
}

bool IsRefTypesMapModified(ReferenceTypeID type, const RefTypesMap& map,
                           const RefTypeFieldList& fields) {
  HVServices::IReferenceType* service = GetRefTypeService();
  if (!service) return false;
  CBasePtr<HVServices::IReferenceTypeTable> table = TableOf(*service);
  (void)TypeOf(*table, type);
  auto it = map.find(type);
  if (it == map.end()) return false;
  if (it->second.name != DefaultName(*service, type)) return true;
  for (FieldID field : fields) {
    auto label = it->second.fieldNames.find(field);
    if (label == it->second.fieldNames.end()) continue;
    if (label->second != DefaultLabel(*service, type, field)) return true;
  }
  return false;
}

bool LoadRefTypeInfoName(ReferenceTypeID type, const std::wstring& name, RefTypeInfo& entry) {
  if (!name.empty()) {
    entry.name = name;
    return true;
  }
  try {
    HVServices::IReferenceType* service = GetRefTypeService();
    if (service) {
      CBasePtr<HVServices::IReferenceTypeTable> table = TableOf(*service);
      CBasePtr<HVServices::IReferenceTypeInfo> info = TypeOf(*table, type);
      CBasePtr<HVServices::IString> current;
      if (info->GetName(current.Out()) == HVServices::kNoError)
        entry.name = L"." + Wide(current.get());
    }
  } catch (std::int16_t) {
    // The engine's code for a type it does not have: the name stays as it was.
  }
  return !entry.name.empty();
}

}  // namespace Refloom
