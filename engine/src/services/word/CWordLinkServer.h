#pragma once

#include <memory>

#include "wordaddin/link/ILinkServer.h"
#include "wordaddin/link/LinkServer.h"

namespace ozcore {

class CRequest;

// The engine's answers to the word processor's add-in. The libraries are the
// ones the application has open; searching, resolving temporary citations and
// formatting are not served yet and answer "nothing found" or an empty result.
class CWordLinkServer : public WT::Link::ILinkServer {
 public:
  explicit CWordLinkServer(CRequest& request) : m_request(request) {}

  bool CanService() override;
  std::vector<CString> GetLibList() override;
  CString GetDefaultLibraryFolder() override;
  void OpenLibrary(const CString& path) override;
  std::optional<std::uint64_t> SearchLibrary(const WT::SearchSpec& search,
                                             std::int32_t sinkID) override;
  bool ResolveUnformatted(const CString& text, WT::Citation& citation, std::int32_t sinkID,
                          bool flag) override;
  WT::FormatResult FormatBibliography(const WT::FormatSpec& spec) override;
  std::vector<CStyledString> GetRecordPreview(const CString& text) override;
  std::int32_t GetCount(std::uint64_t set) override;
  std::vector<WT::RecordSetRow> GetRange(std::uint64_t set, std::int32_t first,
                                         std::int32_t last) override;
  std::optional<WT::Citation> GetCitation(std::uint64_t set, WT::RecordID id) override;
  CString GetDatabase(std::uint64_t set, WT::RecordID id) override;
  void ReleaseRecordSet(std::uint64_t set) override;
  void OnApplicationChanged() override;

 private:
  CRequest& m_request;
};

// Installs the add-in's "PNWS" handler on the process's event link at Init.
void InstallWordLinkServices(CRequest& request);

}  // namespace ozcore
