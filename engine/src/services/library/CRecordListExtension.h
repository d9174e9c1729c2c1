/*
 * Declares the engine object that combines, sorts, copies and searches record lists for callers of
 * the Refloom interface. Lists come in as abstract HVServices pointers, while new lists, text and
 * flags go back through out parameters, so the HVResult return value is free to carry the error
 * code. The overrides are noexcept, so no exception may leave them. The object's one field is a
 * reference to the database service; everything else a call needs comes in as arguments.
 */
#pragma once

#include <string>

#include "Refloom/IRecordListExtension.h"
#include "engine/src/services/core/CEngineObject.h"
#include "engine/src/storage/FieldIds.h"

namespace ozcore {

// A forward declaration is enough here because the class holds just a reference; code that calls
// into the service needs its full header.
class CDatabaseService;

// Extension 105: set algebra on record lists, giving new lists.
class CRecordListExtension : public CEngineObject<Refloom::IRecordListExtension> {
 public:
  // The service is borrowed, not owned, so it must outlive this object.
  explicit CRecordListExtension(CDatabaseService& service) : m_service(service) {}

  HVServices::HVResult TypeToSelect(HVServices::IRecordList* list, const char* prefix,
                                    const char* sortXml, std::int64_t* row) noexcept override;
  HVServices::HVResult SortRecordList(HVServices::IRecordList* list, const char* sortXml,
                                      HVServices::IProgress* progress,
                                      std::int32_t flag) noexcept override;
  HVServices::HVResult TextOfRecords(HVServices::IRecordList* list, HVServices::IWideString** text,
                                     HVServices::IProgress* progress) noexcept override;
  HVServices::HVResult DoForSelected(HVServices::IRecordList* list,
                                     HVServices::IRecordList* selected,
                                     IDoForSelectedSink* sink) noexcept override;

  HVServices::HVResult Copy(HVServices::IRecordList* list,
                            HVServices::IRecordList** copy) noexcept override;
  HVServices::HVResult Union(HVServices::IRecordList* a, HVServices::IRecordList* b,
                             HVServices::IRecordList** result) noexcept override;
  HVServices::HVResult Intersection(HVServices::IRecordList* a, HVServices::IRecordList* b,
                                    HVServices::IRecordList** result) noexcept override;
  HVServices::HVResult Difference(HVServices::IRecordList* a, HVServices::IRecordList* b,
                                  HVServices::IRecordList** result) noexcept override;
  HVServices::HVResult FindDuplicates(HVServices::IRecordList* list, std::int32_t reserved,
                                      const char* sortXml, HVServices::IRecordList** later,
                                      std::int32_t reserved2, std::int32_t option,
                                      HVServices::IProgress* progress) noexcept override;
  HVServices::HVResult RemoveRecordKey(HVServices::IRecordList* list,
                                       const char* key) noexcept override;
  HVServices::HVResult Contains(HVServices::IRecordList* list, const char* key,
                                bool* found) noexcept override;

  // The user's citation delimiters and record-number marker.
  struct CitationMarks {
    // Held by value, so a set of marks stays usable on its own once fetched. With open "{", close
    // "}" and marker "#", record 12 by Smith from 2001 would read "{Smith, 2001 #12}" in the
    // format given below.
    std::wstring open, close, marker;
    static CitationMarks Current();
  };
  // A record's temporary citation, "{Author, Year #Number}".
  static std::wstring TemporaryCitation(const CitationMarks& marks, const std::wstring& authors,
                                        const std::wstring& year, OZ::Store::RecNo recno);

 private:
  // Op is a template parameter, so the body must be visible wherever Combine is instantiated; a
  // call from another source file would not link without it.
  template <class Op>
  HVServices::HVResult Combine(HVServices::IRecordList* a, HVServices::IRecordList* b,
                               HVServices::IRecordList** result, Op op);

  // Being a reference, it is bound once in the constructor and can never be null or pointed at
  // another service.
  CDatabaseService& m_service;
};

}  // namespace ozcore
