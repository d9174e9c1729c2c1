#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Controllers/CGeneralController.h"

class CQuickSearchTask;

// The search behind one reference-list tab: for now its quick search. It hears the
// quick-search broadcast of its tab, searches the library for every word and quoted
// phrase of the text in any field, and asks the window to show what it found, limited to
// the records of the group the tab shows. The window side gives it its bus (a controller
// bridge over the library document) and tells it which group the tab shows.
// A quick search that the engine cannot finish within a frame goes on at idle, a slice a
// turn, and shows its result when it is done; a newer search, or CancelSearch, drops it.
class CSearchController : public Controller::CGeneralController {
 public:
  CSearchController();
  ~CSearchController() override;
  // Strings shown when a search finds nothing.
  static constexpr std::int64_t kNothingFoundString = 145;
  // The kinds of the last search.
  static constexpr std::int32_t kNoSearch = 0;
  static constexpr std::int32_t kQuickSearchKind = 1;
  static constexpr std::int32_t kLocalSearchKind = 2;

  void StartListening();
  void StopListening();

  // The group the tab shows (its id as the group controller names it; empty for the
  // library's own records).
  void SetDisplayedGroupID(const std::string& id) { m_groupID = id; }
  const std::string& DisplayedGroupID() const { return m_groupID; }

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
  // The engine's time for a quick search within the call that starts it; what is left goes
  // on at idle. Negative: all of it at idle (for tests).
  static constexpr std::int64_t kFirstSliceMicroseconds = 4000;
  void SetFirstSliceMicroseconds(std::int64_t microseconds) { m_firstSlice = microseconds; }

  bool HasExecutedSearch() const { return m_executed; }
  std::int32_t LastSearchKind() const { return m_lastKind; }
  const std::wstring& LastSearchText() const { return m_lastText; }

  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;

  bool GetLabel(std::int64_t, std::int64_t, std::wstring&) override { return false; }
  bool GetSettings(std::int64_t, std::int64_t, Controller::ISettings**) override { return false; }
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

 protected:
  // Runs the search spec over the database and shows the result combined with the
  // showing list; false when nothing was found.
  bool DoSearch(const Common::SearchSpec& spec, bool showMessage, HVServices::IDatabase* database,
                HVServices::IRecordList* showing,
                Ovalith::CBasePtr<HVServices::IRecordList>& output, bool quick);
  bool _validate_results(HVServices::IRecordList* result, bool showMessage);
  // What a search does with the records it found: DoSearch's steps from validating them.
  bool ShowSearchResult(HVServices::IRecordList* result, bool showMessage,
                        Ovalith::CBasePtr<HVServices::IRecordList>& output, bool quick);

 private:
  std::string m_groupID;
  bool m_executed = false;
  std::int32_t m_lastKind = kNoSearch;
  std::wstring m_lastText;

  // The quick search running at idle, with what its end needs.
  struct RunningSearch;
  // Starts the quick search in slices; false when the database cannot run one so.
  bool StartQuickSearch(const Common::SearchSpec& spec, HVServices::IDatabase* database,
                        const std::wstring& text, std::vector<std::wstring>& words,
                        bool showMessage, bool& found);
  void FinishQuickSearch(HVServices::HVResult rc);
  std::unique_ptr<RunningSearch> m_running;
  std::function<void(const std::vector<std::wstring>&)> m_resultHandler;
  std::int64_t m_firstSlice = kFirstSliceMicroseconds;
};
