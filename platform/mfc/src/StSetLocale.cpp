/*
 * Compares text by the collation rules of the StSetLocale object constructed last. The constructor
 * pushes a pair of ICU collators on a process-wide stack and the destructor pops the top one, so
 * objects must be destroyed in reverse order of construction. The stack is shared by all threads,
 * and one mutex guards it together with the fallback collators. Both CompareText and
 * CompareTextNoCase end in Compare, which picks the collator and normalises the two strings.
 */
#include "mfc/StSetLocale.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pf/Collation.h"

namespace {

struct CollatorPair {
  std::unique_ptr<icu::Collator> caseSensitive;
  std::unique_ptr<icu::Collator> caseInsensitive;
};

struct State {
  std::mutex mutex;
  std::vector<CollatorPair> stack;
  CollatorPair fallback;  // the default collation, made on first use
};

State& Shared() {
  // A local static is built on first use, and the language makes that initialisation thread-safe.
  static State state;
  return state;
}

// Composition-insensitive (normalised), punctuation significant; case counts
// at tertiary strength and not at secondary.
std::unique_ptr<icu::Collator> MakeCollator(const icu::Locale& locale, bool ignoreCase) {
  pf::CollationOptions options;
  // Secondary strength still separates accents: "a" equals "A" there but differs from "á".
  options.strength = ignoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY;
  options.normalized = true;
  options.punctuationCounts = true;
  return pf::makeCollator(locale, options);
}

// Matches on the language alone, so a known language with an unlisted region is accepted. A bogus
// locale or one without a language is refused.
bool KnownLocale(const icu::Locale& locale) {
  if (locale.isBogus() || locale.getLanguage()[0] == '\0') return false;
  int32_t count = 0;
  const icu::Locale* available = icu::Collator::getAvailableLocales(count);
  for (int32_t i = 0; i < count; ++i) {
    if (std::strcmp(available[i].getLanguage(), locale.getLanguage()) == 0) return true;
  }
  return false;
}

// Width differences are folded away by compatibility normalisation.
icu::UnicodeString Prepared(const wchar_t* text, std::size_t length) {
  // The cast relies on wchar_t being 32 bits wide, one code point per element.
  icu::UnicodeString s = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text),
                                                       static_cast<int32_t>(length));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_SUCCESS(status)) {
    // For example, the full-width letter U+FF21 becomes a plain "A". If normalising fails, the
    // text is compared as it came.
    icu::UnicodeString folded = nfkc->normalize(s, status);
    if (U_SUCCESS(status)) return folded;
  }
  return s;
}

int Compare(const wchar_t* a, std::size_t la, const wchar_t* b, std::size_t lb, bool ignoreCase) {
  State& state = Shared();
  // Held until the comparison is done, so another thread cannot pop and destroy the collator in
  // use.
  std::lock_guard lock(state.mutex);
  icu::Collator* collator = nullptr;
  if (!state.stack.empty()) {
    const CollatorPair& top = state.stack.back();
    collator = ignoreCase ? top.caseInsensitive.get() : top.caseSensitive.get();
  }
  // Reached with an empty stack or when the top pair is empty. An unknown locale therefore hides
  // the outer one and selects the root collation.
  if (collator == nullptr) {
    std::unique_ptr<icu::Collator>& slot =
        ignoreCase ? state.fallback.caseInsensitive : state.fallback.caseSensitive;
    if (!slot) slot = MakeCollator(icu::Locale::getRoot(), ignoreCase);
    if (!slot) throw static_cast<int>(U_INTERNAL_PROGRAM_ERROR);
    collator = slot.get();
  }
  UErrorCode status = U_ZERO_ERROR;
  // A null pointer counts as empty text, whatever length came with it.
  const UCollationResult r =
      collator->compare(Prepared(a == nullptr ? L"" : a, a == nullptr ? 0 : la),
                        Prepared(b == nullptr ? L"" : b, b == nullptr ? 0 : lb), status);
  if (U_FAILURE(status)) throw static_cast<int>(status);
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

std::size_t Length(const wchar_t* s) {
  return s == nullptr ? 0 : std::wcslen(s);
}

}  // namespace

namespace MacMFC {

StSetLocale::StSetLocale(const wchar_t* localeName) {
  // The pair is built before the lock is taken, and a throw here pushes nothing, which matches the
  // destructor not running for a half-constructed object.
  CollatorPair pair;
  const std::wstring wide = localeName == nullptr ? std::wstring() : std::wstring(localeName);
  if (!wide.empty()) {
    std::string name;
    // Characters outside ASCII, and any null, become a question mark in the name.
    for (const wchar_t c : wide)
      name += (c > 0 && c < 0x80) ? static_cast<char>(c) : '?';
    const icu::Locale locale = icu::Locale::createCanonical(name.c_str());
    if (KnownLocale(locale)) {
      pair.caseSensitive = MakeCollator(locale, false);
      pair.caseInsensitive = MakeCollator(locale, true);
      if (!pair.caseSensitive || !pair.caseInsensitive) throw static_cast<short>(23000);
    }
  }
  State& state = Shared();
  std::lock_guard lock(state.mutex);
  state.stack.push_back(std::move(pair));
}

StSetLocale::~StSetLocale() {
  State& state = Shared();
  std::lock_guard lock(state.mutex);
  if (!state.stack.empty()) state.stack.pop_back();
}

int StSetLocale::CompareText(const wchar_t* a, const wchar_t* b) {
  return Compare(a, Length(a), b, Length(b), false);
}

// Explicit lengths allow text that has no terminator or contains null characters.
int StSetLocale::CompareText(const wchar_t* a, std::size_t la, const wchar_t* b, std::size_t lb) {
  return Compare(a, la, b, lb, false);
}

int StSetLocale::CompareTextNoCase(const wchar_t* a, const wchar_t* b) {
  return Compare(a, Length(a), b, Length(b), true);
}

int StSetLocale::CompareTextNoCase(const wchar_t* a, std::size_t la, const wchar_t* b,
                                   std::size_t lb) {
  return Compare(a, la, b, lb, true);
}

}  // namespace MacMFC
