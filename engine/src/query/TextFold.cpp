/*
 * Folds text one character at a time. ASCII is settled by arithmetic and values that are no
 * Unicode scalar pass through unchanged, so neither takes the lock. Other characters go to one
 * oracle shared by the process, which probes the tokenizer once per character and caches the
 * answer.
 */
#include "engine/src/query/TextFold.h"

#include <unicode/uchar.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine/src/storage/SqliteTokenizer.h"
#include "engine/src/storage/TextCodec.h"
#include "pf/Unicode.h"

namespace OZ::Query {

namespace {

struct Folded {
  bool word = false;
  std::wstring caseless;  // as the index folds it
  std::wstring exact;     // the same, upper case where the character was
};

// The index's tokenizer, on a connection of its own, answers how it folds each
// character: a character inside "a…a" either stays within the one word (and
// comes back folded) or splits it.
class Oracle {
 public:
  // The status is dropped: with no tokenizer, of() falls back to ICU case folding and counts no
  // character it is asked about as part of a word.
  Oracle() { (void)Store::SqliteTokenizer::createAlone(tokenizer_); }

  // The reference outlives the lock because entries are never changed or erased and a rehash does
  // not move them.
  const Folded& of(wchar_t c) {
    std::lock_guard guard(lock_);
    auto it = cache_.find(c);
    if (it != cache_.end()) return it->second;
    Folded f;
    const auto u = static_cast<UChar32>(c);
    if (tokenizer_) {
      const std::wstring probe = std::wstring(L"a") + c + L"a";
      const auto tokens = tokenizer_->tokenize(Store::TextCodec::toUtf8(probe));
      // For é the probe "aéa" comes back as the single token "aea", and cutting off both ends
      // leaves "e". A splitting character gives two tokens.
      if (tokens.size() == 1 && tokens[0].text.size() >= 2) {
        f.word = true;
        f.caseless = Store::TextCodec::toWide(tokens[0].text);
        f.caseless = f.caseless.substr(1, f.caseless.size() - 2);
      }
    }
    if (!f.word)
      f.caseless = std::wstring(1, static_cast<wchar_t>(u_foldCase(u, U_FOLD_CASE_DEFAULT)));
    f.exact = f.caseless;
    // Lower-casing changes only É, not é, so É gets the exact form "E" and é keeps "e".
    if (u_tolower(u) != u) {
      for (wchar_t& x : f.exact)
        x = static_cast<wchar_t>(u_toupper(static_cast<UChar32>(x)));
    }
    if (!f.word) f.exact = std::wstring(1, c);
    return cache_.emplace(c, std::move(f)).first->second;
  }

 private:
  std::unique_ptr<Store::SqliteTokenizer> tokenizer_;
  std::mutex lock_;
  std::unordered_map<wchar_t, Folded> cache_;
};

Oracle& oracle() {
  // Never deleted, so folding still works while other statics are destroyed at exit.
  static Oracle* shared = new Oracle();
  return *shared;
}

}  // namespace

// `text` must not view `out`, which is cleared first. The result may differ in length from the
// text.
void TextFold::foldInto(std::wstring_view text, bool matchCase, std::wstring& out) {
  out.clear();
  out.reserve(text.size());
  for (wchar_t c : text) {
    const auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80) {
      out += (!matchCase && c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
    } else if (!pf::isUnicodeScalar(u)) {
      out += c;
    } else {
      const Folded& f = oracle().of(c);
      out += matchCase ? f.exact : f.caseless;
    }
  }
}

std::wstring TextFold::fold(std::wstring_view text, bool matchCase) {
  std::wstring out;
  foldInto(text, matchCase, out);
  return out;
}

bool TextFold::isWordChar(wchar_t c) {
  const auto u = static_cast<std::uint32_t>(c);
  if (u < 0x80)
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
  if (!pf::isUnicodeScalar(u)) return false;
  return oracle().of(c).word;
}

}  // namespace OZ::Query
