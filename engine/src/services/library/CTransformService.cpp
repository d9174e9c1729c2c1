/*
 * Translates between the library's numbering of fields and reference types and the one output
 * styles use, and reshapes names and characters for sorting and indexing. Field numbers go through
 * the StyleFields functions, reference types through the table of the type service. The two text
 * transforms check their input and then leave the work to the static helpers FirstAuthorName and
 * IndexedName. The locale calls read the list kept by SortKeyMaker.
 */
#include "engine/src/services/library/CTransformService.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "engine/src/query/SortKeyMaker.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CReferenceTypeService.h"
#include "engine/src/terms/TermText.h"
#include "formats/stylefile/StyleFieldNumbers.h"

namespace ozcore {

using HVServices::HVResult;

namespace {

// Counts the no-break space (0xA0) and the ideographic space (0x3000) as white space, but not line
// breaks.
bool isSpace(wchar_t c) {
  return c == L' ' || c == L'\t' || c == 0xA0 || c == 0x3000;
}

// The result is a view into the same characters, so the text behind it must outlive it. Text of
// white space alone gives an empty view.
std::wstring_view trim(std::wstring_view s) {
  while (!s.empty() && isSpace(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back()))
    s.remove_suffix(1);
  return s;
}

}  // namespace

// Only the first line counts, so a text that starts with a line break gives an empty name. "Smith,
// John" and "John Smith" both give "Smith", and "World Health Organization," gives all three words
// because the cut falls at its closing comma.
std::wstring CTransformService::FirstAuthorName(std::wstring_view authors) {
  const std::size_t end = authors.find_first_of(L"\r\n");
  std::wstring_view first = trim(authors.substr(0, end));
  if (first.empty()) return {};
  const std::size_t comma = first.find(L',');
  if (comma != std::wstring_view::npos) return std::wstring(trim(first.substr(0, comma)));
  // With no comma the last word is taken as the family name. Only a plain space or tab splits
  // here, so words joined by a no-break space stay together.
  const std::size_t lastSpace = first.find_last_of(L" \t");
  return std::wstring(lastSpace == std::wstring_view::npos ? first : first.substr(lastSpace + 1));
}

// Rebuilds the name with single spaces first, because the turn below relies on the last space
// standing directly before the last word. An empty or blank name comes back empty.
std::wstring CTransformService::IndexedName(std::wstring_view name) {
  std::wstring words;
  for (wchar_t c : trim(name)) {
    if (isSpace(c)) {
      if (!words.empty() && words.back() != L' ') words += L' ';
    } else {
      words += c;
    }
  }
  // "Family, Given" already, or a body's name marked by its comma: as it is.
  if (words.find(L',') != std::wstring::npos) return words;
  // "John  Q. Smith" has become "John Q. Smith" by now and turns into "Smith, John Q."; a single
  // word has no space and is returned unchanged.
  const std::size_t last = words.rfind(L' ');
  if (last == std::wstring::npos) return words;
  return words.substr(last + 1) + L", " + words.substr(0, last);
}

// A field without a style number is not a failure here: the call still returns kNoError, unlike
// the reference type calls below.
HVResult CTransformService::GlobalToLocalFieldID(HVServices::FieldID global,
                                                 HVServices::FieldID* local) noexcept {
  // Output styles number fields by their own numbering; 0 when a field has no number.
  if (!local) return CEngineCall::Fail(HVServices::kErrNullParameter, "No id out.");
  *local = Ovalith::StyleFields::GlobalToLocalField(global);
  return HVServices::kNoError;
}

HVResult CTransformService::LocalToGlobalFieldID(HVServices::FieldID local,
                                                 HVServices::FieldID* global) noexcept {
  if (!global) return CEngineCall::Fail(HVServices::kErrNullParameter, "No id out.");
  *global = Ovalith::StyleFields::LocalToGlobalField(local);
  return HVServices::kNoError;
}

HVResult CTransformService::GlobalToLocalRefType(HVServices::ReferenceTypeID global,
                                                 HVServices::ReferenceTypeID* local) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!local) return CEngineCall::Fail(HVServices::kErrNullParameter, "No id out.");
    *local = m_types.Table()->globalToLocal(global);
    // The table marks a type without a style number by a negative value. That value has already
    // been stored in the caller's variable when the call fails, so the result code must be checked
    // first.
    if (*local < 0)
      return CEngineCall::Fail(
          HVServices::kErrNoProperty,
          "Reference type " + std::to_string(global) + " has no style number.");
    return HVServices::kNoError;
  });
}

HVResult CTransformService::LocalToGlobalRefType(HVServices::ReferenceTypeID local,
                                                 HVServices::ReferenceTypeID* global) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!global) return CEngineCall::Fail(HVServices::kErrNullParameter, "No id out.");
    *global = m_types.Table()->localToGlobal(local);
    // As above, a negative answer means no match, and the caller's variable holds it when the
    // failure is returned.
    if (*global < 0)
      return CEngineCall::Fail(
          HVServices::kErrNoProperty,
          "No reference type has the style number " + std::to_string(local) + ".");
    return HVServices::kNoError;
  });
}

HVResult CTransformService::TransformText(std::int32_t code, const wchar_t* text,
                                          std::int32_t options,
                                          HVServices::IWideString** result) noexcept {
  (void)options;
  return CEngineCall::Run([&]() -> HVResult {
    // Must come before FirstAuthorName, as a string view cannot be built from a null pointer.
    if (!text) return CEngineCall::Fail(HVServices::kErrNullParameter, "No text.");
    // Code 0, the first author's family name, is the one transform there is; options has no effect
    // on it.
    if (code != 0)
      return CEngineCall::Fail(HVServices::kErrNotImplemented,
                               "Transform " + std::to_string(code) + " is not available.");
    return CEngineCall::SetWideString(result, FirstAuthorName(text));
  });
}

HVResult CTransformService::TransformTermText(HVServices::IDatabase* library,
                                              HVServices::FieldID field, const wchar_t* text,
                                              HVServices::IWideString** result) noexcept {
  (void)library;
  return CEngineCall::Run([&]() -> HVResult {
    if (!text || !result) return CEngineCall::Fail(HVServices::kErrNullParameter, "No text.");
    *result = nullptr;
    // For a field that holds no names the call succeeds with a null result, so callers must be
    // ready for null along with kNoError.
    if (!OZ::Terms::isNameField(field)) return HVServices::kNoError;
    return CEngineCall::SetWideString(result, IndexedName(text));
  });
}

HVResult CTransformService::MapStyleSortField(HVServices::FieldID styleField,
                                              HVServices::FieldID* field) noexcept {
  if (!field) return CEngineCall::Fail(HVServices::kErrNullParameter, "No id out.");
  // The first author alone sorts a list as its authors do; the count of authors and the
  // undated works have no field.
  *field = Ovalith::StyleFields::LocalToGlobalField(
      styleField == Ovalith::StyleFields::kSortFirstAuthor ? Ovalith::StyleFields::kAuthor
                                                           : styleField);
  return HVServices::kNoError;
}

// The first-author substitution of MapStyleSortField has no counterpart here: the field's plain
// style number is the answer.
HVResult CTransformService::MapSortFieldToStyle(HVServices::FieldID field,
                                                HVServices::FieldID* styleField) noexcept {
  if (!styleField) return CEngineCall::Fail(HVServices::kErrNullParameter, "No id out.");
  *styleField = Ovalith::StyleFields::GlobalToLocalField(field);
  return HVServices::kNoError;
}

HVResult CTransformService::FoldCharacter(wchar_t character, wchar_t* folded) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!folded) return CEngineCall::Fail(HVServices::kErrNullParameter, "No answer out.");
    UChar32 c = static_cast<UChar32>(character);
    // A value outside the Unicode range is no code point and is handed back unchanged instead of
    // being passed to ICU.
    if (c < 0 || c > 0x10FFFF) {
      *folded = character;
      return HVServices::kNoError;
    }
    // The base letter of a decomposed character, then its simple case fold.
    UErrorCode status = U_ZERO_ERROR;
    // U+00C9, a capital E with acute, decomposes to E and a combining accent; the first code point
    // E is kept and folds to "e". A character with no decomposition is just folded. The status is
    // tested first because nfd may be used only if ICU delivered it.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString decomposed;
    if (U_SUCCESS(status) && nfd->getDecomposition(c, decomposed) && decomposed.length() > 0)
      c = decomposed.char32At(0);
    *folded = static_cast<wchar_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
    return HVServices::kNoError;
  });
}

// Returns a bare count with no room for an error code, so it catches exceptions itself; one
// leaving a noexcept method would end the program.
std::int32_t CTransformService::GetLocaleCount() noexcept {
  try {
    return static_cast<std::int32_t>(OZ::Query::SortKeyMaker::collationLocales().size());
  } catch (...) {
    // ICU failing to list its locales leaves none to offer.
    return 0;
  }
}

HVResult CTransformService::GetLocale(std::int32_t index, HVServices::IWideString** name,
                                      HVServices::IWideString** identifier) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    const auto& locales = OZ::Query::SortKeyMaker::collationLocales();
    // Valid positions run from 0 to GetLocaleCount() - 1.
    if (index < 0 || static_cast<std::size_t>(index) >= locales.size())
      return CEngineCall::Fail(HVServices::kErrMemory, "No locale " + std::to_string(index) + ".");
    const auto& locale = locales[static_cast<std::size_t>(index)];
    // The name is set first; if that fails, identifier is left untouched.
    if (const HVResult r = CEngineCall::SetWideString(name, locale.name); r != 0) return r;
    // Widens the identifier one char at a time, which is correct for ASCII text only.
    return CEngineCall::SetWideString(identifier, std::wstring(locale.id.begin(), locale.id.end()));
  });
}

}  // namespace ozcore
