#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IProgress.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "app/library/CLibraryCoreController.h"
#include "app/library/ImportSpec.h"

namespace Controller {

// Brings references into the open library: a file read by the engine's importer
// (through a filter, or one of the importer's own formats), the references of another
// library, or records handed over as XML. It shows what was imported as the automatic
// group "Imported References", leaves duplicates out or sends them to a second library
// as asked, and tells the user how many. PDF files and folders and online sources are
// for the sub-controllers that build on it.
class CImportController : public CLibraryCoreController {
 public:
  // Broadcast codes.
  static constexpr std::int64_t kImportRequest = 34079;
  static constexpr std::int64_t kPdfAutoImport = 33778;
  static constexpr std::int64_t kConvertLink = 34080;
  // Menu ids.
  static constexpr std::int64_t kMenuImport = 11;
  static constexpr std::int64_t kMenuImportOther = 12;
  // Controller strings and group icons.
  static constexpr std::int64_t kImportedGroupName = 44;
  static constexpr std::int64_t kImportDiscardMessage = 72;
  static constexpr std::int64_t kImportDupesMessage = 73;
  static constexpr std::int64_t kImportedIcon = 1077;
  static constexpr std::int64_t kImportedIconLarge = 1078;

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

  CImportController() = default;
  ~CImportController() override;

  void Initialize(const Ovalith::CBasePtr<HVServices::IDatabase>& database) override;
  void Menu(std::int64_t menuId, bool focus) override;
  bool IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                     std::int64_t& menuCode) override;
  bool IsMenuHandled(std::int64_t menuId) override;
  std::int64_t AcceptMessage(std::int64_t code, ParameterVector* params) override;

  // Stores records given as record XML; answers the number imported. The text is handed
  // to the engine as it is: the records the engine has just read are not read again.
  virtual std::int64_t import_xml(std::int64_t type, const char* xml, std::int64_t duplicates,
                                  HVServices::IProgress* progress, const std::wstring& sourcePath,
                                  bool copyToPdfFolder);

  // The import of one request; answers the number of references imported.
  std::int64_t Import(const ImportSpec& spec);
  // A link turned into a file attachment (field 34), a URL (33) or a note (6).
  bool ConvertLink(std::wstring& text, HVServices::FieldID& field);

  // After an import.
  std::int64_t DuplicateCount() const { return m_duplicateCount; }
  HVServices::IRecordList* ImportedRecords() const { return m_importedRecords.get(); }
  HVServices::IRecordList* DuplicateRecords() const { return m_duplicateRecords.get(); }
  HVServices::IDatabase* DuplicatesLibrary() const { return m_duplicatesLibrary.get(); }
  const std::vector<data_source>& DataSources() const { return m_dataSources; }

 protected:
  // Fetches a web address into a file made for it; false when it cannot. Nothing is
  // fetched until the application has its web transfers.
  virtual bool download_url(const std::string& url, const std::filesystem::path& target);

 private:
  std::int64_t FileImport(const ImportSpec& spec);
  bool OpenDuplicatesLibrary(const std::string& path);
  void AddRecords(Ovalith::CBasePtr<HVServices::IRecordList>& to, HVServices::IRecordList* added);
  void ReportResults(std::int64_t duplicates);
  void ReportError(std::int16_t code);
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
};

}  // namespace Controller
