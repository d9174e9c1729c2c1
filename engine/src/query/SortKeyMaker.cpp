#include "engine/src/query/SortKeyMaker.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pf/Collation.h"
#include "pf/Utf16.h"
#include "pf/Utf8.h"

namespace OZ::Query {

namespace {

// Bumped whenever the way keys are built changes.
constexpr const char* kKeyScheme = "oz-sortkey-1";

// The collator's key of one line, without its terminating zero, appended to `out`.
void appendIcuKey(const icu::Collator& collator, std::u16string_view text, std::string& out) {
  const std::size_t start = out.size();
  std::size_t room = 64 + text.size() * 4;
  out.resize(start + room);
  auto* buffer = reinterpret_cast<uint8_t*>(out.data() + start);
  int32_t length = collator.getSortKey(text.data(), static_cast<int32_t>(text.size()), buffer,
                                       static_cast<int32_t>(room));
  if (length > static_cast<int32_t>(room)) {
    room = static_cast<std::size_t>(length);
    out.resize(start + room);
    buffer = reinterpret_cast<uint8_t*>(out.data() + start);
    length = collator.getSortKey(text.data(), static_cast<int32_t>(text.size()), buffer,
                                 static_cast<int32_t>(room));
  }
  out.resize(length > 0 ? start + static_cast<std::size_t>(length - 1) : start);
}

// An ASCII character other than a line break: it stands for itself in UTF-16.
bool isPlainAscii(char c) {
  return static_cast<unsigned char>(c) < 0x80 && c != '\r' && c != '\n';
}

// Appends the UTF-16 of the run of characters of `utf8` from `at` on that
// are ASCII and for which keep(c) holds, at most `most` of them: most text is
// such runs, and they are copied at once. Returns how many were appended.
template <class Keep>
std::size_t appendAsciiRun(std::string_view utf8, std::size_t at, std::size_t most, Keep keep,
                           std::u16string& out) {
  const std::size_t limit = std::min(utf8.size(), at + most);
  std::size_t end = at;
  while (end < limit && keep(utf8[end]))
    ++end;
  const std::size_t had = out.size();
  out.resize(had + (end - at));
  for (std::size_t k = at; k < end; ++k)
    out[had + (k - at)] = static_cast<char16_t>(utf8[k]);
  return end - at;
}

bool isLineBreak(char16_t c) {
  return c == u'\r' || c == u'\n';
}

// The text a key is made of, as the collator reads it: UTF-16 of the first
// characters of UTF-8, a byte that is no character counting as U+FFFD.
void keyText(std::string_view utf8, std::u16string& out) {
  out.clear();
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < utf8.size() && characters < SortKeyMaker::kMaxKeyText) {
    const std::size_t run = appendAsciiRun(
        utf8, i, SortKeyMaker::kMaxKeyText - characters,
        [](char c) { return static_cast<unsigned char>(c) < 0x80; }, out);
    characters += run;
    i += run;
    if (run > 0) continue;
    const pf::DecodedCharacter d = pf::decodeUtf8(utf8, i);
    pf::appendUtf16(out, d.valid ? d.c : pf::kReplacementCharacter);
    i += d.length;
    ++characters;
  }
}

// Where one line's key lies in a buffer of keys.
struct LineKey {
  std::size_t begin, end;
};

// The keys of several lines merged level by level, the way the collator
// merges keys: 0x02 between lines.
void mergeLineKeys(const std::string& keys, const std::vector<LineKey>& lines, std::string& out) {
  thread_local std::vector<std::size_t> at;
  at.clear();
  for (const LineKey& line : lines)
    at.push_back(line.begin);
  bool more = true;
  while (more) {
    more = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::size_t& pos = at[i];
      const char* from = keys.data() + pos;
      const void* level = std::memchr(from, '\x01', lines[i].end - pos);
      const std::size_t length =
          level ? static_cast<std::size_t>(static_cast<const char*>(level) - from)
                : lines[i].end - pos;
      out.append(from, length);
      pos += length;
      if (i + 1 < lines.size()) out += '\x02';
    }
    bool anyLevel = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (at[i] < lines[i].end) {
        ++at[i];  // past the level separator
        anyLevel = true;
      }
    }
    if (anyLevel) {
      out += '\x01';
      more = true;
    }
  }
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

const std::vector<SortKeyMaker::CollationLocale>& SortKeyMaker::collationLocales() {
  static const std::vector<CollationLocale> locales = [] {
    std::vector<CollationLocale> out;
    int32_t count = 0;
    const icu::Locale* available = icu::Collator::getAvailableLocales(count);
    for (int32_t i = 0; available && i < count; ++i) {
      const icu::Locale& l = available[i];
      if (*l.getCountry() || *l.getVariant() || *l.getScript() || !*l.getLanguage()) continue;
      icu::UnicodeString shown;
      l.getDisplayName(icu::Locale::getEnglish(), shown);
      std::string utf8;
      shown.toUTF8String(utf8);
      std::wstring name;
      for (std::size_t at = 0; at < utf8.size();) {
        const pf::DecodedCharacter d = pf::decodeUtf8(utf8, at);
        name += static_cast<wchar_t>(d.valid ? d.c : pf::kReplacementCharacter);
        at += d.length;
      }
      out.push_back({l.getName(), std::move(name)});
    }
    std::sort(out.begin(), out.end(),
              [](const CollationLocale& a, const CollationLocale& b) { return a.name < b.name; });
    return out;
  }();
  return locales;
}

Store::Status SortKeyMaker::create(const std::string& locale, std::unique_ptr<SortKeyMaker>& out) {
  const std::string wanted = locale.empty() ? userLocale() : locale;
  const icu::Locale icuLocale =
      wanted.empty() ? icu::Locale::getRoot() : icu::Locale(wanted.c_str());
  pf::CollationOptions options;
  options.numeric = true;
  std::unique_ptr<icu::Collator> collator = pf::makeCollator(icuLocale, options);
  if (!collator)
    return Store::Status::error(HVServices::kErrGeneric,
                                "No collation is available for the locale \"" + wanted + "\".");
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
  std::string key;
  appendTextKey(text, key);
  return key;
}

void SortKeyMaker::appendTextKey(std::wstring_view text, std::string& out) const {
  if (text.size() > kMaxKeyText) text = text.substr(0, kMaxKeyText);
  // A buffer kept by each thread: making many keys allocates nothing per key.
  thread_local std::u16string utf16;
  utf16.clear();
  pf::appendUtf16(utf16, text);
  appendUtf16Key(utf16, out);
}

void SortKeyMaker::appendUtf8Key(std::string_view utf8, std::string& out) const {
  thread_local std::u16string utf16;
  keyText(utf8, utf16);
  appendUtf16Key(utf16, out);
}

bool SortKeyMaker::appendUtf8KeyPrefix(std::string_view utf8, std::size_t bytes,
                                       std::string& out) const {
  thread_local std::u16string line;
  thread_local std::string part;
  thread_local std::string keys;
  thread_local std::vector<LineKey> lines;
  keys.clear();
  lines.clear();
  // The text's lines one at a time, only as far as the prefix needs them;
  // line breaks count among the characters a key covers.
  std::size_t i = 0;
  std::size_t characters = 0;
  auto nextLine = [&]() {
    line.clear();
    if (i >= utf8.size() || characters >= kMaxKeyText) return false;
    while (i < utf8.size() && characters < kMaxKeyText) {
      const std::size_t run = appendAsciiRun(utf8, i, kMaxKeyText - characters, isPlainAscii, line);
      characters += run;
      i += run;
      if (run > 0) continue;
      ++characters;
      const auto b = static_cast<unsigned char>(utf8[i]);
      if (b < 0x80) {
        ++i;
        break;  // a line break
      }
      const pf::DecodedCharacter d = pf::decodeUtf8(utf8, i);
      pf::appendUtf16(line, d.valid ? d.c : pf::kReplacementCharacter);
      i += d.length;
    }
    return true;
  };
  // The key starts with the first level of each line, 0x02 between lines:
  // each line's key up to its first level separator, read only as far as the
  // prefix needs. A line's key that ends there is all of it; when every
  // line's does, the key is merged from them, else it is made whole again.
  const std::size_t start = out.size();
  bool allWhole = true;
  bool first = true;
  while (nextLine()) {
    if (line.empty()) continue;
    if (!first) out += '\x02';
    first = false;
    const std::size_t have = out.size() - start;
    if (have >= bytes) return false;
    const std::size_t room = bytes - have;
    UCharIterator iterator;
    uiter_setString(&iterator, reinterpret_cast<const UChar*>(line.data()),
                    static_cast<int32_t>(line.size()));
    std::uint32_t state[2] = {0, 0};
    UErrorCode error = U_ZERO_ERROR;
    part.resize(room + 1);
    const int32_t got = ucol_nextSortKeyPart(collator_->toUCollator(), &iterator, state,
                                             reinterpret_cast<uint8_t*>(part.data()),
                                             static_cast<int32_t>(room + 1), &error);
    if (U_FAILURE(error) || got < 0) {
      allWhole = false;  // the whole key, as a failure would give it
      break;
    }
    std::size_t length = static_cast<std::size_t>(got);
    const bool whole = length <= room;
    if (whole && length > 0 && part[length - 1] == '\0') --length;
    const void* level = std::memchr(part.data(), '\x01', length);
    if (whole) {
      const std::size_t from = keys.size();
      keys.append(part.data(), length);
      lines.push_back({from, keys.size()});
    } else {
      allWhole = false;
    }
    if (!level && !whole) {
      out.append(part.data(), room);
      return false;
    }
    out.append(
        part.data(),
        level ? static_cast<std::size_t>(static_cast<const char*>(level) - part.data()) : length);
  }
  out.resize(start);
  if (!allWhole)
    appendUtf8Key(utf8, out);
  else if (lines.size() == 1)
    out += keys;
  else if (lines.size() > 1)
    mergeLineKeys(keys, lines, out);
  return true;
}

void SortKeyMaker::appendUtf16Key(std::u16string_view text, std::string& out) const {
  const auto lineEnd = [&](std::size_t from) {
    return static_cast<std::size_t>(
        std::find_if(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), isLineBreak) -
        text.begin());
  };
  std::size_t end = lineEnd(0);
  if (end == text.size()) {
    if (!text.empty()) appendIcuKey(*collator_, text, out);
    return;
  }
  // Each line's key, one after the other: buffers kept by each thread.
  thread_local std::string keys;
  thread_local std::vector<LineKey> lines;
  keys.clear();
  lines.clear();
  for (std::size_t start = 0; start <= text.size(); start = end + 1, end = lineEnd(start)) {
    if (end > start) {
      const std::size_t from = keys.size();
      appendIcuKey(*collator_, text.substr(start, end - start), keys);
      lines.push_back({from, keys.size()});
    }
    if (end == text.size()) break;
  }
  if (lines.size() <= 1)
    out += keys;
  else
    mergeLineKeys(keys, lines, out);
}

std::unique_ptr<SortKeyMaker> SortKeyMaker::copy() const {
  auto maker = std::unique_ptr<SortKeyMaker>(new SortKeyMaker());
  maker->collator_.reset(collator_->clone());
  if (!maker->collator_) return nullptr;
  maker->locale_ = locale_;
  maker->version_ = version_;
  return maker;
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
