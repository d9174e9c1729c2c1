#include "app/core/Services/IPrefsServiceImp.h"

#include <new>

#include "HVServices/FieldIds.h"
#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/UserDefaults.h"
#include "pf/Value.h"

namespace Refloom {

namespace {

using HVServices::Fields;

constexpr const char* kExactIgnoreKey = "duplicatesExactIgnore";
constexpr const char* kSelectedFieldsKey = "duplicatesSelectedFields";
constexpr const char* kFieldListName = "Find Duplicates Fields";

// The engine's field list, owned.
Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> GetDuplicatesRefType() {
  HVServices::HVResult why = 0;
  auto table = GetReferenceTypeTable(&why);
  HVServices::FailOnError(why);
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> list;
  HVServices::FailOnError(table->GetFieldList(kFieldListName, list.Out()));
  if (!list) HVServices::FailOnError(HVServices::kErrGeneric);
  return list;
}

// Calls visit with each field id of the list, in order, until it answers false.
template <class Visit>
void WalkFields(HVServices::IReferenceTypeInfo& list, Visit visit) {
  HVServices::FieldID field = 0;
  HVServices::FailOnError(list.GetFirstField(&field));
  while (field != 0) {
    if (!visit(field)) return;
    HVServices::FieldID next = 0;
    HVServices::FailOnError(list.GetNextField(field, &next));
    field = next;
  }
}

}  // namespace

IPrefsServiceImp* IPrefsServiceImp::CreateInstance() noexcept {
  return new (std::nothrow) IPrefsServiceImp();
}

HVServices::HVResult IPrefsServiceImp::raw_GetDefaultFindDuplicates(
    FindDuplicatesSpec* spec) noexcept {
  if (!spec) return HVServices::kErrNullParameter;
  *spec = FindDuplicatesSpec{};
  spec->match = true;
  for (HVServices::FieldID id : {Fields::kAuthor, Fields::kYear, Fields::kTitle, Fields::kType})
    spec->fields[spec->count++] = id;
  return HVServices::kNoError;
}

HVServices::HVResult IPrefsServiceImp::raw_GetFindDuplicates(FindDuplicatesSpec* spec) noexcept {
  if (!spec) return HVServices::kErrNullParameter;
  try {
    pf::UserDefaults& defaults = ApplicationUserDefaults();
    std::optional<pf::Value> exact = defaults.objectForKey(kExactIgnoreKey);
    std::optional<std::vector<std::string>> selected =
        defaults.stringArrayForKey(kSelectedFieldsKey);
    if (!exact || !selected) return raw_GetDefaultFindDuplicates(spec);
    FindDuplicatesSpec read;
    read.match = exact->integerValue(0) == 1;
    SetCheckBoxValues(*selected, read);
    *spec = read;
    return HVServices::kNoError;
  } catch (short code) {
    return code;
  } catch (...) {
    Common::LogCaught();
    return HVServices::kErrGeneric;
  }
}

HVServices::HVResult IPrefsServiceImp::raw_SetFindDuplicates(
    const FindDuplicatesSpec* spec) noexcept {
  if (!spec) return HVServices::kErrNullParameter;
  try {
    pf::Value::Array values;
    for (std::string& v : GetCheckBoxValues(*spec))
      values.emplace_back(std::move(v));
    pf::UserDefaults& defaults = ApplicationUserDefaults();
    if (!defaults.setInteger(kExactIgnoreKey, spec->match ? 1 : 0) ||
        !defaults.setObject(kSelectedFieldsKey, pf::Value(std::move(values))))
      return HVServices::kErrWritePermission;
    return HVServices::kNoError;
  } catch (short code) {
    return code;
  } catch (...) {
    Common::LogCaught();
    return HVServices::kErrGeneric;
  }
}

std::vector<std::string> GetCheckBoxValues(const FindDuplicatesSpec& spec) {
  const int count = spec.count < 0                                ? 0
                    : spec.count > FindDuplicatesSpec::kMaxFields ? FindDuplicatesSpec::kMaxFields
                                                                  : spec.count;
  std::vector<std::string> values;
  auto list = GetDuplicatesRefType();
  WalkFields(*list, [&](HVServices::FieldID field) {
    bool selected = false;
    for (int i = 0; i < count; ++i)
      if (spec.fields[i] == field) selected = true;
    values.emplace_back(selected ? "1" : "0");
    return true;
  });
  return values;
}

void SetCheckBoxValues(const std::vector<std::string>& values, FindDuplicatesSpec& spec) {
  spec.count = 0;
  auto list = GetDuplicatesRefType();
  std::size_t index = 0;
  WalkFields(*list, [&](HVServices::FieldID field) {
    if (index >= values.size()) return false;
    // A stored array may select more fields than the settings hold.
    if (values[index++] == "1" && spec.count < FindDuplicatesSpec::kMaxFields)
      spec.fields[spec.count++] = field;
    return true;
  });
}

}  // namespace Refloom
