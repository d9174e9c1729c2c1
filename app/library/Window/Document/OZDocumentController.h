#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/IRecordList.h"
#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"
#include "pf/Notification.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/DocumentController.h"

namespace Controller {
struct ImportSpec;
}

// The application's document controller: every file that reaches the application passes
// through it. It routes a file by its kind (KindOfOpenedFile): libraries
// and team libraries open as library documents, compressed libraries are expanded first,
// packages and libraries of older formats are converted first, style, filter and
// connection files go to their editors, Spotlight record files open their record, and any
// other file is imported into the front-most library. Until launch has finished it only
// records what it is asked to open (answering a placeholder) and makes no windows. It also
// makes new libraries.
class OZDocumentController : public pf::DocumentController {
 public:
  // Document type names.
  static constexpr const char* kTeamType = "TeamDocumentType";
  static constexpr const char* kRemoteType = "RemoteDocumentType";
  static constexpr const char* kStyleType = "Style";
  static constexpr const char* kFilterType = "Filter";
  static constexpr const char* kConnectionType = "Connection";
  static constexpr const char* kSpotlightType = "Spotlight";
  // Posted with the path of a file for its editor.
  static constexpr const char* kEditSelectedStyle = "EditSelectedStyle";
  static constexpr const char* kEditSelectedFilter = "EditSelectedFilter";
  static constexpr const char* kEditSelectedConnection = "EditSelectedConnection";
  static constexpr const char* kFilterSelectionChanged = "FilterSelectionChanged";
  // Registers the document types and installs the handler of Spotlight requests.
  OZDocumentController();
  ~OZDocumentController() override;

  // --- opening
  pf::Ref<pf::Document> openDocumentWithContentsOfFile_display(const pf::String& path,
                                                               bool display) override;
  bool shouldCreateUI() const override;
  pf::Ref<pf::Document> reopenDocumentForURL_withContentsOfURL_error(const pf::Url& url,
                                                                     const pf::Url& contentsURL,
                                                                     std::string* error) override;
  // Library files only, whatever types are asked for.
  long runModalOpenPanel_forTypes(pf::OpenPanel& panel,
                                  const std::vector<std::string>& types) override;
  // Opens, with display, every path asked for before launch had finished, in order.
  void openDeferredDocuments();
  const std::vector<pf::String>& deferredPaths() const { return m_librariesBeforeLaunchIsDone; }

  // --- kinds of files (KindOfOpenedFile tells a file's kind)
  std::string typeFromFileExtension(const std::string& extension) override;
  std::vector<std::string> fileExtensionsFromType(const std::string& type) override;

  // --- new libraries
  void newDocument(pf::Object* sender) override;
  // Asks for a place when there is no path or it is a folder; nothing when the user
  // cancelled or the library could not be made (which is said).
  pf::Ref<pf::Document> newDocumentWithName_path(const std::optional<pf::String>& name,
                                                 const std::optional<pf::String>& path);

  // --- the document list
  // Plain placeholders are never kept.
  void addDocument(const pf::Ref<pf::Document>& document) override;
  // Editor, Spotlight, team and remote documents stay out of the recent list.
  void noteNewRecentDocument(pf::Document& document) override;
  std::vector<pf::Document*> libraryDocuments() const;

  // --- imports
  // Completes an import whose filter the user picked (the notification's object is the
  // filter's name).
  void doFilterSelectionChanged(const pf::Notification& notification);
  // Finds an import filter's file by name; by default the engine's filter service
  // (FindImportFilter). Tests may replace it.
  std::function<std::optional<std::wstring>(const std::wstring& name)> filterLookup;

  // --- controller messages to the application
  std::int64_t sendControllerNotification_pParams_bDefer(std::int64_t code,
                                                         HVServices::ParameterVector* params,
                                                         bool defer);

  // --- conversion and team libraries
  // Whether the library's format is one that must be converted before it opens.
  static bool needsConversion(const pf::String& path);
  // Whether the first library in the package must be converted.
  bool packageNeedsConversion(const pf::String& path);
  // True when the library is in the current format afterwards; failures are said.
  bool convertInPlace(const pf::String& path);
  // Converts every library in the package where it is; the result of the last one.
  bool convertPackageContents(const pf::String& path);
  // Asks where to put the converted package, converts it there and answers its path.
  std::optional<pf::String> convertPackage(const pf::String& path);
  // Whether the user may open the shared library (its base name is in their list).
  bool canGetTeamLibraryName(const pf::String& path);

  // The indexer asks for the metadata of a record file ("Name.123.qs1" in the library's
  // data folder): its library is found or opened hidden, the record's metadata written to
  // the private hand-off file, whose path is the answer; nothing when any step fails.
  std::optional<std::filesystem::path> getMetaData(const pf::String& spotlightFile);

  const pf::String& importFile() const { return m_pImportFile; }
  pf::Document* importDocument() const { return m_pDoc.get(); }

 private:
  pf::Ref<pf::Document> placeholder() const;
  pf::Ref<pf::Document> openBase(const pf::String& path, bool display);
  // Opens a file by its kind, launch being done.
  pf::Ref<pf::Document> openNow(const pf::String& path, bool display);
  pf::Ref<pf::Document> openSpotlightRecord(const pf::String& path);
  // The record a record file names, in a list, and its library's document.
  Ovalith::CBasePtr<HVServices::IRecordList> spotlightRecord(const pf::String& path,
                                                             pf::Ref<pf::Document>& doc);
  pf::Ref<pf::Document> documentForSpotlightFile_hidden(const pf::String& path, bool hidden);
  pf::Ref<pf::Document> openLibraryPackage(const pf::String& path, bool display);
  pf::Ref<pf::Document> openLibrary(const pf::String& path, bool display);
  pf::Ref<pf::Document> convertAndOpen(const pf::String& path, bool display);
  pf::Ref<pf::Document> importFileIntoFrontLibrary(const pf::String& path);
  // The request of a file imported without the Import panel (handed in from outside).
  static Controller::ImportSpec handedFileImportSpec();
  std::int64_t doImport(pf::Document* library, Controller::ImportSpec& spec);

  pf::String m_pImportFile;
  pf::Weak<pf::Document> m_pDoc;
  std::vector<pf::String> m_librariesBeforeLaunchIsDone;
  // Files that would not open between the end of launch and the deferred opening (the
  // launch rule's): not tried again then, so that one refusal is said once.
  std::vector<std::filesystem::path> m_refusedAtLaunch;
  bool m_deferredOpened = false;
};
