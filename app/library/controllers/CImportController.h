#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IProgress.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IStringList.h"
#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IFilter.h"
#include "Refloom/IRemoteDatabase.h"
#include "app/library/ImportSpec.h"
#include "app/library/controllers/CLibraryCoreController.h"

namespace Controller {

// Brings references into the open library: a file read by the engine's importer
// (through a filter, or one of the importer's own formats), the references of another
// library, or records handed over as XML. It shows what was imported as the automatic
// group "Imported References", leaves duplicates out or sends them to a second library
// as asked, and tells the user how many. PDF files and folders and online sources are
// for the sub-controllers that build on it.
class CImportController : public CLibraryCoreController {
 public:
  // Controller strings and group icons.
  static constexpr std::int64_t kImportedGroupName = 44;
  static constexpr std::int64_t kImportDiscardMessage = 72;
  static constexpr std::int64_t kImportDupesMessage = 73;
  static constexpr std::int64_t kImportedIcon = 1077;
  static constexpr std::int64_t kImportedIconLarge = 1078;
  static constexpr std::int64_t kAutoImportFolderError = 214;
  static constexpr std::int64_t kAutoImportSubfolderError = 215;
  static constexpr std::int64_t kAutoImportMoveError = 216;
  static constexpr std::int64_t kAutoImportSubfolderName = 217;
  static constexpr std::int64_t kPdfUnreadable = 218;
  static constexpr std::int64_t kPdfPasswordProtected = 219;
  static constexpr std::int64_t kPdfNameNotText = 220;
  static constexpr std::int64_t kPdfTooLarge = 221;

  // An online source for DOI lookups: a connection's name, its search fields and
  // whether it delivers record XML itself.
  struct search_pair {
    std::wstring fieldName;
    HVServices::FieldID fieldId = 0;
  };
  struct data_source {
    std::wstring name;
    std::vector<search_pair> pairs;
    bool deliversXml = false;
  };

  CImportController();
  ~CImportController() override;

  void Initialize(const Ovalith::CBasePtr<HVServices::IDatabase>& database) override;
  void Menu(std::int64_t menuId, bool focus) override;
  bool IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                     std::int64_t& menuCode) override;
  bool IsMenuHandled(std::int64_t menuId) override;
  std::int64_t AcceptMessage(std::int64_t code, ParameterVector* params) override;

  // Stores records given as record XML, or with no text the records the engine has just
  // read from a file (their XML is never made); answers the number imported.
  virtual std::int64_t import_xml(std::int64_t type, const char* xml, std::int64_t duplicates,
                                  HVServices::IProgress* progress, const std::wstring& sourcePath,
                                  bool copyToPdfFolder);

  // The import of one request; answers the number of references imported.
  std::int64_t Import(const ImportSpec& spec, bool autoImport = false);
  // The PDF side: one PDF file (answers the references imported or attached, or -1
  // when an online search gave up), a folder of them, and the watched folder. The
  // watched folder's PDFs are read on the global queue, so that a large one never holds
  // up the program: _do_pdf_autoimport answers 1 when that reading has begun, and the
  // main queue imports what was read (AutoImported()).
  std::int64_t _import_pdf(const std::filesystem::path& path, std::int64_t duplicates, bool copy);
  std::int64_t _do_import_folder(std::int64_t type, const std::filesystem::path& folder,
                                 const std::wstring& filter, std::int64_t duplicates,
                                 const std::wstring& translation, bool includeSubfolders,
                                 bool folderGroups, bool autoImport);
  std::int64_t _do_pdf_autoimport();
  // Looks a DOI up in one online source and imports what it finds; `result` is the
  // number imported, or -1 when the search reported that.
  virtual bool search_data_source(std::int64_t menuId, const data_source& source,
                                  const std::filesystem::path& path, std::int64_t duplicates,
                                  bool copy, std::int64_t& result);
  // The query of a lookup in one source: a term per search pair, each the current DOI in
  // the connection's own field; false when no term could be made.
  virtual bool make_query(std::int64_t menuId, Refloom::IFilter* connection,
                          const data_source& source, std::string& query);
  // The connection's search field for a field name: the entry of parameter 55 whose pairs
  // hold "1" and the name gives the index of parameter 67.
  static bool get_remote_field_name(Refloom::IFilter* connection, const std::wstring& fieldName,
                                    std::wstring& remoteName);
  const std::string& CurrentDoi() const { return m_currentDoi; }

  // What the engine's remote database says during an online search (through the sink
  // this controller hands it): records stored in the retrieval library need nothing more;
  // record text is kept for the search that is running; a page instead of records is
  // nothing to import.
  void OnAddRecords(HVServices::IDatabase* database, HVServices::IRecordList* records);
  void OnImportRecords(const char* text);
  bool OnShowHTMLResponse(const char* text);

  // What a source asks a log-in for during an online search.
  enum class AuthType : std::int32_t { kWebSite = 1, kProxy = 2 };
  // A source asks for a log-in: the window's log-in dialog fills the user name and password
  // as engine strings; false when the user cancelled (the slots are left as they were).
  bool OnAuthorizationRequired(AuthType type, const wchar_t* address, const wchar_t* realm,
                               HVServices::IWideString** user, HVServices::IWideString** password);

  // A PDF file as every opened file is told apart (IsPdfFile of OpenedFileKind.h).
  static bool IsPdfFile(const std::filesystem::path& path);
  // Whether attached files are copied into the library's data folder (the user
  // default "pdfCreateRelativeLinks", on unless set off).
  static bool CopyToPdfFolderPref();
  // Whether an auto-import may take a file now: a regular file, readable, which
  // this user may delete, not immutable.
  static bool MayTakeFile(const std::filesystem::path& path);
  // Moves an imported file into the subfolder without replacing anything there:
  // name, name_1 ... name_8191. False when it could not be moved.
  static bool MoveImportedFile(const std::filesystem::path& file,
                               const std::filesystem::path& subfolder);
  // PDF files that could not be read in the last import, and those of them protected by
  // a password.
  const std::vector<std::filesystem::path>& UnreadableFiles() const { return m_unreadable; }
  const std::vector<std::filesystem::path>& ProtectedFiles() const { return m_protected; }
  const std::vector<std::filesystem::path>& BadlyNamedFiles() const { return m_badlyNamed; }
  const std::vector<std::filesystem::path>& TooLargeFiles() const { return m_tooLarge; }
  // Whether the watched folder's PDFs are being read on the global queue for an
  // auto-import that the main queue finishes; and the references the last one imported.
  bool AutoImportReading() const { return m_autoImportReading; }
  std::int64_t AutoImported() const { return m_autoImported; }

  // A link turned into a file attachment (field 34), a URL (33) or a note (6).
  bool ConvertLink(std::wstring& text, HVServices::FieldID& field);

  // After an import.
  std::int64_t DuplicateCount() const { return m_duplicateCount; }
  HVServices::IRecordList* ImportedRecords() const { return m_importedRecords.get(); }
  HVServices::IRecordList* DuplicateRecords() const { return m_duplicateRecords.get(); }
  HVServices::IDatabase* DuplicatesLibrary() const { return m_duplicatesLibrary.get(); }
  const std::vector<data_source>& DataSources() const { return m_dataSources; }

 protected:
  // Fetches a web address (http or https, peers verified, size capped) into a file made
  // for it; false when it cannot.
  virtual bool download_url(const std::string& url, const std::filesystem::path& target);
  // A downloaded file's link stored as a copy in the user library's data folder; false
  // (the link unchanged) when the library cannot store it.
  bool StoreDownloadedLink(std::wstring& link);
  // The online side of a lookup: the connection file of a source by its name (extension
  // 107), taken and connected by the engine's remote database (extension 129); false when
  // the file cannot be found or opened or the catalogue cannot be reached. Then a search of
  // it that gives the hit count (-1 when the source could not count) and, for exactly one
  // hit, the record found as record XML; false when the search failed.
  virtual bool open_connection(const std::wstring& sourceName,
                               Ovalith::CBasePtr<Refloom::IFilter>& connection);
  virtual bool remote_search(Refloom::IFilter* connection, const data_source& source,
                             const std::string& query, HVServices::IProgress* progress,
                             std::int32_t& hits, std::string& records);
  // Ends the session open_connection began.
  void close_connection();
  // A new library of its own in a private folder (mode 0700, an unforeseeable name),
  // deleted with that folder by release_temporary_library.
  static bool create_temporary_library(const char* fileName,
                                       Ovalith::CBasePtr<HVServices::IDatabase>& library,
                                       std::filesystem::path& folder);
  static void release_temporary_library(Ovalith::CBasePtr<HVServices::IDatabase>& library,
                                        std::filesystem::path& folder);

 private:
  // What reading a PDF file for its DOIs gave.
  struct PdfRead {
    HVServices::HVResult result = 0;
    Ovalith::CBasePtr<HVServices::IStringList> dois;
  };
  using PdfReads = std::map<std::filesystem::path, PdfRead>;
  // The auto-import of the watched folder once its PDFs have been read.
  void FinishPdfAutoImport(PdfReads reads);

  // The group set of a folder import with groups.
  struct FolderGroupSet {
    std::string id;
    std::string name;
    std::vector<std::string> groupIds;
  };

  std::int64_t FileImport(const ImportSpec& spec, const std::filesystem::path& root = {},
                          FolderGroupSet* groupSet = nullptr, bool autoImport = false);
  void PlaceFolderGroup(const std::filesystem::path& file, const std::filesystem::path& root,
                        FolderGroupSet& groupSet);
  bool AttachFile(HVServices::IDatabase* database, const std::string& recordId,
                  const std::filesystem::path& file, bool copy);
  std::int64_t ImportBareReference(const std::filesystem::path& path, std::int64_t duplicates,
                                   bool copy);
  bool GatherFiles(const std::filesystem::path& folder, bool includeSubfolders,
                   HVServices::IProgress* progress);
  static bool IsValidFolder(const std::filesystem::path& folder);
  // Tells the user which PDFs could not be read; the watched folder's are told once each,
  // not at every run while they stay there.
  void ReportUnreadable(bool autoImport);
  bool OpenDuplicatesLibrary(const std::string& path);
  // Stores copies of the imported records' linked files in the library's data folder.
  void ConvertImportedLinks(std::int64_t type, HVServices::IDatabase* database,
                            HVServices::IRecordList* records, HVServices::IProgress* progress);
  void AddRecords(Ovalith::CBasePtr<HVServices::IRecordList>& to, HVServices::IRecordList* added,
                  bool intoFolderGroup = false);
  void AttachSource(std::int64_t type, HVServices::IDatabase* database,
                    HVServices::IRecordList* records);
  void ReportResults(std::int64_t duplicates);
  void ReportError(std::int16_t code);
  // The records of another library, read then stored.
  std::int64_t LibraryImport(const ImportSpec& spec, HVServices::IDatabase* user,
                             HVServices::IProgress* progress);
  // What follows a store of records into the user's library: the duplicates library
  // opened, the records taken into the imported ones, the duplicates stored into their
  // library. Answers the number of records imported.
  std::int64_t TakeStored(std::int64_t type, HVServices::IDatabase* user,
                          HVServices::IRecordList* imported, HVServices::IString* duplicatesXml,
                          HVServices::IString* duplicatesPath, std::int64_t duplicates,
                          HVServices::IProgress* progress, const std::wstring& sourcePath);
  void ShowMessage(std::int64_t stringId, const std::vector<std::wstring>& values);
  static std::filesystem::path PrivateDownloadFile(const std::string& url);

  std::int64_t m_duplicateCount = 0;
  std::string m_remoteResult;
  std::string m_currentDoi;
  Ovalith::CBasePtr<HVServices::IDatabase> m_duplicatesLibrary;
  std::vector<std::filesystem::path> m_gatheredFiles;
  std::vector<data_source> m_dataSources;
  Ovalith::CBasePtr<HVServices::IRecordList> m_importedRecords;
  Ovalith::CBasePtr<HVServices::IRecordList> m_duplicateRecords;
  Ovalith::CBasePtr<HVServices::IStringList> m_doiList;
  Ovalith::CBasePtr<HVServices::IGroup> m_folderGroup;
  std::vector<std::filesystem::path> m_unreadable;
  std::vector<std::filesystem::path> m_protected;
  // Files of a folder whose names are not UTF-8: no importer can be handed them.
  std::vector<std::filesystem::path> m_badlyNamed;
  // The last import's reader refused the file (its kind not told, or unreadable as asked).
  bool m_readRefused = false;
  // The import of one file is asked to write the imported group (ImportSpec::groupWithImport),
  // and did.
  bool m_groupWithImport = false, m_groupWritten = false;
  // PDFs whose content unpacks past what is read (among the unreadable ones).
  std::vector<std::filesystem::path> m_tooLarge;
  // The PDFs an auto-import read ahead; while it runs, no other PDF is read.
  PdfReads m_readAhead;
  bool m_useReadAhead = false;
  bool m_autoImportReading = false;
  std::int64_t m_autoImported = 0;
  int m_importDepth = 0;  // imports running on the main thread, one within another
  // Gone with the controller: work handed back from the global queue looks first.
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
  std::filesystem::path m_currentSource;  // the file whose XML import_xml stores
  bool m_copyCurrentSource = false;
  // The online search under way: the engine's remote database, with this controller
  // behind its sink, and the library it retrieves into before the records go on as XML.
  class RemoteSink;
  std::unique_ptr<RemoteSink> m_sink;
  Ovalith::CBasePtr<Refloom::IRemoteDatabase> m_remote;
  Ovalith::CBasePtr<HVServices::IDatabase> m_retrievals;
  std::filesystem::path m_retrievalsFolder;
};

}  // namespace Controller
