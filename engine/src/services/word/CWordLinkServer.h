#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HVServices/IDatabase.h"
#include "Ovalith/CBasePtr.h"
#include "engine/src/storage/RecordData.h"
#include "formats/link/ILinkServer.h"
#include "formats/link/LinkServer.h"

namespace ozcore {

class CDatabase;
class CRequest;
class FormatServices;

// The engine's answers to the word processor's add-in, over the libraries the
// application has open: their list, searching them into result sets the add-in
// reads and releases, resolving temporary citations, formatting a document's
// citations and bibliography, and record previews.
class CWordLinkServer : public WT::Link::ILinkServer {
 public:
  explicit CWordLinkServer(CRequest& request);
  ~CWordLinkServer() override;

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
  std::vector<CStyledString> GetPreview(std::uint64_t set, WT::RecordID id) override;
  std::optional<WT::Figure> GetFigure(std::uint64_t set, WT::RecordID id) override;
  void Sort(std::uint64_t set, std::int16_t column, bool ascending) override;
  void ReleaseRecordSet(std::uint64_t set) override;
  std::int32_t Find(std::uint64_t set, std::int32_t row, std::int32_t column,
                    const CString& text) override;
  void OnApplicationChanged() override;
  void OnChangeSandboxedPrefs(const WT::HotKeys& keys) override;

  void EditRefs(const std::vector<WT::Citation>& citations) override;
  std::vector<WT::Citation> GetSelectedRefs() override;
  void Help(std::int32_t topic) override;
  bool ValidateStyle(const CString& name) override;
  bool ValidateDelimiterPrefs(const CString& open, const CString& close) override;
  void SetDelimiterPrefs(const CString& open, const CString& close) override;
  StyleList GetFullStyleList() override;
  void AddStyleToFavorites(const CString& name) override;
  bool ImportCitations(std::int32_t mode, const CString& path,
                       const std::vector<WT::Citation>& citations,
                       WT::ImportResult& result) override;
  CString GetRefTypes() override;
  bool GetFigureLayout(const CString& style, WT::FigureLayoutSpec& layout) override;

  // The citation the add-in inserts for a record of a library.
  static WT::Citation CitationFor(CRequest& request, CDatabase& database,
                                  const OZ::Store::RecordData& record);

  // A temporary citation's text ("Author, Year #Number@Pages", without delimiters).
  static WT::Citation ParseTemporaryCitation(std::wstring_view text);
  // The citations of a group's text (between its delimiters), with the user's syntax.
  static std::vector<WT::Citation> CitationsOfGroup(const std::wstring& inside);
  // The records of the open libraries a citation names, each as its library's path (UTF-8)
  // and record number, found as the add-in's resolving finds them.
  std::vector<std::pair<std::string, OZ::Store::RecNo>> MatchCitation(const WT::Citation& citation);
  // Groups of citations formatted as one document's: each group's text (none for a group
  // none of whose citations was found) and the bibliography's entries. An empty style is
  // the current output style.
  struct TextFormatting {
    std::vector<std::optional<CStyledString>> groups;
    std::vector<CStyledString> bibliography;
  };
  TextFormatting FormatCitationGroups(const std::vector<std::vector<WT::Citation>>& groups,
                                      const std::wstring& style, int startingNumber);

  // Result sets the add-in has not released are dropped, oldest first, beyond this.
  static constexpr std::size_t kMaxRecordSets = 64;
  // At most this many cited records are opened for editing at once.
  static constexpr std::size_t kMaxEditedRecords = 10;

 private:
  // One open library, held for as long as a result set names it.
  struct Library {
    Ovalith::CBasePtr<HVServices::IDatabase> database;
    CDatabase* store = nullptr;
    std::string path;  // UTF-8
  };
  // A set names its libraries by path, holding none open: a library the
  // application closed leaves its rows empty.
  struct Row {
    std::shared_ptr<const std::string> library;
    OZ::Store::RecNo recno = 0;
    // The id the add-in names the row by: the record number, unless another
    // library's record in the same set has that number too.
    std::uint32_t id = 0;
  };
  // A record found for a citation.
  struct Match {
    std::shared_ptr<const Library> library;
    OZ::Store::RecordData record;
  };

  std::vector<std::shared_ptr<const Library>> OpenLibraries();
  // Category names by record of one library: the first custom group, by name, holding it.
  using Categories = std::map<OZ::Store::RecNo, std::wstring>;
  WT::RecordSetRow RowOf(const Row& row, const Library* library,
                         const Categories* categories = nullptr);
  Categories CategoriesOf(const Library& library);
  // Each library's categories, worked out once per call.
  using CategoryCache = std::map<const Library*, Categories>;
  const Categories* CachedCategories(CategoryCache& cache, const Library* library);
  // The open library at a path, or null.
  std::shared_ptr<const Library> LibraryAt(const std::string& path);
  const Row* FindRow(std::uint64_t set, WT::RecordID id) const;
  WT::Citation CitationOf(const Library& library, const OZ::Store::RecordData& record);
  // The records of the open libraries a citation names: by number (its first author
  // agreeing when the citation names one), else by first author and year.
  std::vector<Match> Candidates(const WT::Citation& citation);
  std::vector<CStyledString> Preview(const OZ::Store::RecordData& record);
  // The citation from the document that came with the call, when exactly one of the
  // records it cites answers.
  bool ResolveFromDocument(WT::Citation& citation);
  FormatServices& Formatter();

  CRequest& m_request;
  std::map<std::uint64_t, std::vector<Row>> m_sets;
  std::uint64_t m_nextSet = 1;
  std::unique_ptr<FormatServices> m_formatter;
};

// Installs the add-in's "PNWS" handler on the process's event link at Init.
void InstallWordLinkServices(CRequest& request);

}  // namespace ozcore
