#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Common/CStyledString.h"
#include "mfc/CString.h"
#include "wordaddin/link/CAEDispatchDriver.h"
#include "wordaddin/wt/Citation.h"
#include "wordaddin/wt/FormatSpec.h"
#include "wordaddin/wt/SearchSpec.h"

namespace WT {

// A search result of the application, addressed by the id the application
// gave it; released on the application's side when this goes.
class WTRecordSet {
 public:
  WTRecordSet(std::uint64_t remoteID, pid_t peer);

  std::int32_t GetCount();
  RecordSetRow GetRow(std::int32_t row);
  std::vector<RecordSetRow> GetRange(std::int32_t first, std::int32_t last);
  void Sort(std::int32_t column, bool ascending);
  Citation GetCitation(RecordID id);
  CString GetDatabase(RecordID id);
  std::vector<CStyledString> GetPreview(RecordID id);

 private:
  Link::CAEDispatchDriver driver_;
};

// The desktop application as the add-in's reference source. Calls that find
// the application not running report it and end with CUserException*.
class WTServer {
 public:
  WTServer();

  // Makes sure the application runs; CUserException* (reported) when not.
  void Connect();
  bool CanService();
  std::vector<CString> GetLibList();
  CString GetDefaultLibraryFolder();
  void OpenLibrary(const CString& path);
  // Null when nothing was found.
  std::unique_ptr<WTRecordSet> SearchLibrary(const SearchSpec& search, std::int32_t sinkID);
  // The citation is filled in from the application's record.
  bool ResolveUnformatted(const CString& text, Citation& citation, std::int32_t sinkID, bool flag);
  // The result arrives later as the event "FBIB".
  void FormatBibliography(const FormatSpec& spec);
  std::vector<CStyledString> GetRecordPreview(const CString& text);

 private:
  std::optional<pf::ae::Event> Call(std::int32_t dispatchID,
                                    const std::vector<pf::ae::Descriptor>& args);

  Link::CAEDispatchDriver driver_;
};

}  // namespace WT
