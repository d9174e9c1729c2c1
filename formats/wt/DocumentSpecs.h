/*
 * Defines the value types for a document's layout, instant formatting, libraries, reference
 * groups, retractions and figures. They hold data only, and their member initialisers are the
 * settings a new object starts with. Equality is defaulted throughout, so a member added to a
 * struct joins its comparison without further code.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/wt/FormatResult.h"
#include "formats/wt/RecordKey.h"
#include "foundation/Common/CStyledString.h"
#include "mfc/CString.h"

// The settings a document keeps about itself, stored as XML in the document.
namespace WT {

// On/off choices are held as int, and equality compares the numbers: 1 and 2 differ even if both
// are used as true.
struct LayoutSpec {
  CString Style;
  CString FontName;
  int FontSize = 0;
  CStyledString ReflistTitle;
  int StartingRefnum = 1;
  int FirstLineIndent = 0;
  int HangingIndent = 720;
  int LineSpacing = 0;
  int SpaceAfter = 0;
  // The delimiters are separate strings, so either can be changed alone or be longer than one
  // character.
  CString LeftDelim = L"{";
  CString RightDelim = L"}";
  int HyperlinksEnabled = 0;
  int HyperlinksVisible = 0;
  int EnableBibliographyCategories = 0;
  int ReflistOrder = 0;
  int CitationOrder = 0;
  int NumberReferences = 1;
  int ShowRecordID = 0;
  int ShowNotes = 1;
  int ShowAbstract = 0;
  int ShowReprint = 0;
  int ShowKeywords = 0;

  friend bool operator==(const LayoutSpec&, const LayoutSpec&) = default;
};

struct LayoutDefaultsSpec {
  CStyledString ReflistTitle;

  friend bool operator==(const LayoutDefaultsSpec&, const LayoutDefaultsSpec&) = default;
};

// Starts enabled with both scans on. Suspended is independent of Enabled, so both can be set
// together.
struct InstantFormatSpec {
  int Enabled = 1;
  int ScanUnformatted = 1;
  int ScanChanges = 1;
  int Suspended = 0;

  friend bool operator==(const InstantFormatSpec&, const InstantFormatSpec&) = default;
};

// The order of the vector counts in the comparison: the same libraries in another order are
// unequal.
struct LibrariesUsedSpec {
  std::vector<CString> Libraries;

  friend bool operator==(const LibrariesUsedSpec&, const LibrariesUsedSpec&) = default;
};

struct LibraryKeysSpec {
  LibraryKeyMap Keys;

  friend bool operator==(const LibraryKeysSpec&, const LibraryKeysSpec&) = default;
};

struct ReferenceHeadingStyle {
  // Held as a narrow string, unlike the CString font name in LayoutSpec, so moving a name between
  // them needs a conversion.
  std::string font;  // UTF-8
  int size = 0;
  std::uint8_t bold = 0;
  std::uint8_t italic = 0;
  std::uint8_t underline = 0;
  int alignment = 0;

  friend bool operator==(const ReferenceHeadingStyle&, const ReferenceHeadingStyle&) = default;
};

struct CategoryHeadingStyles {
  ReferenceHeadingStyle title;
  ReferenceHeadingStyle heading;

  friend bool operator==(const CategoryHeadingStyles&, const CategoryHeadingStyles&) = default;
};

struct DefaultCategoryHeadingStylesSpec {
  CategoryHeadingStyles Styles;

  friend bool operator==(const DefaultCategoryHeadingStylesSpec&,
                         const DefaultCategoryHeadingStylesSpec&) = default;
};

struct ReferenceGroupsSpec {
  std::vector<ReferenceGroup> Groups;

  friend bool operator==(const ReferenceGroupsSpec&, const ReferenceGroupsSpec&) = default;
};

struct RetractedReferencesSpec {
  std::vector<RetractedReference> References;

  friend bool operator==(const RetractedReferencesSpec&, const RetractedReferencesSpec&) = default;
};

enum FigureTypes { kFigure = 0, kTable = 1 };

// A figure or table of a record.
struct Figure {
  CString FigureXML;
  CString Image;
  CStyledString Caption;
  // An int rather than the enum, so the compiler does not keep other values out.
  int Kind = kFigure;

  friend bool operator==(const Figure&, const Figure&) = default;
};

// How the chosen output style lays out figures and tables.
struct FigureLayoutSpec {
  int NumberPeriod = 0;
  int EndWithPeriod = 0;
  int InlineBlankLines = 0;
  int ListBlankLines = 0;
  int ListPageBreaks = 0;
  int FigurePlacement = 0;
  int FigureCaptionPosition = 0;
  int FigureCaptionOwnLine = 0;
  int TablePlacement = 0;
  int TableCaptionPosition = 0;
  int TableCaptionOwnLine = 0;

  friend bool operator==(const FigureLayoutSpec&, const FigureLayoutSpec&) = default;
};

}  // namespace WT
