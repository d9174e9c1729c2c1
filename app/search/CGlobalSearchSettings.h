#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/core/Common/Search/SearchSpec.h"

// The local search vocabulary and the rules of the criteria grid, and the two stored
// forms of a search: the default criteria and the saved searches the user picks.
class CGlobalSearchSettings {
 public:
  // Operator ids, fixed by the stored searches and the engine's query.
  static constexpr std::int32_t kContains = 20005;
  static constexpr std::int32_t kIs = 20006;
  static constexpr std::int32_t kLessThan = 20007;
  static constexpr std::int32_t kLessThanOrEqual = 20008;
  static constexpr std::int32_t kGreaterThan = 20009;
  static constexpr std::int32_t kGreaterThanOrEqual = 20010;
  static constexpr std::int32_t kFieldBeginsWith = 20011;
  static constexpr std::int32_t kFieldEndsWith = 20012;
  static constexpr std::int32_t kWordBeginsWith = 20013;
  // The first row's connector: it joins nothing.
  static constexpr std::int32_t kFirstRowConnector = 20003;

  // Options modes of the search controller.
  static constexpr std::int32_t kLibraryMode = 0;
  static constexpr std::int32_t kGroupMode = 1;
  static constexpr std::int32_t kOnlineMode = 3;
  static constexpr std::int32_t kGroupSetMode = 4;

  // Row types of the criteria grid.
  static constexpr std::int32_t kTextRow = 0;
  static constexpr std::int32_t kDateRow = 1;
  static constexpr std::int32_t kRatingRow = 2;

  // The fields compared as dates and as a rating.
  static constexpr std::int32_t kDateCreatedField = 68;
  static constexpr std::int32_t kDateModifiedField = 69;
  static constexpr std::int32_t kRatingField = 72;
  static constexpr std::int32_t kAuthorField = 4;
  static constexpr std::int32_t kYearField = 41;
  static constexpr std::int32_t kTitleField = 3;

  static constexpr std::size_t kMaxTerms = 10;

  // The engine's searchable fields (its field list "Find"). Throws the engine's code.
  static void GetFieldLists(std::vector<std::int32_t>& ids, std::vector<std::wstring>& names);
  // The operators a field offers, in id order.
  static void GetSearchOperations(std::vector<std::int32_t>& ids, std::vector<std::wstring>& names,
                                  std::int32_t fieldID);
  static void GetBooleanOperations(std::vector<std::int32_t>& ids,
                                   std::vector<std::wstring>& names);
  // Appends the search options 0 to 3 as the options mode names them.
  static void GetSearchOptionList(std::vector<std::int32_t>& ids, std::vector<std::wstring>& names,
                                  std::int32_t optionsMode);
  static std::wstring OperationName(std::int32_t id);

  // A search runs when a criterion has a value or compares with "Is".
  static bool ValidateSearchSpec(const Common::SearchSpec& spec);
  static bool CanRemoveTerm(const Common::SearchSpec& spec);
  static bool CanAddTerm(const Common::SearchSpec& spec);
  static std::int32_t RowTypeForField(std::int32_t fieldID);
  static void GetRowTypeMapping(const Common::SearchSpec& spec, std::vector<std::int32_t>& types);

  // The default criteria: those of the defaults file without their values, else Author,
  // Year and Title with "Contains". A defaults file that cannot be read counts as absent.
  static void LoadDefaults(Common::SearchSpec& spec);
  // Replaces the defaults file; false when it could not be written.
  static bool SaveDefaults(const Common::SearchSpec& spec);
  static std::filesystem::path DefaultsFilePath();
  // The folder offered for saved searches, made when missing.
  static std::filesystem::path SearchesFolder();

  // The save and open panels of saved searches, which the window side provides: each
  // calls `chosen` with the path the user confirmed, or never when the user cancels. The
  // alert shows a message of a failure.
  struct FilePanels {
    std::function<void(const std::wstring& title, const std::filesystem::path& folder,
                       const std::string& extension,
                       std::function<void(const std::filesystem::path&)> chosen)>
        save;
    std::function<void(const std::wstring& title, const std::filesystem::path& folder,
                       const std::string& extension,
                       std::function<void(const std::filesystem::path&)> chosen)>
        open;
    std::function<void(const std::wstring& message)> alert;
  };
  static void SetFilePanels(FilePanels panels);

  static constexpr const char* kSavedSearchExtension = "ozq";
  static constexpr const char* kDefaultsFileName = "ozsrchde";

  // Asks for a file and writes a copy of the search there; `completion` runs after it was
  // written. A failure is shown as an alert and the completion does not run.
  static void SaveSearchCriteria(const Common::SearchSpec& spec, std::function<void()> completion);
  // Asks for a saved search and hands it to `loaded`. A file that is not one is shown as
  // an alert and nothing is loaded.
  static void LoadSearchCriteria(std::function<void(const Common::SearchSpec&)> loaded);
};
