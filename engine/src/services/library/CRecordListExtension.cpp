#include "engine/src/services/library/CRecordListExtension.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CRecordList.h"
#include "engine/src/services/library/CRecordListExtension.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CRecordList.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Store::RecordList;

template <class Op>
HVResult CRecordListExtension::Combine(HVServices::IRecordList* a, HVServices::IRecordList* b,
                                       HVServices::IRecordList** result, Op op) {
  return CEngineCall::Run([&]() -> HVResult {
    if (!result) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *result = nullptr;
    RecordList left, right;
    if (HVResult rc = CRecordList::ToNative(a, left)) return rc;
    if (b) {
      if (HVResult rc = CRecordList::ToNative(b, right)) return rc;
    }
    op(left, right);
    CRecordList* made = CRecordList::Create(m_service, std::move(left));
    made->AddRef();
    *result = made;
    return HVServices::kNoError;
  });
}

HVResult CRecordListExtension::Copy(HVServices::IRecordList* list,
                                    HVServices::IRecordList** copy) noexcept {
  return Combine(list, nullptr, copy, [](RecordList&, const RecordList&) {});
}

HVResult CRecordListExtension::Union(HVServices::IRecordList* a, HVServices::IRecordList* b,
                                     HVServices::IRecordList** result) noexcept {
  if (!b) return CEngineCall::Fail(HVServices::kErrNullParameter, "No second list.");
  return Combine(a, b, result, [](RecordList& l, const RecordList& r) { l.unite(r); });
}

HVResult CRecordListExtension::Intersection(HVServices::IRecordList* a, HVServices::IRecordList* b,
                                            HVServices::IRecordList** result) noexcept {
  if (!b) return CEngineCall::Fail(HVServices::kErrNullParameter, "No second list.");
  return Combine(a, b, result, [](RecordList& l, const RecordList& r) { l.intersect(r); });
}

HVResult CRecordListExtension::Difference(HVServices::IRecordList* a, HVServices::IRecordList* b,
                                          HVServices::IRecordList** result) noexcept {
  if (!b) return CEngineCall::Fail(HVServices::kErrNullParameter, "No second list.");
  return Combine(a, b, result, [](RecordList& l, const RecordList& r) { l.subtract(r); });
}

HVResult CRecordListExtension::RemoveRecordKey(HVServices::IRecordList* list,
                                               const char* key) noexcept {
  if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record list.");
  return list->RemoveRecordKey(key);
}

HVResult CRecordListExtension::Contains(HVServices::IRecordList* list, const char* key,
                                        bool* found) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!found) return CEngineCall::Fail(HVServices::kErrNullParameter, "No answer out.");
    *found = false;
    OZ::Store::RecordRef ref;
    if (!key || !RecordList::parseKey(key, ref))
      return CEngineCall::Fail(HVServices::kErrMemory,
                               std::string("Not a record key: ") + (key ? key : "(none)") + ".");
    if (auto* mine = dynamic_cast<CRecordList*>(list)) {
      *found = mine->List().contains(ref);
      return HVServices::kNoError;
    }
    RecordList native;
    if (HVResult rc = CRecordList::ToNative(list, native)) return rc;
    *found = native.contains(ref);
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
