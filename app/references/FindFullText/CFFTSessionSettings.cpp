/*
 * Holds the values a Find Full Text session was started with and decides, setting by setting,
 * whether they or the stored preferences apply. StartSession opens the one session and keeps a
 * reference to its callback, SetSessionComplete stores the result, and CheckEndSession or
 * EndSession reports to the callback and forgets everything. The text getters that know a session
 * value prefer it, even when it is empty, and their return value says whether any text came out.
 */
#include <utility>

#include "HVServices/IFindFullTextCallback.h"
#include "app/core/OZWeb/CSitePrefs.h"
#include "app/references/FindFullText/CFindFullTextEngine.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/FindFullText/CFullTextScraper.h"
#include "formats/webcall/CSiteSettings.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"

namespace {

// The online library's site, where the links service is asked for when nothing else is set.
constexpr const wchar_t* kFftDefaultWebServer = L"https://www.refloom.example";

bool fftSiteSetting(CSitePrefs::SettingType number, std::wstring& value) {
  const std::wstring* text = CSiteSettings::Shared().Find(number);
  if (!text) return false;
  value = *text;
  return true;
}

std::wstring fftTrimmed(std::wstring text) {
  CFullTextScraper::TrimWhiteSpace(text);
  return text;
}

// Null means the caller left the setting open, so the getters fall back; an empty string counts as
// set and blocks the fallback.
void fftReadSetting(CFFTSessionSettings::StringSetting& setting, const char* text) {
  setting.unset = text == nullptr;
  setting.value = text ? pf::utf8ToWideReplacing(text) : std::wstring();
}

}  // namespace

CFFTSessionSettings::~CFFTSessionSettings() {
  if (m_callback) m_callback->Release();
}

void CFFTSessionSettings::Reset() {
  m_exists = false;
  m_complete = false;
  m_result.clear();
  for (StringSetting* setting : {&m_openURLResolver, &m_authenticationUrl, &m_webServer})
    *setting = StringSetting{};
  searchServices = 0;
  searchServicesMask = 0xFFFFFFFF;
  if (HVServices::IFindFullTextCallback* old = std::exchange(m_callback, nullptr)) old->Release();
  testMode = 0;
}

bool CFFTSessionSettings::StartSession(const char* openURLResolver, const char* authenticationURL,
                                       const char* ozWebServer, unsigned long services,
                                       unsigned long servicesMask,
                                       HVServices::IFindFullTextCallback* callback,
                                       unsigned long mode) {
  // One session at a time: a second start is refused and leaves the running one and its callback
  // untouched.
  if (m_exists) return false;
  Reset();
  m_exists = true;
  fftReadSetting(m_openURLResolver, openURLResolver);
  fftReadSetting(m_authenticationUrl, authenticationURL);
  fftReadSetting(m_webServer, ozWebServer);
  searchServices = services;
  searchServicesMask = servicesMask;
  testMode = mode;
  if (callback) callback->AddRef();
  m_callback = callback;
  return true;
}

void CFFTSessionSettings::SetSessionComplete(std::string result) {
  if (!m_exists) return;
  m_complete = true;
  m_result = std::move(result);
}

// Waits for SetSessionComplete to have run, while EndSession ends the session in any state, with
// an empty result if none was set.
void CFFTSessionSettings::CheckEndSession(std::int32_t code) {
  if (m_exists && m_complete) EndSession(code);
}

void CFFTSessionSettings::EndSession(std::int32_t code) {
  if (!m_exists) return;
  // Takes the reference over from the member, so that Reset does not release it before the call.
  // The text is made now because Reset clears both m_result and testMode.
  HVServices::IFindFullTextCallback* callback = std::exchange(m_callback, nullptr);
  const std::wstring text =
      (testMode & kResultToCallback) ? pf::utf8ToWideReplacing(m_result) : std::wstring();
  // Forgotten first: the callback may start the next session.
  Reset();
  if (!callback) return;
  try {
    callback->OnSessionEnded(static_cast<std::int16_t>(code), text.c_str());
  } catch (...) {
    Common::LogCaught();
  }
  callback->Release();
}

bool CFFTSessionSettings::sessionValue(const StringSetting& setting, std::wstring& out) const {
  if (!m_exists || setting.unset) return false;
  out = setting.value;
  return true;
}

bool CFFTSessionSettings::GetOpenURLResolver(std::wstring& out) const {
  // A session with an empty resolver gets false here, without a look at the preference.
  if (sessionValue(m_openURLResolver, out)) return !out.empty();
  out = fftTrimmed(static_cast<const wchar_t*>(Common::Preferences::strOpenURLPath));
  // A bare host gets its root path.
  std::wstring host;
  // True when the text ends in its own host: scheme plus host gains a slash, while a text already
  // ending in a slash stays as it is.
  if (!out.empty() && CFindFullTextEngine::GetHostFromUrl(out, host, false) && !host.empty() &&
      out.size() >= host.size() && out.compare(out.size() - host.size(), host.size(), host) == 0)
    out += L'/';
  return !out.empty();
}

bool CFFTSessionSettings::GetAuthenticationUrl(std::wstring& out) const {
  if (!sessionValue(m_authenticationUrl, out))
    out = static_cast<const wchar_t*>(Common::Preferences::strFindFullTextAuthenticateUrl);
  out = fftTrimmed(out);
  return !out.empty();
}

bool CFFTSessionSettings::GetOZWebServer(std::wstring& out) const {
  // Session first, then the site setting, then the built-in site. A blank text found on the way is
  // not skipped: it trims to empty and gives false.
  if (!sessionValue(m_webServer, out) && !fftSiteSetting(CSitePrefs::eWebServer, out))
    out = kFftDefaultWebServer;
  out = fftTrimmed(out);
  return !out.empty();
}

bool CFFTSessionSettings::GetEnableLogs() {
  std::wstring value;
  if (!fftSiteSetting(CSitePrefs::eFftEnableLogs, value)) return false;
  // Just "on" in either case: "On" passes, "on " and "1" do not.
  return value.size() == 2 && (value[0] == L'o' || value[0] == L'O') &&
         (value[1] == L'n' || value[1] == L'N');
}

bool CFFTSessionSettings::GetInputLogsPath(std::wstring& out) {
  out.clear();
  if (fftSiteSetting(CSitePrefs::eFftInputLogsPath, out)) out = fftTrimmed(out);
  return !out.empty();
}

bool CFFTSessionSettings::serviceOn(unsigned long bit) const {
  // The mask says which bits the session decides. With mask 0x3 and services 0x1, bit 0x1 is on
  // and bit 0x2 off whatever the preferences say, while bit 0x4 is left to its preference.
  if (m_exists && (searchServicesMask & bit)) return (searchServices & bit) != 0;
  namespace P = Common::Preferences;
  switch (bit) {
    case kOrvikLinks:
      return P::bFindFullTextUseOrvikLinks;
    case kDOI:
      return P::bFindFullTextUseDOI;
    case kPubMed:
      return P::bFindFullTextUsePubMed;
    default:
      return P::bFindFullTextUseOpenURL;
  }
}
