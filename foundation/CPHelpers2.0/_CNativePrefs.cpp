#include "foundation/CPHelpers2.0/_CNativePrefs.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

#include "foundation/CPHelpers2.0/CStringZadedozod.h"
#include "pf/AppPreferences.h"
#include "pf/Keychain.h"
#include "pf/SecretString.h"
#include "pf/Utf8.h"
#include "pf/Value.h"

namespace Ovalith::CP::Private {

namespace {

// Text that has no UTF-8 form (a lone surrogate, a zero inside) gives nothing.
std::optional<std::string> prefUtf8(std::wstring_view text) {
  std::string out;
  if (CStringZadedozod::checked_to_narrow(text, enc_utf8, 1252, out) != conversion_status::ok)
    return std::nullopt;
  return out;
}

std::optional<std::string> prefUtf8(const wchar_t* text) {
  return prefUtf8(std::wstring_view(text ? text : L""));
}

std::optional<std::wstring> toWide(const std::string& utf8) {
  std::wstring out;
  if (CStringZadedozod::checked_to_wide(utf8, enc_utf8, 1252, out) != conversion_status::ok)
    return std::nullopt;
  return out;
}

// Secrets are converted here rather than through the general converter, so
// that every intermediate copy is one we can wipe.
bool secretFromWide(const wchar_t* text, pf::SecretString& out) {
  std::wstring_view w(text ? text : L"");
  std::string bytes;
  bytes.reserve(w.size() * 4);
  bool ok = true;
  for (wchar_t wc : w) {
    const auto c = static_cast<char32_t>(static_cast<std::uint32_t>(wc));
    if (!pf::isUnicodeScalar(c)) {
      ok = false;
      break;
    }
    // Reserved above, so no copy of the secret is left behind by a reallocation.
    pf::appendUtf8(bytes, c);
  }
  if (ok) out.assign(bytes);
  pf::wipeMemory(bytes.data(), bytes.capacity());
  return ok;
}

bool secretToWide(const pf::SecretString& secret, std::wstring& out) {
  std::string_view s = secret.view();
  std::wstring w;
  w.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const pf::DecodedCharacter d = pf::decodeUtf8(s, i);
    if (!d.valid || d.c == 0) {
      pf::wipeMemory(w.data(), w.capacity() * sizeof(wchar_t));
      return false;
    }
    w += static_cast<wchar_t>(d.c);
    i += d.length;
  }
  out.swap(w);
  pf::wipeMemory(w.data(), w.capacity() * sizeof(wchar_t));
  return true;
}

std::optional<pf::InternetPasswordItem> itemOf(const CPrefUtils::keys& k) {
  auto server = prefUtf8(k.section);
  auto account = prefUtf8(k.key);
  if (!server || !account) return std::nullopt;
  return pf::InternetPasswordItem{std::move(*server), std::move(*account)};
}

std::optional<pf::Value> copyValue(const CPrefUtils::keys& k) {
  auto key = prefUtf8(k.key);
  if (!key) return std::nullopt;
  return pf::AppPreferences::current()->copyAppValue(*key, _CNativePrefs::kApplicationDomain);
}

// The string stored under the key, or the default when there is none or the
// stored value is no string.
std::string ReadPreference(const CPrefUtils::keys& k, const std::string& def) {
  auto v = copyValue(k);
  if (v && v->isString()) return *v->ifString();
  return def;
}

// Saves at once, so that a failure is known to the caller and the other
// program sees the value without waiting.
bool WritePreference(const CPrefUtils::keys& k, pf::Value value) {
  auto key = prefUtf8(k.key);
  if (!key) return false;
  auto status = pf::AppPreferences::current()->writeAppValue(*key, std::move(value),
                                                             _CNativePrefs::kApplicationDomain);
  if (!status) {
    // The key and the reason only: values may be private.
    std::fprintf(stderr, "Refloom: preference \"%s\" was not saved: %s\n", key->c_str(),
                 status.message.c_str());
  }
  return status.ok();
}

}  // namespace

void _CNativePrefs::use_addin_domain(bool on) {
  pf::AppPreferences::current()->redirect(kApplicationDomain, on ? kAddinDomain : "");
}

_CNativePrefs::~_CNativePrefs() = default;

bool _CNativePrefs::read_bool(const CPrefUtils::keys& k, bool def, bool stringForm) {
  if (stringForm) return ReadPreference(k, def ? "1" : "0") == "1";
  auto key = prefUtf8(k.key);
  if (!key) return def;
  bool valid = false;
  bool b = pf::AppPreferences::current()->getAppBooleanValue(*key, kApplicationDomain, &valid);
  return valid ? b : def;
}

int _CNativePrefs::read_number(const CPrefUtils::keys& k, int def) {
  auto key = prefUtf8(k.key);
  if (!key) return def;
  bool valid = false;
  std::int64_t n =
      pf::AppPreferences::current()->getAppIntegerValue(*key, kApplicationDomain, &valid);
  // A number beyond 32 bits is not this preference's number.
  if (!valid || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
    return def;
  return static_cast<int>(n);
}

void _CNativePrefs::read_string(const CPrefUtils::keys& k, const wchar_t* def, bool,
                                std::wstring& out) {
  out = def ? def : L"";
  auto v = copyValue(k);
  if (!v || !v->isString()) return;
  if (auto w = toWide(*v->ifString())) out = std::move(*w);
}

void _CNativePrefs::read_encrypted(const CPrefUtils::keys& k, const wchar_t* def,
                                   std::wstring& out) {
  out = def ? def : L"";
  auto item = itemOf(k);
  if (!item) return;
  pf::SecretString secret;
  if (pf::Keychain::current()->findInternetPassword(*item, &secret) != pf::Keychain::kSuccess)
    return;
  std::wstring w;
  if (secretToWide(secret, w)) {
    pf::wipeMemory(out.data(), out.capacity() * sizeof(wchar_t));
    out.swap(w);
  }
}

std::size_t _CNativePrefs::read_list(const CPrefUtils::keys& k, std::vector<std::wstring>& list) {
  auto v = copyValue(k);
  if (!v) return list.size();
  list.clear();
  if (const auto* a = v->ifArray()) {
    for (const auto& e : *a) {
      if (!e.isString()) continue;
      if (auto w = toWide(*e.ifString())) list.push_back(std::move(*w));
    }
  }
  return list.size();
}

bool _CNativePrefs::write_bool(const CPrefUtils::keys& k, bool value, bool stringForm) {
  if (stringForm) return WritePreference(k, pf::Value(value ? "1" : "0"));
  return WritePreference(k, pf::Value(value));
}

bool _CNativePrefs::write_number(const CPrefUtils::keys& k, int value) {
  return WritePreference(k, pf::Value(static_cast<std::int32_t>(value)));
}

bool _CNativePrefs::write_string(const CPrefUtils::keys& k, const wchar_t* value, bool) {
  // Text that has no UTF-8 form is refused, never stored as something else.
  auto utf8 = prefUtf8(value);
  if (!utf8) return false;
  return WritePreference(k, pf::Value(std::move(*utf8)));
}

bool _CNativePrefs::write_encrypted(const CPrefUtils::keys& k, const wchar_t* value) {
  auto item = itemOf(k);
  pf::SecretString secret;
  if (!item || !secretFromWide(value, secret))
    throw pf::Keychain::Status{pf::Keychain::kParameterError};
  auto keychain = pf::Keychain::current();
  pf::Keychain::Status found = keychain->findInternetPassword(*item, nullptr);
  pf::Keychain::Status status;
  if (found == pf::Keychain::kSuccess) {
    // Replacing in place: removing first would lose the old secret when
    // the new one then cannot be added.
    status = keychain->updateInternetPassword(*item, secret);
  } else if (found == pf::Keychain::kItemNotFound) {
    status = keychain->addInternetPassword(*item, secret);
  } else {
    status = found;
  }
  if (status != pf::Keychain::kSuccess) throw status;
  return true;
}

bool _CNativePrefs::write_list(const CPrefUtils::keys& k, const std::vector<std::wstring>& list) {
  pf::Value::Array a;
  for (const auto& w : list) {
    if (auto utf8 = prefUtf8(std::wstring_view(w))) a.emplace_back(std::move(*utf8));
  }
  return WritePreference(k, pf::Value(std::move(a)));
}

}  // namespace Ovalith::CP::Private
