#pragma once

#include <cstdint>

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IProgress;
class IRecordList;
class IWideString;
}  // namespace HVServices

namespace Refloom {

// Extension 105: set algebra on record lists, giving new lists.
class IRecordListExtension : public Ovalith::IBase {
 public:
  // Told the rows of a list whose records another list holds; the caller owns
  // it (no reference count). False from it stops the walk.
  class IDoForSelectedSink {
   public:
    virtual ~IDoForSelectedSink() = default;
    virtual bool OnSelected(std::int32_t row) noexcept = 0;
  };

  [[nodiscard]] virtual HVServices::HVResult Reserved4() noexcept {
    return HVServices::kErrNotImplemented;
  }
  // The first row whose text in the sort's first field begins with the typed
  // prefix (UTF-8), ignoring case and accents; kErrNoProperty and -1 when none does.
  [[nodiscard]] virtual HVServices::HVResult TypeToSelect(HVServices::IRecordList* list,
                                                          const char* prefix, const char* sortXml,
                                                          std::int64_t* row) noexcept = 0;
  // Sorts a list in place by a "recordlist_sort" order; the flag is 1. The
  // progress is begun and ended; a cancel leaves the list as it was (kErrCancelled).
  [[nodiscard]] virtual HVServices::HVResult SortRecordList(HVServices::IRecordList* list,
                                                            const char* sortXml,
                                                            HVServices::IProgress* progress,
                                                            std::int32_t flag) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Copy(HVServices::IRecordList* list,
                                                  HVServices::IRecordList** copy) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Union(HVServices::IRecordList* a,
                                                   HVServices::IRecordList* b,
                                                   HVServices::IRecordList** result) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Intersection(
      HVServices::IRecordList* a, HVServices::IRecordList* b,
      HVServices::IRecordList** result) noexcept = 0;
  // The records of a that b lacks.
  [[nodiscard]] virtual HVServices::HVResult Difference(
      HVServices::IRecordList* a, HVServices::IRecordList* b,
      HVServices::IRecordList** result) noexcept = 0;
  // Reduces a list in place to the references that have duplicates, each set of
  // duplicates together and in the sort's order, its first reference first; `later`
  // receives the others of each set. The sort order ("recordlist_sort") names the
  // fields compared; option 5 compares them ignoring case, blanks and punctuation,
  // 0 compares them exactly. A cancel answers kErrCancelled and leaves the list as it was.
  [[nodiscard]] virtual HVServices::HVResult FindDuplicates(
      HVServices::IRecordList* list, std::int32_t reserved, const char* sortXml,
      HVServices::IRecordList** later, std::int32_t reserved2, std::int32_t option,
      HVServices::IProgress* progress) noexcept = 0;
  // The records as temporary citations, "{Author, Year #Number}" one after the
  // other, with the user's citation delimiters and record-number marker.
  [[nodiscard]] virtual HVServices::HVResult TextOfRecords(
      HVServices::IRecordList* list, HVServices::IWideString** text,
      HVServices::IProgress* progress) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Reserved13() noexcept {
    return HVServices::kErrNotImplemented;
  }
  [[nodiscard]] virtual HVServices::HVResult RemoveRecordKey(HVServices::IRecordList* list,
                                                             const char* key) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Contains(HVServices::IRecordList* list,
                                                      const char* key, bool* found) noexcept = 0;
  // Tells the sink each row of `list` whose record `selected` holds, in order.
  [[nodiscard]] virtual HVServices::HVResult DoForSelected(HVServices::IRecordList* list,
                                                           HVServices::IRecordList* selected,
                                                           IDoForSelectedSink* sink) noexcept = 0;
};

}  // namespace Refloom
