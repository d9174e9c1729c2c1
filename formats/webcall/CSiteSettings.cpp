#include "formats/webcall/CSiteSettings.h"

#include <sys/stat.h>

#include "foundation/CPHelpers2.0/CStringZadedozod.h"
#include "foundation/CPHelpers2.0/CSystemPath.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/XML-Lite/CXMLTree.h"
#include "pf/Runtime.h"

namespace {

constexpr off_t kMaxSettingsFileBytes = 1024 * 1024;

// Built-in addresses: every one is HTTPS, including those that the web
// clients once reached over plain HTTP.
struct Default {
  int number;
  const wchar_t* value;
};
constexpr Default kDefaults[] = {
    {0, L"https://sync.refloom.example/ozwservices/xrpc"},
    {1, L"1000"},
    {2, L"off"},
    {3, L"1000"},
    {4, L""},
    {5, L""},
    {6, L"100"},
    {7, L""},
    {8, L"https://my.refloom.example/register"},
    {9, L"https://my.refloom.example/activate"},
    {10, L"https://accounts.refloom.example/ozwservices/forgottenpassword"},
    {11, L"https://my.refloom.example"},
    {12, L"https://my.refloom.example"},
    {13, L"off"},
    // The update server: none built in, so that no build asks for updates by itself.
    {14, L""},
    {15, L""},
    {16, L"off"},
    {17, L""},
    // The sync service's key and secret for this deployment: never built in.
    {18, L""},
    {19, L""},
    // The most megabytes of one sync reply the client holds.
    {20, L"32"},
};

struct ElementPath {
  int number;
  const wchar_t* query;
};
constexpr ElementPath kPaths[] = {
    {0, L"settings.sync.server"},          {1, L"settings.sync.max-entries"},
    {2, L"settings.sync.enable-logs"},     {3, L"settings.sync.expunge-limit"},
    {4, L"settings.sync.receive-only"},    {5, L"settings.sync.usn"},
    {6, L"settings.sync.max-api-calls"},   {7, L"settings.sync.type"},
    {8, L"settings.web.registration"},     {9, L"settings.web.activation"},
    {10, L"settings.web.forgotpassword"},  {11, L"settings.web.server"},
    {12, L"settings.web.sslserver"},       {13, L"settings.web.enable-logs"},
    {14, L"settings.update.server"},       {16, L"settings.fft.enable-logs"},
    {17, L"settings.fft.input-logs-path"}, {18, L"settings.sync.dev-key"},
    {19, L"settings.sync.dev-secret"},     {20, L"settings.sync.max-reply-mb"},
};

constexpr int kWebServer = 11;
constexpr int kWebSecureServer = 12;
constexpr int kSyncServer = 0;
constexpr int kSyncJsonServer = 15;

// Hand-edited files put the value on a line of its own; the layout is not
// part of the value.
std::wstring trimmed(const std::wstring& text) {
  const wchar_t* space = L" \t\r\n";
  const auto first = text.find_first_not_of(space);
  if (first == std::wstring::npos) return {};
  const auto last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

CSiteSettings CSiteSettings::Load(const std::wstring& path) {
  CSiteSettings settings;
  for (const Default& d : kDefaults)
    settings.Set(d.number, d.value);
  bool gaveSecureServer = false;
  if (!path.empty()) {
    try {
      settings.ReadFile(path, gaveSecureServer);
    } catch (...) {
      // A file that cannot be read leaves the settings as they are by then.
      Common::LogCaught();
    }
  }
  settings.Derive(gaveSecureServer);
  return settings;
}

void CSiteSettings::ReadFile(const std::wstring& path, bool& gaveSecureServer) {
  std::string utf8;
  if (Ovalith::CP::CStringZadedozod::checked_to_narrow(path, Ovalith::CP::enc_utf8, 1252, utf8) !=
      Ovalith::CP::conversion_status::ok)
    return;
  struct stat info {};
  if (::stat(utf8.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  // A few addresses and numbers: a file far larger than that is not a settings
  // file, and is not read.
  if (info.st_size > kMaxSettingsFileBytes) {
    if (pf::Runtime* runtime = pf::Runtime::currentOrNull())
      runtime->log("Settings: \"" + utf8 + "\" is larger than " +
                   std::to_string(kMaxSettingsFileBytes / 1024) +
                   " KB and is not read; the built-in settings apply.");
    return;
  }
  // External entities stay off: this file is data, not one of our resources.
  Ovalith::CXMLTree tree;
  if (!tree.set_file(path,
                     Ovalith::XML_OPT_DATA | Ovalith::XML_OPT_ATTRIBUTES | Ovalith::XML_OPT_IDS))
    return;
  for (const ElementPath& p : kPaths) {
    std::wstring text;
    if (!tree.set_query(p.query) || !tree.get_data(text, L'\n')) continue;
    text = trimmed(text);
    if (text.empty()) continue;
    Set(p.number, text);
    if (p.number == kWebSecureServer) gaveSecureServer = true;
  }
}

void CSiteSettings::Derive(bool gaveSecureServer) {
  if (!gaveSecureServer && !m_values[kWebServer].empty()) {
    std::wstring plain = m_values[kWebServer];
    if (plain.size() > 1 && plain.back() == L'/') plain.pop_back();
    std::wstring host = plain;
    if (startsWith(plain, L"https://"))
      host = plain.substr(8);
    else if (startsWith(plain, L"http://"))
      host = plain.substr(7);
    else
      // A bare host name: reach it securely unless the file names a scheme.
      plain = L"https://" + plain;
    // The web server keeps the scheme it was given: turning an HTTPS address
    // into HTTP would send its traffic in the clear.
    m_values[kWebServer] = plain;
    m_values[kWebSecureServer] = L"https://" + host;
  }
  const std::wstring& sync = m_values[kSyncServer];
  if (sync.size() >= 4 && sync.compare(sync.size() - 4, 4, L"xrpc") == 0)
    m_values[kSyncJsonServer] = sync.substr(0, sync.size() - 4) + L"json";
  else
    m_values[kSyncJsonServer].clear();
}

std::wstring CSiteSettings::DefaultPath() {
  Ovalith::CP::v20::CPath folder =
      Ovalith::CP::CSystemPath(Ovalith::CP::CSystemPath::sys_user_app_support);
  if (folder.empty()) return {};
  folder.append(L"Refloom");
  folder.append(L"Settings.xml");
  return folder.str();
}

const CSiteSettings& CSiteSettings::Shared() {
  // Initialised once, under the language's guard, however many threads ask.
  static const CSiteSettings shared = Load(DefaultPath());
  return shared;
}

const std::wstring* CSiteSettings::Find(int number) const {
  const auto it = m_values.find(number);
  if (it == m_values.end() || it->second.empty()) return nullptr;
  return &it->second;
}
