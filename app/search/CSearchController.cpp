/*
 * Runs the search panel's searches and puts their results on display, asking other controllers by
 * message for the showing list, the database, the group's records and the selection. A panel
 * search goes through SearchLocal and DoSearch; a quick search arrives in AcceptMessage, gets a
 * first time slice in StartQuickSearch and, if unfinished, ends in FinishQuickSearch. Both finish
 * in ShowSearchResult. OnGroupDisplayed sets the group id and options mode, and while an online
 * group is displayed the panel's questions and commands go to that group's remote controller. The
 * last kind, text and spec are kept so that RedoLocalSearch can repeat a search.
 */
#include "app/search/CSearchController.h"

#include <cstdint>

#include "HVServices/IDatabaseService.h"
#include "HVServices/ISearchRun.h"
#include "Refloom/IRecordListExtension.h"
#include "app/core/Common/Search/SearchTerm.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/IGroupSettings.h"
#include "app/core/Controllers/TSubControllerImp.h"
#include "app/core/Services/EngineServices.h"
#include "app/search/CGlobalSearchSettings.h"
#include "app/search/CQuickSearchTask.h"
#include "app/search/CRemoteSearchController.h"
#include "foundation/Common/CaughtFailure.h"

using namespace Controller;

namespace Controller::PrivateToControllerImplementations {

// Hands out the object without adding a reference; the caller adds its own, as GetSettings does.
ISearchSettingsImp* ISearchSettingsImp::CreateInstance(const _search_part& part) {
  return new ISearchSettingsImp(part);
}

std::int64_t ISearchSettingsImp::Release() noexcept {
  // The count is copied to a local because the member is gone once the object has deleted itself.
  const std::int64_t count = --m_count;
  if (count <= 0) delete this;
  return count;
}

bool ISearchSettingsImp::GetPartCodes(std::int64_t& part, std::int64_t& subPart) noexcept {
  part = m_part.part;
  subPart = m_part.subPart;
  return true;
}

}  // namespace Controller::PrivateToControllerImplementations

// Gives the caller one counted reference, which it must release. Whatever *io already points to is
// released first, so *io must be null or a valid counted pointer on entry, not an uninitialized
// one.
bool CSearchCoreController::GetSettings(std::int64_t part, std::int64_t subPart,
                                        Controller::ISettings** io) {
  if (!io) return false;
  auto* settings = PrivateToControllerImplementations::ISearchSettingsImp::CreateInstance(
      _search_part{part, subPart});
  settings->AddRef();
  if (*io) (*io)->Release();
  *io = settings;
  return true;
}

// Everything a quick search needs to finish after the call that started it has returned. The
// caller's words, list and spec may be gone by then, so the search keeps its own.
struct CSearchController::RunningSearch {
  std::unique_ptr<CQuickSearchTask> task;
  std::wstring text;
  std::vector<std::wstring> words;
  // The list that was showing when the search began; the result is shown against this one, not
  // against whatever shows when it ends.
  Ovalith::CBasePtr<HVServices::IRecordList> showing;
  Common::SearchSpec spec;
  bool showMessage = false;
  // Set by perform_quick_search after the start: a search that matches nothing is reported to
  // m_noMatchHandler instead of by an alert.
  bool noMatchAside = false;
};

CSearchController::CSearchController() = default;

CSearchController::~CSearchController() = default;

// Drops the unfinished quick search with its task. The last kind and text still describe the
// search shown before, because they are not set until a result has been shown.
void CSearchController::CancelSearch() {
  m_running.reset();
}

void CSearchController::StartListening() {
  Listen(QuickSearchMsg::kCode);
}

void CSearchController::StopListening() {
  TuneOut(QuickSearchMsg::kCode);
}

// Sends a notification wrapped in a RelayMsg, so that the receiver of the relay gets both the code
// and the defer flag. The wrapping is added to the caller's own parameters and taken off again
// down to the size noted before, so the caller gets its vector back at its old length, with any
// answers written into its entries.
std::int64_t CSearchController::SendControllerNotification(std::int64_t code,
                                                           Controller::ParameterVector* params,
                                                           bool defer) {
  Controller::ParameterVector own;
  Controller::ParameterVector& v = params ? *params : own;
  const std::size_t before = v.size();
  const RelayMsg relay{code, defer};
  relay.Wrap(v);
  const std::int64_t answer = Message(RelayMsg::kCode, &v, defer);
  relay.Remove(v, before);
  return answer;
}

// Copies the panel's state and the last search, so the copy can redo it. A quick search still
// running stays with the other controller, and the online controllers in m_remote are not taken
// over here.
void CSearchController::Clone(const CSearchController& other) {
  m_optionsMode = other.m_optionsMode;
  m_currentSpec = other.m_currentSpec;
  m_panelTitle = other.m_panelTitle;
  m_groupID = other.m_groupID;
  m_sharedGroup = other.m_sharedGroup;
  m_executed = other.m_executed;
  m_lastKind = other.m_lastKind;
  m_lastText = other.m_lastText;
  m_lastSpec = other.m_lastSpec;
}

std::int64_t CSearchController::AcceptMessage(std::int64_t code,
                                              Controller::ParameterVector* params) {
  if (code != QuickSearchMsg::kCode) return 0;
  auto request = QuickSearchMsg::Unpack(params);
  // The terms are written to as well as read: the search adds its words there, or empties them
  // when nothing is shown yet.
  if (!request || !request->terms) return 0;
  try {
    (void)perform_quick_search(*request->query, *request->terms, true);
  } catch (...) {
    // A failed quick search leaves the list as it was.
    Common::LogCaught();
  }
  // The message counts as handled even when the search found nothing or threw; the answer does not
  // tell whether there was a result.
  return 1;
}

// --- the panel's vocabulary and rules

CRemoteSearchController* CSearchController::RemoteController() const {
  if (m_optionsMode != kOnlineOptions || !m_remote) return nullptr;
  auto it = m_remote->controllers.find(m_groupID);
  return it != m_remote->controllers.end() ? it->second.get() : nullptr;
}

bool CSearchController::InOnlineMode() const {
  return RemoteController() != nullptr;
}

// The spec is changed as well as read: when an online group has no connection its action becomes
// kSearchShowing, and the panel must go on with that action so that the fields listed fit the
// search made. With online options but no controller the lists stay as they were passed in.
void CSearchController::GetFieldLists(std::vector<std::int32_t>& ids,
                                      std::vector<std::wstring>& names, Common::SearchSpec& spec) {
  if (m_optionsMode != kOnlineOptions || spec.action == Common::SearchSpec::kSearchShowing) {
    CGlobalSearchSettings::GetFieldLists(ids, names);
    return;
  }
  CRemoteSearchController* remote = RemoteController();
  if (!remote) return;
  if (remote->HasConnectionData()) {
    remote->GetFieldLists(ids, names);
    return;
  }
  // Without its connection the group's records are searched here.
  spec.action = Common::SearchSpec::kSearchShowing;
  CGlobalSearchSettings::GetFieldLists(ids, names);
}

void CSearchController::GetSearchOperations(std::vector<std::int32_t>& ids,
                                            std::vector<std::wstring>& names,
                                            Common::SearchSpec& spec, std::int32_t fieldID) {
  if (CRemoteSearchController* remote = RemoteController()) {
    if (spec.action != Common::SearchSpec::kSearchShowing && remote->HasConnectionData()) {
      remote->GetSearchOperations(ids, names, fieldID);
      return;
    }
    // The operations now come from the local settings, where an online field id has no meaning, so
    // the field goes back to 0 along with the change of action.
    spec.action = Common::SearchSpec::kSearchShowing;
    fieldID = 0;
  }
  CGlobalSearchSettings::GetSearchOperations(ids, names, fieldID);
}

void CSearchController::GetBooleanOperations(std::vector<std::int32_t>& ids,
                                             std::vector<std::wstring>& names,
                                             const Common::SearchSpec*) {
  CGlobalSearchSettings::GetBooleanOperations(ids, names);
}

void CSearchController::GetSearchOptionList(std::vector<std::int32_t>& ids,
                                            std::vector<std::wstring>& names,
                                            const Common::SearchSpec&) {
  if (CRemoteSearchController* remote = RemoteController()) {
    remote->GetSearchOptionList(ids, names);
    return;
  }
  CGlobalSearchSettings::GetSearchOptionList(ids, names, m_optionsMode);
}

// In online mode the group's own spec wins once it has terms. Until then the panel's spec is
// converted for that connection, so the user starts from the current criteria instead of an empty
// form.
Common::SearchSpec CSearchController::GetSearchSpec() const {
  if (CRemoteSearchController* remote = RemoteController()) {
    Common::SearchSpec spec = remote->GetSearchSpec();
    return spec.terms.empty() ? remote->ConvertSearchSpec(m_currentSpec) : spec;
  }
  return m_currentSpec;
}

Common::SearchSpec CSearchController::ConvertSearchSpec(const Common::SearchSpec& spec) const {
  if (CRemoteSearchController* remote = RemoteController()) return remote->ConvertSearchSpec(spec);
  return spec;
}

// In online mode the converted spec goes to the group's controller and m_currentSpec is left
// alone, so the local criteria are still there when an ordinary group is displayed again.
void CSearchController::SetSearchSpec(const Common::SearchSpec& spec) {
  if (CRemoteSearchController* remote = RemoteController())
    remote->SetSearchSpec(remote->ConvertSearchSpec(spec));
  else
    m_currentSpec = spec;
}

// Without search options no spec is valid, which also makes SearchLocal refuse.
bool CSearchController::ValidateSearchSpec(const Common::SearchSpec& spec) const {
  if (m_optionsMode == kNoSearchOptions) return false;
  return CGlobalSearchSettings::ValidateSearchSpec(spec);
}

bool CSearchController::CanRemoveTerm(const Common::SearchSpec& spec) const {
  return CGlobalSearchSettings::CanRemoveTerm(spec);
}

bool CSearchController::CanAddTerm(const Common::SearchSpec& spec) const {
  return CGlobalSearchSettings::CanAddTerm(spec);
}

void CSearchController::GetRowTypeMapping(const Common::SearchSpec& spec,
                                          std::vector<std::int32_t>& types) const {
  CGlobalSearchSettings::GetRowTypeMapping(spec, types);
}

bool CSearchController::ValidateOperation(std::int32_t operation) const {
  if (CRemoteSearchController* remote = RemoteController())
    return remote->ValidateOperation(operation);
  // Pause and the online operations after it belong to online searches.
  return operation < kPauseResumeOperation || operation > 12;
}

// Gives a caption just for pause and resume of an online group; an empty string leaves the caption
// to the caller. The text names what the command will do next, so a paused search gets the resume
// string.
std::wstring CSearchController::GetOperationCaption(std::int32_t operation,
                                                    const Common::SearchSpec&) {
  CRemoteSearchController* remote = RemoteController();
  std::wstring caption;
  if (operation != kPauseResumeOperation || !remote ||
      !LoadString(remote->IsPaused() ? kResumeString : kPauseString, caption))
    return {};
  return caption;
}

bool CSearchController::HasExecutedSearch() const {
  if (CRemoteSearchController* remote = RemoteController()) return remote->HasExecutedSearch();
  return m_executed;
}

// The prefix is added to the returned text and not to m_panelTitle, so repeated calls do not pile
// it up.
std::wstring CSearchController::GetPanelTitle() const {
  return HasExecutedSearch() ? L"Searching " + m_panelTitle : m_panelTitle;
}

// No answer, no list and a negative count all come out as 0.
std::int64_t CSearchController::RecordsDisplayed() {
  Controller::ParameterVector asked;
  if (Message(GetShowingListMsg::kCode, &asked, false) <= 0) return 0;
  Ovalith::CBasePtr<HVServices::IRecordList> showing = GetShowingListMsg::Take(asked);
  if (!showing) return 0;
  const std::int64_t count = showing->GetCount();
  return count < 0 ? 0 : count;
}

// --- searching

bool CSearchController::SearchLocal(const Common::SearchSpec& spec, bool showMessage,
                                    HVServices::IDatabase* database,
                                    HVServices::IRecordList* showing,
                                    Ovalith::CBasePtr<HVServices::IRecordList>& output) {
  // Stored before the check, so the panel keeps what the user entered even when it cannot be
  // searched. An invalid spec returns before CancelSearch and so does not disturb a quick search
  // still running.
  SetSearchSpec(spec);
  if (!ValidateSearchSpec(spec)) return false;
  // A search of the panel drops a quick search still running.
  CancelSearch();
  if (!DoSearch(spec, showMessage, database, showing, output, false)) return false;
  m_lastKind = kLocalSearchKind;
  m_lastSpec = spec;
  return true;
}

// Repeats the last search shown, without alerts, for example after the records have changed.
// Online groups are left out because repeating there would mean a new request to the remote
// database. For a quick search the words are added to the caller's vector.
void CSearchController::RedoLocalSearch(HVServices::IDatabase* database,
                                        HVServices::IRecordList* showing,
                                        std::vector<std::wstring>& words) {
  if (InOnlineMode()) return;
  if (m_lastKind == kLocalSearchKind) {
    Ovalith::CBasePtr<HVServices::IRecordList> output;
    // A copy, because SearchLocal assigns m_lastSpec while it still holds its spec by reference.
    // The text below is copied for the same reason.
    const Common::SearchSpec last = m_lastSpec;
    (void)SearchLocal(last, false, database, showing, output);
  } else if (m_lastKind == kQuickSearchKind) {
    const std::wstring text = m_lastText;
    (void)perform_quick_search(text, words, false);
  }
}

// Forgets the last search, so that RedoLocalSearch has nothing to repeat, and then undoes what is
// shown. An online group drops its cached response and cancels a search under way before its
// controller is cleared; other groups are asked to display their records again.
void CSearchController::ClearSearch() {
  CancelSearch();
  m_executed = false;
  m_lastKind = kNoSearch;
  m_lastText.clear();
  m_lastSpec.clear();
  if (CRemoteSearchController* remote = RemoteController()) {
    m_remote->responses.erase(remote);
    if (remote->IsRunning() || remote->IsPaused()) remote->Cancel();
    remote->ClearSearch();
    return;
  }
  (void)SendControllerNotification(WindowMsg::kDisplayCurrentGroup, nullptr, false);
}

// Turns the typed text into one term for each phrase or word and collects the non-empty ones in
// words, which is added to and not emptied first. For "climate change" ice "sea the phrase climate
// change comes first; the rest then starts with two spaces and gives two empty terms, ice, and
// "sea with its lone quote. That makes five terms but three words.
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
    // The phrase gives way to a space so that the text on both sides does not join into one word:
    // a"b c"d leaves a and d. Each pass removes a pair of quotes, empty pairs included, so the
    // loop ends.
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

// Starts a quick search and falls back to a search in one go when the database cannot run it in
// steps. Returns true when a result is on display already; false can also mean that the search
// goes on at idle, whose end is reported through m_resultHandler or m_noMatchHandler.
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
  // A miss is reported in one way only: when it goes to the handler the alert is turned off.
  const bool aside = NoMatchGoesAside(showMessage);
  const bool alert = showMessage && !aside;
  // Cleared for this search, because _validate_results sets it but does not clear it. It separates
  // a search that matched nothing from one that failed, which does not call the handler.
  m_noMatch = false;
  bool found = false;
  if (showing && database &&
      StartQuickSearch(spec, database.get(), showing.get(), text, words, alert, found)) {
    // Still set means that the search went to idle, so the choice is left with it for
    // FinishQuickSearch. Otherwise the search has ended and a miss is reported now.
    if (m_running)
      m_running->noMatchAside = aside;
    else if (aside && !found && m_noMatch)
      m_noMatchHandler();
    return found;
  }
  Ovalith::CBasePtr<HVServices::IRecordList> output;
  if (showing && database && DoSearch(spec, alert, database.get(), showing.get(), output, true)) {
    m_lastKind = kQuickSearchKind;
    m_lastText = text;
    found = true;
  }
  // Without a displayed list there is nothing to mark the words in.
  if (!output) words.clear();
  if (aside && !found && m_noMatch) m_noMatchHandler();
  return found;
}

// Returns false when the query cannot be made or the database starts no run; nothing has changed
// then, and the caller may still use its words for the fallback. True means that the search was
// taken on, even if it failed in its first slice, so it is not made a second time. Whether a list
// was shown is told by found.
bool CSearchController::StartQuickSearch(const Common::SearchSpec& spec,
                                         HVServices::IDatabase* database,
                                         HVServices::IRecordList* showing, const std::wstring& text,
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
  running->showing = showing;
  running->spec = spec;
  running->task = std::make_unique<CQuickSearchTask>(
      run, [this](HVServices::HVResult rc) { FinishQuickSearch(rc); });
  m_running = std::move(running);
  bool done = false;
  // A negative m_firstSlice skips the first step and sends the search to idle at once.
  const HVServices::HVResult rc = m_firstSlice >= 0 ? run->Step(m_firstSlice, &done) : 0;
  if (rc != 0 || done) {
    // Done (or failed) within the frame: shown at once, as a search that never went to idle.
    Ovalith::CBasePtr<HVServices::IRecordList> result, output;
    // Dropped before the result is shown, since an empty m_running tells perform_quick_search that
    // the search has ended. The local run pointer is still there to read the result from.
    m_running.reset();
    // After a failed step the result stays null, which ShowSearchResult treats as a failed search
    // and not as an empty one.
    if (rc == 0) (void)run->GetResult(result.Out());
    if (ShowSearchResult(spec, result.get(), showMessage, showing, output, true)) {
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
  m_noMatch = false;
  try {
    shown = ShowSearchResult(running->spec, result.get(), running->showMessage,
                             running->showing.get(), output, true);
  } catch (...) {
    // A failed quick search leaves the list as it was.
    Common::LogCaught();
  }
  // Not shown can also mean a failure or an exception; the handler is called just for a search
  // that ran and matched nothing.
  if (!shown && running->noMatchAside && m_noMatch && m_noMatchHandler) m_noMatchHandler();
  if (!shown || !output) return;
  // Remembered after the result is shown, so a failed search does not replace the one
  // RedoLocalSearch would repeat.
  m_lastKind = kQuickSearchKind;
  m_lastText = running->text;
  if (m_resultHandler) m_resultHandler(running->words);
}

// Tells whether there is anything to show. An exact count of 0 is a miss and sets m_noMatch; a
// null list is a failure and does not. The alert is the same for both.
bool CSearchController::_validate_results(HVServices::IRecordList* result, bool showMessage) {
  if (result && result->GetCount() != 0) return true;
  // An empty list is a search that matched nothing; no list at all is one that failed.
  if (result) m_noMatch = true;
  if (showMessage) {
    std::int32_t answer = 0;
    (void)DisplayMessage(kNothingFoundString, answer, 0);
  }
  return false;
}

// Searches in one call and shows the result. A database error drops any list it gave, so that a
// partial result is not shown as a whole one. False also stands for a missing database or a spec
// that makes no query, and those give no alert.
bool CSearchController::DoSearch(const Common::SearchSpec& spec, bool showMessage,
                                 HVServices::IDatabase* database, HVServices::IRecordList* showing,
                                 Ovalith::CBasePtr<HVServices::IRecordList>& output, bool quick) {
  std::string query;
  if (!database || !spec.make_xml_query(query)) return false;
  Ovalith::CBasePtr<HVServices::IRecordList> result;
  if (database->Search(query.c_str(), nullptr, result.Out()) != 0) result = nullptr;
  return ShowSearchResult(spec, result.get(), showMessage, showing, output, quick);
}

// Limits a result to the records of the displayed group and puts it in output. If the group holds
// records 1, 2 and 3 and the search found 2, 3 and 4, the output is 2 and 3.
bool CSearchController::WithinDisplayedGroup(HVServices::IRecordList* result, bool showMessage,
                                             Ovalith::CBasePtr<HVServices::IRecordList>& output) {
  Refloom::IRecordListExtension* lists = GetRecordListExtension();
  if (!lists) return false;
  GroupRecordsMsg ask;
  ask.groupId = &m_groupID;
  Controller::ParameterVector group = ask.Pack();
  Ovalith::CBasePtr<HVServices::IRecordList> base;
  // Answered, the group's records bound the result (none appended: the result itself);
  // unanswered for a shown group, nothing vouches for any record, so nothing is found. A tab
  // that shows no group yet searches the library, which holds everything found.
  if (Message(GroupRecordsMsg::kCode, &group, false) > 0) {
    base = GroupRecordsMsg::Take(group, 1);
    if (!base) base = result;
  } else if (!HasDisplayedGroup()) {
    base = result;
  }
  // Passing null reports a failure, so m_noMatch stays unset and the no-match handler is not
  // called.
  if (!base) return _validate_results(nullptr, showMessage);
  // Bound by itself, the result is shown as it is, as a search of the library shows it.
  if (base.get() == result) {
    output = result;
    return _validate_results(output.get(), showMessage);
  }
  if (lists->Intersection(base.get(), result, output.Out()) != 0) return false;
  return _validate_results(output.get(), showMessage);
}

// Combines the found records with those showing as the spec's action says, then asks for the list
// to be displayed. On false nothing has been sent for display and output is not set, which callers
// use to tell whether to keep their words.
bool CSearchController::ShowSearchResult(const Common::SearchSpec& spec,
                                         HVServices::IRecordList* found, bool showMessage,
                                         HVServices::IRecordList* showing,
                                         Ovalith::CBasePtr<HVServices::IRecordList>& output,
                                         bool quick) {
  Ovalith::CBasePtr<HVServices::IRecordList> result(found);
  // Checked before the action is looked at, so a search without matches is reported as such for
  // adding and omitting too, and the list on display stays.
  if (!_validate_results(result.get(), showMessage)) return false;

  Refloom::IRecordListExtension* lists = GetRecordListExtension();
  Ovalith::CBasePtr<HVServices::IRecordList> shown;
  std::int32_t answer = 0;
  // With 1, 2 and 3 showing and 2, 3 and 4 found, adding gives 1 to 4, searching the showing list
  // gives 2 and 3, and omitting gives 1. A quick search ignores the spec's action and takes the
  // default branch.
  switch (quick ? Common::SearchSpec::kSearchWholeLibrary : spec.action) {
    case Common::SearchSpec::kAddToShowing:
      // A failed union would show a part as if it were all: the list stays as it was.
      if (!lists || !showing || lists->Union(showing, result.get(), shown.Out()) != 0 || !shown) {
        if (showMessage)
          (void)DisplayError(L"The references found could not be added to those shown.", answer, 0);
        return false;
      }
      break;
    case Common::SearchSpec::kSearchShowing:
      if (!lists || !showing || lists->Intersection(showing, result.get(), shown.Out()) != 0)
        shown = nullptr;
      if (!_validate_results(shown.get(), showMessage)) return false;
      break;
    case Common::SearchSpec::kOmitFromShowing:
      if (!lists || !showing || lists->Difference(showing, result.get(), shown.Out()) != 0)
        shown = nullptr;
      // Omitting everything has its own message, because here the search did find records;
      // m_noMatch is left alone for the same reason.
      if (!shown || shown->GetCount() == 0) {
        if (showMessage) (void)DisplayMessage(kOmitAllString, answer, 0);
        return false;
      }
      break;
    default:
      // Quick searches are bound by the displayed group in every mode, panel searches just for a
      // group or a set of groups. In the other modes the result is shown whole.
      if (quick || m_optionsMode == kGroupOptions || m_optionsMode == kGroupSetOptions) {
        if (!WithinDisplayedGroup(result.get(), showMessage, shown)) return false;
      } else {
        shown = result;
      }
      break;
  }
  // Set before GetPanelTitle is called below, which adds its prefix once a search has been
  // executed.
  m_executed = true;
  Controller::ParameterVector selectedAsked;
  Ovalith::CBasePtr<HVServices::IRecordList> selected;
  if (Message(GetSelectedListMsg::kCode, &selectedAsked, false) > 0)
    selected = GetSelectedListMsg::Take(selectedAsked);
  // Shown sorted, keeping the selection, under the panel's title.
  const std::wstring title = GetPanelTitle();
  // The message carries pointers to the lists and the title, which are locals here. It is sent
  // without deferring, so they are still there while it is handled.
  Controller::ParameterVector show = BusDisplayListMsg{shown.get(), selected.get(), true}.Pack();
  show.push_back(0);
  show.push_back(Wire::Word(&title));
  (void)Message(BusDisplayListMsg::kCode, &show, false);
  // Set last, so a list in output is one that was sent for display.
  output = shown;
  return true;
}

// --- groups

bool CSearchController::ConvertToSmartGroup(const Common::SearchSpec& spec) {
  Common::SearchSpec copy = spec;
  copy.action = Common::SearchSpec::kSearchWholeLibrary;
  return submit_smart_group(copy);
}

// Asks for a new smart group with the default name, the spec and a newly created record list. The
// message points to locals, so it must not be deferred. Any answer other than the two failure
// codes counts as success; an exception is logged and gives false.
bool CSearchController::submit_smart_group(const Common::SearchSpec& spec) {
  try {
    std::wstring name;
    if (!LoadString(kSmartGroupNameString, name) || name.empty()) return false;
    HVServices::IDatabaseService* service = Common::GetDatabaseService();
    Ovalith::CBasePtr<HVServices::IRecordList> records;
    if (!service || service->CreateRecordList(records.Out()) != 0) return false;
    PostSmartGroupMsg post{&name, &spec, true, records.get(), nullptr};
    Controller::ParameterVector params = post.Pack();
    const std::int64_t answer = Message(PostSmartGroupMsg::kCode, &params, false);
    return answer != kSmartGroupFailed && answer != kSmartGroupError;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// The title belongs to the displayed group, so a new name for another group is ignored.
void CSearchController::OnGroupRenamed(const std::string& id, const std::wstring& name) {
  if (id == m_groupID) m_panelTitle = name;
}

// Chooses which options the panel offers. The sub-part is looked at first: -1 is a set of groups
// whatever its type. Type 2 with sub-part 0 or -4 gets the library options and with another
// sub-part the group options. Type 6 is online, except for the entry named more..., which is no
// group to search. Unlisted types get the library options.
std::int32_t CSearchController::OptionsModeForGroup(std::int64_t subPart, std::int32_t groupType,
                                                    const std::wstring& name) {
  if (subPart == -1) return kGroupSetOptions;
  switch (groupType) {
    case 2:
      return subPart == 0 || subPart == -4 ? kLibraryOptions : kGroupOptions;
    case 3:
    case 4:
    case 5:
    case 8:
      return kGroupOptions;
    case 6:
      return name == L"more..." ? kLibraryOptions : kOnlineOptions;
    default:
      return kLibraryOptions;
  }
}

// Takes over the group now displayed. With the group known, it returns true for the first group,
// for a move away from an online group and for a move into one. It returns false when the same
// group is displayed again or one ordinary group follows another. Callers that want to keep the
// last search, for RedoLocalSearch, pass restoreSearchState.
bool CSearchController::OnGroupDisplayed(const std::string& id, const std::wstring& name,
                                         bool restoreSearchState) {
  try {
    // Read together with the old mode before the members are overwritten, because the return value
    // compares the old group with the new one.
    const bool hadGroup = HasDisplayedGroup();
    const bool sameGroup = id == m_groupID;
    const std::int32_t oldMode = m_optionsMode;
    if (!restoreSearchState) {
      m_executed = false;
      m_lastKind = kNoSearch;
      m_lastText.clear();
      m_lastSpec.clear();
    }
    m_groupID = id;
    m_panelTitle = name;
    const bool result = !hadGroup || !sameGroup;
    Controller::ParameterVector asked;
    // If the message is not answered in full, the id and title are already the new ones, while the
    // mode and the shared flag keep their values.
    if (Message(DisplayedGroupMsg::kCode, &asked, false) <= 0) return result;
    const DisplayedGroupMsg shown = DisplayedGroupMsg::Read(asked);
    if (shown.answered < 2) return result;
    // The kind of group comes from the group controller's settings; a controller that gives
    // none leaves the set and group codes to decide: a set, an online search group, or a group.
    std::int32_t type = 0;
    if (shown.IsOnlineSearch())
      type = 6;
    else if (shown.group != 0 && shown.group != DisplayedGroupMsg::kTrashGroup)
      type = 3;
    m_sharedGroup = false;
    if (auto* groups = Wire::Pointer<Controller::CGeneralController>(shown.controller)) {
      // Must start as null, because GetSettings may release what the pointer holds on entry.
      Controller::ISettings* reported = nullptr;
      if (groups->GetSettings(shown.set, shown.group, &reported) && reported) {
        Ovalith::CBasePtr<Controller::ISettings> settings;
        // Attach takes over the reference that GetSettings gave, without counting it again, and
        // releases it at the end of the block. The type is therefore read inside the block.
        settings.Attach(reported);
        m_sharedGroup = settings->GetResourceID(0, -1) == kSharedGroupIcon;
        if (auto* group = dynamic_cast<Controller::IGroupSettings*>(reported))
          type = static_cast<std::int32_t>(group->GetType());
      }
    }
    m_optionsMode = OptionsModeForGroup(shown.group, type, name);
    // Made once for each group id, so going back to an online group finds its controller with the
    // search it had. If none could be made the entry stays null, RemoteController gives null, and
    // the next display of the group tries again.
    if (m_optionsMode == kOnlineOptions && m_remote && !m_remote->controllers[id])
      m_remote->controllers[id] = MakeRemoteController(
          Wire::Pointer<Controller::CGeneralController>(shown.controller), id, name);
    if (!sameGroup && hadGroup && oldMode != kOnlineOptions) return m_optionsMode == kOnlineOptions;
    return result;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// Makes the controller of one online group with the group controller as its parent, which is why
// there is none without a parent. The temporary database is asked for before Initialize because
// Initialize takes it; if the request is not answered, null is passed on.
std::shared_ptr<CRemoteSearchController> CSearchController::MakeRemoteController(
    Controller::CGeneralController* groups, const std::string& id, const std::wstring& name) {
  if (!groups) return nullptr;
  // Its messages go through the group controller, whose online group it fills.
  auto made =
      std::make_shared<TSubControllerImp<CRemoteSearchController, Controller::CGeneralController>>(
          groups);
  Ovalith::CBasePtr<HVServices::IDatabase> temporary;
  Controller::ParameterVector asked = GetTempDatabaseMsg{&temporary}.Pack();
  (void)groups->AcceptMessage(GetTempDatabaseMsg::kCode, &asked);
  made->Initialize(name, id, temporary.get());
  return made;
}

// Looks up a group whether or not it is displayed, and uses find so that asking about an unknown
// id does not add an entry.
HVServices::IDatabase* CSearchController::DatabaseForOnlineGroupID(const std::string& id) const {
  if (!m_remote) return nullptr;
  auto it = m_remote->controllers.find(id);
  return it != m_remote->controllers.end() && it->second ? it->second->TemporaryDatabase()
                                                         : nullptr;
}

// --- online searches

bool CSearchController::SearchRemote(
    const Common::SearchSpec& spec,
    const std::function<bool(std::int64_t, std::int64_t&, std::int64_t&, bool&)>& confirm,
    HVServices::IProgress* progress) {
  CRemoteSearchController* remote = RemoteController();
  if (!remote) return false;
  // A paused search is resumed first and then cancelled just below, so a second use of the command
  // ends a paused search instead of continuing it.
  if (remote->IsPaused()) remote->Pause(false);
  if (remote->IsRunning() || remote->IsPaused()) {
    // The same command stops a search.
    remote->Cancel();
    return false;
  }
  SetSearchSpec(spec);
  // Read back after SetSearchSpec, because the controller holds the spec as converted for its
  // connection; that form is both searched and cached.
  const Common::SearchSpec sent = remote->GetSearchSpec();
  // Holds the locals by reference, so it must not be called after this method has returned.
  auto wrapped = [&](std::int64_t found, std::int64_t& first, std::int64_t& last,
                     bool& clear) -> bool {
    const bool accepted = confirm ? confirm(found, first, last, clear)
                                  : remote->show_confirm_search_dialog(first, last, found, clear);
    if (!accepted) return false;
    // Both ends count: records 11 to 20 are 20 - 11 + 1 = 10 requested. A declined confirmation
    // leaves the earlier response in place.
    m_remote->responses[remote] = CachedSearchResponse{sent, found, last - first + 1};
    return true;
  };
  return remote->Search(sent, wrapped, progress);
}

bool CSearchController::IsRunning() const {
  CRemoteSearchController* remote = RemoteController();
  return remote && remote->IsRunning();
}

// One command for both directions. With no search running or paused it does nothing.
void CSearchController::OnPauseResume() {
  CRemoteSearchController* remote = RemoteController();
  if (!remote) return;
  if (remote->IsPaused())
    remote->Pause(false);
  else if (remote->IsRunning())
    remote->Pause(true);
}

void CSearchController::OnPause() {
  if (CRemoteSearchController* remote = RemoteController()) remote->Pause(true);
}

void CSearchController::OnResume() {
  if (CRemoteSearchController* remote = RemoteController()) remote->Pause(false);
}

void CSearchController::OnCancel() {
  if (CRemoteSearchController* remote = RemoteController()) remote->Cancel();
}

// Gives the number accepted at the last confirmation, not the number that has arrived;
// RecordsRemaining asks the controller for that side. Looking it up adds a default entry when
// there is no response yet or ClearSearch has erased it.
std::int64_t CSearchController::RecordsRequested() {
  CRemoteSearchController* remote = RemoteController();
  return remote ? m_remote->responses[remote].requested : 0;
}

std::int64_t CSearchController::DisplayedRecordsFound() {
  CRemoteSearchController* remote = RemoteController();
  return remote ? m_remote->responses[remote].found : 0;
}

std::int64_t CSearchController::RecordsRemaining() const {
  CRemoteSearchController* remote = RemoteController();
  return remote ? remote->RecordsRemaining() : 0;
}

Common::SearchSpec CSearchController::RemoteSearchSpec() {
  CRemoteSearchController* remote = RemoteController();
  return remote ? m_remote->responses[remote].spec : Common::SearchSpec();
}

// --- defaults and saved searches

void CSearchController::LoadDefaults() {
  Common::SearchSpec spec;
  CGlobalSearchSettings::LoadDefaults(spec);
  spec.action = Common::SearchSpec::kSearchWholeLibrary;
  spec.bMatchCase = false;
  spec.bMatchWholeWords = false;
  SetSearchSpec(spec);
}

bool CSearchController::SaveDefaults() {
  return CGlobalSearchSettings::SaveDefaults(GetSearchSpec());
}

void CSearchController::SaveSearchCriteria(std::function<void()> completion) {
  CGlobalSearchSettings::SaveSearchCriteria(GetSearchSpec(), std::move(completion));
}

// The callback keeps a pointer to this controller, which must still exist when the criteria
// arrive. The completion runs after the spec is set, so it can read the new criteria back through
// GetSearchSpec.
void CSearchController::LoadSearchCriteria(std::function<void()> completion) {
  CGlobalSearchSettings::LoadSearchCriteria([this, completion](const Common::SearchSpec& spec) {
    SetSearchSpec(spec);
    if (completion) completion();
  });
}
