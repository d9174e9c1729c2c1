// Refloom 20: for now, a look at what the foundation library sees on this
// machine: the user's folders, a few text conversions and file types.

#include <cstdint>
#include <cstdio>
#include <string>

#include "CPHelpers2.0/CFileType.h"
#include "CPHelpers2.0/CStringZadedozod.h"
#include "CPHelpers2.0/CSystemPath.h"

using namespace Ovalith::CP;

namespace {

std::string utf8(const std::wstring& text) {
  return CStringZadedozod(text, enc_utf8, 1252);
}

std::string hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

std::string fourChars(uint32_t code) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8)
    s.push_back(static_cast<char>((code >> shift) & 0xFF));
  return s;
}

}  // namespace

int main() {
  std::puts("Refloom 20\n\nFolders");
  const struct {
    CSystemPath::pathType type;
    const char* label;
  } folders[] = {
      {CSystemPath::sys_user_preferences, "preferences"},
      {CSystemPath::sys_user_app_support, "application support"},
      {CSystemPath::sys_user_documents, "documents"},
      {CSystemPath::sys_temp, "temporary"},
      {CSystemPath::sys_app_bundle, "application bundle"},
  };
  for (const auto& f : folders) {
    const CSystemPath path(f.type);
    std::printf("  %-20s %s\n", f.label, path.empty() ? "(none)" : utf8(path.str()).c_str());
  }

  std::puts("\nConversions");
  const struct {
    const wchar_t* text;
    encoding enc;
    const char* label;
  } conversions[] = {
      {L"\u20AC", enc_ansi, "euro sign in code page 1252"},
      {L"\u00E9", enc_mac_roman, "e acute in Mac Roman"},
      {L"\U0001F600", enc_utf8, "U+1F600 in UTF-8"},
      {L"a\u4E2Db", enc_ansi, "a, U+4E2D, b in code page 1252"},
  };
  for (const auto& c : conversions) {
    std::string bytes;
    const conversion_status status =
        CStringZadedozod::checked_to_narrow(c.text, c.enc, 1252, bytes);
    std::printf(
        "  %-32s %s\n", c.label,
        status == conversion_status::ok ? hex(bytes).c_str() : "(no form in this encoding)");
  }

  std::puts("\nFile types");
  for (const wchar_t* ext : {L"pdf", L".JPEG", L"doc", L"xyz"}) {
    std::wstring main;
    const CFileType type(ext);
    type.copy_main_extension(main);
    std::printf("  %-8s '%s' (main extension %s)\n", utf8(ext).c_str(),
                fourChars(type.get_type()).c_str(), utf8(main).c_str());
  }
  return 0;
}
