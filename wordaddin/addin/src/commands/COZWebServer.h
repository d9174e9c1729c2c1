#pragma once

#include <memory>
#include <string>

#include "formats/link/IServer.h"

namespace WT {

class CSoapServer;

// The online library as the add-in's reference source: searches, temporary citations,
// formatting and the style lists go to the online library's service through CSoapServer;
// what only the desktop application does is nothing here. A failed call ends the command:
// silently after a cancel, else with the call's message.
class COZWebServer : public IServer {
 public:
  COZWebServer();
  ~COZWebServer() override;

  bool ValidateStyle(const CString& name) override;
  CString GetCurrentStyle() override;
  bool CanService() override { return true; }
  std::vector<CString> GetLibList() override { return {CString(L"Refloom online")}; }
  std::unique_ptr<IRecordSet> Search(const SearchSpec& search, std::int32_t sinkID) override;
  bool ResolveUnformatted(const CString& text, Citation& citation, std::int32_t sinkID,
                          bool flag) override;
  void FormatBibliography(const FormatSpec& spec) override;
  void EditRefs(const std::vector<Citation>& citations) override;
  void Help(std::int32_t topic) override;
  void GetStyleList(std::vector<CString>& names) override;
  void ActivateApp() override;
  // The record XML previewed with the add-in's own reference-type table.
  std::vector<CStyledString> GetRecordPreview(const CString& text) override;
  bool ImportsCitations() const override { return true; }
  void SetDelimiterPrefs(const CString& open, const CString& close) override;
  bool ValidateDelimiterPrefs(const CString& open, const CString& close) override;
  void GetFullStyleList(CString& source, std::vector<CString>& names,
                        std::vector<CString>& categories) override;
  // The online client keeps its own favourites.
  void AddStyleToFavorites(const CString& name) override;
  bool ImportCitations(std::int32_t mode, const CString& path,
                       const std::vector<Citation>& citations, ImportResult* result) override;

  // One search of the online library (or of the groups shared with the user) for the text,
  // with the query built from it; null when the answer cannot be read.
  std::unique_ptr<IRecordSet> DoSearchLibrary(const CString& text, const std::string& query);
  std::unique_ptr<IRecordSet> DoSearchSharedGroups(const CString& text, const std::string& query);

 private:
  CSoapServer& soapServer();
  std::unique_ptr<CSoapServer> m_soapServer;
};

std::unique_ptr<IServer> CreateServer_OZWeb();

// Whether a text may open or close a typed citation: not empty, and no blank, control
// character, digit, letter, ",", ";", "@" or "`".
bool IsValidCitSymbol(const CString& symbol, bool flag);

// The online client's favourite output styles, the last used first: the nine usual ones
// while none is stored.
void OZWebGetClientFavoriteStyles(std::vector<CString>& names);
// Stores the names as the favourites; the last of them ends first.
void OZWebSetClientFavoriteStyles(const std::vector<CString>& names);
void OZWebAddToClientFavoriteStyles(const CString& name);

}  // namespace WT
