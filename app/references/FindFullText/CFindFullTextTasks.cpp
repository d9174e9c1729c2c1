#include "app/references/FindFullText/CFindFullTextTasks.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "HVServices/FieldIds.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Records/OZRecord.h"
#include "foundation/Common/CStyledString.h"
#include "foundation/Common/Preferences.h"

namespace {

using HVServices::Fields;

struct FullTextQueue {
  CFindFullTextTasks::SessionSettings session;
  // (sink, record id) in the order they came.
  std::vector<std::pair<IFindFullTextRecSink*, std::string>> pending;
  bool authenticated = false;
  CFindFullTextTasks::LoginDialog login;
};

FullTextQueue& fullTextQueue() {
  static FullTextQueue queue;
  return queue;
}

std::wstring fullTextTrimmed(const wchar_t* text) {
  std::wstring s = text ? text : L"";
  const auto space = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
  while (!s.empty() && space(s.back()))
    s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && space(s[start]))
    ++start;
  return s.substr(start);
}

}  // namespace

const CFindFullTextTasks::SessionSettings& CFindFullTextTasks::GetSessionSettings() {
  return fullTextQueue().session;
}

void CFindFullTextTasks::AddRecords(IFindFullTextRecSink* sink, HVServices::IRecordList* records) {
  if (!sink || !records) return;
  FullTextQueue& queue = fullTextQueue();
  for (std::int64_t i = 0; i < records->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (records->GetRecordKey(i, key.Out()) != 0 || !key || !key->c_str()) continue;
    queue.pending.emplace_back(sink, key->c_str());
  }
}

void CFindFullTextTasks::CancelTasksForSink(IFindFullTextRecSink* sink) {
  auto& pending = fullTextQueue().pending;
  std::erase_if(pending, [sink](const auto& task) { return !sink || task.first == sink; });
}

bool CFindFullTextTasks::HaveTasksForSink(IFindFullTextRecSink* sink) {
  const auto& pending = fullTextQueue().pending;
  return std::any_of(pending.begin(), pending.end(),
                     [sink](const auto& task) { return task.first == sink; });
}

std::vector<std::string> CFindFullTextTasks::QueuedRecords(IFindFullTextRecSink* sink) {
  std::vector<std::string> ids;
  for (const auto& [owner, id] : fullTextQueue().pending)
    if (owner == sink) ids.push_back(id);
  return ids;
}

std::int64_t CFindFullTextTasks::GetMaxRecordLimit() {
  const int limit = Common::Preferences::nFindFullTextMaxRecords;
  return limit <= 0 ? 250 : limit;
}

std::int64_t CFindFullTextTasks::WillExceedMaxRecordLimit(std::int64_t n) {
  const std::int64_t total = n + static_cast<std::int64_t>(fullTextQueue().pending.size());
  return std::max<std::int64_t>(0, total - GetMaxRecordLimit());
}

bool CFindFullTextTasks::CanUseFindFullText() {
  namespace P = Common::Preferences;
  if (GetSessionSettings().SessionExists()) return false;
  if (P::bFindFullTextUseOrvikLinks || P::bFindFullTextUsePubMed || P::bFindFullTextUseDOI)
    return true;
  return P::bFindFullTextUseOpenURL && !fullTextTrimmed(P::strOpenURLPath).empty();
}

bool CFindFullTextTasks::CanUseAuthenticate() {
  return !fullTextTrimmed(Common::Preferences::strFindFullTextAuthenticateUrl).empty();
}

bool CFindFullTextTasks::Authenticate(bool cancelButton) {
  if (!CanUseAuthenticate()) return true;
  FullTextQueue& queue = fullTextQueue();
  const std::wstring url = fullTextTrimmed(Common::Preferences::strFindFullTextAuthenticateUrl);
  queue.authenticated = queue.login && queue.login(url, cancelButton);
  return queue.authenticated;
}

bool CFindFullTextTasks::CheckAuthentication(bool cancelButton) {
  return fullTextQueue().authenticated || Authenticate(cancelButton);
}

CFindFullTextTasks::LoginDialog& CFindFullTextTasks::loginDialog() {
  return fullTextQueue().login;
}

bool CFindFullTextTasks::AlreadyHasUrl(const std::wstring& text, const std::wstring& url) {
  if (url.empty()) return false;
  const auto lineBreak = [](wchar_t c) { return c == L'\n' || c == L'\r'; };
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
  if (!text.empty() && text.back() != L'\r' && !(lineFeedEndsLine && text.back() == L'\n'))
    text += L'\r';
  text += url;
  return true;
}

bool CFindFullTextTasks::UpdateUrlField(CStyledString& text, const std::wstring& url,
                                        bool skipIfPresent) {
  std::wstring plain = text.text;
  if (!UpdateUrlField(plain, url, skipIfPresent)) return false;
  // Appended, so the text's runs stay as they are and the URL joins the last one.
  text += plain.substr(text.text.size()).c_str();
  return true;
}

bool CFindFullTextTasks::UpdateUrlField(OZRecord& record, const std::wstring& url,
                                        bool skipIfPresent) {
  CStyledString field = record.GetField(Fields::kUrl);
  if (!UpdateUrlField(field, url, skipIfPresent)) return false;
  record.SetField(Fields::kUrl, field);
  return true;
}

void CFindFullTextTasks::UpdateFulltextDownloadField(OZRecord& record, const std::wstring& path) {
  std::wstring field = record.GetField(Fields::kFullTextDownload).text;
  const std::size_t lineEnd = field.find_first_of(L"\r\n");
  field = lineEnd == std::wstring::npos ? std::wstring() : field.substr(lineEnd);
  field = std::filesystem::path(path).filename().wstring() + field;
  record.SetField(Fields::kFullTextDownload, CStyledString(field.c_str()));
}
