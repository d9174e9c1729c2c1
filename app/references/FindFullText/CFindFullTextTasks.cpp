/*
 * Runs full-text searches for queued references a few at a time, stepping them from the idle loop
 * and reporting to the sink that queued each one. AddRecordIds fills the pending queue and raises
 * the sink's count; an idle step then starts an initialisation search, whose end calls
 * SetEndpointAndSignatures to load the rules. After that, CheckPendingTasks turns waiting
 * references into engines, and OnTaskComplete removes a finished one, refills its place and tells
 * the sink when its count reaches zero. These steps share one static FullTextQueue, whose state
 * number decides whether searches may start. The remaining functions build file names, edit URL
 * and download fields, and handle limits and sign-in.
 */
#include "app/references/FindFullText/CFindFullTextTasks.h"

#include <algorithm>
#include <cwchar>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "app/core/Idle/CIdleTask.h"
#include "app/references/FindFullText/CFindFullTextEngine.h"
#include "app/references/FindFullText/CFullTextDomainAccessMgr.h"
#include "app/references/FindFullText/CFullTextStats.h"
#include "app/references/FindFullText/FFTSignatureFamiliesStats.h"
#include "foundation/CPHelpers2.0/CSystemPath.h"
#include "foundation/Common/TextRule.h"
#include "pf/TextConversion.h"

#include "HVServices/FieldIds.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Records/OZRecord.h"
#include "app/references/FindFullText/FFTRecLogfile.h"
#include "foundation/Common/CStyledString.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"

namespace {

// The per-record logs' folder in the user's application support folder.
std::wstring FindFullTextLogsFolder() {
  Ovalith::CP::v20::CPath folder =
      Ovalith::CP::CSystemPath(Ovalith::CP::CSystemPath::sys_user_app_support);
  if (folder.empty()) return {};
  for (const wchar_t* part : {L"Refloom", L"Logs", L"Find Full Text"})
    folder.append(part);
  return folder.str();
}

using HVServices::Fields;

// At most this many searches run at once.
constexpr std::size_t kMaxActiveTasks = 4;

// The one scheduler: the references waiting, the searches running, the rules and what the
// searches share. It steps the searches from the idle loop.
struct FullTextQueue final : CIdleTask {
  // Leaves the idle loop whatever the idling flag says, and before the members are destroyed, so
  // no step can run on a half-destroyed queue.
  ~FullTextQueue() override { StopIdling(); }
  bool OnIdleTask() override;
  void CheckPendingTasks();
  void OnTaskComplete(std::size_t index);
  // Lowers the sink's count by n; true when that was its last record.
  bool LowerCount(IFindFullTextRecSink* sink, int n);
  // Finds the links endpoint and the rules at the web server before the first search.
  void StartInitTask(const std::wstring& server);
  void SetEndpointAndSignatures(const std::wstring& server, const std::string& endpoint,
                                const std::string& signatures, const std::wstring& unreachable);
  // Frees the earliest retired rules that no search uses any more.
  void PurgeRetiredScrapingRules();
  // Engines hold the rules as a raw pointer from MakeShared. Moving the unique_ptr keeps the
  // object at its address, so running searches go on with the old rules while the rules member
  // becomes null.
  void RetireActiveScrapingRules() {
    if (rules) retired.push_back(std::move(rules));
  }
  // A server set for testing wins over the session's. The answer of GetOZWebServer is ignored
  // because an empty address is passed on as it is.
  std::wstring CurrentWebServer() const {
    std::wstring server = webServerForTesting;
    if (server.empty()) (void)session.GetOZWebServer(server);
    return server;
  }
  CFindFullTextEngine::Shared MakeShared();
  // The flag makes StartIdle and StopIdle harmless to repeat, so callers need not know whether the
  // queue is idling already.
  void StartIdle() {
    if (!idling) StartIdling();
    idling = true;
  }
  void StopIdle() {
    if (idling) StopIdling();
    idling = false;
  }

  // Statistics close when the last search ends; an engine's session ends with them.
  void RecordStatsClose();

  CFFTSessionSettings session;
  CFullTextStats stats;
  long statsNumber = 0;
  // (sink, record id) in the order they came.
  std::deque<std::pair<IFindFullTextRecSink*, std::string>> pending;
  // References of each sink that are waiting or running. An entry is erased rather than left at
  // zero, and the initialisation task has none, so its end reports no completion.
  std::map<IFindFullTextRecSink*, int> counts;
  // 0 no rules yet, 1 finding them at the web server, 2 ready.
  int state = 0;
  // The server that the present endpoint and rules came from; CheckPendingTasks compares it with
  // the current one before each search it starts.
  std::wstring webServer;
  std::string linksEndpoint;
  std::wstring webServerForTesting;
  // Set during CancelTasksForSink, so that CheckPendingTasks starts nothing while searches are
  // being removed.
  bool cancelling = false;
  bool idling = false;
  // Set while a step runs, so that an idle call nested inside it returns at once instead of
  // stepping the same searches again.
  bool inIdleStep = false;
  std::unique_ptr<ScrapingRules> rules;
  // Earlier rules, kept while a search still uses them.
  std::vector<std::unique_ptr<ScrapingRules>> retired;
  // The initialisation task's sink: it reports to no library.
  struct DummySink final : IFindFullTextRecSink {
    // Has to be false: OnIdleTask passes over paused sinks, and a paused initialisation would keep
    // every reference waiting.
    bool IsPaused() override { return false; }
    bool OnGetRec(const std::string&, OZRecord&, std::string&) override { return false; }
    bool OnAttachFile(const std::string&, const std::wstring&, const std::wstring&, const char*,
                      long, bool) override {
      return false;
    }
    bool OnAttachUrl(const std::string&, const std::wstring&) override { return false; }
    void OnNotFound(const std::string&) override {}
    void OnRecComplete(const std::string&, bool) override {}
    void OnComplete() override {}
  } dummySink;
  CFullTextDomainAccessMgr access;
  CFullTextBatchedQueryHandler batches;
  long nextTaskNumber = 1;
  bool authenticated = false;
  CFindFullTextTasks::LoginDialog login;
  // Last: the searches use the rules, the access manager and the batches until they go.
  std::vector<std::unique_ptr<CFindFullTextEngine>> active;
};

FullTextQueue& gFindFullTextTasks() {
  static FullTextQueue queue;
  return queue;
}

// With a count of 3, lowering by 2 leaves 1 and answers false; lowering by 1 more erases the entry
// and answers true. An unknown sink answers false, which covers the initialisation task and a sink
// whose count a cancel has already erased.
bool FullTextQueue::LowerCount(IFindFullTextRecSink* sink, int n) {
  const auto it = counts.find(sink);
  if (it == counts.end()) return false;
  if (n >= it->second) {
    counts.erase(it);
    return true;
  }
  it->second -= n;
  return false;
}

// Built afresh for each search, so settings are read as they stand when it starts. The pointers
// lead into the queue itself, so an engine must be destroyed before the queue's members and before
// the rules it was given.
CFindFullTextEngine::Shared FullTextQueue::MakeShared() {
  CFindFullTextEngine::Shared shared;
  shared.rules = rules.get();
  shared.access = &access;
  shared.batches = &batches;
  shared.permitMultiplePdfs = session.PermitMultiplePDFs();
  shared.stats = &stats;
  shared.statsNumber = &statsNumber;
  if (CFFTSessionSettings::GetEnableLogs()) shared.logsFolder = FindFullTextLogsFolder();
  (void)CFFTSessionSettings::GetInputLogsPath(shared.inputLogsPath);
  shared.linksEndpoint = linksEndpoint;
  return shared;
}

void FullTextQueue::StartInitTask(const std::wstring& server) {
  // State 1 holds back the waiting references: CheckPendingTasks starts nothing until
  // SetEndpointAndSignatures sets 2.
  state = 1;
  RetireActiveScrapingRules();
  rules = std::make_unique<ScrapingRules>();
  (void)rules->Init(std::string());
  // Replaces the list of services with the rules download alone, so this engine has no ordinary
  // search service to try.
  rules->servicesRules.services = {ScrapingRules::kServiceRulesDownload};
  CFindFullTextEngine::Shared shared = MakeShared();
  shared.linksEndpoint.clear();
  shared.webServer = server;
  shared.logsFolder.clear();
  shared.inputLogsPath.clear();
  // The session's statistics are its references'.
  shared.stats = nullptr;
  // Takes a place in active like any search, so while it runs one fewer reference can be searched
  // at the same time.
  active.push_back(std::make_unique<CFindFullTextEngine>(&dummySink, std::string(), OZRecord(),
                                                         std::string(), std::wstring(),
                                                         nextTaskNumber++, shared));
  StartIdle();
}

void FullTextQueue::SetEndpointAndSignatures(const std::wstring& server,
                                             const std::string& endpoint,
                                             const std::string& signatures,
                                             const std::wstring& unreachable) {
  webServer = server;
  linksEndpoint = endpoint;
  // The initialisation engine still points at the present rules, so they are retired, not
  // destroyed. They can go once that engine has left active.
  RetireActiveScrapingRules();
  auto loaded = std::make_unique<ScrapingRules>();
  if (loaded->Init(signatures)) {
    rules = std::move(loaded);
    batches.SetMaxTasksPerBatch(rules->pubmed.batchQuery.maxRecords);
    access.Clear();
    access.SetRules(rules->domainAccess);
    // Starts no search by itself. The waiting references are taken up at the next
    // CheckPendingTasks, for instance when OnTaskComplete removes the initialisation task.
    state = 2;
  } else {
    // Without rules nothing can be searched: the waiting references are finished rather
    // than left waiting for ever, and the next request asks the web server again.
    state = 0;
    // The queue is emptied before any sink is called, since a sink may queue more references from
    // its callback. Those land in the fresh queue and do not disturb this loop. The clear is
    // needed because a moved-from deque has unspecified contents.
    const auto waiting = std::move(pending);
    pending.clear();
    for (const auto& [sink, id] : waiting) {
      sink->OnRecComplete(id, false);
      if (LowerCount(sink, 1)) sink->OnComplete();
    }
    RecordStatsClose();
  }
  if (endpoint.empty()) {
    // What could not be had goes in as text, never as part of a format: without a network
    // the reason (the address is not what went wrong), else the server's address.
    std::string text = Common::LocalizedText(unreachable.empty() ? "IDS_FULLTEXT_BAD_SOAP_ENDPOINT"
                                                                 : "IDS_FULLTEXT_NO_NETWORK");
    // Replaces the first placeholder; a text without one is shown unchanged.
    const std::size_t at = text.find("%@");
    if (at != std::string::npos)
      text.replace(at, 2, pf::wideToUtf8Replacing(unreachable.empty() ? server : unreachable));
    if (CFindFullTextEngine::InputContext::alertHandler())
      CFindFullTextEngine::InputContext::alertHandler()(text);
  }
}

// Rules count as used when a running engine points at the same object. Each call frees at most one
// set and returns, because erasing makes the iterator invalid; later calls free the others.
void FullTextQueue::PurgeRetiredScrapingRules() {
  for (auto it = retired.begin(); it != retired.end(); ++it) {
    const bool used = std::any_of(active.begin(), active.end(), [&](const auto& task) {
      return task->GetScrapingRules() == it->get();
    });
    if (!used) {
      retired.erase(it);
      return;
    }
  }
}

void FullTextQueue::CheckPendingTasks() {
  if (state != 2 || cancelling) return;
  while (!pending.empty() && active.size() < kMaxActiveTasks) {
    // A web server changed in the settings: its rules come before the next search.
    if (const std::wstring server = CurrentWebServer(); server != webServer) {
      // The state is now 1, so the loop ends here. The reference has not been taken off the queue
      // and waits for the new server's rules.
      StartInitTask(server);
      break;
    }
    // Copied, not bound by reference: pop_front destroys the queue's own pair on the next line.
    const auto [sink, id] = pending.front();
    pending.pop_front();
    OZRecord record;
    std::string queryText;
    if (!sink->OnGetRec(id, record, queryText)) {
      // Gone from the library: counted as finished.
      if (LowerCount(sink, 1)) sink->OnComplete();
      continue;
    }
    const CFindFullTextEngine::Shared shared = MakeShared();
    active.push_back(std::make_unique<CFindFullTextEngine>(
        sink, id, record, queryText, CFindFullTextTasks::MakeFilenameFromRec(record),
        nextTaskNumber++, shared));
  }
  // Reached with nothing running, either because the last search ended or because the waiting
  // references could no longer be had.
  if (active.empty()) {
    RecordStatsClose();
    // An engine's session still needs the idle step that ends it.
    if (pending.empty() && !(session.SessionExists() && session.SessionComplete())) StopIdle();
  }
}

void FullTextQueue::RecordStatsClose() {
  // Several paths call this when searches run out; the test lets the first close the statistics
  // and makes the others do nothing.
  if (!stats.IsSessionOpen()) return;
  try {
    std::string families, domains, text;
    if (!session.WantsResult()) {
      // Nobody reads the text: the statistics close without it (after a large search,
      // writing megabytes of it held the main thread over a frame).
      stats.CloseSession(session, {}, {}, {}, text, false);
      session.SetSessionComplete({});
      return;
    }
    // The rules are null after a failed load, and then the signature families' text stays empty.
    if (rules) {
      FFTSignatureFamiliesStats sums;
      for (const auto& signature : rules->linkSignatures.signatures)
        sums.AddSigStats(*signature);
      sums.GenerateLogStats(families);
    }
    access.GenerateLogStats(domains);
    stats.CloseSession(session, std::string(), families, domains, text);
    session.SetSessionComplete(std::move(text));
  } catch (...) {
    Common::LogCaught();
  }
}

// The sink and the cancelled flag are read first because the erase destroys the engine. The purge
// follows the erase, as otherwise the finished search would still count as using its rules.
void FullTextQueue::OnTaskComplete(std::size_t index) {
  IFindFullTextRecSink* sink = active[index]->GetRecSink();
  const bool cancelled = active[index]->IsCancelled();
  active.erase(active.begin() + static_cast<std::ptrdiff_t>(index));
  PurgeRetiredScrapingRules();
  CheckPendingTasks();
  // Lowered after the refill, which can lower the same count itself. With one reference running
  // and one waiting but gone from the library, the refill takes 2 to 1 and this takes 1 to 0, so
  // OnComplete comes once. LowerCount stands first in the condition so that a cancelled search is
  // counted off too.
  if (LowerCount(sink, 1) && !cancelled) sink->OnComplete();
}

bool FullTextQueue::OnIdleTask() {
  if (inIdleStep) return false;
  inIdleStep = true;
  try {
    // Covers the first references and also a retry after a failed load, which sets the state back
    // to 0.
    if (state == 0 && !pending.empty()) StartInitTask(CurrentWebServer());
    access.Refresh();
    for (std::size_t i = 0; i < active.size(); ++i) {
      if (active[i]->GetRecSink()->IsPaused()) continue;
      if (active[i]->RunTaskLoop()) {
        OnTaskComplete(i);
        // OnTaskComplete has changed active, by its erase and perhaps by new searches, so the
        // index no longer fits. At most one search ends per step, and those after it get their
        // turn at the next.
        break;
      }
    }
    batches.CheckTasks();
    session.CheckEndSession(0);
    // An engine's session keeps the idling on even without searches, because CheckEndSession above
    // is what ends it.
    if (active.empty() && pending.empty() && !session.SessionExists()) StopIdle();
  } catch (...) {
    // One search's failure leaves the others running.
    Common::LogCaughtOnce();
  }
  // Cleared after the catch, so a step that threw does not block all later ones.
  inIdleStep = false;
  return false;
}

}  // namespace

CFFTSessionSettings& CFindFullTextTasks::GetSessionSettings() {
  return gFindFullTextTasks().session;
}

bool CFindFullTextTasks::StartFindFullTextSession(
    const char* openURLResolver, const char* authenticationURL, const char* ozWebServer,
    unsigned long searchServices, unsigned long searchServicesMask,
    HVServices::IFindFullTextCallback* callback, unsigned long testMode) {
  return gFindFullTextTasks().session.StartSession(openURLResolver, authenticationURL, ozWebServer,
                                                   searchServices, searchServicesMask, callback,
                                                   testMode);
}

void CFindFullTextTasks::EndSessionWhenIdle() {
  FullTextQueue& queue = gFindFullTextTasks();
  if (!queue.session.SessionExists()) return;
  std::string text;
  if (queue.active.empty() && queue.pending.empty())
    queue.stats.CloseSession(queue.session, {}, {}, {}, text);
  // This stores the result and marks the session complete; the actual end comes from
  // CheckEndSession in an idle step, which is why idling is started next.
  queue.session.SetSessionComplete(std::move(text));
  queue.StartIdle();
}

void CFindFullTextTasks::AddRecords(IFindFullTextRecSink* sink, HVServices::IRecordList* records) {
  if (!sink || !records) return;
  std::vector<std::string> ids;
  for (std::int64_t i = 0; i < records->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    // A position the list cannot name is skipped.
    if (records->GetRecordKey(i, key.Out()) != 0 || !key || !key->c_str()) continue;
    ids.emplace_back(key->c_str());
  }
  AddRecordIds(sink, ids);
}

void CFindFullTextTasks::AddRecordIds(IFindFullTextRecSink* sink,
                                      const std::vector<std::string>& ids) {
  if (!sink || ids.empty()) return;
  FullTextQueue& queue = gFindFullTextTasks();
  // Opened before a search can start or finish, since RecordStatsClose does nothing without an
  // open session.
  queue.stats.OpenSession();
  for (const std::string& id : ids)
    queue.pending.emplace_back(sink, id);
  // Raised before CheckPendingTasks, which may finish references at once when their records are
  // gone; without the count their sink would miss OnComplete. An id given twice is queued and
  // counted twice.
  queue.counts[sink] += static_cast<int>(ids.size());
  // The endpoint and the rules come first, from the next idle step; the references wait
  // meanwhile.
  queue.StartIdle();
  queue.CheckPendingTasks();
}

void CFindFullTextTasks::CancelTasksForSink(IFindFullTextRecSink* sink) {
  FullTextQueue& queue = gFindFullTextTasks();
  if (queue.pending.empty() && queue.active.empty()) return;
  queue.cancelling = true;
  int removed = 0;
  // Counts what it removes for a given sink. For null everything goes and nothing needs counting,
  // as the whole counts map is cleared below.
  std::erase_if(queue.pending, [&](const auto& task) {
    const bool mine = !sink || task.first == sink;
    removed += mine && sink ? 1 : 0;
    return mine;
  });
  if (sink) queue.LowerCount(sink, removed);
  // A cancel for one library passes over the initialisation task, whose sink is dummySink, so
  // other libraries' references still get their rules. A null sink ends it as well.
  for (auto it = queue.active.begin(); it != queue.active.end();) {
    if (sink && (*it)->GetRecSink() != sink) {
      ++it;
      continue;
    }
    // Ended at once: the sink is told nothing, and the download left running reports to
    // no one. Without its initialisation the next request starts it again.
    if ((*it)->GetRecSink() == &queue.dummySink && queue.state == 1) queue.state = 0;
    (*it)->Cancel();
    (*it)->RunTaskLoop();
    it = queue.active.erase(it);
  }
  queue.batches.RemoveTasksForSink(sink);
  if (sink)
    queue.counts.erase(sink);
  else
    queue.counts.clear();
  queue.cancelling = false;
  // With cancelling off again, other sinks' references take the freed places. If nothing is left,
  // this call closes the statistics and may stop the idling.
  queue.CheckPendingTasks();
}

bool CFindFullTextTasks::HaveTasksForSink(IFindFullTextRecSink* sink) {
  const FullTextQueue& queue = gFindFullTextTasks();
  const auto count = queue.counts.find(sink);
  if (count != queue.counts.end() && count->second > 0) return true;
  return std::any_of(queue.active.begin(), queue.active.end(),
                     [sink](const auto& task) { return task->GetRecSink() == sink; });
}

// Searches already started are not listed, because CheckPendingTasks takes a reference off pending
// before it makes the engine.
std::vector<std::string> CFindFullTextTasks::QueuedRecords(IFindFullTextRecSink* sink) {
  std::vector<std::string> ids;
  for (const auto& [owner, id] : gFindFullTextTasks().pending)
    if (owner == sink) ids.push_back(id);
  return ids;
}

// Includes the initialisation task, which WillExceedMaxRecordLimit takes off.
std::size_t CFindFullTextTasks::ActiveTaskCount() {
  return gFindFullTextTasks().active.size();
}

void CFindFullTextTasks::SetDomainAccessClock(std::function<double()> clock) {
  // Assigned in place, so the address that running engines got from MakeShared stays valid. The
  // new manager starts without the active rules, so they are handed to it again.
  gFindFullTextTasks().access = CFullTextDomainAccessMgr(std::move(clock));
  if (gFindFullTextTasks().rules)
    gFindFullTextTasks().access.SetRules(gFindFullTextTasks().rules->domainAccess);
}

void CFindFullTextTasks::SetEndpointAndSignatures(const std::wstring& webServer,
                                                  const std::string& endpoint,
                                                  const std::string& signatures,
                                                  const std::wstring& unreachable) {
  gFindFullTextTasks().SetEndpointAndSignatures(webServer, endpoint, signatures, unreachable);
}

// Refers to the queue's own string: empty until an endpoint is learnt, and changed by the next
// SetEndpointAndSignatures.
const std::string& CFindFullTextTasks::LinksEndpoint() {
  return gFindFullTextTasks().linksEndpoint;
}

void CFindFullTextTasks::SetWebServerForTesting(std::wstring server) {
  gFindFullTextTasks().webServerForTesting = std::move(server);
}

void CFindFullTextTasks::ResetForTesting() {
  // Comes first because engines point at the rules freed below. The domain clock, the sign-in
  // dialog and the testing web server keep what was set.
  CancelTasksForSink(nullptr);
  FullTextQueue& queue = gFindFullTextTasks();
  queue.StopIdle();
  queue.rules.reset();
  queue.retired.clear();
  queue.webServer.clear();
  queue.linksEndpoint.clear();
  queue.state = 0;
  queue.authenticated = false;
  queue.session.Reset();
  std::string dropped;
  queue.stats.CloseSession(queue.session, {}, {}, {}, dropped);
}

namespace {

// Cut after the last character that is not a space, comma or full stop; leading spaces go.
std::wstring trimField(std::wstring text) {
  // " Lee, A. " becomes "Lee, A": the inner comma stays because the cut comes after the last kept
  // character. A text of nothing but spaces, commas and full stops comes back unchanged, so beyond
  // that test a character other than a space exists and the second erase has a real position.
  const std::size_t last = text.find_last_not_of(L" ,.");
  if (last == std::wstring::npos) return text;
  text.erase(last + 1);
  text.erase(0, text.find_first_not_of(L' '));
  return text;
}

}  // namespace

std::wstring CFindFullTextTasks::MakeFilenameFromRec(const OZRecord& record) {
  std::wstring title = record.GetField(Fields::kTitle).text;
  // Cut before trimming, so a space left at the cut goes too. "Gene editing in rye crops" is cut
  // to "Gene editing in rye " and trimmed; with "Lee, A." from FirstAuthor and the year 2019 the
  // name is "Lee, A-2019-Gene editing in rye.pdf". Empty fields leave their hyphens.
  if (title.size() > 20) title.resize(20);
  std::wstring name = trimField(FirstAuthor(record.GetField(Fields::kAuthor).text)) + L"-" +
                      trimField(record.GetField(Fields::kYear).text) + L"-" + trimField(title) +
                      L".pdf";
  // Replaces characters that Windows refuses in file names, one for one, so the length stays.
  // wcschr also matches the terminating null, so a null character inside a field becomes an
  // underscore too.
  for (wchar_t& c : name)
    if (std::wcschr(L"\"*/:<>?\\|", c)) c = L'_';
  return name;
}

std::int64_t CFindFullTextTasks::GetMaxRecordLimit() {
  const int limit = Common::Preferences::nFindFullTextMaxRecords;
  return limit <= 0 ? 250 : limit;
}

// With a limit of 250, 245 new references, 8 waiting and 3 active in state 1 make 245 + 8 + 3 - 1
// = 255, so the answer is 5.
std::int64_t CFindFullTextTasks::WillExceedMaxRecordLimit(std::int64_t n) {
  const FullTextQueue& queue = gFindFullTextTasks();
  // The initialisation task is no reference.
  const std::int64_t total = n + static_cast<std::int64_t>(queue.pending.size()) +
                             static_cast<std::int64_t>(queue.active.size()) -
                             (queue.state == 1 ? 1 : 0);
  return std::max<std::int64_t>(0, total - GetMaxRecordLimit());
}

bool CFindFullTextTasks::CanUseFindFullText() {
  const CFFTSessionSettings& session = GetSessionSettings();
  if (session.SessionExists()) return false;
  if (session.IsOrvikLinksEnabled() || session.IsPubMedEnabled() || session.IsDOIEnabled())
    return true;
  std::wstring resolver;
  return session.IsOpenURLEnabled() && session.GetOpenURLResolver(resolver);
}

// The exclusion test gets a lower-case copy, while the caller gets the address as it was written.
// The output is cleared first, so it is empty whenever the answer is false, including before the
// first rules exist.
bool CFindFullTextTasks::CanUseOpenURLResolver(std::wstring& resolver) {
  resolver.clear();
  std::wstring own;
  const ScrapingRules* rules = gFindFullTextTasks().rules.get();
  if (!GetSessionSettings().GetOpenURLResolver(own) || !rules) return false;
  std::wstring lower = own;
  ScrapingRules::ToLower(lower);
  if (rules->openUrl.IsExcludedResolver(lower.c_str())) return false;
  resolver = own;
  return true;
}

bool CFindFullTextTasks::CanUseAuthenticate() {
  // Replayed logs need no sign-in.
  std::wstring path;
  if (CFFTSessionSettings::GetInputLogsPath(path)) return false;
  std::wstring url;
  return GetSessionSettings().GetAuthenticationUrl(url);
}

bool CFindFullTextTasks::Authenticate(bool cancelButton) {
  if (!CanUseAuthenticate()) return true;
  FullTextQueue& queue = gFindFullTextTasks();
  std::wstring url;
  (void)queue.session.GetAuthenticationUrl(url);
  // Without a dialog this is false. A failed attempt also overwrites an earlier success, so
  // CheckAuthentication asks again.
  queue.authenticated = queue.login && queue.login(url, cancelButton);
  return queue.authenticated;
}

bool CFindFullTextTasks::CheckAuthentication(bool cancelButton) {
  // With no address set, Authenticate answers true but leaves the flag as it was, so an address
  // that is set later still leads to a sign-in.
  return gFindFullTextTasks().authenticated || Authenticate(cancelButton);
}

CFindFullTextTasks::LoginDialog& CFindFullTextTasks::loginDialog() {
  return gFindFullTextTasks().login;
}

bool CFindFullTextTasks::AlreadyHasUrl(const std::wstring& text, const std::wstring& url) {
  if (url.empty()) return false;
  const auto lineBreak = [](wchar_t c) { return c == L'\n' || c == L'\r'; };
  // Looks on after a hit that is only part of a line. For "a/1" in "a/12\ra/1", the hit at 0 is
  // followed by "2" and fails; the hit at 5 follows a line break and ends the text, so it counts.
  for (std::size_t at = text.find(url); at != std::wstring::npos; at = text.find(url, at + 1)) {
    const std::size_t end = at + url.size();
    if ((at == 0 || lineBreak(text[at - 1])) && (end == text.size() || lineBreak(text[end])))
      return true;
  }
  return false;
}

bool CFindFullTextTasks::UpdateUrlField(std::wstring& text, const std::wstring& url,
                                        bool skipIfPresent, bool lineFeedEndsLine) {
  if (url.empty() || (skipIfPresent && AlreadyHasUrl(text, url))) return false;
  // "a" and "b" give "a\rb", and "a\r" gives the same without a second break. "a\n" gives "a\nb"
  // with lineFeedEndsLine and "a\n\rb" without it. An empty text gets no break before the URL.
  if (!text.empty() && text.back() != L'\r' && !(lineFeedEndsLine && text.back() == L'\n'))
    text += L'\r';
  text += url;
  return true;
}

bool CFindFullTextTasks::UpdateUrlField(CStyledString& text, const std::wstring& url,
                                        bool skipIfPresent) {
  // The plain overload works on a copy, which it can only lengthen. What lies beyond the old
  // length is therefore exactly the text to append: the line break, if one was needed, and the
  // URL.
  std::wstring plain = text.text;
  if (!UpdateUrlField(plain, url, skipIfPresent)) return false;
  // Appended, so the text's runs stay as they are and the URL joins the last one.
  text += plain.substr(text.text.size()).c_str();
  return true;
}

bool CFindFullTextTasks::UpdateUrlField(OZRecord& record, const std::wstring& url,
                                        bool skipIfPresent) {
  // Edited as a copy and written back only after a change, so the record is left untouched when
  // the answer is false.
  CStyledString field = record.GetField(Fields::kUrl);
  if (!UpdateUrlField(field, url, skipIfPresent)) return false;
  record.SetField(Fields::kUrl, field);
  return true;
}

void CFindFullTextTasks::UpdateFulltextDownloadField(OZRecord& record, const std::wstring& path) {
  std::wstring field = record.GetField(Fields::kFullTextDownload).text;
  const std::size_t lineEnd = field.find_first_of(L"\r\n");
  // The rest keeps its leading line break, so the new name can go straight in front.
  // "old.pdf\rnote" with the path "dir/new.pdf" becomes "new.pdf\rnote"; a field of a single line
  // is replaced whole.
  field = lineEnd == std::wstring::npos ? std::wstring() : field.substr(lineEnd);
  field = std::filesystem::path(path).filename().wstring() + field;
  record.SetField(Fields::kFullTextDownload, CStyledString(field.c_str()));
}
