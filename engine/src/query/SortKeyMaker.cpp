#include "query/SortKeyMaker.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ucol.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <vector>

namespace OZ::Query {

namespace {

// Bumped whenever the way keys are built changes.
constexpr const char* kKeyScheme = "oz-sortkey-1";

icu::UnicodeString toUnicode(std::wstring_view text) {
  icu::UnicodeString out;
  for (wchar_t c : text) {
    const auto u = static_cast<std::uint32_t>(c);
    out.append(u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF) ? static_cast<UChar32>(0xFFFD)
                                                            : static_cast<UChar32>(c));
  }
  return out;
}

std::string icuKey(const icu::Collator& collator, std::wstring_view text) {
  const icu::UnicodeString u = toUnicode(text);
  std::vector<uint8_t> buffer(64 + static_cast<std::size_t>(u.length()) * 4);
  int32_t length = collator.getSortKey(u, buffer.data(), static_cast<int32_t>(buffer.size()));
  if (length > static_cast<int32_t>(buffer.size())) {
    buffer.resize(static_cast<std::size_t>(length));
    length = collator.getSortKey(u, buffer.data(), length);
  }
  if (length <= 0) return {};
  // Without the terminating zero.
  return std::string(reinterpret_cast<const char*>(buffer.data()),
                     static_cast<std::size_t>(length - 1));
}

}  // namespace

std::string SortKeyMaker::userLocale() {
  for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string id(value);
    id = id.substr(0, id.find_first_of(".@"));
    if (id == "C" || id == "POSIX") return "";
    return id;
  }
  return "";
}

Store::Status SortKeyMaker::create(const std::string& locale, std::unique_ptr<SortKeyMaker>& out) {
  const std::string wanted = locale.empty() ? userLocale() : locale;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale icuLocale =
      wanted.empty() ? icu::Locale::getRoot() : icu::Locale(wanted.c_str());
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icuLocale, status));
  if (U_FAILURE(status) || !collator)
    return Store::Status::error(Store::Code::kGeneric,
                                "No collation is available for the locale \"" + wanted + "\".");
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  if (U_FAILURE(status))
    return Store::Status::error(Store::Code::kGeneric, "The collation cannot be set up.");
  auto maker = std::unique_ptr<SortKeyMaker>(new SortKeyMaker());
  maker->locale_ = icuLocale.getName();
  UVersionInfo version;
  collator->getVersion(version);
  char text[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(version, text);
  maker->version_ = std::string(kKeyScheme) + "/" + text + "/" + maker->locale_;
  maker->collator_ = std::move(collator);
  out = std::move(maker);
  return Store::Status::ok();
}

SortKeyMaker::~SortKeyMaker() = default;

std::string SortKeyMaker::textKey(std::wstring_view text) const {
  if (text.size() > kMaxKeyText) text = text.substr(0, kMaxKeyText);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring_view::npos) end = text.size();
    if (end > start) lines.push_back(icuKey(*collator_, text.substr(start, end - start)));
    start = end + 1;
  }
  if (lines.empty()) return {};
  if (lines.size() == 1) return lines.front();
  // Merged level by level, the way the collator merges keys: 0x02 between lines.
  std::string merged;
  std::vector<std::size_t> at(lines.size(), 0);
  bool more = true;
  while (more) {
    more = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& key = lines[i];
      std::size_t& pos = at[i];
      while (pos < key.size() && key[pos] != '\x01')
        merged += key[pos++];
      if (i + 1 < lines.size()) merged += '\x02';
    }
    bool anyLevel = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (at[i] < lines[i].size()) {
        ++at[i];  // past the level separator
        anyLevel = true;
      }
    }
    if (anyLevel) {
      merged += '\x01';
      more = true;
    }
  }
  return merged;
}

std::string SortKeyMaker::numberKey(std::int64_t value) {
  // Offset binary in seven-bit groups, each byte with its top bit set: order
  // is kept and no byte is zero.
  auto u = static_cast<std::uint64_t>(value) ^ 0x8000000000000000ull;
  std::string key(10, '\0');
  for (int i = 9; i >= 0; --i) {
    key[static_cast<std::size_t>(i)] = static_cast<char>(0x80 | (u & 0x7F));
    u >>= 7;
  }
  return key;
}

}  // namespace OZ::Query
