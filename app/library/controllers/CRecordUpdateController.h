#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IProgress.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "app/library/controllers/CImportController.h"

namespace Controller {

// Find Reference Updates: looks each selected reference up in a fixed list of online
// sources; when exactly one record is found and it holds values the reference lacks or
// holds otherwise, the user reviews the two side by side, or, once the user chose so, the
// differences are merged and saved without asking. It is also the window's import
// controller: one object carries both.
class CRecordUpdateController : public CImportController {
 public:
  // Results of one reference.
  static constexpr std::int64_t kSkipped = 1;
  static constexpr std::int64_t kSaved = 3;
  static constexpr std::int64_t kCancelled = 4;
  static constexpr std::int64_t kNoUpdate = 5;
  // Update modes: ask for each reference, or merge every remaining one without asking,
  // all differing fields or only those the reference leaves empty.
  static constexpr std::int64_t kAskEach = 6;
  static constexpr std::int64_t kUpdateAll = 7;
  static constexpr std::int64_t kUpdateEmpty = 8;
  // Controller strings and the closing notice.
  static constexpr std::int64_t kCheckingString = 78;       // IDS_RECORDUPDATE_CHECK_FOR_UPDATES
  static constexpr std::int64_t kConnectErrorString = 134;  // IDS_ONLINE_CONNECT_ERROR
  static constexpr std::int32_t kUpToDateNotice = 11;

  CRecordUpdateController() = default;
  ~CRecordUpdateController() override;

  void Initialize(const DatabasePtr& database) override;
  void Menu(std::int64_t menuId, bool focus) override;
  bool IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                     std::int64_t& menuCode) override;
  bool IsMenuHandled(std::int64_t menuId) override;
  std::int64_t import_xml(std::int64_t type, const char* xml, std::int64_t duplicates,
                          HVServices::IProgress* progress, const std::wstring& sourcePath,
                          bool copyToPdfFolder) override;
  bool make_query(std::int64_t menuId, Refloom::IFilter* connection, const data_source& source,
                  std::string& query) override;

  // The update of a list of references; answers the last reference's result.
  std::int64_t update_records(HVServices::IRecordList* list);
  const std::vector<data_source>& UpdateSources() const { return m_updateSources; }
  std::int64_t UpdateMode() const { return m_updateMode; }
  HVServices::IDatabase* TemporaryDatabase() const { return m_temporary.get(); }

 private:
  void Run();
  std::int64_t process_record(std::int64_t index, std::int64_t count,
                              HVServices::IProgress* progress);
  std::int64_t compare_and_update(std::int64_t index, std::int64_t count);
  // Writes the found record's values into the reference (all, or only where it is empty)
  // and saves it; nothing is saved when a value could not be had.
  bool merge_fields(HVServices::IRecordList* pair, const std::vector<HVServices::FieldID>& fields,
                    std::int64_t mode);
  // The reference's text of a field, as a source is searched with it.
  std::wstring search_value(HVServices::FieldID field);
  std::wstring status_text(std::int64_t index, std::int64_t count);

  std::string m_activeRecordId;
  Ovalith::CBasePtr<HVServices::IDatabase> m_temporary;
  std::filesystem::path m_temporaryFolder;
  std::vector<data_source> m_updateSources;
  std::int64_t m_updateMode = kAskEach;
};

}  // namespace Controller
