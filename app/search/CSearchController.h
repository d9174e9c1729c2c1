#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Controllers/ISettings.h"

namespace HVServices {
class IProgress;
}  // namespace HVServices

class CQuickSearchTask;
class CRemoteSearchController;

namespace Controller {

// The options modes of a search panel, by what its tab shows. The values are fixed.
enum OptionsMode : std::int32_t {
  kLibraryOptions = 0,
  kGroupOptions = 1,
  kNoSearchOptions = 2,  // never set by the controller: every search is refused
  kOnlineOptions = 3,
  kGroupSetOptions = 4,
};

// The operations of the panel's buttons, as the window asks about them. Fixed values.
enum SearchOperations : std::int32_t {
  kInsertBreakOperation = 3,
  kSaveCriteriaOperation = 4,
  kLoadCriteriaOperation = 5,
  kSaveDefaultsOperation = 6,
  kLoadDefaultsOperation = 7,
  kConvertToSmartGroupOperation = 8,
  kPauseResumeOperation = 9,
};

// The two part codes of a search panel's settings object.
struct _search_part {
  std::int64_t part = 0;
  std::int64_t subPart = 0;
};

namespace PrivateToControllerImplementations {

// The settings a search controller hands to its panel: its part codes only.
class ISearchSettingsImp : public ISettings {
 public:
  // Made with no reference; the receiver takes the first.
  static ISearchSettingsImp* CreateInstance(const _search_part& part);

  std::int64_t AddRef() noexcept override { return ++m_count; }
  std::int64_t Release() noexcept override;
  bool GetLabel(std::wstring&) noexcept override { return false; }
  bool GetDimensions(std::int64_t&, std::int64_t&) noexcept override { return false; }
  bool GetPartCodes(std::int64_t& part, std::int64_t& subPart) noexcept override;
  std::int64_t GetResourceID(std::int64_t, std::int64_t) noexcept override { return -1; }
  bool GetDisplayString(std::int64_t, std::wstring&) noexcept override { return false; }

 private:
  explicit ISearchSettingsImp(const _search_part& part) : m_part(part) {}
  _search_part m_part;
  std::int64_t m_count = 0;
};

}  // namespace PrivateToControllerImplementations
}  // namespace Controller

// Nothing of the controller interface beyond the settings of the panel: the base of the
// search controllers.
class CSearchCoreController : public Controller::CGeneralController {
 public:
  bool GetLabel(std::int64_t, std::int64_t, std::wstring&) override { return false; }
  bool GetSettings(std::int64_t part, std::int64_t subPart, Controller::ISettings** io) override;
  void Menu(std::int64_t, bool) override {}
  bool IsMenuEnabled(std::int64_t, bool, std::wstring&, std::int64_t&) override { return false; }
  bool IsMenuHandled(std::int64_t) override { return false; }
  bool DynamicMenu(std::int64_t, std::int64_t,
                   std::vector<Controller::dynamic_menu_item>&) override {
    return false;
  }
  bool Click(std::int64_t, std::int64_t, bool) override { return false; }
  bool DoubleClick(std::int64_t, std::int64_t, bool) override { return false; }
  bool RightClick(std::int64_t, std::int64_t, bool) override { return false; }
  bool Drag(std::int64_t, std::int64_t, Controller::IClipSource*, bool) override { return false; }
  bool Drop(std::int64_t, std::int64_t, Controller::IClipSource*, bool) override { return false; }
  bool KeyDown(std::int64_t, std::int64_t, std::int64_t) override { return false; }
};

class CSearchBasicController : public CSearchCoreController {};

class CSearchController;

// The online search controllers of one library document, shared by its tabs, with what
// each last asked of its connection. The document keeps it; a forward declaration of
// this name is enough to hold one.
struct CRemoteSearchControllers {
  struct CachedSearchResponse {
    Common::SearchSpec spec;
    std::int64_t found = 0;
    std::int64_t requested = 0;
  };
  virtual ~CRemoteSearchControllers() = default;
  std::map<std::string, std::shared_ptr<CRemoteSearchController>> controllers;
  std::map<CRemoteSearchController*, CachedSearchResponse> responses;
};

// The search behind one reference-list tab and its search panel. It runs a search of the
// panel over the library and shows the result in place of, added to, taken from or within
// the list the tab shows; it runs the quick search of the tab's search field; it follows
// the group the tab shows, remembers the last search to run it again, and turns a search
// into a smart group. Online searches go to the online group's own controller, which the
// document's registry keeps.
// A quick search that the engine cannot finish within a frame goes on at idle, a slice a
// turn, and shows its result when it is done; a newer search, or CancelSearch, drops it.
class CSearchController : public CSearchBasicController {
 public:
  // Strings shown to the user, by id.
  static constexpr std::int64_t kOmitAllString = 138;  // omitting left nothing
  static constexpr std::int64_t kSmartGroupNameString = 139;
  static constexpr std::int64_t kResumeString = 143;
  static constexpr std::int64_t kPauseString = 144;
  static constexpr std::int64_t kNothingFoundString = 145;
  // The small icon of a group the user shares: its settings mark a shared group.
  static constexpr std::int64_t kSharedGroupIcon = 1087;
  // The kinds of the last search.
  static constexpr std::int32_t kNoSearch = 0;
  static constexpr std::int32_t kQuickSearchKind = 1;
  static constexpr std::int32_t kLocalSearchKind = 2;
  // The answers of the group controller when it could not make a smart group: no set takes
  // one, or making it failed.
  static constexpr std::int64_t kSmartGroupFailed = -2;
  static constexpr std::int64_t kSmartGroupError = -3;

  // What an online search last asked of its connection.
  using CachedSearchResponse = CRemoteSearchControllers::CachedSearchResponse;
  // The online search controllers of one library document, shared by its tabs.
  using RemoteSearchControllers = CRemoteSearchControllers;

  CSearchController();
  ~CSearchController() override;

  void Init(RemoteSearchControllers* registry) { m_remote = registry; }
  void StartListening();
  void StopListening();
  bool HasDisplayedGroup() const { return !m_groupID.empty(); }
  // The shown group is one the user shares (a clone of the controller keeps it).
  bool IsSharedGroup() const { return m_sharedGroup; }
  bool IsDisplayedGroup(const std::string& id) const { return m_groupID == id; }
  // Sends a request through the window to the group controller.
  std::int64_t SendControllerNotification(std::int64_t code, Controller::ParameterVector* params,
                                          bool defer);
  void Clone(const CSearchController& other);

  // The group the tab shows (its id as the group controller names it; empty for the
  // library's own records).
  void SetDisplayedGroupID(const std::string& id) { m_groupID = id; }
  const std::string& DisplayedGroupID() const { return m_groupID; }

  // --- the panel's vocabulary and rules
  void GetFieldLists(std::vector<std::int32_t>& ids, std::vector<std::wstring>& names,
                     Common::SearchSpec& spec);
  void GetSearchOperations(std::vector<std::int32_t>& ids, std::vector<std::wstring>& names,
                           Common::SearchSpec& spec, std::int32_t fieldID);
  void GetBooleanOperations(std::vector<std::int32_t>& ids, std::vector<std::wstring>& names,
                            const Common::SearchSpec* spec);
  void GetSearchOptionList(std::vector<std::int32_t>& ids, std::vector<std::wstring>& names,
                           const Common::SearchSpec& spec);
  std::int32_t GetSearchOptionsMode() const { return m_optionsMode; }
  Common::SearchSpec GetSearchSpec() const;
  Common::SearchSpec ConvertSearchSpec(const Common::SearchSpec& spec) const;
  void SetSearchSpec(const Common::SearchSpec& spec);
  bool ValidateSearchSpec(const Common::SearchSpec& spec) const;
  bool CanRemoveTerm(const Common::SearchSpec& spec) const;
  bool CanAddTerm(const Common::SearchSpec& spec) const;
  void GetRowTypeMapping(const Common::SearchSpec& spec, std::vector<std::int32_t>& types) const;
  bool ValidateInterfaceItem(std::int64_t) const { return true; }
  bool ValidateOperation(std::int32_t operation) const;
  std::wstring GetOperationCaption(std::int32_t operation, const Common::SearchSpec& spec);
  // "Searching " and the group's name once a search has run, else the name.
  std::wstring GetPanelTitle() const;

  // --- searching
  // Runs the panel's search and shows its result; true when something is shown.
  bool SearchLocal(const Common::SearchSpec& spec, bool showMessage,
                   HVServices::IDatabase* database, HVServices::IRecordList* showing,
                   Ovalith::CBasePtr<HVServices::IRecordList>& output);
  // Runs the last search again (after the library changed), without messages.
  void RedoLocalSearch(HVServices::IDatabase* database, HVServices::IRecordList* showing,
                       std::vector<std::wstring>& words);
  // Forgets the last search and has the group controller show the group unsearched.
  void ClearSearch();

  // Searches the text; `words` receives the words and phrases to mark. False, with
  // nothing shown, for an empty text or a search that found nothing.
  bool perform_quick_search(const std::wstring& text, std::vector<std::wstring>& words,
                            bool showMessage);
  // The search spec of a quick search: one any-field term per quoted phrase and per
  // word; false for an empty text.
  static bool _build_search_spec(const std::wstring& text, std::vector<std::wstring>& words,
                                 Common::SearchSpec& spec);

  // Drops a quick search still running: its result is never shown.
  void CancelSearch();
  // Whether a quick search is running at idle.
  bool IsSearching() const { return static_cast<bool>(m_running); }
  // Told the words to mark when a quick search that went on at idle has shown its result.
  void SetResultHandler(std::function<void(const std::vector<std::wstring>&)> handler) {
    m_resultHandler = std::move(handler);
  }
  // Told, in place of the alert, when a quick search that asks for messages matched nothing
  // (not when it failed): the window says so beside the list, so typing in the search field
  // is never interrupted.
  void SetNoMatchHandler(std::function<void()> handler) { m_noMatchHandler = std::move(handler); }
  // The engine's time for a quick search within the call that starts it; what is left goes
  // on at idle. Negative: all of it at idle (for tests).
  static constexpr std::int64_t kFirstSliceMicroseconds = 1000;
  void SetFirstSliceMicroseconds(std::int64_t microseconds) { m_firstSlice = microseconds; }

  bool HasExecutedSearch() const;
  std::int32_t LastSearchKind() const { return m_lastKind; }
  const std::wstring& LastSearchText() const { return m_lastText; }
  const Common::SearchSpec& LastStructuredSearch() const { return m_lastSpec; }

  // --- groups
  // Makes a smart group of the search, named by string 139, through the group controller.
  bool ConvertToSmartGroup(const Common::SearchSpec& spec);
  bool submit_smart_group(const Common::SearchSpec& spec);
  void OnGroupRenamed(const std::string& id, const std::wstring& name);
  // Follows the group shown in the tab; true when the panel must reload its criteria. The
  // kind of group comes from the group controller's answer to the displayed-group request.
  bool OnGroupDisplayed(const std::string& id, const std::wstring& name, bool restoreSearchState);
  // The options mode of a group as the group controller reports it: its sub-part code,
  // the type its settings report and its name.
  static std::int32_t OptionsModeForGroup(std::int64_t subPart, std::int32_t groupType,
                                          const std::wstring& name);
  // The temporary library of the online search of that group, or null.
  HVServices::IDatabase* DatabaseForOnlineGroupID(const std::string& id) const;

  // --- defaults and saved searches
  void LoadDefaults();
  bool SaveDefaults();
  void SaveSearchCriteria(std::function<void()> completion);
  void LoadSearchCriteria(std::function<void()> completion);

  // --- online searches, by the online group's own controller
  // Starts the search against the shown online group's connection; a search running (or
  // paused) is cancelled instead. The confirm function, when given, chooses the records to
  // retrieve; without one the window is asked.
  bool SearchRemote(const Common::SearchSpec& spec,
                    const std::function<bool(std::int64_t found, std::int64_t& first,
                                             std::int64_t& last, bool& clear)>& confirm,
                    HVServices::IProgress* progress);
  bool IsRunning() const;
  void OnPauseResume();
  void OnPause();
  void OnResume();
  void OnCancel();
  std::int64_t RecordsRequested();
  std::int64_t DisplayedRecordsFound();
  std::int64_t RecordsRemaining() const;
  Common::SearchSpec RemoteSearchSpec();
  // The online search controller of the shown group in the online mode, else null.
  CRemoteSearchController* RemoteController() const;

  std::int64_t RecordsDisplayed();

  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;

 protected:
  // Runs the search spec over the database and shows the result combined with the
  // showing list by the search's option; false when nothing was shown.
  bool DoSearch(const Common::SearchSpec& spec, bool showMessage, HVServices::IDatabase* database,
                HVServices::IRecordList* showing,
                Ovalith::CBasePtr<HVServices::IRecordList>& output, bool quick);
  bool _validate_results(HVServices::IRecordList* result, bool showMessage);
  // What a search does with the records it found: DoSearch's steps from validating them.
  bool ShowSearchResult(const Common::SearchSpec& spec, HVServices::IRecordList* result,
                        bool showMessage, HVServices::IRecordList* showing,
                        Ovalith::CBasePtr<HVServices::IRecordList>& output, bool quick);

 private:
  bool InOnlineMode() const;
  // The online search of a group, reporting to the group controller given.
  std::shared_ptr<CRemoteSearchController> MakeRemoteController(
      Controller::CGeneralController* groups, const std::string& id, const std::wstring& name);
  // The records of the shown group, or of the library when none answers.
  bool WithinDisplayedGroup(HVServices::IRecordList* result, bool showMessage,
                            Ovalith::CBasePtr<HVServices::IRecordList>& output);

  std::int32_t m_optionsMode = Controller::kLibraryOptions;
  std::wstring m_panelTitle;
  std::string m_groupID;
  bool m_sharedGroup = false;
  RemoteSearchControllers* m_remote = nullptr;
  Common::SearchSpec m_currentSpec;
  bool m_executed = false;
  std::int32_t m_lastKind = kNoSearch;
  std::wstring m_lastText;
  Common::SearchSpec m_lastSpec;

  // The quick search running at idle, with what its end needs.
  struct RunningSearch;
  // Starts the quick search in slices; false when the database cannot run one so.
  bool StartQuickSearch(const Common::SearchSpec& spec, HVServices::IDatabase* database,
                        HVServices::IRecordList* showing, const std::wstring& text,
                        std::vector<std::wstring>& words, bool showMessage, bool& found);
  void FinishQuickSearch(HVServices::HVResult rc);
  std::unique_ptr<RunningSearch> m_running;
  std::function<void(const std::vector<std::wstring>&)> m_resultHandler;
  std::function<void()> m_noMatchHandler;
  // Set when a search's result, or its part in the shown group, came back empty.
  bool m_noMatch = false;
  // Whether nothing matched goes to the no-match handler rather than to an alert.
  bool NoMatchGoesAside(bool showMessage) const { return showMessage && m_noMatchHandler; }
  std::int64_t m_firstSlice = kFirstSliceMicroseconds;
};
