/*
 * Looks up localized strings and converts text and paths, choosing a substitute result where a
 * lookup or conversion fails. LocalizedText tries the main bundle's table, then the fallback, then
 * the key, and reports missing identifier-like keys through a record held by the current runtime.
 * Display text takes the replacing conversions, while paths take the strict ones and are logged
 * when refused. Log entries pass the key or path through LogSafe first.
 */
#include "foundation/Common/TextRule.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "pf/Bundle.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"

namespace Common {

namespace {

// The keys whose absence this runtime has logged, by table.
struct LoggedMissingKeys {
  // Guards names, since lookups on several threads can share this record.
  std::mutex lock;
  std::set<std::string, std::less<>> names;
};

// The log is ASCII: other bytes are shown by their value.
std::string LogSafe(std::string_view bytes) {
  // The byte 0xE9 becomes the four characters \xe9, while printable ASCII is copied as it is.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
  return out;
}

void LogMissingKey(std::string_view table, std::string_view key) {
  pf::Runtime& runtime = pf::Runtime::current();
  auto& logged =
      runtime.obtain<LoggedMissingKeys>([] { return std::make_shared<LoggedMissingKeys>(); });
  std::string name(table.empty() ? "Localizable" : table);
  name.append(".strings: ").append(LogSafe(key));
  {
    std::lock_guard guard(logged.lock);
    // Insertion tests and marks the name in one step under the lock, so of two threads missing the
    // same key only one goes on to log. The lock is released before the runtime's log is called.
    if (!logged.names.insert(name).second) return;
  }
  runtime.log("text: no localized string for " + name);
}

void LogRefusedPath(std::string_view shown) {
  try {
    pf::Runtime::current().log("text: a path that is no Unicode text names no file: " +
                               LogSafe(shown));
  } catch (...) {
    // Without a runtime there is no log to write to; the path is refused all the same.
  }
}

bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool IsIdentifierKey(std::string_view key) {
  if (key.empty() || !(IsLower(key.front()) || IsUpper(key.front()))) return false;
  bool underscore = false, hump = false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    if (!IsLower(c) && !IsUpper(c) && !IsDigit(c) && c != '_') return false;
    underscore = underscore || c == '_';
    // Only a capital directly after a lower-case letter counts: "pageTitle" qualifies, but
    // "Page2Title" does not, because the digit separates the two.
    hump = hump || (i > 0 && IsLower(key[i - 1]) && IsUpper(c));
  }
  return underscore || hump;
}

std::string LocalizedText(std::string_view key, std::string_view fallback, std::string_view table) {
  try {
    if (pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle()) {
      // An entry that exists is returned even when it is empty; the fallback is for absent
      // entries.
      if (const std::string* entry = bundle->stringTable(table).find(key)) return *entry;
    }
    // Logging sits inside the try, so a failure to log still ends in the fallback or the key.
    if (IsIdentifierKey(key)) LogMissingKey(table, key);
  } catch (...) {
    // No runtime or no bundle: the key reads as one without an entry.
  }
  return std::string(fallback.empty() ? key : fallback);
}

std::wstring WideText(const pf::String& text) {
  return pf::utf16ToWideReplacing(text.units());
}

std::wstring WideText(std::string_view utf8) {
  return pf::utf8ToWideReplacing(utf8);
}

pf::String PlatformText(std::string_view utf8) {
  return pf::String(pf::utf8ToUtf16Replacing(utf8));
}

std::wstring WidePath(const pf::String& path) {
  // The strict conversion yields nothing for a bad path; replacing bad units instead could name a
  // different file.
  if (std::optional<std::wstring> wide = path.wide()) return std::move(*wide);
  LogRefusedPath(path.displayUtf8());
  return {};
}

std::wstring WidePath(std::string_view utf8) {
  if (std::optional<std::wstring> wide = pf::utf8ToWide(utf8)) return std::move(*wide);
  LogRefusedPath(utf8);
  return {};
}

}  // namespace Common
