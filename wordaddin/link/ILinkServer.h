#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/Common/CStyledString.h"
#include "mfc/CString.h"
#include "wordaddin/wt/Citation.h"
#include "wordaddin/wt/FormatResult.h"
#include "wordaddin/wt/FormatSpec.h"
#include "wordaddin/wt/SearchSpec.h"

namespace WT::Link {

// What the application offers the add-in: LinkServer turns the add-in's calls
// into these and their answers into replies. Record sets are named by ids the
// implementation hands out; the add-in releases each one once.
class ILinkServer {
 public:
  virtual ~ILinkServer() = default;

  virtual bool CanService() = 0;
  virtual std::vector<CString> GetLibList() = 0;
  virtual CString GetDefaultLibraryFolder() = 0;
  virtual void OpenLibrary(const CString& path) = 0;
  // The id of the result set; nullopt when the search found nothing or failed.
  virtual std::optional<std::uint64_t> SearchLibrary(const SearchSpec& search,
                                                     std::int32_t sinkID) = 0;
  // Fills the citation from its temporary text; false when no record matches.
  virtual bool ResolveUnformatted(const CString& text, Citation& citation, std::int32_t sinkID,
                                  bool flag) = 0;
  virtual FormatResult FormatBibliography(const FormatSpec& spec) = 0;
  virtual std::vector<CStyledString> GetRecordPreview(const CString& text) = 0;

  virtual std::int32_t GetCount(std::uint64_t set) = 0;
  virtual std::vector<RecordSetRow> GetRange(std::uint64_t set, std::int32_t first,
                                             std::int32_t last) = 0;
  virtual std::optional<Citation> GetCitation(std::uint64_t set, RecordID id) = 0;
  virtual CString GetDatabase(std::uint64_t set, RecordID id) = 0;
  // Orders the set by a display column.
  virtual void Sort(std::uint64_t /*set*/, std::int16_t /*column*/, bool /*ascending*/) {}
  // The record's preview lines, alternately a label and a value.
  virtual std::vector<CStyledString> GetPreview(std::uint64_t /*set*/, RecordID /*id*/) {
    return {};
  }
  virtual void ReleaseRecordSet(std::uint64_t set) = 0;

  // The add-in's notices (documents closed, preferences and key bindings changed).
  virtual void OnDocumentClosed(std::int32_t /*documentID*/) {}
  virtual void OnApplicationChanged() {}
  virtual void OnChangePrefs() {}
};

}  // namespace WT::Link
