/*
 * Turns calls on the add-in's side into numbered requests to the desktop application and unpacks
 * the replies. WTServer methods that need an answer go through Call, which first checks that the
 * application runs; a record set, created from the id that a search returns, invokes its own
 * driver without that check. Larger results come back in a by-reference slot, named by argument
 * position and by a token that request and reply must share. An absent reply becomes
 * CUserException, an unreadable one usually CArchiveException. Style names are the exception:
 * GetStyleList and GetCurrentStyle read them from preferences. IServerSinkImp sends notices and
 * ignores the replies.
 */
#include "formats/link/WTServer.h"

#include "formats/link/AddinEventHandler.h"
#include "formats/link/LinkArchive.h"
#include "formats/link/LinkFormat.h"
#include "foundation/Common/CPrefString.h"
#include "foundation/Common/CStyledStringArchive.h"
#include "foundation/Common/Preferences.h"
#include "mfc/CArchiveException.h"
#include "mfc/CUserException.h"
#include "pf/AppPreferences.h"
#include "pf/TextCase.h"
#include "pf/TextConversion.h"

namespace WT {

namespace {

// Tokens of by-reference arguments: the reply's value goes only to the slot
// whose token it carries.
std::uint64_t NextToken() {
  // The count starts at 1 and moves on with each call, so the three slots of one GetFullStyleList
  // request carry three different tokens.
  static std::uint64_t token = 1;
  return token++;
}

std::string ToUtf8(const CString& text) {
  return pf::wideToUtf8Replacing(text.View());
}
CString FromUtf8(const std::string& utf8) {
  return CString(std::wstring_view(pf::utf8ToWideReplacing(utf8)));
}

// Being local to the function, the installer is constructed on first use, so it can be set at any
// point of program start. Until then it is empty, and FormatBibliography skips it.
std::function<void()>& FormatBibliographyHandlerInstaller() {
  static std::function<void()> install;
  return install;
}

[[noreturn]] void ThrowBadReply() {
  AfxThrowArchiveException(CArchiveException::badSchema);
}

// A slot that is missing and bytes that do not load end the same way, in a bad-schema exception,
// so a caller that gets past this holds a value that was read.
template <class T>
void LoadReplyBytes(const std::optional<std::string>& bytes, T& value) {
  if (!bytes || !Link::LoadArchiveBytes(*bytes, value)) ThrowBadReply();
}

}  // namespace

WTRecordSet::WTRecordSet(std::uint64_t remoteID, pid_t peer)
    : driver_(Link::kApplicationBundleID, "", Link::kRecordSet) {
  // The id has meaning only together with the process that gave it out, so the driver is bound to
  // both.
  driver_.SetRemoteObject(remoteID, peer);
}

// No reply at all throws, but a reply without a number counts as 0 rows.
std::int32_t WTRecordSet::GetCount() {
  auto reply = driver_.Invoke(5, {});
  if (!reply) AfxThrowUserException();
  return Link::GetResultLong(*reply).value_or(0);
}

RecordSetRow WTRecordSet::GetRow(std::int32_t row) {
  const std::uint64_t token = NextToken();
  // Argument positions count from 1: the row is argument 1 and the slot argument 2, hence the 2 in
  // GetByRefBytes below. A change to the argument list has to change that position too.
  auto reply = driver_.Invoke(1, {Link::LongArgument(row), Link::ArchiveByRefArgument("", token)});
  if (!reply) AfxThrowUserException();
  RecordSetRow value;
  LoadReplyBytes(Link::GetByRefBytes(*reply, 2, token), value);
  return value;
}

void WTRecordSet::Sort(std::int32_t column, bool ascending) {
  // The column travels as a 16-bit number here, while Find sends it as a long, so it has to lie
  // within -32768 to 32767.
  if (!driver_.Invoke(4, {Link::ShortArgument(static_cast<std::int16_t>(column)),
                          Link::BoolArgument(ascending)}))
    AfxThrowUserException();
}

std::vector<RecordSetRow> WTRecordSet::GetRange(std::int32_t first, std::int32_t last) {
  const std::uint64_t token = NextToken();
  // Two numbers come before the slot, so the rows are read from position 3.
  auto reply = driver_.Invoke(2, {Link::LongArgument(first), Link::LongArgument(last),
                                  Link::ArchiveByRefArgument("", token)});
  if (!reply) AfxThrowUserException();
  std::vector<RecordSetRow> rows;
  LoadReplyBytes(Link::GetByRefBytes(*reply, 3, token), rows);
  return rows;
}

Citation WTRecordSet::GetCitation(RecordID id) {
  const std::uint64_t token = NextToken();
  // A record id is sent as an archive, not as a plain number; the other calls that take a RecordID
  // do the same.
  auto reply = driver_.Invoke(
      7, {Link::ArchiveArgument(Link::ArchiveBytesOf(id)), Link::ArchiveByRefArgument("", token)});
  if (!reply) AfxThrowUserException();
  Citation citation;
  LoadReplyBytes(Link::GetByRefBytes(*reply, 2, token), citation);
  return citation;
}

// The text is the call's direct result, so no token is needed. A reply without text gives an empty
// string, not an exception.
CString WTRecordSet::GetDatabase(RecordID id) {
  auto reply = driver_.Invoke(6, {Link::ArchiveArgument(Link::ArchiveBytesOf(id))});
  if (!reply) AfxThrowUserException();
  return FromUtf8(Link::GetResultText(*reply).value_or(""));
}

std::vector<CStyledString> WTRecordSet::GetPreview(RecordID id) {
  const std::uint64_t token = NextToken();
  auto reply = driver_.Invoke(
      8, {Link::ArchiveArgument(Link::ArchiveBytesOf(id)), Link::ArchiveByRefArgument("", token)});
  if (!reply) AfxThrowUserException();
  std::vector<CStyledString> lines;
  LoadReplyBytes(Link::GetByRefBytes(*reply, 2, token), lines);
  return lines;
}

std::int32_t WTRecordSet::Find(std::int32_t row, std::int32_t column, const CString& text) {
  auto reply = driver_.Invoke(
      3, {Link::LongArgument(row), Link::LongArgument(column), Link::TextArgument(ToUtf8(text))});
  if (!reply) AfxThrowUserException();
  // A reply without a number reads as -1, the same answer as when no row matches.
  return Link::GetResultLong(*reply).value_or(-1);
}

Figure WTRecordSet::GetFigure(RecordID id) {
  const std::uint64_t token = NextToken();
  auto reply = driver_.Invoke(
      9, {Link::ArchiveArgument(Link::ArchiveBytesOf(id)), Link::ArchiveByRefArgument("", token)});
  if (!reply) AfxThrowUserException();
  std::vector<CStyledString> lines;
  LoadReplyBytes(Link::GetByRefBytes(*reply, 2, token), lines);
  if (lines.size() <= 2) ThrowBadReply();
  Figure figure;
  figure.FigureXML = CString(std::wstring_view(lines[0].text));
  figure.Image = CString(std::wstring_view(lines[1].text));
  figure.Caption = lines[2];
  // With exactly three lines Kind keeps the value that Figure starts with. A fourth line "2" gives
  // 2; text that does not begin with a number, or a number too large for an int, makes stoi throw
  // and falls back to kFigure instead of losing the whole figure.
  if (lines.size() > 3) {
    try {
      figure.Kind = std::stoi(lines[3].text);
    } catch (const std::exception&) {
      figure.Kind = kFigure;
    }
  }
  return figure;
}

std::int32_t WTRecordSet::HasRetractedRecords() {
  // -1 means not asked yet. A call that throws leaves it at -1, so the next one asks again; a
  // reply without a number is kept as 0 and is not asked about again.
  if (hasRetracted_ != -1) return hasRetracted_;
  auto reply = driver_.Invoke(10, {});
  if (!reply) AfxThrowUserException();
  hasRetracted_ = Link::GetResultLong(*reply).value_or(0);
  return hasRetracted_;
}

RetractionInfo WTRecordSet::GetRetractionInfo(RecordID id) {
  const std::uint64_t token = NextToken();
  auto reply = driver_.Invoke(
      11, {Link::ArchiveArgument(Link::ArchiveBytesOf(id)), Link::ArchiveByRefArgument("", token)});
  if (!reply) AfxThrowUserException();
  RetractionInfo info;
  LoadReplyBytes(Link::GetByRefBytes(*reply, 2, token), info);
  return info;
}

WTServer::WTServer() : driver_(Link::kApplicationBundleID, "", Link::kServer) {}

// The message is shown before the throw because CUserException stands for a failure the user
// already knows of; whoever catches it need not report it again.
void WTServer::Connect() {
  if (!Link::IsServerRunningForDrivers()) {
    Link::CAEDispatchDriver::Report(L"Refloom 20 is not running. Start it and try again.");
    AfxThrowUserException();
  }
}

// An empty reply throws here, so the optional returned holds an event whenever Call returns. That
// is why callers dereference it without a test; a new path that returned nullopt would break them
// all.
std::optional<pf::ae::Event> WTServer::Call(std::int32_t dispatchID,
                                            std::vector<pf::ae::Descriptor> args) {
  Connect();
  auto reply = driver_.Invoke(dispatchID, std::move(args));
  if (!reply) AfxThrowUserException();
  return reply;
}

bool WTServer::CanService() {
  return Link::GetResultBool(*Call(19, {})).value_or(false);
}

std::vector<CString> WTServer::GetLibList() {
  const std::uint64_t token = NextToken();
  auto reply = Call(15, {Link::ArchiveByRefArgument("", token)});
  std::vector<CString> list;
  auto bytes = Link::GetByRefBytes(*reply, 1, token);
  // String lists have a loader of their own, so LoadReplyBytes does not fit; the check is the
  // same, with a missing slot and an unreadable list both refused.
  if (!bytes || !Link::LoadStringListBytes(*bytes, list)) ThrowBadReply();
  return list;
}

CString WTServer::GetDefaultLibraryFolder() {
  return FromUtf8(Link::GetResultText(*Call(18, {})).value_or(""));
}

void WTServer::OpenLibrary(const CString& path) {
  Call(17, {Link::TextArgument(ToUtf8(path))});
}

std::unique_ptr<WTRecordSet> WTServer::SearchLibrary(const SearchSpec& search,
                                                     std::int32_t sinkID) {
  const std::uint64_t token = NextToken();
  auto reply = Call(1, {Link::ArchiveArgument(Link::ArchiveBytesOf(search)),
                        Link::DispatchByRefArgument(0, token), Link::DispatchArgument(sinkID)});
  // A false or missing result means nothing was found and gives null. Once the result is true an
  // id must follow: 0 or no id is then a bad reply, since a record set could not address anything
  // with it.
  if (!Link::GetResultBool(*reply).value_or(false)) return nullptr;
  auto id = Link::GetByRefUnsigned64(*reply, 2, token);
  if (!id || *id == 0) ThrowBadReply();
  // The id is paired with the process of the latest call, so nothing else should be sent between
  // Call and this line.
  return std::make_unique<WTRecordSet>(*id, Link::LastServerPid());
}

bool WTServer::ResolveUnformatted(const CString& text, Citation& citation, std::int32_t sinkID,
                                  bool flag) {
  const std::uint64_t token = NextToken();
  auto reply = Call(2, {Link::TextArgument(ToUtf8(text)),
                        Link::ArchiveByRefArgument(Link::ArchiveBytesOf(citation), token),
                        Link::DispatchArgument(sinkID), Link::BoolArgument(flag)});
  // The result and the citation are read independently: a readable citation in the slot replaces
  // the caller's even when the result is false.
  const bool found = Link::GetResultBool(*reply).value_or(false);
  if (auto bytes = Link::GetByRefBytes(*reply, 2, token)) {
    // Into a copy first: a reply that does not read leaves the citation as it was.
    Citation resolved = citation;
    if (Link::LoadArchiveBytes(*bytes, resolved)) citation = resolved;
  }
  return found;
}

// Replaces whatever was installed before; an empty function makes FormatBibliography send its
// request without preparing a handler.
void SetFormatBibliographyHandlerInstaller(std::function<void()> install) {
  FormatBibliographyHandlerInstaller() = std::move(install);
}

void WTServer::FormatBibliography(const FormatSpec& spec) {
  // The result comes as an event of its own: its handler is ready before the request.
  if (FormatBibliographyHandlerInstaller()) FormatBibliographyHandlerInstaller()();
  // The request is archived into its argument's pieces: a long document's are many megabytes.
  std::vector<pf::ae::Descriptor> args;
  // The argument is pushed and the vector then moved through Call into Invoke. A braced list, as
  // used for the smaller calls, would copy the descriptor out of the list.
  args.push_back(Link::ArchiveArgumentOf(spec));
  Call(3, std::move(args));
}

std::vector<CStyledString> WTServer::GetRecordPreview(const CString& text) {
  const std::uint64_t token = NextToken();
  auto reply = Call(22, {Link::TextArgument(ToUtf8(text)), Link::ArchiveByRefArgument("", token)});
  std::vector<CStyledString> lines;
  LoadReplyBytes(Link::GetByRefBytes(*reply, 2, token), lines);
  return lines;
}

}  // namespace WT

namespace WT {

// The application comes to the front only after it has taken the citations; when Call throws, the
// focus stays where it is.
void WTServer::EditRefs(const std::vector<Citation>& citations) {
  Call(4, {Link::ArchiveArgument(Link::ArchiveBytesOf(citations))});
  ActivateApp();
}

std::vector<Citation> WTServer::GetSelectedRefs() {
  const std::uint64_t token = NextToken();
  auto reply = Call(6, {Link::ArchiveByRefArgument("", token)});
  std::vector<Citation> citations;
  LoadReplyBytes(Link::GetByRefBytes(*reply, 1, token), citations);
  return citations;
}

void WTServer::Help(std::int32_t topic) {
  // Call would connect as well, but ActivateApp comes first here and silently does nothing when no
  // process is found. Connecting before it gets the user told and stops the method at once.
  Connect();
  ActivateApp();
  Call(7, {Link::LongArgument(topic)});
}

bool WTServer::ValidateStyle(const CString& name) {
  return Link::GetResultBool(*Call(10, {Link::TextArgument(ToUtf8(name))})).value_or(false);
}

bool WTServer::ValidateDelimiterPrefs(const CString& open, const CString& close) {
  return Link::GetResultBool(
             *Call(11, {Link::TextArgument(ToUtf8(open)), Link::TextArgument(ToUtf8(close))}))
      .value_or(false);
}

void WTServer::SetDelimiterPrefs(const CString& open, const CString& close) {
  // The add-in's own preferences change before the request goes out, so they hold the new
  // delimiters even when Call throws because the application is not running.
  Common::Preferences::strOpenExpr = std::wstring(open.View());
  Common::Preferences::strCloseExpr = std::wstring(close.View());
  Call(12, {Link::TextArgument(ToUtf8(open)), Link::TextArgument(ToUtf8(close))});
}

void WTServer::GetFullStyleList(CString& folder, std::vector<CString>& names,
                                std::vector<CString>& categories) {
  const std::uint64_t t1 = NextToken(), t2 = NextToken(), t3 = NextToken();
  auto reply = Call(13, {Link::TextByRefArgument("", t1), Link::ArchiveByRefArgument("", t2),
                         Link::ArchiveByRefArgument("", t3)});
  // The folder may be missing and is then empty, while both lists are required. It is assigned
  // before the lists are checked, so after a bad-reply exception the caller's folder has already
  // changed and the lists should not be used.
  folder = FromUtf8(Link::GetByRefText(*reply, 1, t1).value_or(""));
  auto first = Link::GetByRefBytes(*reply, 2, t2);
  auto second = Link::GetByRefBytes(*reply, 3, t3);
  if (!first || !second || !Link::LoadStringListBytes(*first, names) ||
      !Link::LoadStringListBytes(*second, categories))
    ThrowBadReply();
}

void WTServer::AddStyleToFavorites(const CString& name) {
  Call(14, {Link::TextArgument(ToUtf8(name))});
}

// The slot starts from a blank ImportResult, not from the caller's. On a false result *result is
// left alone, and with a null pointer the slot is not read, so a caller without interest in the
// details is not stopped by an unreadable one.
bool WTServer::ImportCitations(std::int32_t mode, const CString& path,
                               const std::vector<Citation>& citations, ImportResult* result) {
  const std::uint64_t token = NextToken();
  auto reply = Call(16, {Link::LongArgument(mode), Link::TextArgument(ToUtf8(path)),
                         Link::ArchiveArgument(Link::ArchiveBytesOf(citations)),
                         Link::ArchiveByRefArgument(Link::ArchiveBytesOf(ImportResult{}), token)});
  if (!Link::GetResultBool(*reply).value_or(false)) return false;
  if (result != nullptr) LoadReplyBytes(Link::GetByRefBytes(*reply, 4, token), *result);
  return true;
}

CString WTServer::GetRefTypes() {
  const std::uint64_t token = NextToken();
  auto reply = Call(20, {Link::ArchiveByRefArgument("", token)});
  CString text;
  // The text comes as an archived CString in a slot, not as a direct text result as in
  // GetDefaultLibraryFolder, so a missing one throws instead of giving an empty string.
  LoadReplyBytes(Link::GetByRefBytes(*reply, 1, token), text);
  return text;
}

bool WTServer::GetFigureLayout(const CString& style, FigureLayoutSpec& layout) {
  const std::uint64_t token = NextToken();
  auto reply = Call(21, {Link::TextArgument(ToUtf8(style)),
                         Link::ArchiveByRefArgument(Link::ArchiveBytesOf(layout), token)});
  if (!Link::GetResultBool(*reply).value_or(false)) return false;
  // The caller's layout goes out as the starting value and is replaced only after the reply has
  // loaded into this copy. An unreadable reply throws with the layout unchanged, whereas
  // ResolveUnformatted passes over it.
  FigureLayoutSpec read = layout;
  LoadReplyBytes(Link::GetByRefBytes(*reply, 2, token), read);
  layout = read;
  return true;
}

void WTServer::FindUpdates(const std::vector<Citation>& citations) {
  Call(23, {Link::ArchiveArgument(Link::ArchiveBytesOf(citations))});
}

namespace {

constexpr const char* kStylePrefsDomain = "com.PellhamOvalith.Refloom";

// A style's name as the lists show it: without its file extension, in any letter case.
CString WithoutStyleExtension(std::wstring name) {
  constexpr std::wstring_view kExtension = L".ozs";
  // The length test keeps the subtraction from wrapping around for names shorter than the
  // extension. "Vancouver.OZS" has 13 characters: the last 4, in lower case, match, and erasing
  // from position 9 leaves "Vancouver".
  if (name.size() >= kExtension.size()) {
    const std::wstring tail = pf::lowercased(name.substr(name.size() - kExtension.size()));
    if (tail == kExtension) name.erase(name.size() - kExtension.size());
  }
  return CString(std::wstring_view(name));
}

}  // namespace

void WTServer::GetStyleList(std::vector<CString>& names) {
  names.clear();
  auto prefs = pf::AppPreferences::current();
  (void)prefs->appSynchronize(kStylePrefsDomain);
  // Items that are not strings are skipped. A missing value, one that is not an array and an array
  // without strings all leave names empty, which brings in the built-in list below.
  if (auto value = prefs->copyAppValue("favoriteStyles", kStylePrefsDomain)) {
    if (const pf::Value::Array* list = value->ifArray()) {
      for (const pf::Value& item : *list)
        if (const std::string* text = item.ifString())
          names.push_back(WithoutStyleExtension(pf::utf8ToWideReplacing(*text)));
    }
  }
  if (!names.empty()) return;
  for (const wchar_t* name :
       {L"Annotated", L"APA 7th", L"Author-Date", L"Chicago 17th Footnote", L"MHRA (Author-Date)",
        L"Numbered", L"Show All Fields", L"Turabian 9th Footnote", L"Vancouver"})
    names.emplace_back(name);
}

CString WTServer::GetCurrentStyle() {
  (void)pf::AppPreferences::current()->appSynchronize(kStylePrefsDomain);
  // The default is empty, so a preference that was never set and one set to nothing are treated
  // alike, and both give "Annotated". The synchronize call comes first so that the read sees what
  // the application has stored meanwhile.
  Common::CPrefString current(L"Preferences", L"DefaultStyleName", L"");
  const std::wstring name = static_cast<const wchar_t*>(current);
  return WithoutStyleExtension(name.empty() ? L"Annotated" : name);
}

void WTServer::ActivateApp() {
  if (auto pid = Link::ServerPidForDrivers()) Link::ActivateProcess(*pid);
}

// Active server id 0 is the desktop application, so any other id gives null, as does an
// application that is not running. Callers have to test the pointer before they send a notice.
std::unique_ptr<IServerSinkImp> IServerSinkImp::GetActiveInstance() {
  if (GetActiveServerID() != 0 || !Link::IsServerRunningForDrivers()) return nullptr;
  // The constructor is private, which std::make_unique could not reach, hence the plain new.
  return std::unique_ptr<IServerSinkImp>(new IServerSinkImp());
}

IServerSinkImp::IServerSinkImp() : driver_(Link::kApplicationBundleID, "", Link::kServerSink) {}

void IServerSinkImp::Send(std::int32_t dispatchID, const std::vector<pf::ae::Descriptor>& args) {
  try {
    (void)driver_.Invoke(dispatchID, args);
  } catch (CUserException* e) {
    e->Delete();
  }
}

void IServerSinkImp::OnChangePrefs() {
  Send(1, {});
}

void IServerSinkImp::OnDocumentClosed(std::int32_t documentID) {
  Send(2, {Link::LongArgument(documentID)});
}

void IServerSinkImp::OnApplicationChanged() {
  Send(4, {});
}

void IServerSinkImp::OnChangeSandboxedPrefs(const HotKeys& keys) {
  Send(5, {Link::ArchiveArgument(Link::ArchiveBytesOf(keys))});
}

// Quitting is asked of the process itself and not sent as a numbered notice, so it does not go
// through Send; without a running process nothing happens.
void IServerSinkImp::OnRequestExit() {
  if (auto pid = Link::IsServerRunning(Link::kApplicationBundleID, "")) Link::RequestQuit(*pid);
}

}  // namespace WT
