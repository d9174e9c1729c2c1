/*
 * Reads and writes settings in one preference domain and wraps single settings in small classes
 * that cache them. A wrapper's first read fetches the stored text, or the default in its place,
 * and keeps the result; a change is written only when it differs from what a read gives. Each
 * cache marks "not read yet" with an ordinary value of its type, such as -1 or an empty string, so
 * a setting that really holds that value is fetched again at each read. reset() puts the mark
 * back.
 */
#include "formats/wt/ProfileValues.h"

#include <cstdio>
#include <cwchar>

#include "foundation/CPHelpers2.0/_CNativePrefs.h"
#include "pf/AppPreferences.h"
#include "pf/TextConversion.h"

namespace Refloom {

namespace {

constexpr const char* kProfileDomain = Ovalith::CP::Private::_CNativePrefs::kApplicationDomain;

std::string ProfileKey(const wchar_t* key) {
  return pf::wideToUtf8Replacing(key);
}

bool WriteProfileValue(const wchar_t* key, pf::Value value) {
  return pf::AppPreferences::current()
      ->writeAppValue(ProfileKey(key), std::move(value), kProfileDomain)
      .ok();
}

// Reads leading decimal digits and ignores what follows: "12abc" gives 12. Text without a number
// gives 0, and so does a number outside the 32-bit range, such as 3000000000 where long has 64
// bits.
int ParseProfileInt(const std::wstring& text) {
  wchar_t* end = nullptr;
  const long n = std::wcstol(text.c_str(), &end, 10);
  if (end == text.c_str() || n < INT32_MIN || n > INT32_MAX) return 0;
  return static_cast<int>(n);
}

}  // namespace

std::wstring MacGetProfileString(const wchar_t* key, const wchar_t* def) {
  auto value = pf::AppPreferences::current()->copyAppValue(ProfileKey(key), kProfileDomain);
  // A stored value of another type, such as data or an array, counts as absent and gives def.
  if (value && value->isString()) return pf::utf8ToWideReplacing(value->stringValue());
  return def == nullptr ? std::wstring() : std::wstring(def);
}

bool MacWriteProfileString(const wchar_t* key, const wchar_t* value) {
  return WriteProfileValue(key, pf::Value(pf::wideToUtf8Replacing(value)));
}

bool MacGetProfileBinary(const wchar_t* /*section*/, const wchar_t* key,
                         std::vector<std::uint8_t>& bytes) {
  auto value = pf::AppPreferences::current()->copyAppValue(ProfileKey(key), kProfileDomain);
  // The caller's bytes are left as they were when this fails.
  if (!value || !value->isData()) return false;
  bytes = value->dataValue();
  return true;
}

bool MacWriteProfileBinary(const wchar_t* /*section*/, const wchar_t* key,
                           const std::uint8_t* bytes, std::size_t size) {
  return WriteProfileValue(key, pf::Value(pf::Value::Data(bytes, bytes + size)));
}

bool ReadProfile(const wchar_t* key, std::vector<std::wstring>& list) {
  auto value = pf::AppPreferences::current()->copyAppValue(ProfileKey(key), kProfileDomain);
  if (!value || !value->isArray()) return false;
  list.clear();
  for (const pf::Value& item : value->arrayValue()) {
    // An item that is not a string becomes an empty one, so the later items keep their positions.
    list.push_back(item.isString() ? pf::utf8ToWideReplacing(item.stringValue()) : L"");
  }
  return true;
}

bool WriteProfile(const wchar_t* key, const std::vector<std::wstring>& list) {
  pf::Value::Array array;
  for (const std::wstring& s : list)
    array.emplace_back(pf::wideToUtf8Replacing(s));
  WriteProfileValue(key, pf::Value(std::move(array)));
  return true;
}

CProfileInt::CProfileInt(const wchar_t* section, const wchar_t* key, int def)
    : section_(section), key_(key), default_(def) {}

CProfileInt::operator int() {
  if (cached_ == -1) {
    // The default is passed as text so that it takes the same path as a stored value. Stored text
    // that is not a number therefore gives 0, not the default.
    cached_ = ParseProfileInt(MacGetProfileString(key_.c_str(), std::to_wstring(default_).c_str()));
  }
  return cached_;
}

CProfileInt& CProfileInt::operator=(int value) {
  // The comparison reads the setting first, filling the cache. Assigning the default while nothing
  // is stored writes nothing.
  if (value != static_cast<int>(*this)) {
    cached_ = value;
    MacWriteProfileString(key_.c_str(), std::to_wstring(value).c_str());
  }
  return *this;
}

CProfileBool::CProfileBool(const wchar_t* section, const wchar_t* key, bool def)
    : section_(section), key_(key), default_(def) {}

CProfileBool::operator bool() {
  if (cached_ == -1) {
    // The default counts only when no string is stored; a stored "true" reads as false even if the
    // default is true.
    cached_ = MacGetProfileString(key_.c_str(), default_ ? L"1" : L"0") == L"1" ? 1 : 0;
  }
  return cached_ == 1;
}

CProfileBool& CProfileBool::operator=(bool value) {
  if (value != static_cast<bool>(*this)) {
    cached_ = value ? 1 : 0;
    MacWriteProfileString(key_.c_str(), value ? L"1" : L"0");
  }
  return *this;
}

CProfileString::CProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* def)
    : section_(section), key_(key), default_(def == nullptr ? L"" : def) {}

// The reference is to the cache itself, so a later assignment or reset() changes what the caller
// sees.
const std::wstring& CProfileString::Value() {
  if (cached_.empty()) cached_ = MacGetProfileString(key_.c_str(), default_.c_str());
  return cached_;
}

CProfileString& CProfileString::operator=(const std::wstring& value) {
  if (value != Value()) {
    cached_ = value;
    MacWriteProfileString(key_.c_str(), value.c_str());
  }
  return *this;
}

CProfileHotKey::CProfileHotKey(const wchar_t* section, const wchar_t* key, HotKey def)
    : section_(section), key_(key), default_(def) {}

// The precisions are minimum digits: 1, 2, 65 and 0 give "01 0002 0065 0000". Four ints of at most
// 11 characters and three spaces make 47, which fits the buffer.
std::wstring CProfileHotKey::Format(const HotKey& k) {
  wchar_t text[64];
  std::swprintf(text, 64, L"%.2d %.4d %.4d %.4d", static_cast<int>(k.key),
                static_cast<int>(k.modifiers), static_cast<int>(k.keyCode),
                static_cast<int>(k.extra));
  return text;
}

HotKey CProfileHotKey::Parse(const std::wstring& text) {
  int n[4] = {0, 0, 0, 0};
  // %d reads decimal despite the padding, so "0065" is 65 and not octal. Reading stops at the
  // first part that is not a number, and the zeros set above stand for the rest.
  std::swscanf(text.c_str(), L"%d %d %d %d", &n[0], &n[1], &n[2], &n[3]);
  return HotKey{static_cast<std::uint16_t>(n[0]), static_cast<std::uint16_t>(n[1]),
                static_cast<std::uint32_t>(n[2]), static_cast<std::uint32_t>(n[3])};
}

CProfileHotKey::operator HotKey() {
  // Only these two numbers mark the cache as unread; a hot key with both at 0 is looked up each
  // time, whatever its key code.
  if (cached_.key == 0 && cached_.modifiers == 0) {
    cached_ = Parse(MacGetProfileString(key_.c_str(), Format(default_).c_str()));
  }
  return cached_;
}

CProfileHotKey& CProfileHotKey::operator=(const HotKey& value) {
  // A change of the key code alone is a change too.
  if (!(value == static_cast<HotKey>(*this))) {
    cached_ = value;
    MacWriteProfileString(key_.c_str(), Format(value).c_str());
  }
  return *this;
}

CProfileBinary::CProfileBinary(const wchar_t* section, const wchar_t* key, int index)
    : section_(section) {
  wchar_t suffix[16];
  // Index 7 gives "(007)".
  std::swprintf(suffix, 16, L"(%.3d)", index);
  key_ = std::wstring(key) + suffix;
}

std::vector<std::uint8_t> CProfileBinary::Decode(const std::wstring& text) {
  std::wstring_view hex = text;
  if (hex.starts_with(L"data=")) hex.remove_prefix(5);
  auto digit = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
  };
  std::vector<std::uint8_t> bytes;
  // Testing i + 1 rather than size() - 1 keeps empty text from wrapping the unsigned size.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = digit(hex[i]);
    const int lo = digit(hex[i + 1]);
    // The whole pair is skipped, so later pairs stay aligned: "data=0AG1FF" gives 10 and 255.
    if (hi < 0 || lo < 0) continue;
    bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return bytes;
}

std::wstring CProfileBinary::Encode(const std::vector<std::uint8_t>& bytes) {
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring text = L"data=";
  for (std::uint8_t b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

std::vector<std::uint8_t> CProfileBinary::Bytes() {
  if (cached_.empty()) cached_ = MacGetProfileString(key_.c_str(), L"");
  return Decode(cached_);
}

// Compares texts, not bytes, so stored lower-case digits are rewritten in upper case. An empty
// vector encodes as "data=", which is not empty, so it is stored and cached like other values.
void CProfileBinary::Commit(const std::vector<std::uint8_t>& bytes) {
  const std::wstring text = Encode(bytes);
  if (cached_.empty()) cached_ = MacGetProfileString(key_.c_str(), L"");
  if (text == cached_) return;
  cached_ = text;
  MacWriteProfileString(key_.c_str(), text.c_str());
}

}  // namespace Refloom
