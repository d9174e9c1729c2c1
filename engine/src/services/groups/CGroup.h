#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "HVServices/IGroup.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/RecordList.h"

namespace ozcore {

class CDatabase;

// One group of a library. As a record list it shows the members the database
// view holds (the library's, or the trash's); changing the list changes the
// group's members at once. Members are listed in record-number order unless
// the list was sorted since the library last changed.
class CGroup : public Ovalith::CBaseObject<HVServices::IGroup> {
 public:
  // A new object with a count of 0.
  static CGroup* Create(CDatabase& database, std::int64_t id);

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

  HVServices::HVResult GetID(HVServices::IString** id) noexcept override;
  HVServices::HVResult GetName(HVServices::IString** name) noexcept override;
  HVServices::HVResult GetType(std::int32_t* type) noexcept override;
  HVServices::HVResult SetName(const char* name) noexcept override;
  HVServices::HVResult GetProperty(const char* name, HVServices::IString** value) noexcept override;
  HVServices::HVResult SetProperty(const char* name, const char* value) noexcept override;

  std::int64_t Id() const { return m_id; }
  // The members as bits of the view's records, for a set operation of another list; unusable
  // bits when the numbers are too sparse for them.
  HVServices::HVResult Bits(std::optional<OZ::Store::RecordBits>& bits);

 protected:
  ~CGroup() override;

 private:
  CGroup(CDatabase& database, std::int64_t id);

  // The members as the view shows them, read again when the library changed.
  HVServices::HVResult Members(const std::vector<OZ::Store::RecNo>*& members);
  // Each member in list order, from the kept members when they are current; members read
  // for it are not kept, as the caller builds its own list or bits.
  HVServices::HVResult EachMember(const std::function<void(OZ::Store::RecNo)>& take);
  // This library's records of another list; records of other libraries are
  // `foreign` (and left out).
  HVServices::HVResult NumbersOf(HVServices::IRecordList* other,
                                 std::vector<OZ::Store::RecNo>& recnos, bool* foreign);
  HVServices::HVResult Change(const std::vector<OZ::Store::RecNo>& recnos, int how);

  Ovalith::CBasePtr<CDatabase> m_database;
  std::int64_t m_id;
  std::vector<OZ::Store::RecNo> m_members;
  std::int64_t m_generation = -1;
};

}  // namespace ozcore
