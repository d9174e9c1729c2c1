#include "app/search/CSearchController.h"

#include <cstdint>

#include "HVServices/ISearchRun.h"
#include "Refloom/IRecordListExtension.h"
#include "app/core/Common/Search/SearchTerm.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Services/EngineServices.h"
#include "app/search/CQuickSearchTask.h"

using namespace Controller;

struct CSearchController::RunningSearch {
  std::unique_ptr<CQuickSearchTask> task;
  std::wstring text;
  std::vector<std::wstring> words;
  bool showMessage = false;
};

CSearchController::CSearchController() = default;

CSearchController::~CSearchController() = default;

void CSearchController::CancelSearch() {
  m_running.reset();
}

void CSearchController::StartListening() {
  Listen(QuickSearchMsg::kCode);
}

void CSearchController::StopListening() {
  TuneOut(QuickSearchMsg::kCode);
}

std::int64_t CSearchController::AcceptMessage(std::int64_t code,
                                              Controller::ParameterVector* params) {
  if (code != QuickSearchMsg::kCode) return 0;
  auto request = QuickSearchMsg::Unpack(params);
  if (!request || !request->terms) return 0;
  try {
    (void)perform_quick_search(*request->query, *request->terms, true);
  } catch (...) {
    // A failed quick search leaves the list as it was.
  }
  return 1;
}

bool CSearchController::_build_search_spec(const std::wstring& text,
                                           std::vector<std::wstring>& words,
                                           Common::SearchSpec& spec) {
  if (text.empty()) return false;
  const Common::SearchTerm model;
  auto addTerm = [&](const std::wstring& value) {
    Common::SearchTerm term = model;
    term.value = value;
    spec.terms.push_back(term);
  };
  std::wstring rest = text;
  // Quoted phrases first; a quote without its partner is part of a word.
  for (;;) {
    const std::size_t open = rest.find(L'"');
    if (open == std::wstring::npos) break;
    const std::size_t close = rest.find(L'"', open + 1);
    if (close == std::wstring::npos) break;
    const std::wstring phrase = rest.substr(open + 1, close - open - 1);
    if (!phrase.empty()) {
      addTerm(phrase);
      words.push_back(phrase);
    }
    rest.replace(open, close - open + 1, L" ");
  }
  // Then the words between single spaces; an empty one makes an empty criterion, which
  // the query leaves out.
  std::size_t start = 0;
  for (;;) {
    const std::size_t space = rest.find(L' ', start);
    const std::wstring piece =
        rest.substr(start, space == std::wstring::npos ? std::wstring::npos : space - start);
    addTerm(piece);
    if (!piece.empty()) words.push_back(piece);
    if (space == std::wstring::npos) break;
    start = space + 1;
  }
  spec.action = Common::SearchSpec::kSearchWholeLibrary;
  spec.bMatchCase = false;
  spec.bMatchWholeWords = false;
  spec.bSearchRemote = false;
  spec.bRecNumOptional = true;
  return true;
}

bool CSearchController::perform_quick_search(const std::wstring& text,
                                             std::vector<std::wstring>& words, bool showMessage) {
  Common::SearchSpec spec;
  if (!_build_search_spec(text, words, spec)) return false;

  Controller::ParameterVector asked;
  Ovalith::CBasePtr<HVServices::IRecordList> showing;
  if (Message(GetShowingListMsg::kCode, &asked, false) > 0)
    showing = GetShowingListMsg::Take(asked);
  Controller::ParameterVector dbAsked;
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  if (Message(GetDatabaseMsg::kCode, &dbAsked, false) > 0) database = GetDatabaseMsg::Take(dbAsked);

  // A newer search drops the one still running.
  CancelSearch();
  bool found = false;
  if (showing && database &&
      StartQuickSearch(spec, database.get(), text, words, showMessage, found))
    return found;
  Ovalith::CBasePtr<HVServices::IRecordList> output;
  if (showing && database &&
      DoSearch(spec, showMessage, database.get(), showing.get(), output, true)) {
    m_lastKind = kQuickSearchKind;
    m_lastText = text;
    found = true;
  }
  if (!output) words.clear();
  return found;
}

bool CSearchController::StartQuickSearch(const Common::SearchSpec& spec,
                                         HVServices::IDatabase* database, const std::wstring& text,
                                         std::vector<std::wstring>& words, bool showMessage,
                                         bool& found) {
  found = false;
  std::string query;
  if (!spec.make_xml_query(query)) return false;
  Ovalith::CBasePtr<HVServices::ISearchRun> run;
  if (database->StartSearch(query.c_str(), nullptr, run.Out()) != 0 || !run) return false;
  auto running = std::make_unique<RunningSearch>();
  running->text = text;
  running->words = words;
  running->showMessage = showMessage;
  running->task = std::make_unique<CQuickSearchTask>(
      run, [this](HVServices::HVResult rc) { FinishQuickSearch(rc); });
  m_running = std::move(running);
  bool done = false;
  const HVServices::HVResult rc = m_firstSlice >= 0 ? run->Step(m_firstSlice, &done) : 0;
  if (rc != 0 || done) {
    // Done (or failed) within the frame: shown at once, as a search that never went to idle.
    Ovalith::CBasePtr<HVServices::IRecordList> result, output;
    m_running.reset();
    if (rc == 0) (void)run->GetResult(result.Out());
    if (ShowSearchResult(result.get(), showMessage, output, true)) {
      m_lastKind = kQuickSearchKind;
      m_lastText = text;
      found = true;
    }
    if (!output) words.clear();
    return true;
  }
  // The rest at idle; nothing is marked until the result is shown.
  words.clear();
  m_running->task->StartIdling();
  return true;
}

void CSearchController::FinishQuickSearch(HVServices::HVResult rc) {
  // The task goes with the running search; it does nothing after this call.
  std::unique_ptr<RunningSearch> running = std::move(m_running);
  if (!running) return;
  Ovalith::CBasePtr<HVServices::IRecordList> result, output;
  if (rc == 0 && running->task->Run()) (void)running->task->Run()->GetResult(result.Out());
  bool shown = false;
  try {
    shown = ShowSearchResult(result.get(), running->showMessage, output, true);
  } catch (...) {
    // A failed quick search leaves the list as it was.
  }
  if (!shown || !output) return;
  m_lastKind = kQuickSearchKind;
  m_lastText = running->text;
  if (m_resultHandler) m_resultHandler(running->words);
}

bool CSearchController::_validate_results(HVServices::IRecordList* result, bool showMessage) {
  if (result && result->GetCount() != 0) return true;
  if (showMessage) {
    std::int32_t answer = 0;
    (void)DisplayMessage(kNothingFoundString, answer, 0);
  }
  return false;
}

bool CSearchController::DoSearch(const Common::SearchSpec& spec, bool showMessage,
                                 HVServices::IDatabase* database,
                                 HVServices::IRecordList* /*showing: the other options'*/,
                                 Ovalith::CBasePtr<HVServices::IRecordList>& output, bool quick) {
  std::string query;
  if (!database || !spec.make_xml_query(query)) return false;
  Ovalith::CBasePtr<HVServices::IRecordList> result;
  if (database->Search(query.c_str(), nullptr, result.Out()) != 0) result = nullptr;
  return ShowSearchResult(result.get(), showMessage, output, quick);
}

bool CSearchController::ShowSearchResult(HVServices::IRecordList* found, bool showMessage,
                                         Ovalith::CBasePtr<HVServices::IRecordList>& output,
                                         bool quick) {
  Ovalith::CBasePtr<HVServices::IRecordList> result(found);
  if (!_validate_results(result.get(), showMessage)) return false;

  Ovalith::CBasePtr<HVServices::IRecordList> shown = result;
  if (quick) {
    // Within the group the tab shows: its records come from the group controller. With
    // none to answer, the tab shows the library's own records, which the result is in.
    GroupRecordsMsg ask;
    ask.groupId = &m_groupID;
    Controller::ParameterVector group = ask.Pack();
    Ovalith::CBasePtr<HVServices::IRecordList> base;
    if (Message(GroupRecordsMsg::kCode, &group, false) > 0) base = GroupRecordsMsg::Take(group, 1);
    if (base) {
      Refloom::IRecordListExtension* lists = GetRecordListExtension();
      Ovalith::CBasePtr<HVServices::IRecordList> within;
      if (!lists || lists->Intersection(base.get(), result.get(), within.Out()) != 0) return false;
      if (!_validate_results(within.get(), showMessage)) return false;
      shown = within;
    }
  }
  m_executed = true;
  Controller::ParameterVector selectedAsked;
  Ovalith::CBasePtr<HVServices::IRecordList> selected;
  if (Message(GetSelectedListMsg::kCode, &selectedAsked, false) > 0)
    selected = GetSelectedListMsg::Take(selectedAsked);
  // Shown sorted; the window reads the list, the selection and the flag.
  Controller::ParameterVector show = BusDisplayListMsg{shown.get(), selected.get(), true}.Pack();
  (void)Message(BusDisplayListMsg::kCode, &show, false);
  output = shown;
  return true;
}
