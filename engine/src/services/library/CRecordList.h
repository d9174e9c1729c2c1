#pragma once

#include "HVServices/IRecordList.h"
#include "Ovalith/CBaseObject.h"
#include "engine/src/storage/RecordList.h"

namespace ozcore {

class CDatabaseService;

// A record list: keys of records of any open library, in order.
class CRecordList : public Ovalith::CBaseObject<HVServices::IRecordList> {
 public:
  static CRecordList* Create(CDatabaseService& service, OZ::Store::RecordList list = {});
  // The entries of any record list, ours or another implementation's.
  static HVServices::HVResult ToNative(HVServices::IRecordList* list, OZ::Store::RecordList& out);
  // The same to read, with no copy of a list the engine holds: `entries` points at ours, or at
  // `held`, into which any other list's are read.
  static HVServices::HVResult Entries(HVServices::IRecordList* list, OZ::Store::RecordList& held,
                                      const OZ::Store::RecordList*& entries);

  OZ::Store::RecordList& List() { return m_list; }
  const OZ::Store::RecordList& List() const { return m_list; }
  CDatabaseService& Service() const { return m_service; }

  std::int64_t GetCount() noexcept override;
  HVServices::HVResult GetRecordKey(std::int64_t index,
                                    HVServices::IString** key) noexcept override;
  HVServices::HVResult GetRecordDatabase(const char* key,
                                         HVServices::IDatabase** database) noexcept override;
  HVServices::HVResult SortRecords(const char* sortXml) noexcept override;
  HVServices::HVResult AddRecordKey(const char* key) noexcept override;
  HVServices::HVResult CopyRange(std::int64_t first, std::int64_t count,
                                 HVServices::IRecordList** copy) noexcept override;
  HVServices::HVResult RemoveAll() noexcept override;
  HVServices::HVResult AppendList(HVServices::IRecordList* other) noexcept override;
  HVServices::HVResult Union(HVServices::IRecordList* other) noexcept override;
  HVServices::HVResult Copy(HVServices::IRecordList** copy) noexcept override;
  HVServices::HVResult Intersect(HVServices::IRecordList* other) noexcept override;
  HVServices::HVResult Difference(HVServices::IRecordList* other) noexcept override;
  HVServices::HVResult RemoveList(HVServices::IRecordList* other) noexcept override;
  HVServices::HVResult RemoveRecordKey(const char* key) noexcept override;

 private:
  CRecordList(CDatabaseService& service, OZ::Store::RecordList list)
      : m_service(service), m_list(std::move(list)) {}
  template <class Op>
  HVServices::HVResult WithOther(HVServices::IRecordList* other, Op op);
  // For an intersection or difference: a group as bits read straight from its members, with
  // no list of them made.
  template <class Op, class BitsOp>
  HVServices::HVResult WithOther(HVServices::IRecordList* other, Op op, BitsOp bitsOp);

  CDatabaseService& m_service;
  OZ::Store::RecordList m_list;
};

}  // namespace ozcore
