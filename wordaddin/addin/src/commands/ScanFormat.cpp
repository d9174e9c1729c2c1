/*
 * Turns citations typed between delimiters into citation fields, then has the active source format
 * the citations and writes its answer back into the document. A scan collects the delimited
 * ranges, ProcessMatch resolves every citation of a range through a source or by asking the user,
 * and the resolved groups are inserted as fields. FormatBibliography then builds the citation
 * list, sends it and either takes an answer given within the call or runs the run loop until one
 * arrives. ApplyFormatResult checks the answer against the list and lets ResultTask write it.
 * Function-local statics carry the state between these steps: the waiting request, and what the
 * current scan has learnt.
 */
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "formats/link/DeferredCommand.h"
#include "formats/wt/AddinPrefs.h"
#include "formats/wt/NotificationManager.h"
#include "mfc/AfxMessageBox.h"
#include "pf/Question.h"
#include "pf/RunLoop.h"
#include "pf/TextConversion.h"
#include "pf/Url.h"
#include "pf/UserAgent.h"
#include "pf/word/Application.h"
#include "pf/word/ComError.h"
#include "pf/word/Document.h"
#include "pf/word/Selection.h"
#include "wordaddin/addin/src/commands/CitationParser.h"
#include "wordaddin/addin/src/commands/CommandScopes.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/commands/Dialogs.h"
#include "wordaddin/addin/src/commands/Ribbon.h"
#include "wordaddin/addin/src/dialogs/FormatBibliographyDialog.h"
#include "wordaddin/addin/src/dialogs/SearchDialogs.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/IDocumentState.h"
#include "wordaddin/document/IFormatResult.h"
#include "wordaddin/document/IUnformatted.h"
#include "wordaddin/document/ScopeGuards.h"
#include "wordaddin/document/StyledText.h"
#include "wordaddin/document/WTProgress.h"

namespace WT {

namespace {

// One hook for the whole add-in, built on first use; SetDocumentSinkPasser fills it and
// PassDocumentSink calls it.
std::function<std::int32_t(IDocument*)>& SinkPasser() {
  static std::function<std::int32_t(IDocument*)> pass;
  return pass;
}

// The document whose format request waits for its result, and a result that came.
struct FormatRequestState {
  // Held from just before the request is sent until its result is taken or the wait runs out.
  // While it is null, OnFormatResultArrived drops whatever comes.
  Ovalith::CBasePtr<IDocument> document;
  // Parks a result handed over while a command is running; FormatBibliography empties it before
  // sending and moves it out before writing.
  std::optional<FormatResult> arrived;
  // Seconds FormatBibliography keeps the run loop going for a source that answers later;
  // SetFormatResultWait changes it.
  double waitSeconds = 120;
};

FormatRequestState& PendingFormat() {
  static FormatRequestState state;
  return state;
}

// A temporary citation's words before and after it, for the resolve dialog.
CString ContextOf(const pf::word::RangePtr& range) {
  // Works on duplicates, so the caller's range keeps its place while the copies reach 5 words back
  // and 50 words on.
  pf::word::RangePtr before = range->duplicate();
  before->collapse(pf::word::Collapse::Start);
  before->moveStart(pf::word::Unit::Word, -5);
  pf::word::RangePtr after = range->duplicate();
  after->collapse(pf::word::Collapse::End);
  after->moveEnd(pf::word::Unit::Word, 50);
  // Control characters inside the three pieces become spaces, so the two line breaks added here
  // are the ones that separate what comes before, the citation and what comes after.
  std::wstring text = L"... ";
  text += FilterControlChars(pf::utf16ToWideReplacing(GetSafeText(before))).View();
  text += L'\n';
  text += FilterControlChars(pf::utf16ToWideReplacing(GetSafeText(range))).View();
  text += L'\n';
  text += FilterControlChars(pf::utf16ToWideReplacing(GetSafeText(after))).View();
  return CString(std::wstring_view(text));
}

// What one scan has learnt of its sources: which have a library open, and the citations
// texts resolved to.
struct ResolveRun {
  // False outside a StResolveRun; ProcessMatch then validates the source for every citation and
  // neither uses nor fills the caches.
  bool active = false;
  // The pointers serve as identities and are not followed: the servers belong to the scanning
  // function's unique_ptrs, which may release them before the run ends.
  std::set<IServer*> validated;
  // Keyed by the exact typed text. A reference the user picked in the dialog is not stored, so the
  // same text asks again.
  std::map<std::wstring, Citation> resolved;
};

ResolveRun& CurrentResolveRun() {
  static ResolveRun run;
  return run;
}

// One scan's resolving: what it learns is forgotten when it ends, however it ends.
class StResolveRun {
 public:
  StResolveRun() {
    // Runs do not nest: starting or ending one clears the single shared state, whoever filled it.
    CurrentResolveRun() = ResolveRun();
    CurrentResolveRun().active = true;
  }
  ~StResolveRun() { CurrentResolveRun() = ResolveRun(); }
  StResolveRun(const StResolveRun&) = delete;
  StResolveRun& operator=(const StResolveRun&) = delete;
};

bool IsOnlineSource() {
  return GetActiveServerID() == 1;
}

// The source is created on first need and stays owned by the caller's slot, so the pointer is good
// for as long as that slot keeps it. ProcessMatch checks it for null.
IServer* ServerOf(std::unique_ptr<IServer>& slot, bool online) {
  if (!slot) {
    // The online library's client is not part of this add-in yet: without it, the active
    // factory serves.
    (void)online;
    slot = IServer::CreateInstance();
  }
  return slot.get();
}

}  // namespace

// Answers -1 when no passer has been set; the scans hand the number on to the source as it is.
std::int32_t PassDocumentSink(IDocument* document) {
  return SinkPasser() ? SinkPasser()(document) : -1;
}

void SetDocumentSinkPasser(std::function<std::int32_t(IDocument*)> pass) {
  SinkPasser() = std::move(pass);
}

CString FilterControlChars(std::wstring_view text) {
  // The length stays the same, since each code from 0 to 31 is replaced by one space. Tabs (9),
  // paragraph marks (13) and field marks (19, 21) all go this way.
  std::wstring out(text);
  for (wchar_t& c : out)
    if (static_cast<unsigned>(c) <= 31) c = L' ';
  return CString(std::wstring_view(out));
}

namespace {
// A reference to the progress meter for a scope: a new meter when asked and none shows.
class StProgressMeter {
 public:
  explicit StProgressMeter(int create) {
    WTProgress::EnableMeter(create, 1);
    // A reference is given back only if a meter was there after the request. With create at 0 and
    // no meter showing, the destructor thus has nothing to release.
    held_ = WTProgress::Current() != nullptr;
  }
  ~StProgressMeter() {
    if (held_) WTProgress::DisableMeter();
  }
  StProgressMeter(const StProgressMeter&) = delete;
  StProgressMeter& operator=(const StProgressMeter&) = delete;

 private:
  bool held_ = false;
};
}  // namespace

bool DoScanFormat(IDocument* document, const LayoutSpec& layout, bool scan, bool figures) {
  const StProgressMeter meter(1);
  // One undo step takes the whole command back: the scan, the result and the figures share
  // one copy of the document, where a step each would keep a copy of every story apiece.
  stUndoRecord undo(kUndoFormatBibliography);
  // Forgetting the ignored texts lets citations passed over earlier be offered again, and resuming
  // undoes the suspension ProcessMatch leaves behind when the user stops a scan.
  if (scan) {
    document->GetDocState()->ResetIgnoredStrings();
    document->ResumeBackgroundScanning();
    int inserted = 0;
    // Only a stopped scan ends the command. A document without typed citations answers 1 with
    // inserted at 0, and its existing citations are still formatted.
    if (ScanUnformatted(document, 0, inserted) == 0) return false;
  }
  if (FormatBibliography(document, layout) != 1) return false;
  // A source that serves no figures gives no figure layout, so this leaves such documents alone.
  if (figures) DoFormatFigures();
  return true;
}

// Collects the ranges of typed citations without changing the text; their citation lists stay
// empty until ProcessMatch fills them. Answers 0 when the progress meter reports a stop, else 1,
// also when there is nothing to search.
int DoScanRange(IDocument* document, const pf::word::RangePtr& range,
                std::vector<CitationRangePair>& pairs, const UnformattedSpec& syntax) {
  Ovalith::CBasePtr<IUnformatted> found =
      document->GetFirstUnformatted(syntax.m_openDelimiter, syntax.m_closeDelimiter, range);
  if (!found) return 1;
  while (found->Find()) {
    pf::word::RangePtr at = found->GetRange();
    if (WTProgress::SetValue(WTProgress::CalcRangeValue(at)) == 0) return 0;
    pairs.push_back({at->duplicate(), {}});
  }
  return 1;
}

// Works in three passes: find all ranges, resolve them all, then insert. No field is inserted
// before every match has been dealt with, so a stop in the first two passes inserts nothing.
// Answers 0 for a stop and 1 otherwise; inserted becomes 1 only after the last insertion.
int ScanUnformatted(IDocument* document, int storyType, int& inserted) {
  stDisableScreenUpdating screen(document);
  stDisableRevisionTracking tracking(document);
  stUndoRecord undo(kUndoScan);
  inserted = 0;
  StCacheUnformattedSpec cache;
  const UnformattedSpec syntax(false);
  WTProgress::SetMessage(22006u);
  // The meter's range is three times the document's length because searching is the first of three
  // passes and should fill a third of it.
  WTProgress::SetRange(0, 3 * WTProgress::CalcDocumentRange(document), 0, 100);

  std::vector<CitationRangePair> pairs;
  int scanned = 0;
  // A given story is searched first and decides the rest: if it holds no typed citation, the scan
  // ends without looking at the others. If it holds some, the remaining stories follow.
  if (storyType != 0) {
    pf::word::RangePtr story;
    try {
      story = document->GetWordDocument()->storyRange(static_cast<pf::word::StoryType>(storyType));
    } catch (const pf::word::com::Error&) {
      // A story the document cannot deliver raises an error, which is treated like a story with
      // nothing in it.
      story = nullptr;
    }
    if (story) {
      if (DoScanRange(document, story, pairs, syntax) == 0) return 0;
      if (pairs.empty()) return 1;
      scanned = storyType;
    } else {
      return 1;
    }
  }
  for (pf::word::RangePtr story = document->FirstStoryRange(); story;
       story = document->NextStoryRange(story)) {
    // The story searched above is passed over, or its ranges would be collected and inserted
    // twice.
    if (scanned != 0 && static_cast<int>(story->storyType()) == scanned) continue;
    if (DoScanRange(document, story, pairs, syntax) == 0) return 0;
  }
  if (pairs.empty()) return 1;

  const int n = static_cast<int>(pairs.size());
  // The scale changes from text positions to pairs, with searching counted as done. With 4 pairs
  // the range is 0 to 12: it starts at 4, resolving reports from 4 up to 7 at most, and inserting
  // from 8 up to 11.
  WTProgress::SetRange(0, 3 * n, 0, 100);
  WTProgress::SetValue(n);
  WTProgress::SetMessage(22008u);
  int ignoreAll = 0;
  std::unique_ptr<IServer> commandServer;
  std::unique_ptr<IServer> onlineServer;
  StResolveRun run;
  const std::int32_t sinkID = PassDocumentSink(document);
  // No increment in the loop head: erasing an ignored pair moves the next one to position i, which
  // must then be looked at without stepping on.
  for (std::size_t i = 0; i < pairs.size();) {
    if (WTProgress::SetValue(n + static_cast<int>(i)) == 0) return 0;
    const CString text = syntax.StripDelimiters(FromWord(GetSafeText(pairs[i].range)));
    const int result = ProcessMatch(document, syntax, text, pairs[i].citations, pairs[i].range,
                                    ignoreAll, sinkID, i == 0 ? 1 : 0, commandServer, onlineServer);
    if (result == kResolved) {
      ++i;
    } else if (result == kIgnoreAll || result == kIgnored) {
      pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      // What remains is kStopScan: the whole scan ends, and pairs already resolved are dropped
      // without being inserted.
      return 0;
    }
  }
  commandServer.reset();
  onlineServer.reset();

  WTProgress::SetMessage(22007u);
  const stInsertState state(document);
  int k = 0;
  // Goes from the last pair found back to the first, so that an insertion changes text behind the
  // pairs of the same story still to be written.
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it, ++k) {
    // A stop here leaves the fields inserted so far in the document, while inserted stays 0.
    if (WTProgress::SetValue(2 * n + k) == 0) return 0;
    const CString group = syntax.MakeUnformatted(it->citations);
    document->InsertFormatted(it->range, CStyledString(std::wstring(group.View()).c_str()),
                              it->citations, state);
  }
  inserted = 1;
  return 1;
}

namespace {
// The text with every field cut out, from its begin mark through its end mark; a field left
// open ends the text.
std::u16string WithoutFields(const std::u16string& text) {
  // Characters 19 and 21 are the field begin and end marks. For "ab", 19, "x", 21, "cd" the answer
  // is "abcd": the index jumps to the end mark and the loop steps past it.
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != 19) {
      out += text[i];
      continue;
    }
    const std::size_t end = text.find(char16_t(21), i);
    if (end == std::u16string::npos) break;
    i = end;
  }
  return out;
}

// Whether the text holds a typed citation none of whose citations the user chose to ignore.
bool HasUsableTypedCitation(IDocument* document, const UnformattedSpec& syntax,
                            const std::u16string& text) {
  const std::u16string open = ToWord(syntax.m_openDelimiter.View());
  const std::u16string close = ToWord(syntax.m_closeDelimiter.View());
  IDocumentState* state = document->GetDocState();
  // Takes one delimited piece per turn and continues behind its closing delimiter, so the search
  // moves forward until a piece is usable or a delimiter is missing.
  for (std::size_t from = 0;;) {
    const std::size_t a = text.find(open, from);
    if (a == std::u16string::npos) return false;
    const std::size_t b = text.find(close, a + open.size());
    if (b == std::u16string::npos) return false;
    const std::wstring candidate =
        pf::utf16ToWideReplacing(text.substr(a + open.size(), b - a - open.size()));
    bool ignored = false;
    CString one;
    // One ignored citation rules out its whole group, as in ProcessMatch. A piece from which no
    // citation can be extracted counts as usable here.
    for (int n = 0; !ignored && syntax.ExtractCitation(one, candidate.c_str(), n); ++n)
      ignored = state->IsIgnoredString(one);
    if (!ignored) return true;
    from = b + close.size();
  }
}
}  // namespace

// Scans just the text around the selection. Answers 2 when citations were inserted and 1 in every
// other case: nothing typed, everything ignored, or a stop.
int QuickScan(IDocument* document) {
  const UnformattedSpec syntax(false);
  const std::shared_ptr<pf::word::Selection> selection = document->GetSelection();
  if (!selection) return 1;
  const pf::word::RangePtr range = selection->range();
  // Looks back 1024 characters from the selection's start, but not before the document's: a start
  // of 5000 gives 3976, a start of 300 gives 0.
  range->setRange(std::max(0, range->start() - 1024), range->end());
  const std::u16string shown = GetSafeText(range);
  // A plain text search for both delimiters comes first, so that most calls can end before field
  // codes are read or a source is needed.
  if (shown.find(ToWord(syntax.m_openDelimiter.View())) == std::u16string::npos ||
      shown.find(ToWord(syntax.m_closeDelimiter.View())) == std::u16string::npos)
    return 1;
  // With field codes included the text carries the field marks, which lets WithoutFields cut out
  // existing fields; delimiters shown inside them do not count as typed citations. The setting
  // goes back before the range is searched.
  range->setIncludeFieldCodes(true);
  const std::u16string coded = WithoutFields(GetSafeText(range));
  range->setIncludeFieldCodes(false);
  if (coded.empty() || !HasUsableTypedCitation(document, syntax, coded)) return 1;

  std::vector<CitationRangePair> kept;
  {
    // This block ends the resolving run and releases the sources before anything is inserted; the
    // guards for screen and revisions are set anew for the writing.
    stDisableScreenUpdating screen(document);
    stDisableRevisionTracking tracking(document);
    Ovalith::CBasePtr<IUnformatted> found =
        document->GetFirstUnformatted(syntax.m_openDelimiter, syntax.m_closeDelimiter, range);
    int ignoreAll = 0;
    std::unique_ptr<IServer> commandServer;
    std::unique_ptr<IServer> onlineServer;
    StResolveRun run;
    const std::int32_t sinkID = PassDocumentSink(document);
    bool first = true;
    while (found && found->Find()) {
      const pf::word::RangePtr at = found->GetRange();
      const CString text = syntax.StripDelimiters(FromWord(GetSafeText(at)));
      CitationRangePair pair{at->duplicate(), {}};
      const int result = ProcessMatch(document, syntax, text, pair.citations, pair.range, ignoreAll,
                                      sinkID, first ? 1 : 0, commandServer, onlineServer);
      first = false;
      if (result == kResolved)
        kept.push_back(std::move(pair));
      else if (result != kIgnoreAll && result != kIgnored)
        return 1;
    }
  }
  if (kept.empty()) return 1;
  const UnformattedSpec fresh(false);
  stDisableScreenUpdating screen(document);
  stDisableRevisionTracking tracking(document);
  stUndoRecord undo(kUndoFindInsert);
  const stInsertState state(document);
  for (const CitationRangePair& pair : kept) {
    const CString group = fresh.MakeUnformatted(pair.citations);
    document->InsertFormatted(pair.range, CStyledString(std::wstring(group.View()).c_str()),
                              pair.citations, state);
  }
  return 2;
}

// Starts with the story the selection is in, so ScanUnformatted looks no further when that story
// has no typed citation. Answers 2 if citations were inserted and 1 if not, a stop included.
int FullScan(IDocument* document) {
  WordApp().cursor = 0;
  int count = 0;
  try {
    const auto selection = document->GetSelection();
    const int story = selection ? static_cast<int>(selection->storyType()) : 0;
    (void)ScanUnformatted(document, story, count);
  } catch (...) {
    // The cursor has no guard object, so it is put back here as well before the error travels on.
    WordApp().cursor = 2;
    throw;
  }
  WordApp().cursor = 2;
  return count != 0 ? 2 : 1;
}

// Resolves the citations of one group in order, appending to citations. Answers kResolved once the
// text yields no more, kIgnored or kIgnoreAll when the group is to stay as typed, and kStopScan to
// end the scan. On any answer but kResolved the list may be partly filled, and the callers drop
// it.
int ProcessMatch(IDocument* document, const UnformattedSpec& syntax, const CString& text,
                 std::vector<Citation>& citations, const pf::word::RangePtr& range, int& ignoreAll,
                 std::int32_t sinkID, int firstCitation, std::unique_ptr<IServer>& commandServer,
                 std::unique_ptr<IServer>& onlineServer) {
  const std::wstring group(text.View());
  int n = 0;
  for (CString one; syntax.ExtractCitation(one, group.c_str(), n);)
    ++n;
  // A group over the limit is left as typed; its texts are not recorded as ignored.
  if (n > kMaxCitationsInGroup) return kIgnored;
  IDocumentState* state = document->GetDocState();
  for (int i = 0;; ++i) {
    CString one;
    if (!syntax.ExtractCitation(one, group.c_str(), i)) return kResolved;
    if (state->IsIgnoredString(one)) return kIgnored;
    bool online = IsOnlineSource();
    // With another source active, a citation marked for shared groups still goes to the online
    // slot. It is parsed here just to read that mark.
    if (!online) {
      Citation parsed;
      online = ParseUnformatted(one, parsed) && parsed.SharedGroups != 0;
    }
    IServer* server =
        online && !IsOnlineSource() ? ServerOf(onlineServer, true) : ServerOf(commandServer, false);
    // A source is asked for its libraries once a run, and the same text resolves once.
    ResolveRun& run = CurrentResolveRun();
    // Validation may put up a file panel, so within a run it happens once per source. No source,
    // or no library chosen, stops the scan.
    if (!run.active || run.validated.count(server) == 0) {
      if (!server || !ValidateOpenLibraries(server)) return kStopScan;
      if (run.active) run.validated.insert(server);
    }
    // Read further down even when the lookup fails: its prefix, suffix, pages and flags shape the
    // search text and are copied to the references picked.
    Citation found;
    const std::wstring key = std::wstring(one.View());
    if (auto known = run.resolved.find(key); run.active && known != run.resolved.end()) {
      citations.push_back(known->second);
      continue;
    }
    if (server->ResolveUnformatted(one, found, sinkID, firstCitation != 0)) {
      if (run.active) run.resolved.emplace(key, found);
      citations.push_back(found);
      continue;
    }
    // After "ignore all" the source is still tried first, so citations it can resolve are
    // inserted; the rest are recorded without a dialog.
    if (ignoreAll != 0) {
      state->AddIgnoredString(one);
      return kIgnoreAll;
    }
    // Nobody could tell which reference: ask.
    stRestoreScreenUpdating draw(document, 1);
    range->select();
    if (!IsOnlineSource()) SharedGroupsPrefs::bSearchSharedGroups() = found.SharedGroups != 0;
    CocoaDialogs::CResolveUnformattedDlg dialog(n);
    if (found.Prefix.IsEmpty() && found.Suffix.IsEmpty() && found.Pages.IsEmpty() &&
        found.SharedGroups == 0) {
      dialog.SetSearchText(UnformattedSpec::UnescapeReserved(one));
    } else {
      // The search is for the reference alone, so the parts that belong to this one citation are
      // taken off. They return on the picked references below.
      Citation bare = found;
      bare.Prefix = bare.Suffix = bare.Pages = CString();
      bare.SharedGroups = 0;
      dialog.SetSearchText(syntax.MakeUnformatted(bare));
    }
    dialog.SetContextText(ContextOf(range));
    const int answer = dialog.DoModal();
    if (auto selection = document->GetSelection()) selection->collapse(pf::word::Collapse::End);
    if (answer == kIgnoreAll) {
      state->AddIgnoredString(one);
      ignoreAll = 1;
      return kIgnoreAll;
    }
    if (answer == kIgnored) {
      state->AddIgnoredString(one);
      return kIgnored;
    }
    // Any answer other than picked references ends the scan and suspends background scanning,
    // until DoScanFormat resumes it for the next full scan.
    if (answer != 1001) {
      document->SuspendBackgroundScanning();
      return kStopScan;
    }
    // Keeps the group's size right for a later dialog: with 3 citations, one of them answered with
    // 2 references, it becomes 3 - 1 + 2 = 4. The loop itself depends on the typed text, not on n.
    n = n - 1 + static_cast<int>(dialog.Citations().size());
    // Every picked reference takes over what was typed around the citation; the typed IDText
    // replaces the picked one's only when it is not empty.
    for (const Citation& chosen : dialog.Citations()) {
      Citation copy = chosen;
      if (!found.IDText.IsEmpty()) copy.IDText = found.IDText;
      copy.ExcludeAuth = found.ExcludeAuth;
      copy.ExcludeYear = found.ExcludeYear;
      copy.AuthorYear = found.AuthorYear;
      copy.Hidden = found.Hidden;
      copy.Prefix = found.Prefix;
      copy.Suffix = found.Suffix;
      copy.Pages = found.Pages;
      citations.push_back(copy);
    }
  }
}

// Asks the user for a library only when the source has none open. False, for no source or a
// cancelled panel, makes ProcessMatch stop the scan.
bool ValidateOpenLibraries(IServer* server) {
  if (server == nullptr) return false;
  if (!server->GetLibList().empty()) return true;
  CString path;
  if (!ChooseExistingLibrary(path, std::wstring(server->GetDefaultLibraryFolder().View())))
    return false;
  server->OpenLibrary(path);
  return true;
}

bool ChooseExistingLibrary(CString& path, const std::wstring& folder) {
  pf::Question q;
  q.kind = pf::Question::Kind::OpenPanel;
  q.prompt = pf::wideToUtf8Replacing(LoadCommandString(22070).View());
  q.allowedTypes = {"ozk", "ozkp", "ozkx", "lib"};
  q.directory = pf::wideToUtf8Replacing(folder);
  // Both preset answers are Cancel, so a library is taken only on an OK that brings a URL. path is
  // left untouched on every failure.
  q.defaultResponse = pf::PanelCancel;
  q.cancelResponse = pf::PanelCancel;
  const pf::Answer answer = pf::UserAgent::current().ask(q);
  if (answer.response != pf::PanelOK || answer.urls.empty()) return false;
  // The panel answers a file URL; the library is opened by its path.
  const std::optional<pf::Url> url = pf::Url::parse(answer.urls.front());
  const std::optional<std::string> file = url ? url->filePath() : std::nullopt;
  if (!file || file->empty()) return false;
  path = CString(std::wstring_view(pf::utf8ToWideReplacing(*file)));
  return true;
}

// Answers 0 when no citation list could be built, there is no source or the setup dialog was not
// confirmed. It answers 1 otherwise, also when the wait ended without a result.
int FormatBibliography(IDocument* document, const LayoutSpec& layout) {
  IDocumentState* state = document->GetDocState();
  if (state->BuildCitationList() == 0) return 0;
  state->m_pendingFormat = 1;
  state->m_formatLayout = layout;
  // Without citations there is nothing to request: the reference list is emptied and stored
  // retraction data removed on the spot.
  if (state->m_citations.empty()) {
    if (document->ReferenceListExists()) document->GetReferenceList()->Empty();
    if (document->HasRetractedReferences()) {
      document->DeleteRetractedReferences();
      UpdateRibbonRetractionAlertButton();
    }
    state->UpdateReformatInfo();
    state->m_pendingFormat = 0;
    if (gAddinState != nullptr && document->NeedsBackgroundTask())
      gAddinState->ResumeBackgroundTasks();
    return 1;
  }
  std::unique_ptr<IServer> server = IServer::CreateInstance();
  if (!server) return 0;
  // A reference into the document state, so the dialog's choices land where ResultTask later reads
  // the layout.
  LayoutSpec& used = state->m_formatLayout;
  bool valid = false;
  // A Penwise document without a layout of its own skips validation and goes straight to the
  // dialog, without the message about an invalid style.
  if (!document->IsPenwiseDocument() || document->HasLayoutSpec()) {
    valid = server->ValidateStyle(used.Style);
    if (!valid) {
      const CString pattern = LoadCommandString(kMsgInvalidStyle);
      wchar_t text[512];
      std::swprintf(text, 512, std::wstring(pattern.View()).c_str(),
                    std::wstring(used.Style.View()).c_str());
      AfxMessageBox(text, 0, 22032);
    }
  }
  if (!valid) {
    UnformattedSpec syntax(false);
    InstantFormatSpec instant = document->GetInstantFormatSpec();
    if (!DoBibiographySetupDlg(used, syntax, instant, document->GetLibrariesSpec())) return 0;
    document->UpdateLayoutSpec(used);
    document->UpdateInstantFormatSpec(instant);
    server->SetDelimiterPrefs(syntax.m_openDelimiter, syntax.m_closeDelimiter);
    RefreshOutputStyle();
  }
  WTProgress::SetMessage(22015u);
  FormatRequestState& pending = PendingFormat();
  {
    // The request copies the citation list: it goes once sent, before the result is written.
    FormatSpec spec;
    spec.DocumentName = document->GetDocName();
    spec.DocumentID = document->GetDocID();
    spec.FileExtension = GetWordVersion() > 11 ? L".docx" : L".doc";
    spec.Style = used.Style;
    spec.StartingRefnum = used.StartingRefnum;
    spec.SectionCount = document->GetWordDocument()->sectionCount();
    spec.RequestFlag = 1;
    spec.CategoriesEnabled = used.EnableBibliographyCategories;
    if (used.EnableBibliographyCategories != 0)
      spec.ReferenceGroups = document->GetCustomReferenceGroups();
    spec.Citations.reserve(state->m_citations.size());
    for (const CitationFieldPair& entry : state->m_citations)
      spec.Citations.push_back(entry.citation);

    // The request must be registered before the call below: a source may answer within it, and
    // OnFormatResultArrived drops a result for which no document waits.
    pending.document = document;
    pending.arrived.reset();
    server->FormatBibliography(spec);
  }
  OZPrefs().DefaultOutputStyle = std::wstring(used.Style.View());
  if (!document->HasLayoutSpec()) document->UpdateLayoutSpec(used);
  if (!server->AnswersLater()) {
    // A source that answers within the call has handed its result over already.
    if (pending.arrived) {
      FormatResult result = std::move(*pending.arrived);
      pending.arrived.reset();
      Ovalith::CBasePtr<IDocument> target = std::move(pending.document);
      ApplyFormatResult(target.get(), result);
    }
    return 1;
  }

  // The application answers with an event of its own; the command ends when the result is
  // in the document, so that what follows it (saving, another command) sees it.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(pending.waitSeconds);
  // Ends on a result, on the document being taken away, or at the deadline. The short slices of
  // 0.05 seconds let the deadline be checked even when no event comes.
  while (!pending.arrived && pending.document && std::chrono::steady_clock::now() < deadline)
    (void)pf::RunLoop::main().runOnce(pf::RunLoop::Default, 0.05, true);
  if (pending.arrived) {
    FormatResult result = std::move(*pending.arrived);
    pending.arrived.reset();
    Ovalith::CBasePtr<IDocument> target = std::move(pending.document);
    ApplyFormatResult(target.get(), result);
  } else if (pending.document) {
    // Nothing came: the document is not formatted, and the user is told so.
    pending.document = nullptr;
    // With the document released, a result that comes after the deadline finds no request and is
    // dropped.
    state->ResetPendingFormat();
    ShowMessage(kMsgNoResultArrived);
  }
  return 1;
}

// The wait loop in FormatBibliography runs only while the document is held here, so taking it also
// ends the waiting.
Ovalith::CBasePtr<IDocument> TakeFormatRequestDocument() {
  return std::move(PendingFormat().document);
}

void SetFormatResultWait(double seconds) {
  PendingFormat().waitSeconds = seconds;
}

void OnFormatResultArrived(FormatResult result) {
  FormatRequestState& pending = PendingFormat();
  if (!pending.document) return;
  // While a command runs, the result is only parked: this call may come from within its run loop,
  // and the command does the writing once the loop ends.
  if (WDRecurseCheck::m_gRecurseLevel > 0 && !pending.arrived) {
    // The command that asked waits for it and writes it in.
    pending.arrived = std::move(result);
    return;
  }
  Ovalith::CBasePtr<IDocument> target = std::move(pending.document);
  // No command waits any more, so the result is written at once, provided the document is still
  // valid.
  if (target->IsValidDocument()) RunGuarded([&] { ApplyFormatResult(target.get(), result); });
}

// Scans and formats with the document's own layout, leaving figures out. The document is marked as
// Penwise on every way out, whether the scan was stopped or threw.
void TriggerInstantFormatting(IDocument* document) {
  if (!document->InstantFormattingEnabled()) return;
  try {
    DoScanFormat(document, document->GetLayoutSpec(), true, false);
  } catch (...) {
    document->SetPenwiseDocument();
    throw;
  }
  document->SetPenwiseDocument();
}

bool DoBibiographySetupDlg(LayoutSpec& layout, UnformattedSpec& syntax, InstantFormatSpec& instant,
                           const LibrariesUsedSpec& libraries) {
  (void)libraries;  // the dialog shows no library list
  CocoaDialogs::CFormatBibliographyDlg dialog;
  dialog << layout << syntax << instant;
  if (dialog.DoModal() != CocoaDialogs::kDialogOK) {
    // Instant formatting turned on or off in the dialog stays so.
    dialog >> instant;
    return false;
  }
  // The layout and delimiters are read from the dialog only after the chosen document could be
  // activated; an error there counts as a cancelled dialog and leaves them as passed.
  try {
    WordApp().activate(*WordApp().document(ToWord(dialog.m_format.m_documentName.View())));
  } catch (const pf::word::com::Error&) {
    return false;
  }
  dialog >> layout >> syntax >> instant;
  return true;
}

// ---- Writing a result into its document.

namespace {
// Two field objects can stand for the same field, so story and begin position are compared instead
// of pointers. A null or invalid field equals nothing, not even itself.
bool SameField(const pf::word::FieldPtr& a, const pf::word::FieldPtr& b) {
  return a && b && a->valid() && b->valid() && a->storyId() == b->storyId() &&
         a->beginPosition() == b->beginPosition();
}
}  // namespace

// Compares the stored results first, text and then style runs, and reads the field's text from the
// document only when these agree.
bool IsModifiedResult(ICitation* field, const CStyledString& before, const CStyledString& after) {
  auto differs = [&] {
    if (before.text != after.text || before.runs.GetSize() != after.runs.GetSize()) return true;
    for (int i = 0; i < before.runs.GetSize(); ++i) {
      const CStyleRunElement& x = before.runs[i];
      const CStyleRunElement& y = after.runs[i];
      if (x.length != y.length || x.face != y.face || x.size != y.size || x.charSet != y.charSet ||
          x.FontName() != y.FontName())
        return true;
    }
    return false;
  };
  if (differs()) return true;
  // The same result: the field is rewritten only when its shown text was edited by hand.
  const pf::word::FieldPtr word = field->GetField();
  if (!word) throw pf::word::com::Error(pf::word::com::E_POINTER, "the citation has no field");
  return FromWord(word->result()->text()) != CString(std::wstring_view(after.text));
}

void ApplyUpdates(Citation& citation, const FormattedCitationResult& entry) {
  // An entry without a record number found nothing: the citation keeps what identifies it.
  if (!IsOnlineSource() && !entry.RecNum.IsEmpty()) {
    citation.Author = entry.Author;
    citation.Year = entry.Year;
    citation.RecNum = entry.RecNum;
    citation.IDText = entry.IDText;
  }
  // The shown text and record data are taken in any case, even when the entry found no record.
  citation.DisplayText = entry.DisplayText;
  citation.MDL = entry.RecordXML;
}

ResultTask::ResultTask(IDocument* document, const FormatResult& result)
    : m_document(document),
      m_result(result),
      m_setDisplayText(document->GetDocState()->m_formatLayout.HyperlinksVisible != 0
                           ? &ResultTask::SetHyperlinkDisplayText
                           : &ResultTask::SetDisplayText) {}

// Writes citations before the reference list and the stored data. A stop keeps the steps already
// done, and ApplyFormatResult does not look at the answer.
bool ResultTask::DoResult() {
  stUndoRecord undo(22992);
  WTProgress::SetRange(0, 100, 0, 100);
  if (WTProgress::SetValue(90) == 0) return false;
  WTProgress::SetMessage(22004u);
  DoCitations();
  if (WTProgress::SetValue(80) == 0) return false;
  WTProgress::SetMessage(22005u);
  DoRefList();
  DoLibraries();
  if (WTProgress::SetValue(90) == 0) return false;
  DoHyperlinks();
  DoRemappedReferenceKeys();
  DoRetractedReferences();
  return WTProgress::SetValue(100) != 0;
}

bool ResultTask::DoCitations() {
  stDisableScreenUpdating screen(m_document.get());
  stDisableRevisionTracking tracking(m_document.get());
  StCacheUnformattedSpec cache;
  std::vector<CitationFieldPair>& list = m_document->GetDocState()->m_citations;
  auto it = list.begin();
  int index = 0;
  while (it != list.end()) {
    // The list and the result run on separate positions, because the online source sends no entry
    // for a pure note. For a citation, a note and a citation, the third pair takes entry 1, as the
    // note moves only the iterator.
    const bool noteOnly = IsOnlineSource() && !it->citation.citation.Note.IsEmpty();
    if (!(noteOnly ? DoOZWebNote(it, index) : DoCitation(it, index))) break;
  }
  return true;
}

bool ResultTask::DoCitation(std::vector<CitationFieldPair>::iterator& it, int& index) {
  std::vector<CitationFieldPair>& list = m_document->GetDocState()->m_citations;
  if (!it->field) return false;
  it->field->ClearHyperlinks();
  const Ovalith::CBasePtr<ICitation> first = it->field;
  // Kept as a position because the iterator moves past the group before its citations are compared
  // and written back.
  const auto groupStart = static_cast<std::size_t>(it - list.begin());
  const CStyledString before = it->citation.citation.DisplayText;
  // The first entry's text stands for the whole group; the further entries of the group contribute
  // their data only.
  CStyledString after = m_result.Citations[static_cast<std::size_t>(index)].DisplayText;
  if (after.text.empty() && !it->citation.citation.Note.IsEmpty()) {
    // A note whose formatted text came back empty shows its note as plain text.
    after = CStyledString(std::wstring(it->citation.citation.Note.View()).c_str());
  }
  std::vector<Citation> updated;
  auto take = [&] {
    Citation copy = it->citation.citation;
    ApplyUpdates(copy, m_result.Citations[static_cast<std::size_t>(index)]);
    updated.push_back(std::move(copy));
    ++index;
  };
  // The first pair is taken whatever its Contiguous value, which tells whether a pair continues
  // the one before it. Values 0, 1, 0 thus give a group of two and a group of one.
  take();
  ++it;
  bool merged = false;
  pf::word::FieldPtr deletedLast;
  const pf::word::FieldPtr firstWord = first->GetField();
  // The group goes on while its pairs continue it; the citations of one field are always one
  // group, whatever the list says, so that a field is never written with part of its data.
  while (it != list.end() && static_cast<std::size_t>(index) < m_result.Citations.size() &&
         (it->citation.Contiguous != 0 || (it->field && it->field.get() == first.get()))) {
    take();
    if (!it->field) return false;
    const pf::word::FieldPtr word = it->field->GetField();
    if (it->field.get() != first.get() && !SameField(word, firstWord)) {
      // The group spans several fields: they become the first one.
      if (word && !SameField(word, deletedLast)) {
        it->field->Delete();
        deletedLast = word;
      }
      // The pair now points at the group's first field. Merging forces the Update below even if
      // the text is unchanged, since that field must take over the other citations' data.
      it->field = first;
      merged = true;
    }
    ++it;
  }
  // Nothing formatted for the group: it keeps showing what it shows (the typed citation).
  const bool textChanged = !after.text.empty() && IsModifiedResult(first.get(), before, after);
  // With text and fields unchanged, the field is still rewritten if any citation's record data or
  // identity differs. Otherwise it is left alone, and the walk goes on behind the group.
  if (!textChanged && !merged) {
    bool same = true;
    for (std::size_t k = 0; k < updated.size() && same; ++k) {
      const Citation& was = list[groupStart + k].citation.citation;
      same = updated[k].MDL == was.MDL && updated[k].Author == was.Author &&
             updated[k].Year == was.Year && updated[k].RecNum == was.RecNum &&
             updated[k].IDText == was.IDText;
    }
    if (same) return true;
  }
  first->Update(textChanged, after, true, updated);
  // The list follows only after the field has been written, so an error in Update leaves the list
  // as it was.
  for (std::size_t k = 0; k < updated.size(); ++k)
    list[groupStart + k].citation.citation = updated[k];
  return true;
}

bool ResultTask::DoOZWebNote(std::vector<CitationFieldPair>::iterator& it, int& index) {
  (void)index;  // the online source returns no entry for a citation that is only a note
  if (!it->field) return false;
  const CStyledString note(std::wstring(it->citation.citation.Note.View()).c_str());
  if (IsModifiedResult(it->field.get(), it->citation.citation.DisplayText, note)) {
    Citation copy = it->citation.citation;
    copy.DisplayText = note;
    it->field->Update(true, note, false, {copy});
  }
  ++it;
  return true;
}

bool ResultTask::DoLibraries() {
  if (!m_result.LibraryKeys.empty()) m_document->UpdateLibraryKeyMap(m_result.LibraryKeys);
  return true;
}

bool ResultTask::DoRemappedReferenceKeys() {
  if (m_result.RemappedKeys.empty() || !m_document->HasCustomReferenceGroups()) return true;
  std::vector<ReferenceGroup> groups = m_document->GetCustomReferenceGroups();
  // Every key is replaced at most once, by its old value: with A mapped to B and B to C, a record
  // A becomes B, not C.
  for (ReferenceGroup& group : groups)
    for (RecordKeys& keys : group.records)
      if (auto found = m_result.RemappedKeys.find(keys); found != m_result.RemappedKeys.end())
        keys = found->second;
  m_document->UpdateCustomReferenceGroups(groups);
  return true;
}

bool ResultTask::DoRetractedReferences() {
  if (m_result.RetractedReferences.empty()) {
    if (m_document->HasRetractedReferences()) m_document->DeleteRetractedReferences();
    UpdateRibbonRetractionAlertButton();
    return true;
  }
  // Must be asked before the update below replaces the stored references, or nothing would count
  // as new.
  const bool fresh = m_document->HasNewRetractedReferences(m_result.RetractedReferences);
  m_document->UpdateRetractedReferences(m_result.RetractedReferences);
  UpdateRibbonRetractionAlertButton();
  // Queued instead of shown, because the undo record and progress meter of the running command are
  // still open here.
  if (fresh) DeferredCommand::QueueCommand(&DoRetractionAlertDlg);
  return true;
}

void ApplyFormatResult(IDocument* document, const FormatResult& result) {
  // Holds a reference of its own, so the document lasts until the result is written.
  const Ovalith::CBasePtr<IDocument> held(document);
  // The meter of the command that asked, while it still shows.
  const StProgressMeter meter(0);
  IDocumentState* state = document->GetDocState();
  // Counts by the same rule DoCitations walks by: online, three pairs of which one is a note
  // expect two entries. The match keeps DoCitation's index within the result.
  std::size_t expected = 0;
  for (const CitationFieldPair& pair : state->m_citations)
    if (!IsOnlineSource() || pair.citation.citation.Note.IsEmpty()) ++expected;
  if (expected != result.Citations.size()) {
    // The document changed under the request: nothing is written, and the user is told.
    state->ResetPendingFormat();
    ShowMessage(kMsgFormatNotApplied);
    return;
  }
  try {
    ResultTask task(document, result);
    (void)task.DoResult();
    document->SetPenwiseDocument();
  } catch (...) {
    // The pending mark is cleared on failure too, so that a broken write does not leave the
    // document waiting for a result.
    state->ResetPendingFormat();
    throw;
  }
  state->ResetPendingFormat();
  if (gAddinState != nullptr && document->NeedsBackgroundTask())
    gAddinState->ResumeBackgroundTasks();
  NotificationManager::NotifyClients(0);
}

}  // namespace WT
