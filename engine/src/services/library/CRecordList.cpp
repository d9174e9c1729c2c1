/*
 * Keeps an ordered list of record references, each a library handle and a record number, and
 * combines it with other lists. The other list may be of any implementation: one of the engine's
 * own is read in place, a group is read as bits or through a copy, and anything else key by key.
 * Operations change the list and not the records it refers to. Sorting is passed to QueryCalls,
 * and finding a record's database to the service.
 */
#include "engine/src/services/library/CRecordList.h"

#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/groups/CGroup.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/query/QueryCalls.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Store::RecordBits;
using OZ::Store::RecordList;
using OZ::Store::RecordRef;

CRecordList* CRecordList::Create(CDatabaseService& service, RecordList list) {
  return new CRecordList(service, std::move(list));
}

// `out` is emptied first, so it must not be the entries of `list` itself. On an error partway it
// holds the keys read so far.
HVResult CRecordList::ToNative(HVServices::IRecordList* list, RecordList& out) {
  out.clear();
  if (!list) return CEngineCall::Fail(HVServices::kErrNullParameter, "No record list.");
  if (auto* mine = dynamic_cast<CRecordList*>(list)) {
    out = mine->m_list;
    return HVServices::kNoError;
  }
  // A group is not a CRecordList, but its copy may be one; those entries can be moved out, as the
  // copy is dropped on return. If the copy is of another class, the group is read key by key
  // below.
  if (auto* group = dynamic_cast<CGroup*>(list)) {
    Ovalith::CBasePtr<HVServices::IRecordList> copy;
    if (HVResult rc = group->Copy(copy.Out())) return rc;
    if (auto* mine = dynamic_cast<CRecordList*>(copy.get())) {
      out = std::move(mine->m_list);
      return HVServices::kNoError;
    }
  }
  const std::int64_t count = list->GetCount();
  for (std::int64_t i = 0; i < count; ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (HVResult rc = list->GetRecordKey(i, key.Out())) return rc;
    RecordRef ref;
    // One key that does not parse fails the whole call, so a list is not silently shortened.
    if (!key || !RecordList::parseKey(key->c_str(), ref))
      return CEngineCall::Fail(HVServices::kErrMemory,
                               "A record list holds a key that is not one.");
    out.append(ref);
  }
  return HVServices::kNoError;
}

// The pointer returned goes into `list` or `held`, so it is good only while that one lives and is
// not changed. On failure it stays null; a null list fails in ToNative.
HVResult CRecordList::Entries(HVServices::IRecordList* list, RecordList& held,
                              const RecordList*& entries) {
  entries = nullptr;
  if (auto* mine = dynamic_cast<CRecordList*>(list)) {
    entries = &mine->m_list;
    return HVServices::kNoError;
  }
  if (HVResult rc = ToNative(list, held)) return rc;
  entries = &held;
  return HVServices::kNoError;
}

std::int64_t CRecordList::GetCount() noexcept {
  return static_cast<std::int64_t>(m_list.size());
}

HVResult CRecordList::GetRecordKey(std::int64_t index, HVServices::IString** key) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!key) return CEngineCall::Fail(HVServices::kErrNullParameter, "No key out.");
    *key = nullptr;
    // Positions count from 0: a list of 3 takes 0 to 2 and refuses -1 and 3. The sign is tested
    // before the cast to an unsigned type.
    if (index < 0 || static_cast<std::size_t>(index) >= m_list.size())
      return CEngineCall::Fail(HVServices::kErrMemory,
                               "The list has no record at position " + std::to_string(index) + ".");
    return CEngineCall::SetString(key,
                                  RecordList::keyOf(m_list.at(static_cast<std::size_t>(index))));
  });
}

HVResult CRecordList::GetRecordDatabase(const char* key,
                                        HVServices::IDatabase** database) noexcept {
  return m_service.GetDatabaseForKey(key, database);
}

// Reorders this list in place; no new list is made.
HVResult CRecordList::SortRecords(const char* sortXml) noexcept {
  return QueryCalls::Sort(*this, sortXml);
}

HVResult CRecordList::AddRecordKey(const char* key) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    RecordRef ref;
    if (!key || !RecordList::parseKey(key, ref))
      return CEngineCall::Fail(HVServices::kErrMemory,
                               std::string("Not a record key: ") + (key ? key : "(none)") + ".");
    // A key must also belong to a library that is open now. ToNative does not ask this: there a
    // key only has to parse.
    if (!m_service.DatabaseForHandle(ref.db))
      return CEngineCall::Fail(HVServices::kErrNoProperty,
                               std::string("No open library holds the record ") + key + ".");
    m_list.add(ref);
    return HVServices::kNoError;
  });
}

HVResult CRecordList::CopyRange(std::int64_t first, std::int64_t count,
                                HVServices::IRecordList** copy) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!copy) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *copy = nullptr;
    // Refused before the casts below, which would turn -1 into the largest unsigned value. A range
    // running past the end is left to RecordList::range.
    if (first < 0 || count < 0)
      return CEngineCall::Fail(HVServices::kErrMemory, "A negative range was asked for.");
    CRecordList* made = Create(
        m_service, m_list.range(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
    made->AddRef();
    *copy = made;
    return HVServices::kNoError;
  });
}

HVResult CRecordList::RemoveAll() noexcept {
  m_list.clear();
  return HVServices::kNoError;
}

// When `other` is this very list, `op` receives m_list as its argument while it changes m_list;
// keep that in mind when adding an operation.
template <class Op>
HVResult CRecordList::WithOther(HVServices::IRecordList* other, Op op) {
  return CEngineCall::Run([&]() -> HVResult {
    if (auto* mine = dynamic_cast<CRecordList*>(other)) {
      op(mine->m_list);
      return HVServices::kNoError;
    }
    RecordList native;
    if (HVResult rc = ToNative(other, native)) return rc;
    op(native);
    return HVServices::kNoError;
  });
}

template <class Op, class BitsOp>
HVResult CRecordList::WithOther(HVServices::IRecordList* other, Op op, BitsOp bitsOp) {
  if (auto* group = dynamic_cast<CGroup*>(other)) {
    // Run returns kNoError both when the bits were applied and when they were not usable, so this
    // flag tells the two apart. Without it, a group with unusable bits would skip the list route
    // below.
    bool done = false;
    if (HVResult rc = CEngineCall::Run([&]() -> HVResult {
          std::optional<RecordBits> bits;
          if (HVResult read = group->Bits(bits)) return read;
          if (!bits->usable()) return HVServices::kNoError;
          bitsOp(*bits);
          done = true;
          return HVServices::kNoError;
        }))
      return rc;
    if (done) return HVServices::kNoError;
  }
  return WithOther(other, op);
}

// Gives only the list form, as Union does, so a group is first copied into a list here.
HVResult CRecordList::AppendList(HVServices::IRecordList* other) noexcept {
  return WithOther(other, [&](const RecordList& l) { m_list.appendList(l); });
}

HVResult CRecordList::Union(HVServices::IRecordList* other) noexcept {
  return WithOther(other, [&](const RecordList& l) { m_list.unite(l); });
}

// An empty list can be copied too, since CopyRange accepts a count of 0.
HVResult CRecordList::Copy(HVServices::IRecordList** copy) noexcept {
  return CopyRange(0, static_cast<std::int64_t>(m_list.size()), copy);
}

// Which of the two functions runs depends on the kind of `other` and on whether its bits are
// usable, so both must give the same result. The same holds for Difference and RemoveList.
HVResult CRecordList::Intersect(HVServices::IRecordList* other) noexcept {
  return WithOther(
      other, [&](const RecordList& l) { m_list.intersect(l); },
      [&](const RecordBits& b) { m_list.intersect(b); });
}

HVResult CRecordList::Difference(HVServices::IRecordList* other) noexcept {
  return WithOther(
      other, [&](const RecordList& l) { m_list.subtract(l); },
      [&](const RecordBits& b) { m_list.subtract(b); });
}

// Does the same as Difference: both subtract `other` from this list.
HVResult CRecordList::RemoveList(HVServices::IRecordList* other) noexcept {
  return WithOther(
      other, [&](const RecordList& l) { m_list.subtract(l); },
      [&](const RecordBits& b) { m_list.subtract(b); });
}

HVResult CRecordList::RemoveRecordKey(const char* key) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    RecordRef ref;
    if (!key || !RecordList::parseKey(key, ref))
      return CEngineCall::Fail(HVServices::kErrMemory,
                               std::string("Not a record key: ") + (key ? key : "(none)") + ".");
    // An absent record is an error here, not a silent success. The record's library need not be
    // open, unlike in AddRecordKey, so entries of a closed library can still be taken out.
    if (!m_list.remove(ref))
      return CEngineCall::Fail(HVServices::kErrNoProperty,
                               std::string("The list does not hold ") + key + ".");
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
