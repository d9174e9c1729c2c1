/*
 * Holds the process-wide links between the document model and the add-in: the application pointer,
 * the add-in state, text conversion, localized strings and two hooks that commands fill. The model
 * calls plain functions such as BindCommandKeys and QueueFormatResult, which pass the call to the
 * stored hook or do nothing while it is empty. Whatever needs the application goes through
 * WordApp, which throws when the pointer is null, so it must be set first.
 */
#include "wordaddin/document/AddinContext.h"

#include <cwctype>
#include <utility>

#include "formats/link/IServer.h"
#include "formats/wt/AddinPrefs.h"
#include "mfc/CAddinStringTable.h"
#include "pf/TextConversion.h"
#include "pf/word/ComError.h"
#include "wordaddin/document/ReformattingTaskMgr.h"

namespace WT {

pf::word::Application* gWordApp = nullptr;
WTAddinState* gAddinState = nullptr;

pf::word::Application& WordApp() {
  return *pf::word::com::required(gWordApp);
}

int GetWordVersion() {
  // Runs once, on the first call that succeeds. If WordApp throws, the static stays uninitialized
  // and the next call tries again.
  static const int version = [] {
    const std::u16string text = WordApp().version();
    int v = 0;
    for (char16_t c : text) {
      // Stops at the first character that is not a digit: "16.78" gives 16, and a text with no
      // leading digit gives 0.
      if (c < u'0' || c > u'9') break;
      v = v * 10 + (c - u'0');
    }
    return v;
  }();
  return version;
}

std::u16string ToWord(std::wstring_view text) {
  return pf::wideToUtf16Replacing(text);
}

CString FromWord(std::u16string_view text) {
  return CString(pf::utf16ToWideReplacing(text));
}

namespace {
// The add-in's own wording of the texts the document model writes, for a string table
// that lacks them.
const wchar_t* FallbackText(unsigned id) {
  switch (id) {
    case 22009:
      return L"Collecting citations\u2026";
    case 22010:
      // Takes two integers, the figure's number first and the total second.
      return L"Inserting figure %d of %d";
    case 22011:
      return L"Figures";
    case 22014:
      return L"Tables";
    case 22992:
      return L"Refloom Field";
    case 22993:
      return L"Insert Citation";
    case 22994:
      return L"Edit Citations";
    case 22995:
      return L"Insert Selected Citations";
    case 22996:
      return L"Insert Note";
    case 22997:
      return L"Convert to Plain Text";
    case 22998:
      return L"Insert Figures";
    case 22999:
      return L"Format Figures";
    case 23000:
      return L"Export to Refloom";
    case 23001:
      return L"Convert Temporary Citations";
    case 23002:
      return L"Unformat Citations";
    case 23003:
      return L"Format Bibliography";
    default:
      return nullptr;
  }
}
}  // namespace

std::u16string LoadWordString(unsigned id) {
  std::wstring text;
  // The string table goes first, then the built-in wording, then the number: 22012 has no built-in
  // wording, so without a table entry it reads "22012".
  if (!CAddinStringTable::Find(id, &text)) {
    const wchar_t* fallback = FallbackText(id);
    text = fallback ? fallback : std::to_wstring(id);
  }
  return ToWord(text);
}

void WTAddinState::SuspendBackgroundTasks() {
  // The timer is only told about real changes of state. Because a nesting count above 0 makes this
  // return early, a command has to suspend before raising the count, and lower it again before
  // resuming.
  if (m_commandNesting > 0 || !running_) return;
  running_ = false;
  if (timer_) timer_(false);
}

std::int32_t WTAddinState::OnChangeFullScanDelay(std::int32_t seconds) {
  SetFullScanDelay(seconds);
  return fullScanDelay_ = seconds;
}

void WTAddinState::ResumeBackgroundTasks() {
  if (m_commandNesting > 0 || running_) return;
  running_ = true;
  if (timer_) timer_(true);
}

namespace {
// A static inside the function is created on first use, so the hook can be set even while other
// files' globals are still being initialized.
std::function<void()>& KeyBinder() {
  static std::function<void()> bind;
  return bind;
}
std::function<void(IDocument*, IFormatResult*)>& ResultQueue() {
  static std::function<void(IDocument*, IFormatResult*)> queue;
  return queue;
}
}  // namespace

void BindCommandKeys() {
  // Calling an empty std::function would throw, hence the test first.
  if (KeyBinder()) KeyBinder()();
}

void SetBindCommandKeys(std::function<void()> bind) {
  KeyBinder() = std::move(bind);
}

std::filesystem::path PosixPathToOffice(const std::wstring& path) {
  return std::filesystem::path(path);
}

void QueueFormatResult(IDocument* document, IFormatResult* result) {
  if (ResultQueue()) ResultQueue()(document, result);
}

void SetFormatResultQueue(std::function<void(IDocument*, IFormatResult*)> queue) {
  ResultQueue() = std::move(queue);
}

CString GetDefaultOutputStyle() {
  CString style = static_cast<const wchar_t*>(OZPrefs().DefaultOutputStyle);
  if (!style.IsEmpty()) return style;
  if (auto server = IServer::CreateInstance()) return server->GetCurrentStyle();
  return {};
}

}  // namespace WT
