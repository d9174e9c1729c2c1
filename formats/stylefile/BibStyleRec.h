#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/Common/CStyledString.h"

// An output style in memory: one BibStyleRec and its nested records. Every record is a
// value type (copies share nothing); a default-constructed record holds the values a
// style file that lacks a member leaves in it. "Choice of n" members select one of n
// options (0 to n - 1); the style file reader resets values outside their range to 0.
namespace Ovalith {

// Template item fields with a meaning of their own; every other value is a field number
// of the style's numbering (see StyleFieldNumbers.h).
namespace FieldIDs {
inline constexpr std::int32_t kNone = 0;  // the item is literal text only
inline constexpr std::int32_t kReferenceType = 1;
inline constexpr std::int32_t kCitation = 0x4000;
inline constexpr std::int32_t kBibliographyNumber = 0x4001;
inline constexpr std::int32_t kRecordNumber = 0x4002;
inline constexpr std::int32_t kTab = 0x4003;
inline constexpr std::int32_t kNoField = 0x4004;
inline constexpr std::int32_t kNewParagraph = 0x4005;
inline constexpr std::int32_t kCitedPages = 0x4006;
}  // namespace FieldIDs

// The local reference-type number of the generic template.
inline constexpr std::int16_t kGenericTemplate = 31;

// Local reference-type numbers that code names: styles keep templates by these, the
// positions of the types in the engine's table (the transform service maps them).
namespace LocalTypes {
inline constexpr std::int16_t kJournalArticle = 0;
inline constexpr std::int16_t kBook = 1;
inline constexpr std::int16_t kBookSection = 2;
inline constexpr std::int16_t kEditedBook = 3;
inline constexpr std::int16_t kConferencePaper = 5;
inline constexpr std::int16_t kThesis = 6;
inline constexpr std::int16_t kReport = 7;
inline constexpr std::int16_t kWebPage = 8;
inline constexpr std::int16_t kNewspaperArticle = 12;
inline constexpr std::int16_t kPatent = 13;
inline constexpr std::int16_t kDataset = 16;
}  // namespace LocalTypes

// Character style of a template item: face bits as in a style run (0x01 bold, 0x02
// italic, 0x04 underline, 0x08 small capitals, 0x20 superscript, 0x40 subscript).
struct TextStyle {
  static constexpr std::size_t kMaxFontName = 63;

  // Marks of a template item kept in its face beside the character styles; they shape
  // what the item prints and are never laid on the text (docs/formatter/templates.md).
  // A condition prints nothing: the linked items after it print only when its field has
  // a value (or, for the "empty" form, has none).
  static constexpr std::int16_t kCondition = 0x0100;
  static constexpr std::int16_t kConditionEmpty = 0x0200;
  // The item's own capitalization of its text, in place of the style's: the two bits hold
  // 1 as entered, 2 headline style, 3 sentence style.
  static constexpr std::int16_t kCaseMask = 0x0C00;
  static constexpr int kCaseShift = 10;
  static constexpr std::int16_t kItemMarks = kCondition | kConditionEmpty | kCaseMask;

  std::int16_t face = 0;
  std::int16_t size = 0;                   // points; 0 is the default size
  std::array<std::int16_t, 3> reserved{};  // not persisted
  std::wstring fontName;                   // empty is the plain font; at most 63 characters
  std::uint8_t charset = 0;                // 2 marks a symbol font

  bool operator==(const TextStyle&) const = default;
};

// One item of a template: a field with its style and the literal text around it. The
// backquotes of template text are kept apart from prefix and suffix as 1-based positions.
struct GroupRec {
  std::int32_t fieldId = FieldIDs::kNone;
  TextStyle style;
  bool linked = false;  // joined to its neighbour (the link mark "|")
  CStyledString prefix;
  std::vector<std::uint16_t> prefixQuotes;
  CStyledString suffix;
  std::vector<std::uint16_t> suffixQuotes;

  bool operator==(const GroupRec&) const = default;
};

using GroupList = std::vector<GroupRec>;

// The template of one reference type.
struct WtFmtRec {
  std::int16_t refType = -1;  // the map key; -1 while a file is read
  GroupList groups;

  bool operator==(const WtFmtRec&) const = default;
};

// Templates by local reference-type number.
using TemplateMap = std::map<std::int16_t, WtFmtRec>;

struct AuthSeps {
  std::int16_t minAuthors = 0;
  std::int16_t maxAuthors = 0;
  CStyledString betweenAuthors;
  CStyledString beforeLast;

  bool operator==(const AuthSeps&) const = default;
};

struct AuthListAbb {
  std::int16_t abbreviate = 0;  // 0 list all, 1 abbreviate, 2 the ellipsis form
  std::int16_t minAuthors = 0;
  std::int16_t listFirst = 0;
  bool italicAbbreviation = false;
  std::wstring abbreviationText;
  std::int16_t ellipsisMinAuthors = 8;
  std::int16_t ellipsisListFirst = 6;
  std::wstring ellipsisText = L", . . . ";

  bool operator==(const AuthListAbb&) const = default;
};

struct AuthFmt {
  std::int32_t initialsFormat = 0;      // 0 to 69
  std::int32_t firstAuthorFormat = 1;   // choice of 3
  std::int32_t otherAuthorsFormat = 1;  // choice of 3
  std::int32_t capitalization = 1;      // choice of 4
  bool capitalizeLastNameOnly = false;
  std::vector<AuthSeps> separators;
  AuthListAbb listAbbreviation;
  std::int32_t repeatedAuthorFormat = 0;  // choice of 3
  CStyledString repeatedAuthorText{L"---"};

  bool operator==(const AuthFmt&) const = default;
};

struct SortByRec {
  std::int32_t fieldId = 0;  // 0 ends the list in a file
  std::int32_t descending = 0;

  bool operator==(const SortByRec&) const = default;
};

struct SortFieldsRec {
  static constexpr int kMaxKeys = 50;

  std::int32_t count = 0;  // 0 to 50
  std::array<SortByRec, kMaxKeys> keys{};
  std::wstring sortText;  // the locale of a custom order; read, never written

  bool operator==(const SortFieldsRec&) const = default;
};

struct StyleSortRec {
  std::int32_t sortMode = 0;  // choice of 3
  SortFieldsRec fields;

  bool operator==(const StyleSortRec&) const = default;
};

struct RangeRec {
  bool useNumberRanges = true;
  std::int16_t rangeSetting = 1;
  CStyledString rangeText;

  bool operator==(const RangeRec&) const = default;
};

struct GroupedRefsRec {
  bool useGroupedRefs = false;
  CStyledString groupSeparator;
  bool useLetters = false;
  std::int32_t letterStyle = 0;         // choice of 2
  std::int32_t letterNumberFormat = 2;  // 0 to 3
  CStyledString letterPrefix;
  CStyledString letterSuffix;

  bool operator==(const GroupedRefsRec&) const = default;
};

// Never persisted: always the defaults after a read.
struct DateFmt {
  bool flag = false;
  std::int32_t first = 0;
  std::int32_t second = 1;
  std::int32_t third = 2;
  CStyledString separator1{L" "};
  CStyledString separator2{L", "};

  bool operator==(const DateFmt&) const = default;
};

struct FieldSubstitutions {
  bool volumePagesEnabled = false;
  GroupList volumePagesGroups;
  bool pmcidEnabled = false;
  GroupList pmcidGroups;
  bool doiEnabled = false;
  GroupList doiGroups;
  bool editorTranslatorEnabled = false;
  GroupList editorTranslatorGroups;

  bool operator==(const FieldSubstitutions&) const = default;
};

// One bibliography category.
struct ReferenceGroup {
  std::vector<std::int32_t> refTypes;  // local reference-type numbers
  CStyledString heading;
  std::int32_t headingAlignment = 0;  // 0 natural, 1 centred

  bool operator==(const ReferenceGroup&) const = default;
};

using ReferenceGroupLayout = std::vector<ReferenceGroup>;

struct JournalAbbRec {
  std::int32_t format = 0;  // choice of 5
  bool stripPeriods = false;
  bool articlesOnly = false;

  bool operator==(const JournalAbbRec&) const = default;
};

struct AnonRec {
  std::int16_t authorFormat = 0;
  CStyledString anonymousText{L"Anonymous"};

  bool operator==(const AnonRec&) const = default;
};

struct LayoutRec {
  std::int32_t indent = 0;  // choice of 5

  bool operator==(const LayoutRec&) const = default;
};

struct ImageFmtRec {
  std::int32_t figurePlacement = 0;
  std::int32_t tablePlacement = 0;
  std::int32_t figureCaption = 1;
  std::int32_t tableCaption = 0;
  bool figureSeparateLines = false;
  bool tableSeparateLines = false;
  bool periodAfterLabel = true;
  bool periodAfterCaption = false;
  std::int16_t separationBetween = 2;
  std::int16_t separationFromText = 2;
  bool noPageBreak = false;

  bool operator==(const ImageFmtRec&) const = default;
};

struct SectionFmtRec {
  std::int32_t sectionFormatting = 0;  // choice of 3
  bool asIfBothButNot = false;

  bool operator==(const SectionFmtRec&) const = default;
};

struct CWindowRect {
  std::int32_t top = 0;
  std::int32_t left = 0;
  std::int32_t bottom = 0;
  std::int32_t right = 0;

  bool operator==(const CWindowRect&) const = default;
};

struct BibStyleInfoRec {
  std::wstring firstInfoText;
  std::wstring basedOn;
  std::wstring category;
  CStyledString comments;
  std::wstring fullName;
  std::wstring publisher;
  std::wstring publisherUrl;

  bool operator==(const BibStyleInfoRec&) const = default;
};

struct BibFmtRec {
  std::int32_t titleCapitalization = 0;  // choice of 3
  AuthFmt authorFormat;
  AuthFmt editorFormat;
  TemplateMap templates;
  GroupList startWith;
  GroupList endWith;
  LayoutRec layout;
  StyleSortRec sort;
  bool bibliographyOption = false;
  DateFmt dateFormat;
  FieldSubstitutions fieldSubstitutions;
  ReferenceGroupLayout categories;

  bool operator==(const BibFmtRec&) const = default;
};

struct CitFmtRec {
  CStyledString citationSeparator{L"; "};
  std::int32_t citationOption = 0;  // choice of 3
  bool useTwoDigitYear = false;
  TemplateMap templates;
  TemplateMap authorYearTemplates;
  AuthFmt authorFormat;
  CStyledString authorYearBeforeLast1;
  CStyledString authorYearBeforeLast2;
  StyleSortRec sort;
  RangeRec numberRanges;
  GroupedRefsRec groupedRefs;
  DateFmt ambiguityDateFormat;
  AuthListAbb subsequentAbbreviation;
  std::int32_t abbreviatedCitationMode = 0;  // choice of 3
  bool overrideAbbreviatedSeparator = false;
  CStyledString abbreviatedSeparator{L", "};
  std::int32_t namesInitialsFormat = 0;      // 0 to 69; bit 0x40: primary authors only
  std::int32_t ambiguousLetterFormat = 0;    // 0 to 66; bit 0x40: add a letter
  std::int32_t ambiguousInitialsFormat = 0;  // 0 to 69; bit 0x40: add initials
  bool ambiguousExpandAuthors = false;
  std::int32_t ambiguousTitleFormat = 0;  // 0 to 66; bit 0x40: add the title
  std::int32_t undatedLetterForm = 0;     // choice of 2: the letter after "n.d." as n.d.-a, n.d.a

  bool operator==(const CitFmtRec&) const = default;
};

struct ShortformFmtRec {
  AuthFmt authorFormat;
  AuthFmt editorFormat;
  bool excludeTitle = false;
  TemplateMap templates;

  bool operator==(const ShortformFmtRec&) const = default;
};

struct RepeatRefsRec {
  bool useShortForm = false;
  bool shortFormOption = false;
  ShortformFmtRec shortForm;
  std::int32_t repeatedRefFormat = 0;  // choice of 3
  CStyledString repeatedRefText{L"Ibid."};
  GroupList repeatedRefTemplate;
  std::int32_t repeatedSourceFormat = 0;  // choice of 3
  CStyledString repeatedSourceText{L"Ibid."};
  bool reservedFlag1 = false;
  CStyledString reservedText1;
  bool reservedFlag2 = false;
  CStyledString reservedText2;

  bool operator==(const RepeatRefsRec&) const = default;
};

struct FootFmtRec {
  bool includeInBibliography = true;
  std::int32_t footnoteFormat = 1;  // 0 bibliography templates, 1 neither, 2 footnote templates
  std::int32_t titleCapitalization = 0;
  CStyledString footnoteSeparator;
  AuthFmt authorFormat;
  AuthFmt editorFormat;
  TemplateMap templates;
  GroupList startWith;
  GroupList endWith;
  RepeatRefsRec repeatedCitations;
  FieldSubstitutions fieldSubstitutions;

  bool operator==(const FootFmtRec&) const = default;
};

struct BibStyleRec {
  BibStyleInfoRec info;
  BibFmtRec bibliography;
  CitFmtRec citation;
  FootFmtRec footnote;
  std::int32_t punctuationLanguage = 0;  // choice of 2
  std::int32_t pageNumberFormat = 0;     // choice of 6
  JournalAbbRec journalNames;
  AnonRec anonymousWorks;
  CWindowRect windowRect;
  ImageFmtRec figuresAndTables;
  SectionFmtRec sections;

  bool operator==(const BibStyleRec&) const = default;
};

}  // namespace Ovalith
