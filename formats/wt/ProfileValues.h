#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/wt/HotKey.h"

// The add-in's profile-style values: text under a key of the application's
// preference domain (which the add-in redirects to its own, reading through to
// the application's). The section is carried but is not part of the key.
namespace Refloom {

// The text stored under key, or def when there is none.
std::wstring MacGetProfileString(const wchar_t* key, const wchar_t* def);
bool MacWriteProfileString(const wchar_t* key, const wchar_t* value);
// The data stored under key; false when there is none.
bool MacGetProfileBinary(const wchar_t* section, const wchar_t* key,
                         std::vector<std::uint8_t>& bytes);
bool MacWriteProfileBinary(const wchar_t* section, const wchar_t* key, const std::uint8_t* bytes,
                           std::size_t size);
// A stored array of strings replaces list; false, list unchanged, when none is stored.
bool ReadProfile(const wchar_t* key, std::vector<std::wstring>& list);
bool WriteProfile(const wchar_t* key, const std::vector<std::wstring>& list);

// Decimal text; read once, written when assigned a different value.
class CProfileInt {
 public:
  CProfileInt(const wchar_t* section, const wchar_t* key, int def);
  operator int();  // NOLINT(google-explicit-constructor)
  CProfileInt& operator=(int value);
  void reset() { cached_ = -1; }

 private:
  std::wstring section_, key_;
  int default_;
  int cached_ = -1;
};

// "1" or "0"; only a stored "1" reads as true.
class CProfileBool {
 public:
  CProfileBool(const wchar_t* section, const wchar_t* key, bool def);
  operator bool();  // NOLINT(google-explicit-constructor)
  CProfileBool& operator=(bool value);
  void reset() { cached_ = -1; }

 private:
  std::wstring section_, key_;
  bool default_;
  int cached_ = -1;
};

class CProfileString {
 public:
  CProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* def);
  const std::wstring& Value();
  CProfileString& operator=(const std::wstring& value);
  void reset() { cached_.clear(); }

 private:
  std::wstring section_, key_, default_, cached_;
};

// The four numbers as "%.2d %.4d %.4d %.4d".
class CProfileHotKey {
 public:
  CProfileHotKey(const wchar_t* section, const wchar_t* key, HotKey def);
  operator HotKey();  // NOLINT(google-explicit-constructor)
  // Stored when any of the four numbers differs.
  CProfileHotKey& operator=(const HotKey& value);
  void reset() { cached_ = HotKey{}; }
  HotKey GetDefault() const { return default_; }
  const std::wstring& Key() const { return key_; }

  static std::wstring Format(const HotKey& key);
  // Numbers missing from the text stay 0.
  static HotKey Parse(const std::wstring& text);

 private:
  std::wstring section_, key_;
  HotKey default_;
  HotKey cached_;
};

// Bytes as "data=" and two upper-case hexadecimal digits per byte, under the
// key followed by the index in three digits ("key(000)").
class CProfileBinary {
 public:
  CProfileBinary(const wchar_t* section, const wchar_t* key, int index);
  std::vector<std::uint8_t> Bytes();
  // Writes the bytes when their text differs from the cached one.
  void Commit(const std::vector<std::uint8_t>& bytes);
  void reset() { cached_.clear(); }

  // A trailing single digit and pairs that are not hexadecimal are ignored.
  static std::vector<std::uint8_t> Decode(const std::wstring& text);
  static std::wstring Encode(const std::vector<std::uint8_t>& bytes);

 private:
  std::wstring section_, key_;
  std::wstring cached_;
};

}  // namespace Refloom
