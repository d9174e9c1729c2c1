#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/src/storage/Status.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace OZ::Query {

// Collation keys for sorting, from one ICU collator (numbers inside text sort
// by value). A text's lines are merged line by line, so a list of authors
// sorts by the first, then the second, and so on. Keys hold no zero byte.
class SortKeyMaker {
 public:
  // Key texts stop after this many characters: enough to order references,
  // and it bounds what the library keeps per record.
  static constexpr std::size_t kMaxKeyText = 128;

  // An empty locale means the user's (LC_ALL, LC_COLLATE, LANG).
  static Store::Status create(const std::string& locale, std::unique_ptr<SortKeyMaker>& out);
  ~SortKeyMaker();

  // The ICU id of the collator's locale, and a text naming the key scheme and
  // the collator's version: stored keys are valid while both stay the same.
  const std::string& localeId() const { return locale_; }
  const std::string& version() const { return version_; }

  std::string textKey(std::wstring_view text) const;
  // The same key, appended to `out`.
  void appendTextKey(std::wstring_view text, std::string& out) const;
  // The same key of UTF-8 text as stored (a byte that is no character counts
  // as U+FFFD), with no wide copy of it made.
  void appendUtf8Key(std::string_view utf8, std::string& out) const;
  // The first `bytes` bytes of that key at least, or all of it: true when
  // `out` got all of it. Only the characters the first bytes stand for are
  // read, so that a long text costs little more than a short one.
  bool appendUtf8KeyPrefix(std::string_view utf8, std::size_t bytes, std::string& out) const;
  // A maker of the same keys for another thread: a collator is used by one
  // thread at a time. Null when the collator cannot be copied.
  std::unique_ptr<SortKeyMaker> copy() const;
  // Numbers in key form: order-preserving, no zero byte.
  static std::string numberKey(std::int64_t value);
  // The locale a sort without one uses.
  static std::string userLocale();

  // A locale a sort may ask for: its identifier and its name in English.
  struct CollationLocale {
    std::string id;
    std::wstring name;
  };
  // The languages ICU collates (one entry per language, none per country), by name.
  static const std::vector<CollationLocale>& collationLocales();

 private:
  SortKeyMaker() = default;

  // The key of text already cut to kMaxKeyText characters.
  void appendUtf16Key(std::u16string_view text, std::string& out) const;
  std::unique_ptr<icu::Collator> collator_;
  std::string locale_;
  std::string version_;
};

}  // namespace OZ::Query
