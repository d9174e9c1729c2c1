#include "formats/stylefile/builtin/BuiltInStyles.h"

#include <optional>
#include <sstream>
#include <string_view>

#include "formats/stylefile/StyleDerivations.h"
#include "formats/stylefile/StyleFieldNumbers.h"
#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/StyleMarkup.h"
#include "formats/stylefile/StyleQuotes.h"

namespace Ovalith::BuiltInStyles {

namespace {

using namespace StyleFields;

using namespace LocalTypes;

constexpr std::uint16_t kItalic = kStyleItalic;

constexpr std::int32_t kReportNumber = kIsbn;         // labelled so in reports
constexpr std::int32_t kPatentNumber = kIsbn;         // and in patents
constexpr std::int32_t kVersion = kVolume;            // labelled so in data sets and programs
constexpr std::int32_t kSeries = kSecondaryTitle;     // the series title of a book or a report
constexpr std::int32_t kIssueTitle = kTertiaryTitle;  // labelled so in a serial
constexpr std::int32_t kArticleNumber = 28;           // a journal article's Custom 4

// Local numbers of the reference types that have no name of their own in BibStyleRec.h.
constexpr std::int16_t kConferenceProceedings = 4;
constexpr std::int16_t kElectronicArticle = 9;
constexpr std::int16_t kElectronicBook = 10;
constexpr std::int16_t kMagazineArticle = 11;
constexpr std::int16_t kPersonalCommunication = 14;
constexpr std::int16_t kComputerProgram = 15;
constexpr std::int16_t kUnpublishedWork = 24;
constexpr std::int16_t kBlog = 26;
constexpr std::int16_t kDictionary = 28;
constexpr std::int16_t kEncyclopedia = 29;
constexpr std::int16_t kSerial = 36;
constexpr std::int16_t kPressRelease = 37;
constexpr std::int16_t kLastType = 37;

CStyledString Text(std::wstring_view markup) {
  return StyleMarkup::Parse(markup);
}

// A field item: text before, the field, text after; the field in a face of its own.
GroupRec F(std::int32_t field, std::wstring_view prefix = L"", std::wstring_view suffix = L"",
           std::uint16_t face = 0) {
  GroupRec g;
  g.fieldId = field;
  g.prefix = Text(prefix);
  g.suffix = Text(suffix);
  // Backquotes keep a word that names a field of the type as text in the editor.
  HideQuotes(g.prefix, g.prefixQuotes);
  HideQuotes(g.suffix, g.suffixQuotes);
  g.style.face = static_cast<std::int16_t>(face);
  return g;
}

// Literal text; when linked, it prints only after an item that printed.
GroupRec Lit(std::wstring_view text, bool linked = false) {
  GroupRec g;
  g.prefix = Text(text);
  HideQuotes(g.prefix, g.prefixQuotes);
  g.linked = linked;
  return g;
}

// A condition: the linked items after it print only when the field has a value, or with
// `empty`, only when it has none.
GroupRec If(std::int32_t field, bool empty = false) {
  GroupRec g;
  g.fieldId = field;
  g.style.face = empty ? TextStyle::kConditionEmpty : TextStyle::kCondition;
  return g;
}

GroupRec Linked(GroupRec g) {
  g.linked = true;
  return g;
}

// The item's own capitalization of its text.
enum class Case : std::int16_t { kAsEntered = 1, kHeadline = 2, kSentence = 3 };

GroupRec Cased(GroupRec g, Case c) {
  g.style.face = static_cast<std::int16_t>(g.style.face |
                                           (static_cast<std::int16_t>(c) << TextStyle::kCaseShift));
  return g;
}

AuthSeps Row(std::int16_t min, std::int16_t max, std::wstring_view between,
             std::wstring_view beforeLast) {
  return {min, max, Text(between), Text(beforeLast)};
}

AuthListAbb EtAl(std::int16_t min, std::int16_t listFirst, std::wstring_view text,
                 bool italic = false) {
  AuthListAbb a;
  a.abbreviate = 1;
  a.minAuthors = min;
  a.listFirst = listFirst;
  a.abbreviationText = std::wstring(text);
  a.italicAbbreviation = italic;
  return a;
}

AuthFmt Names(std::int32_t first, std::int32_t others, std::int32_t initials,
              std::vector<AuthSeps> rows, AuthListAbb abbreviation = {}) {
  AuthFmt f;
  f.firstAuthorFormat = first;
  f.otherAuthorsFormat = others;
  f.initialsFormat = initials;
  f.separators = std::move(rows);
  f.listAbbreviation = std::move(abbreviation);
  return f;
}

StyleSortRec Sort(std::initializer_list<std::int32_t> keys, std::int32_t mode = 0) {
  StyleSortRec s;
  s.sortMode = mode;
  for (std::int32_t k : keys)
    s.fields.keys[static_cast<std::size_t>(s.fields.count++)] = {k, 0};
  return s;
}

void Put(TemplateMap& map, std::int16_t type, GroupList items) {
  map[type] = {type, std::move(items)};
}

// Every reference type a user can make gets a template: a type the style does not write
// in a form of its own takes the template of the type it is most like (an electronic
// book the book's, a blog the web page's), and what is left the generic one.
void CoverEveryType(TemplateMap& map) {
  auto like = [](std::int16_t type) -> std::int16_t {
    switch (type) {
      case kElectronicArticle:
      case kMagazineArticle:
      case kSerial:
        return kJournalArticle;
      case kElectronicBook:
      case 17:  // artwork
      case 18:  // audiovisual material
      case 21:  // map
      case 34:  // film or broadcast
      case 35:  // music
        return kBook;
      case kConferenceProceedings:
      case kDictionary:
      case kEncyclopedia:
        return kEditedBook;
      case 30:  // government document
      case 27:  // standard
      case 32:  // grant
      case kPressRelease:
        return kReport;
      case kBlog:
        return kWebPage;
      case kComputerProgram:
        return kDataset;
      default:
        return kGenericTemplate;
    }
  };
  for (std::int16_t type = 0; type <= kLastType; ++type) {
    if (map.count(type)) continue;
    std::int16_t from = like(type);
    if (!map.count(from)) from = kGenericTemplate;
    if (from == type || !map.count(from)) continue;
    map[type] = {type, map[from].groups};
  }
}

// The "Author (Year)" form of an author-date style: the names, then the year and the
// cited pages in parentheses.
// A republished work's first year stands before its year, as `original` writes it.
void AuthorYearForm(CitFmtRec& c, std::wstring_view pagesPrefix,
                    std::optional<GroupRec> original = std::nullopt) {
  GroupList items = {F(kAuthor, L"", L"\u00A0(")};
  if (original) items.push_back(*original);
  items.push_back(F(kYear));
  items.push_back(F(FieldIDs::kCitedPages, pagesPrefix, L")"));
  Put(c.authorYearTemplates, kGenericTemplate, std::move(items));
}

BibStyleInfoRec Info(std::wstring_view fullName, std::wstring_view category,
                     std::wstring_view comments) {
  BibStyleInfoRec info;
  info.fullName = std::wstring(fullName);
  info.category = std::wstring(category);
  info.comments = Text(comments);
  info.publisher = L"Refloom";
  return info;
}

// The record as a reader would find it after a save: the members a reader derives are
// derived here where the style does not set them, since a file that carries a member
// keeps it.
BibStyleRec AsRead(BibStyleRec style) {
  CitFmtRec& c = style.citation;
  if (c.authorYearTemplates.empty()) DeriveAuthorYearTemplate(c);
  if (c.authorYearBeforeLast1.IsEmpty() && c.authorYearBeforeLast2.IsEmpty())
    DeriveAuthorYearSeparators(c);
  FootFmtRec& f = style.footnote;
  if (f.repeatedCitations.shortForm.authorFormat == AuthFmt{}) {
    DeriveShortFormAuthorFormat(f);
    DeriveShortFormEditorFormat(f);
  }
  DeriveShortFormSeparators(f);
  if (f.repeatedCitations.repeatedRefTemplate.empty()) DeriveRepeatedCitationTemplate(style);
  for (auto [fields, templates] :
       {std::pair{&style.bibliography.fieldSubstitutions, &style.bibliography.templates},
        std::pair{&f.fieldSubstitutions, &f.templates}}) {
    if (*fields == FieldSubstitutions{}) *fields = MakeDefaultFieldSubstiutions(*templates);
  }
  std::istringstream in(StyleFile::ToBytes(style), std::ios::binary);
  BibStyleRec read;
  StyleFile::Read(in, read, StyleFile::Codes::kStyleOnly);
  return read;
}

// --- author-date styles

// APA, 7th edition: author (year). Title. Source, volume(issue), pages. DOI.
BibStyleRec Apa7() {
  BibStyleRec s;
  s.info = Info(L"American Psychological Association, 7th edition", L"Psychology",
                L"Author-date citations; reference list sorted by author, then year.");
  s.pageNumberFormat = 1;
  s.punctuationLanguage = 1;          // periods and commas inside closing quotation marks
  s.anonymousWorks.authorFormat = 1;  // the title moves to the author's place

  BibFmtRec& b = s.bibliography;
  // Sentence style: BibTeX's title-cased titles are lowered but for what their braces
  // protect; other titles only when they read as headline style throughout.
  b.titleCapitalization = 2;
  b.layout.indent = 1;
  b.sort = Sort({kAuthor, kYear, kTitle});
  AuthListAbb ellipsis;
  ellipsis.abbreviate = 2;
  ellipsis.ellipsisMinAuthors = 21;
  ellipsis.ellipsisListFirst = 19;
  b.authorFormat =
      Names(0, 0, 1, {Row(2, 2, L", ", L", & "), Row(3, 999, L", ", L", & ")}, ellipsis);
  b.editorFormat = Names(1, 1, 1, {Row(2, 2, L", ", L" & "), Row(3, 999, L", ", L", & ")});
  // A period after the names (an initial's period stands for it) and after the year.
  const GroupRec author = F(kAuthor, L"", L". ");
  const GroupRec editors = F(kAuthor, L"", L" (Ed.^Eds.). ");
  const GroupRec year = F(kYear, L"(", L"). ");
  // The DOI as a link; without one, the URL (the DOI substitution below).
  const GroupRec doi = F(kDoi, L" https://doi.org/");
  const GroupRec publisher = F(kPublisher, L"", L".");
  const GroupRec italicTitle = F(kTitle, L"", L"", kItalic);
  // What the book says of itself, in one parenthesis: (E. Editor, Ed.; T. Translator,
  // Trans.; 2nd ed., Vol. 2); the volume after names takes a semicolon: (E. Editor, Ed.;
  // Vol. 2).
  // The volume's headline mark capitalizes a part's word: "(Vol. 7, Pt. 2)".
  const GroupList volumes = {
      If(kEdition), Linked(Cased(F(kVolume, L", Vol. "), Case::kHeadline)), If(kEdition, true),
      Linked(Cased(F(kVolume, L"; Vol. "), Case::kHeadline)),
      // One volume of a set names that volume alone.
      If(kVolume, true), Linked(If(kEdition)), Linked(F(kNumberOfVolumes, L", Vol. 1\u2013")),
      If(kVolume, true), Linked(If(kEdition, true)),
      Linked(F(kNumberOfVolumes, L"; Vol. 1\u2013"))};
  auto join = [](std::initializer_list<GroupList> parts) {
    GroupList all;
    for (const GroupList& part : parts)
      all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const GroupList bookDetails =
      join({{Lit(L" ("), F(kSubsidiaryAuthor, L"", L", Ed.^Eds."),
             F(kTertiaryAuthor, L"; ", L", Trans."), F(kEdition, L"; ", L" ed.")},
            volumes,
            {Lit(L")")}});
  Put(b.templates, kJournalArticle,
      {author, year, F(kTitle, L"", L". "),
       Cased(F(kSecondaryTitle, L"", L"", kItalic), Case::kHeadline),
       F(kVolume, L", ", L"", kItalic), If(kVolume), Linked(F(kNumber, L"(", L")")),
       // An issue without a volume stands after its own comma: "Technometrics, (2), 312-314".
       If(kVolume, true), Linked(F(kNumber, L", (", L")")), F(kPages, L", "),
       // An article numbered in place of pages: "54(2), Article 5".
       If(kPages, true), Linked(F(kArticleNumber, L", Article ")), Lit(L"."), doi});
  // A republished work says when it first appeared: "(Original work published 1959)".
  const GroupRec original = F(kOriginalPublication, L" (Original work published ", L")");
  Put(b.templates, kBook,
      join({{author, year, italicTitle}, bookDetails, {Lit(L". "), publisher, doi, original}}));
  // A whole issue: its editors, the issue's title, then the periodical as a journal.
  Put(b.templates, kSerial,
      {editors, year, F(kIssueTitle, L"", L". "), F(kTitle, L"", L"", kItalic),
       F(kVolume, L", ", L"", kItalic), F(kNumber, L"(", L")"), Lit(L"."), doi});
  Put(b.templates, kEditedBook,
      join({{editors, year, italicTitle},
            // An edited book's translator is its Translated Author.
            {Lit(L" ("), F(kTranslatedAuthor, L"", L", Trans."), F(kEdition, L"; ", L" ed.")},
            volumes,
            {Lit(L")")},
            {Lit(L". "), publisher, doi, original}}));
  const GroupList chapter = {author,
                             year,
                             F(kTitle, L"", L". "),
                             Lit(L"In "),
                             F(kSecondaryAuthor, L"", L" (Ed.^Eds.), "),
                             F(kSecondaryTitle, L"", L"", kItalic),
                             Lit(L" ("),
                             F(kEdition, L"", L" ed."),
                             Cased(F(kVolume, L", Vol. "), Case::kHeadline),
                             F(kPages, L", p.^pp. "),
                             Lit(L")"),
                             Lit(L". "),
                             publisher,
                             doi};
  Put(b.templates, kBookSection, chapter);
  Put(b.templates, kConferencePaper, chapter);
  Put(b.templates, kThesis,
      {author, year, italicTitle, F(kTypeOfWork, L" [", L"]"), Lit(L". "), publisher, doi});
  Put(b.templates, kReport,
      {author, year, italicTitle, Lit(L" ("), Cased(F(kTypeOfWork), Case::kHeadline),
       F(kReportNumber, L" ^No. "), Lit(L")"), Lit(L". "), publisher, doi});
  Put(b.templates, kWebPage,
      {author, F(kYear, L"(", L""), F(kDate, L", ", L""), Lit(L"). "), italicTitle, Lit(L". "),
       F(kPublisher, L"", L". "), F(kUrl)});
  Put(b.templates, kNewspaperArticle,
      {author, F(kYear, L"(", L""), F(kDate, L", ", L""), Lit(L"). "), F(kTitle, L"", L". "),
       F(kSecondaryTitle, L"", L"", kItalic), F(kPages, L", "), Lit(L"."), doi});
  // APA 10.4 capitalizes the patent's kind with its country: "(U.S. Patent No. 3,906,934)".
  // The office that issued it is the patent's source: "U.S. Patent and Trademark Office."
  // (the Published Source, which a U.S. patent does without); the assignee is not.
  Put(b.templates, kPatent,
      {author, year, italicTitle, Lit(L" ("), Cased(F(kTypeOfWork), Case::kHeadline),
       If(kTypeOfWork, true), Lit(L"Patent", true), F(kPatentNumber, L" No. "), Lit(L")"),
       Lit(L". "), Cased(F(kSecondaryTitle, L"", L"."), Case::kAsEntered), doi});
  Put(b.templates, kDataset,
      {author, year, italicTitle, F(kVersion, L" (`Version` ", L")"), Lit(L" [Data set]. "),
       publisher, doi});
  Put(b.templates, kComputerProgram,
      {author, year, italicTitle, F(kVersion, L" (`Version` ", L")"),
       Lit(L" [Computer software]. "), publisher, doi});
  Put(b.templates, kPersonalCommunication,
      {author, year, italicTitle, F(kTypeOfWork, L" [", L"]"), Lit(L".")});
  Put(b.templates, kUnpublishedWork,
      {author, year, italicTitle, F(kTypeOfWork, L" [", L"]"), Lit(L". "), publisher, doi});
  Put(b.templates, kGenericTemplate,
      {author, year, italicTitle, F(kEdition, L" (", L" ed.)"), Lit(L". "), publisher, doi});
  CoverEveryType(b.templates);
  b.fieldSubstitutions.doiEnabled = true;
  b.fieldSubstitutions.doiGroups = {F(kUrl, L" ")};
  // One person who edited and translated the book is named once.
  b.fieldSubstitutions.editorTranslatorEnabled = true;
  b.fieldSubstitutions.editorTranslatorGroups = {F(kSubsidiaryAuthor, L"", L", Ed. & Trans.")};

  CitFmtRec& c = s.citation;
  c.citationSeparator = Text(L"; ");
  c.authorFormat = Names(1, 1, 5, {Row(2, 2, L", ", L" & ")}, EtAl(3, 1, L" et al."));
  // A republished work is cited with both years: (Kullback, 1959/1997).
  Put(c.templates, kGenericTemplate,
      {F(kAuthor, L"("), F(kOriginalPublication, L", ", L"/"), If(kOriginalPublication),
       Linked(F(kYear)), If(kOriginalPublication, true), Linked(F(kYear, L", ")),
       F(FieldIDs::kCitedPages, L", p.^pp. ", L")")});
  AuthorYearForm(c, L", p.^pp. ", F(kOriginalPublication, L"", L"/"));
  c.sort = Sort({kAuthor, kYear});
  c.abbreviatedCitationMode = 2;
  c.ambiguousInitialsFormat = 0x40 | 1;
  c.ambiguousExpandAuthors = true;
  c.ambiguousLetterFormat = 0x40 | 1;
  s.footnote.footnoteFormat = 1;
  return s;
}

// A plain author-date style: author. year. title. source volume(issue):pages.
BibStyleRec AuthorDate() {
  BibStyleRec s;
  s.info = Info(L"Author-date style", L"General", L"Author and year in citations and entries.");
  s.pageNumberFormat = 1;
  BibFmtRec& b = s.bibliography;
  b.layout.indent = 1;
  b.sort = Sort({kAuthor, kYear, kTitle});
  b.authorFormat = Names(0, 0, 1, {Row(2, 2, L", ", L" and "), Row(3, 999, L", ", L", and ")});
  b.editorFormat = Names(1, 1, 1, {Row(2, 2, L", ", L" and "), Row(3, 999, L", ", L", and ")});
  const GroupRec author = F(kAuthor, L"", L" ");
  const GroupRec year = F(kYear, L"", L". ");
  Put(b.templates, kJournalArticle,
      {author, year, F(kTitle, L"", L". "), F(kSecondaryTitle, L"", L"", kItalic), F(kVolume, L" "),
       F(kNumber, L"(", L")"), F(kPages, L":"), Lit(L".")});
  Put(b.templates, kBook,
      {author, year, F(kTitle, L"", L". ", kItalic), F(kPlacePublished, L"", L": "),
       F(kPublisher, L"", L".")});
  Put(b.templates, kBookSection,
      {author, year, F(kTitle, L"", L". "), F(kSecondaryTitle, L"In ", L"", kItalic),
       F(kSecondaryAuthor, L", edited by "), F(kPages, L", "), Lit(L". "),
       F(kPlacePublished, L"", L": "), F(kPublisher, L"", L".")});
  // A whole issue of a periodical, by its editors.
  Put(b.templates, kSerial,
      {F(kAuthor, L"", L", ed.^eds. "), year, F(kIssueTitle, L"", L". "),
       F(kTitle, L"", L"", kItalic), F(kVolume, L" "), F(kNumber, L"(", L")"), Lit(L".")});
  Put(b.templates, kGenericTemplate,
      {author, year, F(kTitle, L"", L". ", kItalic), F(kSecondaryTitle, L"", L". "),
       F(kPublisher, L"", L".")});
  CitFmtRec& c = s.citation;
  c.authorFormat = Names(1, 1, 5, {Row(2, 2, L", ", L" and ")}, EtAl(3, 1, L" et al."));
  Put(c.templates, kGenericTemplate,
      {F(kAuthor, L"("), F(kYear, L", "), F(FieldIDs::kCitedPages, L": ", L")")});
  AuthorYearForm(c, L": ");
  c.ambiguousInitialsFormat = 0x40 | 1;
  c.ambiguousLetterFormat = 0x40 | 1;
  s.footnote.footnoteFormat = 1;
  return s;
}

// What Chicago's book entry names between its title and its publication facts: who edited
// or translated it, its edition and volume, its series with the book's number in it
// ("Bollingen Series 75.").
GroupList ChicagoBookFacts() {
  return {F(kSubsidiaryAuthor, L"Edited by ", L". "),
          F(kTertiaryAuthor, L"Translated by ", L". "),
          F(kTranslatedAuthor, L"Translated by ", L". "),
          F(kEdition, L"", L" ed. "),
          F(kVolume, L"Vol. ", L". "),
          F(kNumberOfVolumes, L"", L" vols. "),
          F(kSeries),
          If(kSeries),
          Linked(F(kNumber, L" ")),
          If(kSeries),
          Lit(L". ", true)};
}

// Chicago author-date, 17th edition.
BibStyleRec ChicagoAuthorDate() {
  BibStyleRec s;
  s.info = Info(L"Chicago Manual of Style, 17th edition, author-date", L"Humanities",
                L"Author-date citations without a comma; headline-style titles.");
  s.pageNumberFormat = 4;
  s.punctuationLanguage = 1;
  // The title, quoted or italic, leads the entry; a work with translators and no author or
  // editor is listed under them (CMOS 14.103).
  s.anonymousWorks.authorFormat = 5;
  BibFmtRec& b = s.bibliography;
  b.titleCapitalization = 1;
  b.layout.indent = 1;
  // An author's undated works follow the dated ones, lettered n.d.a, n.d.b.
  b.sort = Sort({kAuthor, kSortUndatedLast, kYear, kTitle});
  b.authorFormat = Names(0, 1, 0, {Row(2, 2, L", ", L", and "), Row(3, 10, L", ", L", and ")},
                         EtAl(11, 7, L", et al."));
  b.authorFormat.repeatedAuthorFormat = 2;
  b.authorFormat.repeatedAuthorText = Text(L"\u2014\u2014\u2014");
  b.editorFormat = Names(1, 1, 0, {Row(2, 2, L", ", L" and "), Row(3, 999, L", ", L", and ")});
  const GroupRec author = F(kAuthor, L"", L". ");
  const GroupRec year = F(kYear, L"", L". ");
  const GroupRec quoted = F(kTitle, L"\u201C", L".\u201D ");
  const GroupRec italic = F(kTitle, L"", L". ", kItalic);
  const GroupRec place = F(kPlacePublished, L"", L": ");
  const GroupRec publisher = F(kPublisher, L"", L".");
  const GroupRec doi = F(kDoi, L" https://doi.org/", L".");
  // A place without a publisher ends the sentence: "2 vols. Leipzig."
  const GroupRec placeAlone = F(kPlacePublished, L"", L".");
  GroupList bookBody = ChicagoBookFacts();
  bookBody.insert(bookBody.end(), {If(kPublisher), Linked(place), If(kPublisher, true),
                                   Linked(placeAlone), publisher, doi});
  // A reprint's first year before its own: "(1959) 1997."
  const GroupRec original = F(kOriginalPublication, L"(", L") ");
  auto book = [&](GroupRec first) {
    GroupList items = {first, original, year, italic};
    items.insert(items.end(), bookBody.begin(), bookBody.end());
    return items;
  };
  Put(b.templates, kJournalArticle,
      {author, year, quoted, Cased(F(kSecondaryTitle, L"", L"", kItalic), Case::kHeadline),
       // The journal's series, as the export names it: "Journal of the Royal Statistical
       // Society, B, 289-300", "Quarterly, 3rd ser., 15: 168-90".
       Cased(F(kTertiaryTitle, L", "), Case::kAsEntered), If(kTertiaryTitle), Linked(If(kVolume)),
       Lit(L",", true),
       // The issue's month stands where its number is missing: "123 (March): e747-52",
       // "no. 2 (March)", ", March, 1-7" (the month is optional to the manual; citeproc's
       // style writes it).
       F(kVolume, L" "), If(kVolume), Linked(F(kNumber, L" (", L")")), If(kVolume),
       Linked(If(kNumber, true)), Linked(F(kDate, L" (", L")")),
       // A journal of issues without volumes: "Technometrics, no. 2: 312-14"; of neither,
       // the pages after a comma.
       If(kVolume, true), Linked(F(kNumber, L", no. ")), If(kVolume, true), Linked(If(kNumber)),
       Linked(F(kDate, L" (", L")")), If(kVolume, true), Linked(If(kNumber, true)),
       Linked(F(kDate, L", ")), If(kVolume), Linked(F(kPages, L": ")), If(kVolume, true),
       Linked(If(kNumber)), Linked(F(kPages, L": ")), If(kVolume, true), Linked(If(kNumber, true)),
       Linked(F(kPages, L", ")),
       // An article numbered in place of pages has its number where they would stand:
       // "54 (2): 5".
       If(kPages, true), Linked(If(kVolume)), Linked(F(kArticleNumber, L": ")), If(kPages, true),
       Linked(If(kVolume, true)), Linked(If(kNumber)), Linked(F(kArticleNumber, L": ")),
       If(kPages, true), Linked(If(kVolume, true)), Linked(If(kNumber, true)),
       Linked(F(kArticleNumber, L", ")), Lit(L"."), doi});
  Put(b.templates, kBook, book(author));
  Put(b.templates, kEditedBook, book(F(kAuthor, L"", L", ed.^eds. ")));
  Put(b.templates, kSerial,
      {F(kAuthor, L"", L", ed.^eds. "), year, F(kIssueTitle, L"\u201C", L".\u201D "),
       F(kTitle, L"", L"", kItalic), F(kVolume, L" "), F(kNumber, L" (", L")"), Lit(L"."), doi});
  // A part of a book: the book's edition after its editors, its volume before the pages
  // ("2nd ed., 3:422-31", "Vol. 3." without pages), then the book's series with its number
  // ("POPL '79.", "Lecture Notes in Computer Science."), then the publication facts.
  const GroupList chapter = {author,
                             year,
                             quoted,
                             F(kSecondaryTitle, L"In ", L"", kItalic),
                             F(kSecondaryAuthor, L", edited by "),
                             F(kEdition, L", ", L" ed."),
                             If(kPages),
                             Linked(F(kVolume, L", ", L":")),
                             If(kVolume),
                             Linked(If(kPages)),
                             Linked(F(kPages)),
                             If(kVolume, true),
                             Linked(F(kPages, L", ")),
                             If(kPages, true),
                             Linked(F(kVolume, L". Vol. ")),
                             Lit(L". "),
                             F(kTertiaryTitle),
                             If(kTertiaryTitle),
                             Linked(F(kNumber, L" ")),
                             If(kTertiaryTitle),
                             Lit(L". ", true),
                             place,
                             publisher,
                             doi};
  Put(b.templates, kBookSection, chapter);
  Put(b.templates, kConferencePaper, chapter);
  Put(b.templates, kThesis, {author, year, quoted, F(kTypeOfWork, L"", L", "), publisher, doi});
  Put(b.templates, kReport,
      {author, year, quoted, F(kTypeOfWork), F(kReportNumber, L" "), Lit(L". "), place, publisher,
       doi});
  Put(b.templates, kWebPage,
      {author, year, quoted, F(kPublisher, L"", L". "), F(kDate, L"", L", "), F(kYear, L"", L". "),
       F(kUrl, L"", L".")});
  Put(b.templates, kNewspaperArticle,
      {author, year, quoted, F(kSecondaryTitle, L"", L"", kItalic), F(kDate, L", ", L""), Lit(L"."),
       F(kUrl, L" ", L".")});
  // The patent's number and kind, and the day it was issued.
  Put(b.templates, kPatent,
      {author, year, Cased(italic, Case::kAsEntered), F(kPatentNumber), F(kTypeOfWork, L". "),
       F(kDate, L", issued "), If(kDate), Linked(F(kYear, L", ")), If(kDate, true),
       Linked(F(kYear, L", issued ")), Lit(L"."), doi});
  Put(b.templates, kDataset, {author, year, quoted, F(kPublisher, L"", L"."), doi});
  Put(b.templates, kComputerProgram,
      {author, year, F(kTitle, L"", L"", kItalic), F(kVersion, L" (version ", L")"), Lit(L". "),
       F(kPublisher, L"", L"."), doi});
  Put(b.templates, kUnpublishedWork,
      {author, year, F(kTitle, L"\u201C", L".\u201D"), F(kTypeOfWork, L" ", L"."), doi});
  Put(b.templates, kGenericTemplate,
      {author, year, quoted, F(kEdition, L"", L" ed. "), place, publisher, doi});
  CoverEveryType(b.templates);
  b.fieldSubstitutions.doiEnabled = true;
  b.fieldSubstitutions.doiGroups = {F(kUrl, L" ", L".")};
  // One person who edited and translated the book is named once.
  b.fieldSubstitutions.editorTranslatorEnabled = true;
  b.fieldSubstitutions.editorTranslatorGroups = {
      F(kSubsidiaryAuthor, L"Edited and translated by ", L". ")};
  CitFmtRec& c = s.citation;
  c.authorFormat = Names(1, 1, 5, {Row(2, 2, L", ", L" and "), Row(3, 3, L", ", L", and ")},
                         EtAl(4, 1, L" et al."));
  Put(c.templates, kGenericTemplate,
      {F(kAuthor, L"("), F(kOriginalPublication, L" [", L"]"), F(kYear, L" "),
       F(FieldIDs::kCitedPages, L", ", L")")});
  AuthorYearForm(c, L", ", F(kOriginalPublication, L"[", L"] "));
  c.sort = Sort({}, 1);
  c.ambiguousInitialsFormat = 0x40 | 1;
  // Works of one first author and year with other coauthors are told apart by more names,
  // not letters: the letters are for the same authors' works.
  c.ambiguousExpandAuthors = true;
  c.ambiguousLetterFormat = 0x40 | 1;
  c.undatedLetterForm = 1;  // n.d.a, n.d.b
  s.footnote.footnoteFormat = 1;
  return s;
}

// --- numbered styles

// Vancouver (the uniform requirements for medical journals): numbers in order of
// citation, names as "Family II", the first six authors then et al.
BibStyleRec Vancouver() {
  BibStyleRec s;
  s.info = Info(L"Vancouver (uniform requirements for biomedical journals)", L"Medicine",
                L"Numbered in order of first citation.");
  s.pageNumberFormat = 2;
  BibFmtRec& b = s.bibliography;
  b.titleCapitalization = 2;  // sentence style, as APA's
  // Journals by their abbreviations, without periods, as the NLM writes them.
  s.journalNames.format = 2;
  s.journalNames.stripPeriods = true;
  b.sort = Sort({}, 2);
  b.startWith = {F(FieldIDs::kBibliographyNumber, L"", L". ")};
  b.authorFormat = Names(2, 2, 4, {Row(2, 999, L", ", L", ")}, EtAl(7, 6, L", et al."));
  b.editorFormat = Names(2, 2, 4, {Row(2, 999, L", ", L", ")}, EtAl(7, 6, L", et al."));
  const GroupRec author = F(kAuthor, L"", L". ");
  const GroupRec place = F(kPlacePublished, L"", L": ");
  const GroupRec publisher = F(kPublisher, L"", L"; ");
  const GroupRec yearEnd = F(kYear, L"", L".");
  const GroupRec available = F(kUrl, L" Available from: ");
  // A work read on the Internet says so after its journal or title.
  const GroupList internet = {If(kUrl), Lit(L" [Internet]", true)};
  Put(b.templates, kJournalArticle,
      {author, F(kTitle, L"", L". "), F(kSecondaryTitle), internet[0], internet[1], Lit(L". "),
       F(kYear), F(kDate, L" "), F(kAccessDate, L" [cited ", L"]"), F(kVolume, L";"), If(kVolume),
       Linked(F(kNumber, L"(", L")")),
       // An issue without a volume: "1995;(320):110-4"; neither: "1993:325-33".
       If(kVolume, true), Linked(F(kNumber, L";(", L")")), F(kPages, L":"),
       // An article numbered in place of pages: "2007 Apr;54(2):5".
       If(kPages, true), Linked(F(kArticleNumber, L":")), Lit(L"."), available});
  // The series and the volume in it close the entry: "(Series; vol. 2)."
  // A place without a publisher: "Leipzig; 1885-1888."
  const GroupList placeAndPublisher = {If(kPublisher), Linked(place), If(kPublisher, true),
                                       Linked(F(kPlacePublished, L"", L"; ")), publisher};
  auto join = [](std::initializer_list<GroupList> parts) {
    GroupList all;
    for (const GroupList& part : parts)
      all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  // A book in a series numbers its volume in the series' parenthesis, unless the series
  // has its own number: "(Classical waters; vol. 2)"; a book of no series: "Vol. 61.".
  // A book read on the Internet: "Title [Internet]. ... Available from: URL".
  // A volume's part: "Vol. 7, Pt. 2.", the volume's headline mark capitalizing its word.
  const GroupRec volume = Cased(F(kVolume, L"Vol. ", L". "), Case::kHeadline);
  const GroupList volumeOrSeries = {If(kSeries, true), Linked(volume), If(kSeries),
                                    Linked(If(kNumber)), Linked(volume)};
  const GroupList seriesEnd = {
      Lit(L" ("),        F(kSeries),          F(kNumber, L"; vol. "),
      If(kNumber, true), Linked(If(kSeries)), Linked(F(kVolume, L"; vol. ")),
      Lit(L")"),         Lit(L"."),           available};
  // Translators follow the title and edition as the other secondary authors do: "Solotaroff
  // L, translator."; one person in both roles is named once.
  const GroupList translators = {F(kTertiaryAuthor, L"", L", translator.^translators. "),
                                 F(kTranslatedAuthor, L"", L", translator.^translators. ")};
  b.fieldSubstitutions.editorTranslatorEnabled = true;
  b.fieldSubstitutions.editorTranslatorGroups = {
      F(kSubsidiaryAuthor, L"", L", editor^editors and translator.^translators. ")};
  Put(b.templates, kBook,
      join({{author, F(kTitle), internet[0], internet[1], Lit(L". "), F(kEdition, L"", L" ed. "),
             F(kSubsidiaryAuthor, L"", L", editor.^editors. ")},
            translators,
            volumeOrSeries,
            placeAndPublisher,
            // The book's length, or the pages cited of it: "528 p.", "p. 410-4.".
            {yearEnd, If(kPages), Lit(L" ", true), Linked(F(kPages, L"^p. ", L" p.^"))},
            seriesEnd}));
  Put(b.templates, kEditedBook,
      join({{F(kAuthor, L"", L", editor.^editors. "), F(kTitle), internet[0], internet[1],
             Lit(L". "), F(kEdition, L"", L" ed. ")},
            translators,
            volumeOrSeries,
            placeAndPublisher,
            {yearEnd},
            seriesEnd}));
  // A whole issue is dated as an article is: "1996 Nov;39(11)."
  Put(b.templates, kSerial,
      {F(kAuthor, L"", L", editor.^editors. "), F(kIssueTitle, L"", L". "), F(kTitle, L"", L". "),
       F(kYear), F(kDate, L" "), F(kVolume, L";"), F(kNumber, L"(", L")"), Lit(L"."), available});
  // A part of a book or of proceedings: the book's edition after its title, the series and
  // its volume at the end, "[Internet]" and the address for one read online.
  const GroupList chapter = {author,
                             F(kTitle, L"", L". "),
                             Lit(L"In: "),
                             F(kSecondaryAuthor, L"", L", editor.^editors. "),
                             F(kSecondaryTitle),
                             If(kSecondaryTitle),
                             Linked(internet[0]),
                             internet[1],
                             Lit(L". "),
                             F(kEdition, L"", L" ed. "),
                             place,
                             publisher,
                             yearEnd,
                             F(kPages, L" p. ", L"."),
                             If(kTertiaryTitle),
                             Lit(L" (", true),
                             Linked(F(kTertiaryTitle)),
                             Linked(F(kNumber, L"; vol. ")),
                             Linked(If(kNumber, true)),
                             Linked(F(kVolume, L"; vol. ")),
                             If(kTertiaryTitle),
                             Lit(L").", true),
                             available};
  Put(b.templates, kBookSection, chapter);
  Put(b.templates, kConferencePaper, chapter);
  // A thesis's place is seldom printed on it and stands in brackets: "[Uppsala]:".
  Put(b.templates, kThesis,
      {author, F(kTitle), F(kTypeOfWork, L" [", L"]"), Lit(L". "), F(kPlacePublished, L"[", L"]: "),
       publisher, yearEnd});
  Put(b.templates, kReport,
      {author, F(kTitle), internet[0], internet[1], Lit(L". "), place, publisher, yearEnd,
       F(kReportNumber, L" Report No.: ", L"."), available});
  Put(b.templates, kWebPage,
      {author, F(kTitle, L"", L" [Internet]. "), place, publisher, F(kYear),
       F(kAccessDate, L" [cited ", L"]"), Lit(L"."), available});
  Put(b.templates, kNewspaperArticle,
      {author, F(kTitle, L"", L". "), F(kSecondaryTitle, L"", L". "), F(kYear), F(kDate, L" "),
       F(kPages, L";Sect. "), Lit(L"."), available});
  // Citing Medicine's patent: its inventors and assignee, the office and kind with the number
  // as the office prints it, and the day of issue: "Cho ST, inventor; Northbank Inc.,
  // assignee. Title. United States patent US 6,980,855. 2005 Dec 27." The Assignee is the
  // patent's Publisher field.
  Put(b.templates, kPatent,
      {F(kAuthor, L"", L", inventor^inventors"), F(kPublisher, L"; ", L", assignee"), Lit(L". "),
       F(kTitle, L"", L". "), F(kTypeOfWork, L"", L" "), F(kPatentNumber, L"", L". "), F(kYear),
       F(kDate, L" "), Lit(L".")});
  Put(b.templates, kDataset,
      {author, F(kTitle), internet[0], internet[1], Lit(L". "), publisher, yearEnd, available});
  Put(b.templates, kComputerProgram,
      {author, F(kTitle, L"", L" [Internet]. "), publisher, yearEnd, available});
  Put(b.templates, kGenericTemplate,
      {author, F(kTitle), internet[0], internet[1], Lit(L". "), place, publisher, yearEnd,
       available});
  CoverEveryType(b.templates);
  CitFmtRec& c = s.citation;
  c.citationSeparator = Text(L",");
  c.authorFormat = Names(2, 2, 5, {Row(2, 2, L", ", L" and ")}, EtAl(3, 1, L" et al."));
  Put(c.templates, kGenericTemplate, {F(FieldIDs::kBibliographyNumber, L"(", L")")});
  c.sort = Sort({}, 2);
  s.footnote.footnoteFormat = 1;
  return s;
}

// A numbered style after the engineering journals: [n] in citation order, initials first.
BibStyleRec Numbered() {
  BibStyleRec s;
  s.info = Info(L"Numbered style", L"General", L"Bracketed numbers in order of citation.");
  s.pageNumberFormat = 1;
  s.punctuationLanguage = 1;
  BibFmtRec& b = s.bibliography;
  b.sort = Sort({}, 2);
  b.layout.indent = 3;
  b.startWith = {F(FieldIDs::kBibliographyNumber, L"[", L"]\t")};
  b.authorFormat = Names(1, 1, 1, {Row(2, 2, L", ", L" and "), Row(3, 6, L", ", L", and ")},
                         EtAl(7, 1, L" {i}et al.{/i}"));
  b.editorFormat = b.authorFormat;
  const GroupRec author = F(kAuthor, L"", L", ");
  Put(b.templates, kJournalArticle,
      {author, F(kTitle, L"\u201C", L",\u201D "), F(kSecondaryTitle, L"", L"", kItalic),
       F(kVolume, L", vol. "), F(kNumber, L", no. "), F(kPages, L", p.^pp. "), F(kYear, L", "),
       Lit(L"."), F(kDoi, L" doi: ", L".")});
  Put(b.templates, kBook,
      {author, F(kTitle, L"", L". ", kItalic), F(kPlacePublished, L"", L": "),
       F(kPublisher, L"", L", "), F(kYear, L"", L".")});
  Put(b.templates, kBookSection,
      {author, F(kTitle, L"\u201C", L",\u201D "), F(kSecondaryTitle, L"in ", L"", kItalic),
       F(kSecondaryAuthor, L", ", L", Ed.^Eds."), Lit(L" "), F(kPlacePublished, L"", L": "),
       F(kPublisher, L"", L", "), F(kYear, L""), F(kPages, L", p.^pp. "), Lit(L".")});
  Put(b.templates, kSerial,
      {F(kAuthor, L"", L", Ed.^Eds., "), F(kIssueTitle, L"\u201C", L",\u201D "),
       F(kTitle, L"", L"", kItalic), F(kVolume, L", vol. "), F(kNumber, L", no. "), F(kYear, L", "),
       Lit(L".")});
  Put(b.templates, kGenericTemplate,
      {author, F(kTitle, L"", L", ", kItalic), F(kPublisher, L"", L", "), F(kYear, L"", L".")});
  CitFmtRec& c = s.citation;
  c.citationSeparator = Text(L", ");
  c.authorFormat = Names(2, 2, 5, {Row(2, 2, L", ", L" and ")}, EtAl(3, 1, L" et al."));
  Put(c.templates, kGenericTemplate, {F(FieldIDs::kBibliographyNumber, L"[", L"]")});
  c.sort = Sort({}, 2);
  s.footnote.footnoteFormat = 1;
  return s;
}

// --- notes and bibliography

struct NotesOptions {
  bool mhra = false;  // single quotes, no final period, page ranges in full
};

// Chicago notes-bibliography (and its Turabian and MHRA kin): full notes the first time,
// short notes after, Ibid. for the work just cited.
BibStyleRec NotesBibliography(const NotesOptions& options) {
  BibStyleRec s;
  const bool mhra = options.mhra;
  const std::wstring open = mhra ? L"\u2018" : L"\u201C";
  const std::wstring close = mhra ? L"\u2019" : L"\u201D";
  // Chicago puts a title's comma or period inside the quotation marks, MHRA outside.
  const std::wstring closeComma = mhra ? close + L", " : L"," + close + L" ";
  const std::wstring closePeriod = mhra ? close + L", " : L"." + close + L" ";
  s.pageNumberFormat = mhra ? 1 : 4;
  s.anonymousWorks.authorFormat = mhra ? 1 : 5;  // CMOS 14.103: under the translators

  BibFmtRec& b = s.bibliography;
  b.titleCapitalization = 1;
  b.layout.indent = 1;
  b.sort = Sort({kAuthor, kTitle});
  b.authorFormat = Names(0, 1, 0, {Row(2, 2, L", ", L", and "), Row(3, 10, L", ", L", and ")},
                         EtAl(11, 7, L", et al."));
  b.editorFormat = Names(1, 1, 0, {Row(2, 2, L", ", L" and "), Row(3, 999, L", ", L", and ")});
  const std::wstring end = mhra ? L"" : L".";
  const std::wstring sep = mhra ? L", " : L". ";
  const GroupRec author = F(kAuthor, L"", sep);
  if (mhra) {
    Put(b.templates, kJournalArticle,
        {author, F(kTitle, open, closeComma), F(kSecondaryTitle, L"", L"", kItalic),
         F(kVolume, L", "), F(kYear, L" (", L")"), F(kPages, L", "), Lit(end)});
    Put(b.templates, kBook,
        {author, F(kTitle, L"", L"", kItalic), F(kPlacePublished, L" (", L": "),
         F(kPublisher, L"", L", "), F(kYear, L"", L")"), Lit(end)});
  } else {
    Put(b.templates, kJournalArticle,
        {author, F(kTitle, open, closePeriod), F(kSecondaryTitle, L"", L"", kItalic),
         F(kVolume, L" "), F(kNumber, L", no. "), F(kYear, L" (", L")"), F(kPages, L": "),
         Lit(L"."), F(kDoi, L" https://doi.org/", L".")});
    GroupList book = {author, F(kTitle, L"", L". ", kItalic)};
    const GroupList facts = ChicagoBookFacts();
    book.insert(book.end(), facts.begin(), facts.end());
    book.insert(book.end(),
                {F(kPlacePublished, L"", L": "), F(kPublisher, L"", L", "), F(kYear, L"", L".")});
    Put(b.templates, kBook, book);
  }
  Put(b.templates, kBookSection,
      {author, F(kTitle, open, mhra ? closeComma : closePeriod),
       F(kSecondaryTitle, mhra ? L"in " : L"In ", L"", kItalic), F(kSecondaryAuthor, L", ed. by "),
       F(kPlacePublished, L" (", L": "), F(kPublisher, L"", L", "), F(kYear, L"", L")"),
       F(kPages, L", "), Lit(end)});
  Put(b.templates, kThesis,
      {author, F(kTitle, open, mhra ? close + L" " : L"." + close + L" "),
       F(kTypeOfWork, mhra ? L"(unpublished " : L"", mhra ? L", " : L", "),
       F(kPublisher, L"", mhra ? L", " : L", "), F(kYear, L"", mhra ? L")" : L""), Lit(end)});
  Put(b.templates, kSerial,
      {F(kAuthor, L"", mhra ? L", ed.^eds., " : L", ed.^eds. "),
       F(kIssueTitle, open, mhra ? closeComma : closePeriod), F(kTitle, L"", L"", kItalic),
       F(kVolume, mhra ? L", " : L" "), F(kNumber, L", no. "), F(kYear, L" (", L")"), Lit(end)});
  Put(b.templates, kGenericTemplate,
      {author, F(kTitle, L"", L"", kItalic), F(kPublisher, sep), F(kYear, L", "), Lit(end)});
  if (!mhra) {
    // One person who edited and translated the book is named once.
    b.fieldSubstitutions.editorTranslatorEnabled = true;
    b.fieldSubstitutions.editorTranslatorGroups = {
        F(kSubsidiaryAuthor, L"Edited and translated by ", L". ")};
  }

  FootFmtRec& f = s.footnote;
  f.footnoteFormat = 2;
  f.titleCapitalization = 1;
  f.footnoteSeparator = Text(L"; ");
  f.authorFormat = Names(1, 1, 0, {Row(2, 2, L", ", L" and "), Row(3, 3, L", ", L", and ")},
                         EtAl(4, 1, L" et al."));
  f.editorFormat = f.authorFormat;
  const GroupRec noteAuthor = F(kAuthor, L"", L", ");
  // MHRA gives the pages cited after the range of an article, in parentheses.
  const GroupRec pages = F(FieldIDs::kCitedPages, mhra ? L", p.^pp. " : L", ");
  if (mhra) {
    Put(f.templates, kJournalArticle,
        {noteAuthor, F(kTitle, open, closeComma), F(kSecondaryTitle, L"", L"", kItalic),
         F(kVolume, L", "), F(kYear, L" (", L")"), F(kPages, L", "),
         F(FieldIDs::kCitedPages, L" (p.^pp. ", L")"), Lit(L".")});
  } else {
    Put(f.templates, kJournalArticle,
        {noteAuthor, F(kTitle, open, closeComma), F(kSecondaryTitle, L"", L"", kItalic),
         F(kVolume, L" "), F(kNumber, L", no. "), F(kYear, L" (", L")"),
         F(FieldIDs::kCitedPages, L": "), Lit(L".")});
  }
  if (mhra) {
    Put(f.templates, kBook,
        {noteAuthor, F(kTitle, L"", L"", kItalic), F(kPlacePublished, L" (", L": "),
         F(kPublisher, L"", L", "), F(kYear, L"", L")"), pages, Lit(L".")});
  } else {
    Put(f.templates, kBook,
        {noteAuthor, F(kTitle, L"", L"", kItalic), F(kSubsidiaryAuthor, L", ed. "),
         F(kTertiaryAuthor, L", trans. "), F(kTranslatedAuthor, L", trans. "),
         F(kEdition, L", ", L" ed."), F(kVolume, L", vol. "), F(kPlacePublished, L" (", L": "),
         F(kPublisher, L"", L", "), F(kYear, L"", L")"), pages, Lit(L".")});
    f.fieldSubstitutions.editorTranslatorEnabled = true;
    f.fieldSubstitutions.editorTranslatorGroups = {F(kSubsidiaryAuthor, L", ed. and trans. ")};
  }
  Put(f.templates, kBookSection,
      {noteAuthor, F(kTitle, open, closeComma), F(kSecondaryTitle, L"in ", L"", kItalic),
       F(kSecondaryAuthor, L", ed. "), F(kPlacePublished, L" (", L": "), F(kPublisher, L"", L", "),
       F(kYear, L"", L")"), pages, Lit(L".")});
  Put(f.templates, kThesis,
      {noteAuthor, F(kTitle, open, close + L" "), F(kTypeOfWork, L"(", L", "),
       F(kPublisher, L"", L", "), F(kYear, L"", L")"), pages, Lit(L".")});
  Put(f.templates, kSerial,
      {F(kAuthor, L"", L", ed.^eds., "), F(kIssueTitle, open, closeComma),
       F(kTitle, L"", L"", kItalic), F(kVolume, mhra ? L", " : L" "), F(kNumber, L", no. "),
       F(kYear, L" (", L")"), F(FieldIDs::kCitedPages, L": "), Lit(L".")});
  Put(f.templates, kGenericTemplate,
      {noteAuthor, F(kTitle, L"", L"", kItalic), F(kPublisher, L" (", L", "), F(kYear, L"", L")"),
       pages, Lit(L".")});

  RepeatRefsRec& r = f.repeatedCitations;
  r.useShortForm = true;
  r.repeatedSourceFormat = 2;  // another work of the same book is written in full
  Put(r.shortForm.templates, kJournalArticle,
      {noteAuthor, F(kShortTitle, open, mhra ? close : L"," + close),
       F(FieldIDs::kCitedPages, mhra ? L", p.^pp. " : L" "), Lit(L".")});
  Put(r.shortForm.templates, kBookSection,
      {noteAuthor, F(kShortTitle, open, mhra ? close : L"," + close),
       F(FieldIDs::kCitedPages, mhra ? L", p.^pp. " : L" "), Lit(L".")});
  Put(r.shortForm.templates, kGenericTemplate,
      {noteAuthor, F(kShortTitle, L"", L"", kItalic), pages, Lit(L".")});
  r.repeatedRefText = Text(L"Ibid.");

  CitFmtRec& c = s.citation;
  c.authorFormat = Names(1, 1, 5, {Row(2, 2, L", ", L" and "), Row(3, 3, L", ", L", and ")},
                         EtAl(4, 1, L" et al."));
  Put(c.templates, kGenericTemplate,
      {F(kAuthor, L"("), F(kYear, L" "), F(FieldIDs::kCitedPages, L", ", L")")});
  AuthorYearForm(c, L", ");
  return s;
}

BibStyleRec ChicagoFootnote() {
  BibStyleRec s = NotesBibliography({});
  s.info = Info(L"Chicago Manual of Style, 17th edition, notes and bibliography", L"Humanities",
                L"Full notes at first citation, short notes after, Ibid. for the work just "
                L"cited; repeated authors in the bibliography as a 3-em dash.");
  s.bibliography.authorFormat.repeatedAuthorFormat = 2;
  s.bibliography.authorFormat.repeatedAuthorText = Text(L"\u2014\u2014\u2014");
  return s;
}

BibStyleRec TurabianBibliography() {
  BibStyleRec s = NotesBibliography({});
  s.info = Info(L"Turabian, 9th edition, notes and bibliography", L"Humanities",
                L"The student form of the Chicago notes style.");
  return s;
}

BibStyleRec Mhra() {
  BibStyleRec s = NotesBibliography({.mhra = true});
  s.info = Info(L"Modern Humanities Research Association, 3rd edition", L"Humanities",
                L"Notes with single quotation marks; no final full stop in the bibliography.");
  return s;
}

// --- application styles

// The entry of the author-date style followed by the abstract in a paragraph of its own.
BibStyleRec Annotated() {
  BibStyleRec s = AuthorDate();
  s.info = Info(L"Annotated bibliography", L"General",
                L"Each entry with its abstract; the style used when none is chosen.");
  s.bibliography.endWith = {F(kAbstract, L"\r")};
  return s;
}

// Every field of the reference with its name, one a line.
BibStyleRec ShowAllFields() {
  BibStyleRec s;
  s.info = Info(L"All fields of each reference", L"General",
                L"Every field that holds text, with the field's name.");
  s.bibliography.authorFormat = Names(0, 0, 0, {Row(2, 999, L"; ", L"; ")});
  s.bibliography.editorFormat = s.bibliography.authorFormat;
  // The labels are field names, quoted so that the editor reads them as text.
  GroupList items = {F(FieldIDs::kReferenceType, L"{b}`Reference Type:`{/b} "),
                     F(FieldIDs::kRecordNumber, L"\r{b}`Record Number:`{/b} ")};
  for (const StyleField& field : AllStyleFields()) {
    if (field.local == FieldIDs::kRecordNumber) continue;
    items.push_back(F(field.local, L"\r{b}`" + std::wstring(field.name) + L":`{/b} "));
  }
  Put(s.bibliography.templates, kGenericTemplate, items);
  s.bibliography.startWith = {};
  Put(s.citation.templates, kGenericTemplate,
      {F(kAuthor, L"{", L", "), F(kYear, L"", L" "), F(FieldIDs::kRecordNumber, L"#", L"}")});
  s.footnote.footnoteFormat = 1;
  return s;
}

// The reference panel's summary: the fields that tell a reference at a glance, each on a
// line of its own under its name, the authors on one line.
BibStyleRec SummaryDisplay() {
  BibStyleRec s;
  s.info = Info(L"Summary of a reference", L"General",
                L"The reference panel's summary: authors, year, title, where it appeared.");
  s.bibliography.authorFormat = Names(0, 0, 0, {Row(2, 999, L"; ", L"; ")});
  s.bibliography.editorFormat = s.bibliography.authorFormat;
  auto lines = [](const wchar_t* secondaryTitle) {
    GroupList items;
    const std::pair<std::int32_t, const wchar_t*> rows[] = {
        {kAuthor, L"Author"}, {kYear, L"Year"},
        {kTitle, L"Title"},   {kSecondaryTitle, secondaryTitle},
        {kVolume, L"Volume"}, {kNumber, L"Number"},
        {kPages, L"Pages"}};
    for (const auto& [field, label] : rows)
      items.push_back(
          F(field, std::wstring(items.empty() ? L"" : L"\r") + L"{b}`" + label + L":`{/b} "));
    return items;
  };
  Put(s.bibliography.templates, kGenericTemplate, lines(L"Secondary Title"));
  Put(s.bibliography.templates, 0, lines(L"Journal"));
  Put(s.bibliography.templates, 2, lines(L"Book Title"));
  s.bibliography.startWith = {};
  Put(s.citation.templates, kGenericTemplate,
      {F(kAuthor, L"{", L", "), F(kYear, L"", L" "), F(FieldIDs::kRecordNumber, L"#", L"}")});
  return s;
}

}  // namespace

BibStyleRec MakeSummaryLayout() {
  return AsRead(SummaryDisplay());
}

BibStyleRec MakeDefaultStyle() {
  BibStyleRec s = AuthorDate();
  s.info = Info(L"New output style", L"General",
                L"The starting point of new styles: author-date citations and entries.");
  return AsRead(s);
}

std::vector<NamedStyle> MakeBuiltInStyles() {
  std::vector<NamedStyle> styles = {
      {L"Annotated", Annotated()},
      {L"APA 7th", Apa7()},
      {L"Author-Date", AuthorDate()},
      {L"Chicago 17th Author-Date", ChicagoAuthorDate()},
      {L"Chicago 17th Footnote", ChicagoFootnote()},
      {L"MHRA 3rd", Mhra()},
      {L"Numbered", Numbered()},
      {L"Show All Fields", ShowAllFields()},
      {L"Turabian 9th Bibliography", TurabianBibliography()},
      {L"Vancouver", Vancouver()},
  };
  for (NamedStyle& named : styles) {
    // Show All Fields writes every type alike, with its generic template.
    if (named.name != L"Show All Fields") {
      CoverEveryType(named.style.bibliography.templates);
      if (!named.style.footnote.templates.empty()) CoverEveryType(named.style.footnote.templates);
    }
    named.style = AsRead(named.style);
  }
  return styles;
}

}  // namespace Ovalith::BuiltInStyles
