#pragma once

#include <cstdint>
#include <span>

// Output styles number fields by a numbering of their own, which the engine's transform
// service maps to and from its field ids (HVServices/FieldIds.h). Style files hold these
// numbers, so they cannot change; the ones code names are named here, and the table of
// StyleFieldNumbers.cpp gives every field of the engine its number.
namespace Ovalith::StyleFields {

inline constexpr std::int32_t kAuthor = 2;
inline constexpr std::int32_t kYear = 3;
inline constexpr std::int32_t kTitle = 4;
inline constexpr std::int32_t kSecondaryTitle = 5;  // journal, book title, conference name
inline constexpr std::int32_t kVolume = 6;
inline constexpr std::int32_t kPages = 7;
inline constexpr std::int32_t kNumber = 8;  // issue
inline constexpr std::int32_t kPlacePublished = 9;
inline constexpr std::int32_t kSecondaryAuthor = 10;  // editor of a book section
inline constexpr std::int32_t kPublisher = 11;
inline constexpr std::int32_t kNumberOfVolumes = 12;
inline constexpr std::int32_t kSubsidiaryAuthor = 13;  // editor of a book
inline constexpr std::int32_t kSection = 14;
inline constexpr std::int32_t kTertiaryTitle = 15;
inline constexpr std::int32_t kEdition = 16;
inline constexpr std::int32_t kDate = 17;
inline constexpr std::int32_t kTypeOfWork = 18;
inline constexpr std::int32_t kAlternateTitle = 19;
inline constexpr std::int32_t kUrl = 20;
inline constexpr std::int32_t kIsbn = 21;
inline constexpr std::int32_t kTertiaryAuthor = 22;       // translator of a book
inline constexpr std::int32_t kOriginalPublication = 23;  // the year first published
inline constexpr std::int32_t kPmcid = 26;                // the engine's Custom 2
inline constexpr std::int32_t kShortTitle = 32;
inline constexpr std::int32_t kNihmsid = 34;  // the engine's Custom 3
inline constexpr std::int32_t kDoi = 43;
inline constexpr std::int32_t kTranslatedAuthor = 48;
inline constexpr std::int32_t kAbstract = 39;
inline constexpr std::int32_t kAuthorAddress = 45;
inline constexpr std::int32_t kTranslatedTitle = 49;
inline constexpr std::int32_t kAccessDate = 53;

// Sort keys of the bibliography only: the first author alone, the number of authors
// (one, two, more), and whether the work is dated (dated works before undated ones).
inline constexpr std::int32_t kSortFirstAuthor = 0x5001;
inline constexpr std::int32_t kSortAuthorCount = 0x5002;
inline constexpr std::int32_t kSortUndatedLast = 0x5003;

// The translator and editor items of the editor-and-translator substitution.
inline constexpr std::int32_t kTranslator = kTertiaryAuthor;
inline constexpr std::int32_t kEditor = kSubsidiaryAuthor;

struct StyleField {
  std::int32_t local;   // the style's number
  std::int32_t global;  // the engine's field id
  const wchar_t* name;  // the generic reference type's name for it
  bool names;           // holds person names, one per line
};

// Every field, in the generic reference type's order.
std::span<const StyleField> AllStyleFields();
// 0 when the number has no field.
std::int32_t LocalToGlobalField(std::int32_t local);
std::int32_t GlobalToLocalField(std::int32_t global);
const StyleField* FindStyleField(std::int32_t local);

}  // namespace Ovalith::StyleFields
