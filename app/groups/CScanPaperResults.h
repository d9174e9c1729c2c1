#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"

// One scanned citation: what the engine found for it in the open libraries.
struct ScanPaperResult {
  std::wstring citation;
  std::int32_t count = 0;
  std::int32_t matched = 0;
  std::int32_t unmatched = 0;
  std::int32_t ambiguous = 0;
  std::vector<std::wstring> databases;
  std::vector<std::wstring> recordNumbers;
  // Each found reference as a "RecordID" element, which the library list resolves.
  std::vector<std::string> recordReferences;
};

// The table of a paper scan: the engine's answer (a "ScanPaper" document of "ScanLine"
// elements) as rows and totals, filtered by the categories the scan window shows.
class CScanPaperResults {
 public:
  CScanPaperResults() = default;
  virtual ~CScanPaperResults() = default;

  // Resets the totals and appends one row per citation; the caller empties the rows.
  void parse_result(const std::string& xml);
  // The rows with a non-zero value in at least one chosen category.
  std::uint32_t get_num_rows(bool matched, bool unmatched, bool ambiguous) const;
  // The nth of those rows, or an empty row.
  ScanPaperResult get_result(std::uint32_t index, bool matched, bool unmatched,
                             bool ambiguous) const;

  std::int32_t ambiguousTotal = 0;
  std::int32_t matchedTotal = 0;
  std::int32_t unmatchedTotal = 0;
  std::vector<ScanPaperResult> rows;
};

// The "Scan Paper" automatic groups: one in each open library that holds picked references.
namespace ScanPaper {

// Libraries in the order of their objects.
struct LibraryOrder {
  bool operator()(const Ovalith::CBasePtr<HVServices::IDatabase>& a,
                  const Ovalith::CBasePtr<HVServices::IDatabase>& b) const {
    return std::less<const HVServices::IDatabase*>()(a.get(), b.get());
  }
};
using RecordsByLibrary = std::map<Ovalith::CBasePtr<HVServices::IDatabase>,
                                  Ovalith::CBasePtr<HVServices::IRecordList>, LibraryOrder>;

// The groups' name, localized, as UTF-8.
std::string scanPaperAutogroupName();
// Posts the group with the records to each library in turn; the first failure ends it.
void CreateAutoGroups(const std::string& name, const std::string& fileType,
                      const RecordsByLibrary& records);
// Deletes the group of that name from every open library; the first failure ends it.
void DeleteAutoGroups(const std::string& name);

}  // namespace ScanPaper
