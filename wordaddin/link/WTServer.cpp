/*
 * Turns the add-in's method calls into numbered Apple event calls to the application and unpacks
 * the replies. WTServer checks before each call that the application is running; a successful
 * search yields a WTRecordSet, which then talks to the process that holds the results through a
 * driver of its own. Each output argument carries a token, and its value is read back by position
 * and token. A call without a reply throws a user exception, and a required output that is missing
 * or unreadable throws an archive exception.
 */
#include "wordaddin/link/WTServer.h"

#include "foundation/Common/CStyledStringArchive.h"
#include "mfc/CArchiveException.h"
#include "mfc/CUserException.h"
#include "pf/TextConversion.h"
#include "wordaddin/link/LinkArchive.h"
#include "wordaddin/link/LinkFormat.h"

namespace WT {

namespace {

// Tokens of by-reference arguments: the reply's value goes only to the slot
// whose token it carries.
std::uint64_t NextToken() {
  // One counter serves both classes, so consecutive calls carry different tokens and a value meant
  // for one call is not taken for another's.
  static std::uint64_t token = 1;
  return token++;
}

std::string ToUtf8(const CString& text) {
  return pf::wideToUtf8Replacing(text.View());
}
CString FromUtf8(const std::string& utf8) {
  return CString(std::wstring_view(pf::utf8ToWideReplacing(utf8)));
}

[[noreturn]] void ThrowBadReply() {
  AfxThrowArchiveException(CArchiveException::badSchema);
}

// Treats missing bytes and bytes that do not load alike. Callers pass a fresh local value, so
// nothing half read gets out when this throws.
template <class T>
void LoadReplyBytes(const std::optional<std::string>& bytes, T& value) {
  if (!bytes || !Link::LoadArchiveBytes(*bytes, value)) ThrowBadReply();
}

}  // namespace

// The id has meaning only in the process that handed it out, so the driver is tied to that process
// as well as to the object.
WTRecordSet::WTRecordSet(std::uint64_t remoteID, pid_t peer)
    : driver_(Link::kApplicationBundleID, "", Link::kRecordSet) {
  driver_.SetRemoteObject(remoteID, peer);
}

std::int32_t WTRecordSet::GetCount() {
  auto reply = driver_.Invoke(5, {});
  if (!reply) AfxThrowUserException();
  // A reply that carries no number counts as zero rows; only a missing reply throws.
  return Link::GetResultLong(*reply).value_or(0);
}

RecordSetRow WTRecordSet::GetRow(std::int32_t row) {
  const std::uint64_t token = NextToken();
  // The row is argument 1 and the output slot argument 2, which is why the result is fetched from
  // position 2.
  auto reply = driver_.Invoke(1, {Link::LongArgument(row), Link::ArchiveByRefArgument("", token)});
  if (!reply) AfxThrowUserException();
  RecordSetRow value;
  LoadReplyBytes(Link::GetByRefBytes(*reply, 2, token), value);
  return value;
}

void WTRecordSet::Sort(std::int32_t column, bool ascending) {
  // The column travels as a 16-bit number, the width the application reads, so it has to fit that
  // range.
  if (!driver_.Invoke(4, {Link::ShortArgument(static_cast<std::int16_t>(column)),
                          Link::BoolArgument(ascending)}))
    AfxThrowUserException();
}

std::vector<RecordSetRow> WTRecordSet::GetRange(std::int32_t first, std::int32_t last) {
  const std::uint64_t token = NextToken();
  // Two bounds come before the output slot, so the rows are fetched from position 3 instead of 2.
  auto reply = driver_.Invoke(2, {Link::LongArgument(first), Link::LongArgument(last),
                                  Link::ArchiveByRefArgument("", token)});
  if (!reply) AfxThrowUserException();
  std::vector<RecordSetRow> rows;
  LoadReplyBytes(Link::GetByRefBytes(*reply, 3, token), rows);
  return rows;
}

Citation WTRecordSet::GetCitation(RecordID id) {
  const std::uint64_t token = NextToken();
  auto reply = driver_.Invoke(
      7, {Link::ArchiveArgument(Link::ArchiveBytesOf(id)), Link::ArchiveByRefArgument("", token)});
  if (!reply) AfxThrowUserException();
  Citation citation;
  // A reply without citation bytes ends in the archive exception, so callers never get a blank
  // citation as if it were a result.
  LoadReplyBytes(Link::GetByRefBytes(*reply, 2, token), citation);
  return citation;
}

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

WTServer::WTServer() : driver_(Link::kApplicationBundleID, "", Link::kServer) {}

// Tells the user first and then throws. In MFC a user exception means the user has already been
// alerted, so code that catches it need not show a second message.
void WTServer::Connect() {
  if (!Link::IsServerRunningForDrivers()) {
    Link::CAEDispatchDriver::Report(L"Refloom 20 is not running. Start it and try again.");
    AfxThrowUserException();
  }
}

// Throws when there is no reply, so the returned optional always holds an event and callers may
// dereference it unchecked.
std::optional<pf::ae::Event> WTServer::Call(std::int32_t dispatchID,
                                            const std::vector<pf::ae::Descriptor>& args) {
  Connect();
  auto reply = driver_.Invoke(dispatchID, args);
  if (!reply) AfxThrowUserException();
  return reply;
}

bool WTServer::CanService() {
  // False means the application answered no or sent no result. If it is not running, Call throws
  // instead of returning false.
  return Link::GetResultBool(*Call(19, {})).value_or(false);
}

std::vector<CString> WTServer::GetLibList() {
  const std::uint64_t token = NextToken();
  auto reply = Call(15, {Link::ArchiveByRefArgument("", token)});
  std::vector<CString> list;
  auto bytes = Link::GetByRefBytes(*reply, 1, token);
  // The list has its own byte format, so the archive loader used for the other outputs does not
  // fit here.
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
  // The search is argument 1, the record set slot 2 and the sink 3; LinkServer reads and answers
  // by these positions.
  auto reply = Call(1, {Link::ArchiveArgument(Link::ArchiveBytesOf(search)),
                        Link::DispatchByRefArgument(0, token), Link::DispatchArgument(sinkID)});
  // Has to come before the id is read: when nothing was found the application sends no id, and
  // that is a normal outcome, not a bad reply.
  if (!Link::GetResultBool(*reply).value_or(false)) return nullptr;
  auto id = Link::GetByRefUnsigned64(*reply, 2, token);
  // After a true result the id must be present and not zero, or the new record set would point at
  // nothing.
  if (!id || *id == 0) ThrowBadReply();
  return std::make_unique<WTRecordSet>(*id, Link::LastServerPid());
}

bool WTServer::ResolveUnformatted(const CString& text, Citation& citation, std::int32_t sinkID,
                                  bool flag) {
  const std::uint64_t token = NextToken();
  auto reply = Call(2, {Link::TextArgument(ToUtf8(text)),
                        Link::ArchiveByRefArgument(Link::ArchiveBytesOf(citation), token),
                        Link::DispatchArgument(sinkID), Link::BoolArgument(flag)});
  const bool found = Link::GetResultBool(*reply).value_or(false);
  // Missing or unreadable bytes do not throw here, unlike in the other calls. The return value
  // comes from the Boolean result alone, so it can be true while the citation is unchanged.
  if (auto bytes = Link::GetByRefBytes(*reply, 2, token)) {
    // Into a copy first: a reply that does not read leaves the citation as it was.
    Citation resolved = citation;
    if (Link::LoadArchiveBytes(*bytes, resolved)) citation = resolved;
  }
  return found;
}

void WTServer::FormatBibliography(const FormatSpec& spec) {
  // Returns once the request has been answered. The formatted text is not in that reply but
  // arrives later as a separate event.
  Call(3, {Link::ArchiveArgument(Link::ArchiveBytesOf(spec))});
}

std::vector<CStyledString> WTServer::GetRecordPreview(const CString& text) {
  const std::uint64_t token = NextToken();
  auto reply = Call(22, {Link::TextArgument(ToUtf8(text)), Link::ArchiveByRefArgument("", token)});
  std::vector<CStyledString> lines;
  LoadReplyBytes(Link::GetByRefBytes(*reply, 2, token), lines);
  return lines;
}

}  // namespace WT
