#include "engine/src/import/BibTexReader.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "HVServices/RefTypeIds.h"
#include "engine/src/import/ImportLimits.h"
#include "engine/src/import/ImportText.h"
#include "engine/src/import/LatexText.h"
#include "engine/src/import/NameParser.h"
#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/InParts.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/src/storage/VolumePart.h"

namespace OZ::Import {

using Store::FieldId;
using Store::Fields;
using Store::RecordData;
using Store::Status;
using Store::StyledText;
using Store::TextCodec;
using Store::TypeId;

namespace {

std::wstring lower(std::wstring_view s) {
  std::wstring out(s);
  for (wchar_t& c : out)
    c = static_cast<wchar_t>(std::towlower(c));
  return out;
}

bool isNameChar(wchar_t c) {
  return !std::iswspace(c) && c != L'{' && c != L'}' && c != L'(' && c != L')' && c != L',' &&
         c != L'=' && c != L'#' && c != L'"' && c != L'%';
}

// The reference type of an entry type; the mapping is in docs/import-mapping.md.
TypeId typeOf(std::wstring_view entryType) {
  using T = HVServices::RefTypes;
  static const std::map<std::wstring, TypeId, std::less<>> kTypes = {
      {L"article", T::kJournalArticle},
      {L"suppperiodical", T::kJournalArticle},
      {L"book", T::kBook},
      {L"mvbook", T::kBook},
      {L"booklet", T::kGeneric},
      {L"inbook", T::kBookSection},
      {L"bookinbook", T::kBookSection},
      {L"suppbook", T::kBookSection},
      {L"incollection", T::kBookSection},
      {L"suppcollection", T::kBookSection},
      {L"inreference", T::kBookSection},
      {L"collection", T::kEditedBook},
      {L"mvcollection", T::kEditedBook},
      {L"inproceedings", T::kConferencePaper},
      {L"conference", T::kConferencePaper},
      {L"proceedings", T::kConferenceProceedings},
      {L"mvproceedings", T::kConferenceProceedings},
      {L"phdthesis", T::kThesis},
      {L"mastersthesis", T::kThesis},
      {L"thesis", T::kThesis},
      {L"techreport", T::kReport},
      {L"report", T::kReport},
      {L"unpublished", T::kUnpublishedWork},
      {L"online", T::kWebPage},
      {L"www", T::kWebPage},
      {L"electronic", T::kWebPage},
      {L"patent", T::kPatent},
      {L"dataset", T::kDataset},
      {L"software", T::kComputerProgram},
      {L"periodical", T::kSerial},
      {L"reference", T::kEncyclopedia},
      {L"mvreference", T::kEncyclopedia},
      {L"misc", T::kGeneric},
      {L"manual", T::kBook}};
  auto it = kTypes.find(entryType);
  return it == kTypes.end() ? T::kGeneric : it->second;
}

// Where a field goes whatever the type; fields whose place depends on the type
// are placed by fieldFor.
FieldId fieldOf(std::wstring_view name) {
  static const std::map<std::wstring, FieldId, std::less<>> kFields = {
      {L"title", Fields::kTitle},
      {L"author", Fields::kAuthor},
      {L"journal", Fields::kSecondaryTitle},
      {L"journaltitle", Fields::kSecondaryTitle},
      {L"booktitle", Fields::kSecondaryTitle},
      {L"year", Fields::kYear},
      {L"volume", Fields::kVolume},
      {L"issue", Fields::kNumber},
      {L"pages", Fields::kPages},
      {L"publisher", Fields::kPublisher},
      {L"address", Fields::kPlacePublished},
      {L"location", Fields::kPlacePublished},
      {L"edition", Fields::kEdition},
      {L"isbn", Fields::kIsbn},
      {L"issn", Fields::kIsbn},
      {L"isrn", Fields::kIsbn},
      {L"doi", Fields::kDoi},
      {L"url", Fields::kUrl},
      {L"abstract", Fields::kAbstract},
      {L"keywords", Fields::kKeywords},
      {L"note", Fields::kNotes},
      {L"annote", Fields::kNotes},
      {L"annotation", Fields::kNotes},
      {L"addendum", Fields::kNotes},
      {L"type", Fields::kTypeOfWork},
      {L"chapter", Fields::kSection},
      {L"language", Fields::kLanguage},
      {L"langid", Fields::kLanguage},
      {L"urldate", Fields::kAccessDate},
      {L"school", Fields::kPublisher},
      {L"institution", Fields::kPublisher},
      {L"organization", Fields::kPublisher},
      {L"holder", Fields::kPublisher},
      {L"shorttitle", Fields::kShortTitle},
      {L"shortjournal", Fields::kAlternateTitle},
      {L"volumes", Fields::kNumberOfVolumes},
      {L"origdate", Fields::kOriginalPublication},
      {L"origyear", Fields::kOriginalPublication},
      {L"eventtitle", Fields::kSecondaryTitle},
      {L"venue", Fields::kPlacePublished},
      {L"maintitle", Fields::kTertiaryTitle},
      {L"issuetitle", Fields::kTertiaryTitle},
      {L"pubstate", Fields::kNotes},
      {L"howpublished", Fields::kPublisher},
      {L"editor", Fields::kSecondaryAuthor},
      {L"translator", Fields::kTranslatedAuthor},
      {L"series", Fields::kTertiaryTitle},
      {L"number", Fields::kNumber},
      {L"version", Fields::kEdition},
      {L"pagetotal", Fields::kPages},
      {L"eprint", Fields::kAccessionNumber}};
  auto it = kFields.find(name);
  return it == kFields.end() ? 0 : it->second;
}

// The field of an entry's value in a record of that type.
FieldId fieldFor(TypeId type, std::wstring_view name) {
  using T = HVServices::RefTypes;
  const bool bookLike = type == T::kBook || type == T::kEditedBook;
  if (name == L"editor")
    return type == T::kBook ? Fields::kSubsidiaryAuthor : Fields::kSecondaryAuthor;
  if (name == L"translator")
    return type == T::kBook || type == T::kGeneric ? Fields::kTertiaryAuthor
                                                   : Fields::kTranslatedAuthor;
  if (name == L"series")
    return bookLike || type == T::kReport || type == T::kWebPage || type == T::kUnpublishedWork
               ? Fields::kSecondaryTitle
               : Fields::kTertiaryTitle;
  // A report's and a patent's number is the number of the document, not an issue.
  if (name == L"number")
    return type == T::kReport || type == T::kPatent ? Fields::kIsbn : Fields::kNumber;
  if (name == L"version")
    return type == T::kDataset || type == T::kComputerProgram ? Fields::kVolume : Fields::kEdition;
  if (name == L"pagetotal") return bookLike ? Fields::kPages : 0;
  // An article's number in place of pages: biblatex's eid, the ACM's articleno.
  if (name == L"eid" || name == L"articleno")
    return type == T::kJournalArticle ? Fields::kCustom4 : 0;
  return fieldOf(name);
}

// Values of biblatex's "type" field that name a kind of work by a key of its own.
std::wstring typeOfWork(const std::wstring& value) {
  static const std::map<std::wstring, std::wstring, std::less<>> kKeys = {
      {L"phdthesis", L"PhD thesis"},
      {L"mathesis", L"Master's thesis"},
      {L"mastersthesis", L"Master's thesis"},
      {L"candthesis", L"Candidate thesis"},
      {L"techreport", L"Technical report"},
      {L"resreport", L"Research report"},
      {L"software", L"Computer software"},
      {L"datacd", L"Data CD"},
      {L"audiocd", L"Audio CD"},
      {L"patent", L"Patent"},
      {L"patentde", L"German patent"},
      {L"patenteu", L"European patent"},
      {L"patentfr", L"French patent"},
      {L"patentuk", L"British patent"},
      {L"patentus", L"U.S. patent"},
      {L"patreq", L"Patent request"},
      {L"patreqde", L"German patent request"},
      {L"patreqeu", L"European patent request"},
      {L"patreqfr", L"French patent request"},
      {L"patrequk", L"British patent request"},
      {L"patrequs", L"U.S. patent request"}};
  auto it = kKeys.find(lower(value));
  return it == kKeys.end() ? value : it->second;
}

// A journal's series as biblatex names it, a key ("newseries") or a number ("3"), in words;
// other series stay as written.
std::wstring journalSeries(const std::wstring& value) {
  const std::wstring key = lower(value);
  if (key == L"newseries") return L"New series";
  if (key == L"oldseries") return L"Old series";
  if (value.empty() || value.size() > 3 ||
      !std::all_of(value.begin(), value.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
    return value;
  const int n = std::stoi(value);
  const wchar_t* suffix = L"th";
  if (n % 100 < 11 || n % 100 > 13) {
    if (n % 10 == 1) suffix = L"st";
    if (n % 10 == 2) suffix = L"nd";
    if (n % 10 == 3) suffix = L"rd";
  }
  return std::to_wstring(n) + suffix + L" series";
}

// Where an eprint of a known archive can be read.
std::wstring eprintUrl(const std::wstring& archive, const std::wstring& id) {
  if (archive == L"arxiv") return L"https://arxiv.org/abs/" + id;
  if (archive == L"jstor") return L"https://www.jstor.org/stable/" + id;
  if (archive == L"pubmed") return L"https://www.ncbi.nlm.nih.gov/pubmed/" + id;
  if (archive == L"hdl") return L"https://hdl.handle.net/" + id;
  if (archive == L"googlebooks") return L"https://books.google.com/books?id=" + id;
  return {};
}

// A month as a number, from a name, an abbreviation or a number; 0 when none, and for more
// than one month ("Jan.-March", "January/February"), which the date keeps as written.
int monthNumber(std::wstring_view text) {
  static const wchar_t* const kNames[] = {L"jan", L"feb", L"mar", L"apr", L"may", L"jun",
                                          L"jul", L"aug", L"sep", L"oct", L"nov", L"dec"};
  std::wstring t(trim(text));
  if (t.empty()) return 0;
  if (std::all_of(t.begin(), t.end(), [](wchar_t c) { return std::iswdigit(c) != 0; })) {
    const int n = static_cast<int>(std::wcstol(t.c_str(), nullptr, 10));
    return n >= 1 && n <= 12 ? n : 0;
  }
  if (!t.empty() && t.back() == L'.') t.pop_back();
  if (t.size() < 3 ||
      !std::all_of(t.begin(), t.end(), [](wchar_t c) { return std::iswalpha(c) != 0; }))
    return 0;
  const std::wstring head = lower(t.substr(0, 3));
  for (int i = 0; i < 12; ++i)
    if (head == kNames[i]) return i + 1;
  return 0;
}

std::wstring twoDigits(int n) {
  return (n < 10 ? L"0" : L"") + std::to_wstring(n);
}

// A date written out in words, "May 27, 2019", as 2019-05-27; other text as it is.
std::wstring numericDate(const std::wstring& text) {
  const std::size_t space = text.find(L' ');
  const std::size_t comma = text.find(L", ");
  if (space == std::wstring::npos || comma == std::wstring::npos || comma < space) return text;
  const int month = monthNumber(std::wstring_view(text).substr(0, space));
  const std::wstring day = text.substr(space + 1, comma - space - 1);
  const std::wstring year = text.substr(comma + 2);
  auto digits = [](const std::wstring& t, std::size_t min, std::size_t max) {
    return t.size() >= min && t.size() <= max &&
           std::all_of(t.begin(), t.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
  };
  if (month == 0 || !digits(day, 1, 2) || !digits(year, 4, 4)) return text;
  const int d = static_cast<int>(std::wcstol(day.c_str(), nullptr, 10));
  if (d < 1 || d > 31) return text;
  return year + L"-" + twoDigits(month) + L"-" + twoDigits(d);
}

// Splits at " and " outside braces.
std::vector<std::wstring> splitNames(std::wstring_view value) {
  std::vector<std::wstring> out;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == L'{') ++depth;
    if (value[i] == L'}') --depth;
    if (depth == 0 && std::iswspace(value[i]) && i + 4 < value.size() &&
        lower(value.substr(i + 1, 3)) == L"and" && std::iswspace(value[i + 4])) {
      out.emplace_back(trim(value.substr(start, i - start)));
      start = i + 5;
      i += 4;
    }
  }
  out.emplace_back(trim(value.substr(start)));
  std::erase_if(out, [](const std::wstring& s) { return s.empty(); });
  return out;
}

// Splits at commas or blanks outside braces.
std::vector<std::wstring> splitOutside(std::wstring_view value, wchar_t separator) {
  std::vector<std::wstring> out;
  int depth = 0;
  std::wstring piece;
  for (wchar_t c : value) {
    if (c == L'{') ++depth;
    if (c == L'}') --depth;
    const bool split = depth == 0 && (separator == L' ' ? std::iswspace(c) != 0 : c == separator);
    if (split) {
      if (separator != L' ' || !piece.empty()) out.emplace_back(trim(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (separator != L' ' || !trim(piece).empty()) out.emplace_back(trim(piece));
  return out;
}

// The first letter outside braces, or for a word starting with a brace, the case of
// what it protects ({\"u}ber counts as lower case).
bool startsLower(const std::wstring& word) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    const wchar_t c = word[i];
    if (std::iswalpha(c)) return std::iswlower(c) != 0;
    if (c == L'\\') {
      // an accent command: look at its letter
      std::size_t j = i + 1;
      while (j < word.size() && !std::iswalpha(word[j]))
        ++j;
      if (j + 1 < word.size() && std::iswalpha(word[j]) && !std::iswalpha(word[j + 1]))
        return std::iswlower(word[j]) != 0;
      return false;
    }
  }
  return false;
}

std::wstring joinWords(const std::vector<std::wstring>& parts, std::size_t from, std::size_t to) {
  std::wstring out;
  for (std::size_t i = from; i < to; ++i)
    out += (out.empty() ? L"" : L" ") + parts[i];
  return out;
}

std::wstring bibName(const std::wstring& raw, bool usePrefix) {
  const std::wstring_view name = trim(raw);
  // A whole name in braces is the name of a body.
  if (name.size() > 1 && name.front() == L'{' && name.back() == L'}') {
    int depth = 0;
    bool whole = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
      depth += name[i] == L'{' ? 1 : name[i] == L'}' ? -1 : 0;
      if (depth == 0 && i + 1 < name.size()) whole = false;
    }
    // A body's name ends in a comma, which keeps it whole in every style.
    if (whole) return LatexText::toUnicode(name) + L",";
  }
  const std::vector<std::wstring> parts = splitOutside(name, L',');
  std::wstring last, first, suffix;
  if (parts.size() >= 3) {
    // von Last, Jr, First
    last = parts[0];
    suffix = parts[1];
    first = joinWords(parts, 2, parts.size());
  } else if (parts.size() == 2) {
    last = parts[0];
    first = parts[1];
  } else {
    std::vector<std::wstring> words = splitOutside(name, L' ');
    if (words.empty()) return {};
    std::size_t lastStart = words.size() - 1;
    // First von Last: the von part starts at the first lower-case word after the first.
    for (std::size_t i = 1; i + 1 < words.size(); ++i)
      if (startsLower(words[i])) {
        lastStart = i;
        break;
      }
    last = joinWords(words, lastStart, words.size());
    first = joinWords(words, 0, lastStart);
  }
  // The von part is not the name's first word in sorting, and follows the given names
  // when the family name leads ("Berg, Anneke van der"), as biblatex sets such names by
  // default; a name of only a von part and a last name keeps it, and so does an entry
  // whose options say "useprefix".
  if (!trim(first).empty() && !usePrefix) {
    std::vector<std::wstring> words = splitOutside(trim(last), L' ');
    std::size_t von = 0;
    while (von + 1 < words.size() && startsLower(words[von]))
      ++von;
    if (von > 0) {
      last = joinWords(words, von, words.size());
      first = std::wstring(trim(first)) + L" " + joinWords(words, 0, von);
    }
  }
  std::wstring family = LatexText::toUnicode(last), generation = LatexText::toUnicode(suffix);
  // "J. E. {Archer, Jr.}": the braces keep the suffix with the family name in the
  // given-names-first form; it is the name's suffix, not a part of the family name.
  if (const std::size_t comma = family.find(L',');
      comma != std::wstring::npos && generation.empty() && !trim(first).empty()) {
    generation = std::wstring(trim(std::wstring_view(family).substr(comma + 1)));
    family.erase(comma);
  }
  // Initials run together ("P.J.") are two, as BibTeX's readers take them: "P. J.".
  std::wstring given = LatexText::toUnicode(first);
  for (std::size_t i = 1; i + 1 < given.size(); ++i)
    if (given[i] == L'.' && std::iswupper(given[i + 1]) && std::iswalpha(given[i - 1]))
      given.insert(++i, 1, L' ');
  return NameParser::format(family, given, generation);
}

// URLs and DOIs keep their characters; only escapes and braces go.
std::wstring plainLink(std::wstring_view value) {
  std::wstring out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const wchar_t c = value[i];
    if (c == L'{' || c == L'}') continue;
    if (c == L'\\' && i + 1 < value.size() && !std::iswalpha(value[i + 1])) continue;
    out += c;
  }
  return std::wstring(trim(out));
}

// The "Sons" of "John Wiley and Sons", the "Co." of "W. H. Freeman and Co.": the end of
// a firm's name, no publisher of its own.
bool endsFirmName(std::wstring_view piece) {
  static const std::set<std::wstring, std::less<>> kWords = {
      L"sons",     L"son",   L"co",        L"co.",      L"company",
      L"brothers", L"bros.", L"daughters", L"partners", L"associates"};
  if (kWords.count(lower(piece.substr(0, piece.find_first_of(L" ,")))) > 0) return true;
  // A single word is no publisher of its own but the end of one named after its founders
  // or of a body's name: "Chapman and Hall", "Holt, Rinehart and Winston", "Society for
  // Artificial Intelligence and Statistics"; an imprint may follow ("Hall / CRC").
  const std::wstring_view name = piece.substr(0, piece.find(L" /"));
  return !name.empty() && name.find(L' ') == std::wstring_view::npos;
}

// A DOI written as its address ("http://dx.doi.org/10.1145/...", the ACM's older
// "http://doi.acm.org/10.1145/...") or after "doi:" is the DOI alone: a style writes its link.
std::wstring bareDoi(std::wstring doi) {
  const std::wstring lowered = lower(doi);
  if (lowered.rfind(L"doi:", 0) == 0) return std::wstring(trim(std::wstring_view(doi).substr(4)));
  for (std::wstring_view scheme : {L"https://", L"http://"}) {
    if (lowered.rfind(scheme, 0) != 0) continue;
    const std::size_t path = doi.find(L'/', scheme.size());
    if (path != std::wstring::npos && doi.compare(path + 1, 3, L"10.") == 0) doi.erase(0, path + 1);
  }
  return doi;
}

const std::map<std::wstring, std::wstring>& monthMacros() {
  static const std::map<std::wstring, std::wstring> kMonths = {
      {L"jan", L"January"},   {L"feb", L"February"}, {L"mar", L"March"},    {L"apr", L"April"},
      {L"may", L"May"},       {L"jun", L"June"},     {L"jul", L"July"},     {L"aug", L"August"},
      {L"sep", L"September"}, {L"oct", L"October"},  {L"nov", L"November"}, {L"dec", L"December"}};
  return kMonths;
}

}  // namespace

const std::wstring_view* BibTexReader::Entry::field(std::wstring_view name) const {
  for (const auto& [n, v] : fields)
    if (n == name) return &v;
  return nullptr;
}

std::wstring_view BibTexReader::Entry::keep(std::wstring text) {
  return own.emplace_front(std::move(text));
}

std::wstring_view BibTexReader::Entry::lowered(std::wstring_view name) {
  for (const wchar_t c : name)
    if (static_cast<wchar_t>(std::towlower(c)) != c) return keep(lower(name));
  return name;
}

void BibTexReader::skipBlanks() {
  while (pos_ < text_.size()) {
    if (std::iswspace(text_[pos_])) {
      ++pos_;
    } else if (text_[pos_] == L'%') {
      // A comment line inside an entry.
      while (pos_ < text_.size() && text_[pos_] != L'\n' && text_[pos_] != L'\r')
        ++pos_;
    } else {
      break;
    }
  }
}

int BibTexReader::lineAt(std::size_t pos) const {
  int line = 1 + linesBefore_;
  for (std::size_t i = 0; i < pos && i < text_.size(); ++i)
    if (text_[i] == L'\n' ||
        (text_[i] == L'\r' && (i + 1 >= text_.size() || text_[i + 1] != L'\n')))
      ++line;
  return line;
}

std::wstring_view BibTexReader::parseName() {
  skipBlanks();
  const std::size_t start = pos_;
  while (pos_ < text_.size() && isNameChar(text_[pos_]))
    ++pos_;
  return text_.substr(start, pos_ - start);
}

bool BibTexReader::isEntryStart(std::size_t at) const {
  std::size_t i = at;
  while (i > 0 && (text_[i - 1] == L' ' || text_[i - 1] == L'\t'))
    --i;
  return i == 0 ? lineStart_ : text_[i - 1] == L'\n' || text_[i - 1] == L'\r';
}

std::size_t BibTexReader::nextEntryStart(std::size_t from) const {
  for (std::size_t at = text_.find(L'@', from); at != std::wstring_view::npos;
       at = text_.find(L'@', at + 1))
    if (isEntryStart(at)) return at;
  return std::wstring_view::npos;
}

void BibTexReader::goOnAfter(std::size_t start) {
  pos_ = nextEntryStart(start + 1);
  if (pos_ != std::wstring_view::npos) return;
  pos_ = text_.size();
  passingOver_ = more_;
}

// The value is the text between the delimiters as it stands in the file.
bool BibTexReader::parseBraced(std::wstring_view& value, wchar_t close) {
  // At the opening brace or quote.
  ++pos_;
  const std::size_t start = pos_;
  int depth = 0;
  while (pos_ < text_.size()) {
    // A run of ordinary characters is passed at once.
    while (pos_ < text_.size()) {
      const wchar_t r = text_[pos_];
      if (r == L'\\' || r == L'{' || r == L'}' || r == close || r == L'@') break;
      ++pos_;
    }
    // A value never closed is refused as soon as it is longer than any value may be, not
    // when its text ends: the file may run on for gigabytes.
    if (pos_ - start > ImportLimits::kValueChars) {
      failure_ = Failure::kTooLarge;
      return false;
    }
    if (pos_ >= text_.size()) break;
    const wchar_t c = text_[pos_];
    if (c == L'\\' && pos_ + 1 < text_.size()) {
      pos_ += 2;
      continue;
    }
    if (c == L'{') {
      ++depth;
    } else if (c == L'}') {
      if (depth == 0) {
        if (close != L'}') return false;  // a stray brace inside quotes
        value = text_.substr(start, pos_ - start);
        ++pos_;
        return true;
      }
      --depth;
    } else if (c == close && depth == 0) {
      value = text_.substr(start, pos_ - start);
      ++pos_;
      return true;
    } else if (c == L'@' && close == L'}' && depth == 0 && pos_ > 0 && isEntryStart(pos_)) {
      return false;  // a new entry starts: this value was never closed
    }
    ++pos_;
  }
  return false;
}

bool BibTexReader::expand(std::size_t chars, std::size_t at) {
  expanded_ += chars;
  if (expanded_ <= ImportLimits::kExpandedChars + text_.size()) return true;
  failure_ = Failure::kExpansion;
  if (fatal_)
    fatal_ = Status::error(
        HVServices::kErrMemory,
        "Its @string macros and cross-references expand to more text than a file of references "
        "holds: more than " +
            ImportLimits::inWords(ImportLimits::kExpandedChars) +
            " beyond the file's own text, reached at line " + std::to_string(lineAt(at)) +
            ". Nothing was imported.");
  return false;
}

bool BibTexReader::parseValue(std::wstring_view& value, Entry& entry) {
  // A value of one piece of the file's text stays a slice of it; pieces joined
  // with "#", or a macro's text, which a later @string may change, are copied.
  // Each is held to the limit of one value before it is copied: macros defined
  // from macros double with each definition.
  std::wstring_view only;
  std::wstring joined;
  bool slice = true;
  bool first = true;
  auto add = [&](std::wstring_view piece, bool ofText) {
    const std::size_t size = (slice ? only.size() : joined.size()) + piece.size();
    if (size > ImportLimits::kValueChars || entryChars_ + size > ImportLimits::kRecordChars) {
      failure_ = Failure::kTooLarge;
      return false;
    }
    if (!ofText && !expand(piece.size(), entry.at)) return false;
    if (first && ofText) {
      only = piece;
    } else {
      if (slice) joined.assign(only);
      slice = false;
      joined.append(piece);
    }
    first = false;
    return true;
  };
  while (true) {
    skipBlanks();
    if (pos_ >= text_.size()) return false;
    const wchar_t c = text_[pos_];
    if (c == L'{' || c == L'"') {
      std::wstring_view piece;
      if (!parseBraced(piece, c == L'{' ? L'}' : L'"')) return false;
      if (!add(piece, true)) return false;
    } else if (std::iswdigit(c)) {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && std::iswdigit(text_[pos_]))
        ++pos_;
      if (!add(text_.substr(start, pos_ - start), true)) return false;
    } else {
      const std::wstring_view raw = parseName();
      const std::wstring name = lower(raw);
      if (name.empty()) return false;
      if (auto it = macros_.find(name); it != macros_.end()) {
        if (!add(it->second, false)) return false;
      } else if (auto month = monthMacros().find(name); month != monthMacros().end()) {
        if (!add(month->second, false)) return false;
      } else {
        // An undefined macro keeps its name as the text, where BibTeX would write nothing:
        // the summary says so and nothing of the file is lost.
        if (entry.undefinedMacro.empty()) entry.undefinedMacro = raw;
        if (!add(raw, true)) return false;
      }
    }
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == L'#') {
      ++pos_;
      continue;
    }
    value = slice ? only : entry.keep(std::move(joined));
    entryChars_ += value.size();
    return true;
  }
}

bool BibTexReader::parseEntry(Entry& entry) {
  failure_ = Failure::kUnreadable;
  entryChars_ = 0;
  skipBlanks();
  if (pos_ >= text_.size()) return false;
  const wchar_t open = text_[pos_];
  if (open != L'{' && open != L'(') return false;
  const wchar_t close = open == L'{' ? L'}' : L')';
  ++pos_;
  if (entry.type == L"comment" || entry.type == L"preamble") {
    std::wstring_view ignored;
    --pos_;
    return open == L'{' ? parseBraced(ignored, L'}') : parseBraced(ignored, L')');
  }
  if (entry.type == L"string") {
    const std::wstring name = lower(parseName());
    skipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != L'=') return false;
    ++pos_;
    std::wstring_view value;
    if (!parseValue(value, entry)) {
      // Every entry after it would lose its text, or gain what no file holds.
      if (failure_ == Failure::kTooLarge && fatal_)
        fatal_ = Status::error(HVServices::kErrMemory,
                               "The @string entry from line " + std::to_string(lineAt(entry.at)) +
                                   " expands to more than " +
                                   ImportLimits::inWords(ImportLimits::kValueChars) +
                                   " of text, the limit of one value. Nothing was imported.");
      return false;
    }
    // The macro's own copy of its text counts as text it adds.
    if (!expand(value.size(), entry.at)) return false;
    skipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != close) return false;
    ++pos_;
    // Defined once read to its end: an entry left for the next part is read again there.
    macros_[name] = std::wstring(value);
    return true;
  }
  skipBlanks();
  const std::size_t keyStart = pos_;
  while (pos_ < text_.size() && text_[pos_] != L',' && text_[pos_] != close &&
         !std::iswspace(text_[pos_]))
    ++pos_;
  entry.key = text_.substr(keyStart, pos_ - keyStart);
  while (true) {
    skipBlanks();
    if (pos_ >= text_.size()) return false;
    if (text_[pos_] == close) {
      ++pos_;
      return true;
    }
    if (text_[pos_] == L',') {
      ++pos_;
      continue;
    }
    const std::wstring_view name = entry.lowered(parseName());
    skipBlanks();
    if (name.empty() || pos_ >= text_.size() || text_[pos_] != L'=') return false;
    ++pos_;
    std::wstring_view value;
    if (!parseValue(value, entry)) return false;
    entry.fields.emplace_back(name, value);
  }
}

bool BibTexReader::parseRange(std::size_t end, std::vector<Entry>& entries, ImportBatch& out,
                              const std::function<bool()>& step) {
  std::size_t sinceStep = 0;
  while (true) {
    const std::size_t at = text_.find(L'@', pos_);
    if (at == std::wstring_view::npos || at >= end) break;
    pos_ = at + 1;
    Entry entry;
    entry.at = at;
    entry.type = entry.lowered(parseName());
    const std::size_t start = at;
    const std::size_t expandedBefore = expanded_;
    if (entry.type.empty()) {
      // An @ in the text between entries, unless its name is in the next part.
      if (!more_ || pos_ < text_.size()) continue;
      leftFrom_ = start;
      break;
    }
    if (!parseEntry(entry)) {
      if (!fatal_) return true;
      // An entry that runs on to the end of a part is read with the next, unless it has
      // run on too far already.
      if (more_ && pos_ >= text_.size() && failure_ != Failure::kTooLarge) {
        if (text_.size() - start <= kEntryChars) {
          leftFrom_ = start;
          pos_ = text_.size();
          expanded_ = expandedBefore;
          break;
        }
        failure_ = Failure::kTooLarge;
      }
      const std::string type = TextCodec::toUtf8(entry.type);
      if (failure_ == Failure::kTooLarge)
        out.leaveOut(LeftOut::kTooLarge, [&] {
          return "The " + type + " entry from line " + std::to_string(lineAt(start)) +
                 " holds more text than a record may (" +
                 ImportLimits::inWords(ImportLimits::kValueChars) + " in one field, " +
                 ImportLimits::inWords(ImportLimits::kRecordChars) +
                 " in all); it was not imported, and reading went on after it.";
        });
      else
        out.leaveOut(LeftOut::kUnreadable, [&] {
          return "The " + type + " entry from line " + std::to_string(lineAt(start)) +
                 " cannot be read to its end; it was not imported, and reading went on after it.";
        });
      goOnAfter(start);
      continue;
    }
    if (entry.type == L"comment" || entry.type == L"preamble" || entry.type == L"string") continue;
    entries.push_back(std::move(entry));
    if (step && ++sinceStep == 500) {
      sinceStep = 0;
      if (!step()) return false;
    }
  }
  return true;
}

bool BibTexReader::parseInParts(std::vector<Entry>& entries, ImportBatch& out,
                                const ReadProgress& progress, bool& cancelled) {
  cancelled = false;
  constexpr std::size_t kPerPart = std::size_t{1} << 20;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t first = pos_;
  const std::size_t parts = std::min(cores, (text_.size() - first) / kPerPart);
  // A macro holds for the entries after it: a file that defines one is read in order,
  // and so is a part of a file after one that did.
  if (parts < 2 || !macros_.empty()) return false;
  for (std::size_t at = text_.find(L'@', first); at != std::wstring_view::npos;
       at = text_.find(L'@', at + 1)) {
    std::size_t i = at + 1;
    while (i < text_.size() && std::iswspace(text_[i]))
      ++i;
    const std::wstring_view word = text_.substr(i, 6);
    if (std::equal(
            word.begin(), word.end(), std::begin(L"string"), std::begin(L"string") + 6,
            [](wchar_t c, wchar_t want) { return static_cast<wchar_t>(std::towlower(c)) == want; }))
      return false;
  }
  // The parts start at entry starts, where reading in order would go on after an entry
  // it could not read.
  std::vector<std::size_t> starts{first};
  for (std::size_t p = 1; p < parts; ++p) {
    const std::size_t at =
        nextEntryStart(std::max(starts.back() + 1, first + (text_.size() - first) / parts * p));
    if (at == std::wstring_view::npos) break;
    starts.push_back(at);
  }
  starts.push_back(text_.size());
  const std::size_t count = starts.size() - 1;
  if (count < 2) return false;

  std::vector<BibTexReader> readers(count);
  std::vector<std::vector<Entry>> found(count);
  std::vector<ImportBatch> notes(count);
  std::atomic<bool> stop{false};
  auto parse = [&](std::size_t part) {
    BibTexReader& reader = readers[part];
    reader.text_ = text_;
    reader.linesBefore_ = linesBefore_;
    reader.lineStart_ = lineStart_;
    reader.more_ = more_ && part + 1 == count;
    reader.pos_ = starts[part];
    // The first part is read on the calling thread, which alone reports progress.
    std::function<bool()> step = [&] { return !stop.load(std::memory_order_relaxed); };
    if (part == 0 && progress)
      step = [&] {
        const std::size_t share =
            (reader.pos_ - first) * 900 / std::max<std::size_t>(starts[1] - first, 1);
        if (!stop.load(std::memory_order_relaxed) &&
            progress(static_cast<int>(std::min<std::size_t>(share, 900))))
          return true;
        stop = true;
        return false;
      };
    if (!reader.parseRange(starts[part + 1], found[part], notes[part], step)) stop = true;
  };
  Store::runInParts(count, parse);
  if (stop) {
    cancelled = true;
    return true;
  }
  // An entry that ran on into the next part, or a macro after all: read in order.
  for (std::size_t part = 0; part < count; ++part)
    if (readers[part].pos_ > starts[part + 1] || !readers[part].macros_.empty() ||
        !readers[part].fatal_)
      return false;
  // What the last part left for the text after this one.
  leftFrom_ = readers.back().leftFrom_;
  passingOver_ = readers.back().passingOver_;
  std::size_t total = 0;
  for (const auto& part : found)
    total += part.size();
  entries.reserve(total);
  for (std::size_t part = 0; part < count; ++part) {
    for (Entry& entry : found[part])
      entries.push_back(std::move(entry));
    out.join(std::move(notes[part]));
  }
  return true;
}

// A key used by an earlier entry, or a macro the file does not define, is said in the
// summary; each such entry is imported all the same, since it is a work of its own.
void BibTexReader::noteRepeatsAndUndefined(const std::vector<Entry>& entries, ImportBatch& out) {
  // The entries are in file order: their lines are counted in one pass.
  int line = 1 + linesBefore_;
  std::size_t counted = 0;
  auto lineOf = [&](std::size_t pos) {
    for (; counted < pos && counted < text_.size(); ++counted)
      if (text_[counted] == L'\n' ||
          (text_[counted] == L'\r' && (counted + 1 >= text_.size() || text_[counted + 1] != L'\n')))
        ++line;
    return line;
  };
  for (const Entry& entry : entries) {
    const int at = lineOf(entry.at);
    if (!entry.undefinedMacro.empty() && ++undefinedMacros_ <= ImportBatch::kNamedPerReason)
      out.note("The entry " + TextCodec::toUtf8(entry.key) + " from line " + std::to_string(at) +
               " uses the @string macro " + TextCodec::toUtf8(entry.undefinedMacro) +
               ", which the file does not define before it; its name was kept as the text.");
    if (entry.key.empty()) continue;
    const std::optional<int> first = keyLines_.add(TextCodec::toUtf8(lower(entry.key)), at);
    if (first && ++repeatedKeys_ <= ImportBatch::kNamedPerReason)
      out.note("The entry from line " + std::to_string(at) + " has the key " +
               TextCodec::toUtf8(entry.key) + " of the entry from line " + std::to_string(*first) +
               "; both were imported, so that a citation of the key must be checked.");
  }
}

void BibTexReader::noteTheRest(ImportBatch& out) const {
  if (repeatedKeys_ > ImportBatch::kNamedPerReason)
    out.note(std::to_string(repeatedKeys_ - ImportBatch::kNamedPerReason) +
             " more entries have a key an entry before them has; they were imported too.");
  if (undefinedMacros_ > ImportBatch::kNamedPerReason)
    out.note(std::to_string(undefinedMacros_ - ImportBatch::kNamedPerReason) +
             " more entries use @string macros the file does not define; their names were kept.");
}

Status BibTexReader::read(std::wstring_view text, ImportBatch& out, const ReadProgress& progress) {
  keyLines_.clear();
  repeatedKeys_ = undefinedMacros_ = 0;
  macros_.clear();
  expanded_ = 0;
  linesBefore_ = 0;
  more_ = passingOver_ = false;
  lineStart_ = true;
  return readText(text, out, progress, true);
}

Status BibTexReader::readPart(std::wstring_view text, ImportBatch& out,
                              const ReadProgress& progress, bool more) {
  more_ = more;
  Status status = readText(text, out, progress, false);
  consumed_ = leftFrom_ == std::wstring_view::npos ? text.size() : leftFrom_;
  linesBefore_ = lineAt(consumed_) - 1;
  lineStart_ = isEntryStart(consumed_);
  return status;
}

Status BibTexReader::readText(std::wstring_view text, ImportBatch& out,
                              const ReadProgress& progress, bool sumUp) {
  text_ = text;
  pos_ = 0;
  leftFrom_ = std::wstring_view::npos;
  fatal_ = Status::ok();
  // The rest of an entry that could not be read, from a part before.
  if (passingOver_) {
    pos_ = nextEntryStart(0);
    passingOver_ = pos_ == std::wstring_view::npos && more_;
    if (pos_ == std::wstring_view::npos) pos_ = text_.size();
  }
  const std::size_t from = pos_;
  const bool passing = passingOver_;
  const std::size_t expandedBefore = expanded_;
  std::vector<Entry> entries;
  bool cancelled = false;
  // A large file is read in parts on several threads.
  if (!parseInParts(entries, out, progress, cancelled)) {
    entries.clear();
    pos_ = from;
    leftFrom_ = std::wstring_view::npos;
    passingOver_ = passing;
    expanded_ = expandedBefore;
    std::function<bool()> step;
    if (progress)
      step = [&] {
        return progress(static_cast<int>(pos_ * 900 / std::max<std::size_t>(text_.size(), 1)));
      };
    cancelled = !parseRange(text_.size(), entries, out, step);
  }
  if (cancelled) return Status::error(HVServices::kErrCancelled, "The import was cancelled.");
  if (!fatal_) return fatal_;
  noteRepeatsAndUndefined(entries, out);
  // Crossref: a field the entry lacks comes from its parent; the parent's title is
  // the book title of a part of it.
  std::map<std::wstring, std::size_t> byKey;
  if (std::any_of(entries.begin(), entries.end(),
                  [](const Entry& entry) { return entry.field(L"crossref") != nullptr; }))
    for (std::size_t i = 0; i < entries.size(); ++i)
      byKey.emplace(lower(entries[i].key), i);
  static const std::set<std::wstring, std::less<>> kNotInherited = {L"crossref", L"title", L"ids",
                                                                    L"key", L"shorttitle"};
  std::size_t orphans = 0;
  for (Entry& entry : entries) {
    const std::wstring_view* ref = entry.field(L"crossref");
    if (!ref) continue;
    auto it = byKey.find(lower(trim(*ref)));
    if (it == byKey.end()) {
      if (!sumUp) {
        crossedParts_ = true;
        return Status::ok();
      }
      if (++orphans <= ImportBatch::kNamedPerReason)
        out.note("The entry " + TextCodec::toUtf8(entry.key) + " refers to " +
                 TextCodec::toUtf8(*ref) + ", which the file does not hold.");
      continue;
    }
    const Entry& parent = entries[it->second];
    std::set<std::wstring_view> has;
    for (const auto& field : entry.fields)
      has.insert(field.first);
    auto inherit = [&](std::wstring_view name, std::wstring_view value) {
      // Each child holds its own copy of what it takes: counted as text the file adds.
      if (!expand(value.size(), entry.at)) return false;
      entry.fields.emplace_back(name, value);
      has.insert(name);
      return true;
    };
    for (const auto& [name, value] : parent.fields)
      if (!kNotInherited.count(name) && !has.count(name) && !inherit(name, value)) return fatal_;
    if (!has.count(L"booktitle"))
      if (const std::wstring_view* title = parent.field(L"title"))
        if (!inherit(L"booktitle", *title)) return fatal_;
  }
  if (orphans > ImportBatch::kNamedPerReason)
    out.note(std::to_string(orphans - ImportBatch::kNamedPerReason) +
             " more entries refer to entries the file does not hold.");
  // The entries' text is converted on several threads, each taking runs of entries
  // in turn, every record straight into its place in file order.
  constexpr std::size_t kRun = 256;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t first = out.records.size();
  out.records.resize(first + entries.size());
  auto convert = [&](std::size_t run) {
    const std::size_t last = std::min(entries.size(), (run + 1) * kRun);
    for (std::size_t i = run * kRun; i < last; ++i)
      out.records[first + i] = toRecord(entries[i]);
  };
  Store::runTakingTurns((entries.size() + kRun - 1) / kRun, cores, convert);
  // An entry without fields makes no record; one that took more than a record may
  // hold from its parent is left out.
  std::size_t kept = first;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    RecordData& record = out.records[first + i];
    if (record.fields.empty()) {
      // A set or an xdata entry is no work of its own: said in the summary, not a record.
      const Entry& entry = entries[i];
      if (entry.type == L"set" || entry.type == L"xdata")
        out.leaveOut(LeftOut::kNotAWork, [&] {
          return "The @" + TextCodec::toUtf8(entry.type) + " entry " +
                 TextCodec::toUtf8(entry.key) + " from line " + std::to_string(lineAt(entry.at)) +
                 (entry.type == L"set" ? " only groups other entries"
                                       : " only lends its fields to other entries") +
                 "; it was not imported as a reference.";
        });
      continue;
    }
    if (!ImportLimits::fits(record)) {
      const Entry& entry = entries[i];
      out.leaveOut(LeftOut::kTooLarge, [&] {
        return "The " + TextCodec::toUtf8(entry.type) + " entry from line " +
               std::to_string(lineAt(entry.at)) + " holds more text than a record may (" +
               ImportLimits::inWords(ImportLimits::kValueChars) + " in one field, " +
               ImportLimits::inWords(ImportLimits::kRecordChars) + " in all); it was not imported.";
      });
      record = RecordData();
      continue;
    }
    if (kept != first + i) out.records[kept] = std::move(record);
    ++kept;
  }
  out.records.resize(kept);
  if (sumUp) {
    noteTheRest(out);
    out.sumUp();
  }
  if (progress && !progress(1000))
    return Status::error(HVServices::kErrCancelled, "The import was cancelled.");
  return Status::ok();
}

namespace {

// The year and the date fields: biblatex's date field, else year, month and day; a year
// taken from the date when the entry gives none.
std::pair<std::wstring, std::wstring> bibYearAndDate(std::wstring year, std::wstring date,
                                                     const std::wstring& month,
                                                     const std::wstring& day) {
  if (!date.empty()) {
    // A range of years ("1901/1904", "1901-03/1904") is the work's years.
    if (year.empty() && date.size() >= 4) {
      year = date.substr(0, 4);
      const std::size_t slash = date.find(L'/');
      if (slash != std::wstring::npos && date.size() >= slash + 5 &&
          date.substr(slash + 1, 4) != year &&
          std::all_of(date.begin() + static_cast<std::ptrdiff_t>(slash) + 1,
                      date.begin() + static_cast<std::ptrdiff_t>(slash) + 5,
                      [](wchar_t c) { return std::iswdigit(c) != 0; }))
        year += L"\u2013" + date.substr(slash + 1, 4);
    }
  } else if (!month.empty()) {
    const int m = monthNumber(month);
    if (m > 0 && year.size() == 4)
      date =
          year + L"-" + twoDigits(m) +
          (day.empty() ? L""
                       : L"-" + twoDigits(static_cast<int>(std::wcstol(day.c_str(), nullptr, 10))));
    else
      date = month + (day.empty() ? L"" : L" " + day);
  }
  return {std::move(year), std::move(date)};
}

}  // namespace

namespace {

using Store::StyleRun;

// A value with what its markup says: the characters braces protect and the looks font
// commands give. A title is in title case by BibTeX's convention, with braces around what keeps
// its capitals: its runs carry the case marks, unless it is protected as a whole, when it is as
// entered and carries none.
struct MarkedTitle {
  std::wstring text;
  std::vector<bool> kept;            // beside text; empty when nothing is protected
  std::vector<std::uint16_t> faces;  // beside text; empty when all is plain

  void append(const std::wstring& more) { append(MarkedTitle{more, {}, {}}); }
  void append(const MarkedTitle& more) {
    if (!more.kept.empty() && kept.empty()) kept.assign(text.size(), false);
    if (!more.faces.empty() && faces.empty()) faces.assign(text.size(), 0);
    text += more.text;
    if (!kept.empty()) {
      if (more.kept.empty())
        kept.resize(text.size(), false);
      else
        kept.insert(kept.end(), more.kept.begin(), more.kept.end());
    }
    if (!faces.empty()) {
      if (more.faces.empty())
        faces.resize(text.size(), 0);
      else
        faces.insert(faces.end(), more.faces.begin(), more.faces.end());
    }
  }
  // As a field's value; with `caseMarks`, a title's.
  StyledText styled(bool caseMarks = true) const {
    bool anyLetterFree = false;
    for (std::size_t i = 0; caseMarks && i < text.size() && !anyLetterFree; ++i)
      anyLetterFree = std::iswalpha(text[i]) && (kept.empty() || !kept[i]);
    if (!anyLetterFree && faces.empty()) return StyledText(text);
    std::vector<StyleRun> runs;
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::uint16_t look = faces.empty() ? 0 : faces[i];
      if (anyLetterFree)
        look |= !kept.empty() && kept[i] ? StyleRun::kCaseProtected : StyleRun::kTitleCased;
      if (runs.empty() || runs.back().style != look) runs.push_back(StyleRun{0, {}, look, 0, 0});
      ++runs.back().length;
    }
    return StyledText(text, std::move(runs));
  }
};

// A note's paragraphs, LaTeX's "\par" or a blank line, are the lines of the record's notes:
// each break becomes kParagraph, which no LaTeX text holds and which conversion keeps in its
// place, the blanks around it dropped.
constexpr wchar_t kParagraph = 0xE000;

std::wstring withParagraphs(std::wstring_view raw) {
  std::wstring out;
  out.reserve(raw.size());
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
  const auto isBreak = [&](std::size_t i, std::size_t& end) {
    if (raw.substr(i, 4) == L"\\par" &&
        (i + 4 == raw.size() || !std::iswalpha(static_cast<std::wint_t>(raw[i + 4])))) {
      end = i + 4;
      return true;
    }
    if (raw[i] != L'\n') return false;
    std::size_t j = i + 1;
    while (j < raw.size() && (raw[j] == L' ' || raw[j] == L'\t' || raw[j] == L'\r'))
      ++j;
    if (j == raw.size() || raw[j] != L'\n') return false;
    end = j + 1;
    return true;
  };
  for (std::size_t i = 0; i < raw.size();) {
    std::size_t end = 0;
    if (!isBreak(i, end)) {
      out += raw[i++];
      continue;
    }
    while (!out.empty() && blank(out.back()))
      out.pop_back();
    // Breaks in a row, and blanks after them, are one.
    for (i = end; i < raw.size();) {
      if (blank(raw[i]))
        ++i;
      else if (std::size_t next = 0; isBreak(i, next))
        i = next;
      else
        break;
    }
    if (!out.empty() && out.back() != kParagraph && i < raw.size()) out += kParagraph;
  }
  return out;
}

MarkedTitle markedTitle(std::wstring_view raw) {
  LatexText::Marked marked = LatexText::toMarked(raw);
  return MarkedTitle{std::move(marked.text), std::move(marked.kept), std::move(marked.faces)};
}

// Fields that only steer how biblatex sorts, indexes, labels and links entries, or that
// the import has read already: no text of the work.
const std::set<std::wstring, std::less<>> kSteering = {
    L"crossref",       L"xref",           L"xdata",       L"entryset", L"ids",
    L"options",        L"part",           L"key",         L"label",    L"presort",
    L"sortkey",        L"sortname",       L"sorttitle",   L"sortyear", L"sortshorthand",
    L"indextitle",     L"indexsorttitle", L"langidopts",  L"related",  L"relatedtype",
    L"relatedoptions", L"execute",        L"entrysubtype"};

}  // namespace

bool bibFieldKeptInNotes(TypeId type, std::wstring_view name) {
  if (name.empty() ||
      !std::all_of(name.begin(), name.end(), [](wchar_t c) { return c >= L'a' && c <= L'z'; }))
    return false;
  // What the reader takes apart elsewhere: parts of titles, of dates, of an eprint.
  static const std::set<std::wstring, std::less<>> kReadElsewhere = {L"subtitle",
                                                                     L"titleaddon",
                                                                     L"booksubtitle",
                                                                     L"booktitleaddon",
                                                                     L"journalsubtitle",
                                                                     L"mainsubtitle",
                                                                     L"maintitleaddon",
                                                                     L"month",
                                                                     L"day",
                                                                     L"eprinttype",
                                                                     L"archiveprefix",
                                                                     L"lastaccessed",
                                                                     L"numpages",
                                                                     L"date"};
  return fieldFor(type, name) == 0 && !kSteering.count(name) && !kReadElsewhere.count(name);
}

RecordData BibTexReader::toRecord(const Entry& entry) const {
  RecordData record;
  record.refType = typeOf(entry.type);
  // biblatex's subtypes of an article: magazines and newspapers.
  if (record.refType == HVServices::RefTypes::kJournalArticle)
    if (const std::wstring_view* subtype = entry.field(L"entrysubtype")) {
      const std::wstring kind = lower(trim(*subtype));
      if (kind == L"magazine") record.refType = HVServices::RefTypes::kMagazineArticle;
      if (kind == L"newspaper") record.refType = HVServices::RefTypes::kNewspaperArticle;
    }
  // A set groups other entries and xdata lends them fields: neither is a work.
  if (entry.type == L"set" || entry.type == L"xdata") return record;
  std::map<FieldId, std::wstring> values;
  auto add = [&](FieldId id, std::wstring text, const wchar_t* joint) {
    if (text.empty()) return;
    std::wstring& v = values[id];
    if (v.empty()) {
      v = std::move(text);
    } else if (v != text) {
      v += joint;
      v += text;
    }
  };
  auto textOf = [&](std::wstring_view name) {
    const std::wstring_view* raw = entry.field(name);
    return raw ? std::wstring(trim(LatexText::toUnicode(*raw))) : std::wstring();
  };
  // A field left empty ("author = {}", as templates leave them) is no field.
  auto given = [&](std::wstring_view name) {
    const std::wstring_view* raw = entry.field(name);
    return raw && !trim(*raw).empty();
  };
  // BibTeX's @inbook names the book in its title and the part in its chapter; with a
  // chapter that is a name rather than a number, the part is the record's title and the
  // book its secondary title. Without one the part has no title of its own: the work cited
  // is the book, its chapter and pages where in it.
  const std::wstring_view* chapter = entry.field(L"chapter");
  const bool partOfBook = entry.type == L"inbook" && !given(L"booktitle") && chapter &&
                          std::any_of(chapter->begin(), chapter->end(),
                                      [](wchar_t c) { return std::iswalpha(c) != 0; });
  const bool wholeBook = entry.type == L"inbook" && !given(L"booktitle") && !partOfBook;
  if (wholeBook) record.refType = HVServices::RefTypes::kBook;
  // A book, a collection, proceedings or a reference work by its editors alone is an
  // edited book with the editors in the author's place.
  static const std::set<std::wstring, std::less<>> kEditedTypes = {
      L"book", L"mvbook", L"collection", L"mvcollection", L"proceedings", L"mvproceedings"};
  // A whole issue of a periodical is likewise cited by its editors.
  const bool citedByItsEditors = record.refType == HVServices::RefTypes::kEncyclopedia ||
                                 record.refType == HVServices::RefTypes::kSerial;
  const bool editorsOnly = !given(L"author") && given(L"editor") &&
                           (kEditedTypes.count(entry.type) || wholeBook || citedByItsEditors);
  if (editorsOnly && !citedByItsEditors) record.refType = HVServices::RefTypes::kEditedBook;
  const TypeId type = record.refType;
  // biblatex's "useprefix" option makes a von part part of the family name ("van Gennep").
  bool usePrefix = false;
  for (const std::wstring& option : splitOutside(lower(textOf(L"options")), L',')) {
    const std::wstring o(trim(option));
    if (o == L"useprefix" || o == L"useprefix=true") usePrefix = true;
  }

  // Titles with their subtitles and additions, with their case marks, and other values with
  // the looks their markup gives them.
  std::map<FieldId, StyledText> titles;
  auto markedOf = [&](std::wstring_view name) {
    const std::wstring_view* raw = entry.field(name);
    return raw ? markedTitle(*raw) : MarkedTitle();
  };
  auto markedTitled = [&](std::wstring_view main, std::wstring_view sub, std::wstring_view addon) {
    MarkedTitle title = markedOf(main);
    const MarkedTitle subtitle = markedOf(sub);
    if (!subtitle.text.empty()) {
      if (!title.text.empty()) title.append(L": ");
      title.append(subtitle);
    }
    if (!addon.empty()) {
      const MarkedTitle more = markedOf(addon);
      if (!more.text.empty()) {
        if (!title.text.empty()) title.append(L". ");
        title.append(more);
      }
    }
    return title;
  };
  // A field takes its marks with its text (a title's case marks with `caseMarks`); one that
  // joins others later keeps none.
  // Two titles of one field (a book's main title and its series) are one sentence each,
  // each with its marks.
  std::map<FieldId, std::pair<MarkedTitle, bool>> joinable;
  auto addTitle = [&](FieldId id, const MarkedTitle& title, bool caseMarks = true) {
    if (title.text.empty()) return;
    auto before = joinable.find(id);
    if (values.count(id) && before == joinable.end()) {
      add(id, title.text, L"\r");
      titles.erase(id);
      return;
    }
    if (before != joinable.end()) {
      if (before->second.first.text == title.text) return;
      MarkedTitle joined = before->second.first;
      joined.append(L". ");
      joined.append(title);
      caseMarks = caseMarks && before->second.second;
      values[id] = joined.text;
      before->second = {joined, caseMarks};
      titles[id] = joined.styled(caseMarks);
      return;
    }
    add(id, title.text, L"\r");
    joinable[id] = {title, caseMarks};
    titles[id] = title.styled(caseMarks);
  };
  const auto [year, date] =
      bibYearAndDate(textOf(L"year"), textOf(L"date"), textOf(L"month"), textOf(L"day"));
  add(Fields::kYear, year, L"");
  add(Fields::kDate, date, L"\r");

  static const std::set<std::wstring, std::less<>> kDone = {
      L"title",         L"subtitle",     L"titleaddon",
      L"booktitle",     L"booksubtitle", L"booktitleaddon",
      L"journal",       L"journaltitle", L"journalsubtitle",
      L"maintitle",     L"mainsubtitle", L"maintitleaddon",
      L"year",          L"date",         L"month",
      L"day",           L"eprint",       L"eprinttype",
      L"archiveprefix", L"type",         L"howpublished"};
  // A periodical's name is no title in BibTeX's title case: it keeps its capitals.
  MarkedTitle container = markedTitled(L"journaltitle", L"journalsubtitle", L"");
  if (container.text.empty()) container = markedTitled(L"journal", L"journalsubtitle", L"");
  // A @periodical that names its journal (the ACM's special issues) has the issue's title
  // in its title, where biblatex's has the periodical's and the issue's in issuetitle.
  const bool issueOfJournal =
      entry.type == L"periodical" && !container.text.empty() && !given(L"issuetitle");
  if (partOfBook) {
    addTitle(Fields::kTitle, markedTitle(*chapter));
    addTitle(Fields::kSecondaryTitle, markedTitled(L"title", L"subtitle", L"titleaddon"));
  } else if (issueOfJournal) {
    addTitle(Fields::kTertiaryTitle, markedTitled(L"title", L"subtitle", L"titleaddon"));
    addTitle(Fields::kTitle, container, false);
  } else if (entry.type == L"periodical")
    addTitle(Fields::kTitle, markedTitled(L"title", L"subtitle", L"titleaddon"), false);
  else
    addTitle(Fields::kTitle, markedTitled(L"title", L"subtitle", L"titleaddon"));
  if (issueOfJournal) {
    // The journal is the record's title, written above.
  } else if (!container.text.empty()) {
    addTitle(Fields::kTertiaryTitle, markedTitled(L"maintitle", L"mainsubtitle", L"maintitleaddon"),
             false);
    addTitle(Fields::kSecondaryTitle, container, false);
  } else if (const MarkedTitle book =
                 // A whole book's booktitle is its own title, given for the parts that
                 // take it by crossref.
             kEditedTypes.count(entry.type)
                 ? MarkedTitle()
                 : markedTitled(L"booktitle", L"booksubtitle", L"booktitleaddon");
             !book.text.empty()) {
    addTitle(Fields::kTertiaryTitle,
             markedTitled(L"maintitle", L"mainsubtitle", L"maintitleaddon"));
    addTitle(Fields::kSecondaryTitle, book);
  } else {
    addTitle(Fields::kSecondaryTitle,
             markedTitled(L"maintitle", L"mainsubtitle", L"maintitleaddon"));
  }
  if (const std::wstring kind = textOf(L"type"); !kind.empty())
    add(Fields::kTypeOfWork, typeOfWork(kind), L"\r");
  // What howpublished says is where the work appeared: a publisher when there is none; a
  // bare link (often written \url{...}) is the work's URL.
  if (const std::wstring how = textOf(L"howpublished"); !how.empty()) {
    const bool link = how.rfind(L"http://", 0) == 0 || how.rfind(L"https://", 0) == 0;
    if (link && how.find(L' ') == std::wstring::npos && !entry.field(L"url"))
      add(Fields::kUrl, how, L"\r");
    else
      add(entry.field(L"publisher") || entry.field(L"organization") || entry.field(L"institution")
              ? Fields::kNotes
              : Fields::kPublisher,
          how, L"\r");
  }
  if (const std::wstring eprint = textOf(L"eprint"); !eprint.empty()) {
    std::wstring archive = lower(textOf(L"eprinttype"));
    if (archive.empty()) archive = lower(textOf(L"archiveprefix"));
    add(Fields::kAccessionNumber, eprint, L"\r");
    if (!entry.field(L"url")) add(Fields::kUrl, eprintUrl(archive, eprint), L"\r");
  }

  const bool bookLike =
      type == HVServices::RefTypes::kBook || type == HVServices::RefTypes::kEditedBook;
  for (const auto& [name, raw] : entry.fields) {
    if (kDone.count(name)) continue;
    FieldId id = fieldFor(type, name);
    // The ACM's exports: the date a page was read, the length of a work.
    if (name == L"lastaccessed" && !given(L"urldate")) id = Fields::kAccessDate;
    if (name == L"numpages" && bookLike && !given(L"pages") && !given(L"pagetotal"))
      id = Fields::kPages;
    if (id == 0) {
      // What no field holds is kept in the notes under the name the file gives it
      // ("bookauthor: Kant, Immanuel"), so that nothing of the entry is lost.
      if (kSteering.count(name)) continue;
      const std::wstring text(trim(LatexText::toUnicode(raw)));
      if (!text.empty()) add(Fields::kNotes, std::wstring(name) + L": " + text, L"\r");
      continue;
    }
    if (name == L"author" || name == L"editor" || name == L"translator") {
      if (name == L"editor" && editorsOnly) id = Fields::kAuthor;
      for (const std::wstring& n : splitNames(raw))
        add(id, bibName(n, usePrefix), L"\r");
      continue;
    }
    if (name == L"url" || name == L"doi") {
      add(id, name == L"doi" ? bareDoi(plainLink(raw)) : plainLink(raw), L"\r");
      continue;
    }
    const bool paragraphs = id == Fields::kNotes && (raw.find(L'\n') != std::wstring_view::npos ||
                                                     raw.find(L"\\par") != std::wstring_view::npos);
    const std::wstring broken = paragraphs ? withParagraphs(raw) : std::wstring();
    MarkedTitle marked = markedTitle(paragraphs ? std::wstring_view(broken) : raw);
    if (paragraphs) std::replace(marked.text.begin(), marked.text.end(), kParagraph, L'\r');
    std::wstring text(trim(marked.text));
    if (name == L"pages") std::replace(text.begin(), text.end(), L'–', L'-');
    if (name == L"lastaccessed") text = numericDate(text);
    // "Article~5" is article 5.
    if (id == Fields::kCustom4 && lower(text).rfind(L"article", 0) == 0)
      text = std::wstring(trim(std::wstring_view(text).substr(7)));
    if (name == L"keywords") {
      std::wstring lines;
      for (wchar_t& c : text)
        if (c == L';') c = L',';
      for (const std::wstring& k : splitOutside(text, L','))
        if (!k.empty()) lines += (lines.empty() ? L"" : L"\r") + k;
      add(id, std::move(lines), L"\r");
      continue;
    }
    // What a field the record has taken already would say twice is kept in the notes.
    auto toNotes = [&](std::wstring_view field) {
      add(Fields::kNotes, std::wstring(field) + L": " + text, L"\r");
    };
    if (name == L"venue" && entry.field(L"location")) {
      toNotes(name);
      continue;
    }
    // Beside an address (the publisher's place, as BibTeX has it), a location is where the
    // event was held, as the ACM's exports give a conference's: no place of publication.
    if (name == L"location" && given(L"address") && !given(L"venue")) {
      add(Fields::kNotes, std::move(text), L"\r");
      continue;
    }
    if (name == L"chapter" && partOfBook) continue;
    if (name == L"langid" && entry.field(L"language")) continue;
    // The first of school, institution, organization and holder is the publisher, unless
    // the entry names one; the others, an ISSN beside an ISBN, an event's title beside the
    // book's, a length beside the pages go to the notes.
    if ((name == L"eventtitle" && values.count(Fields::kSecondaryTitle)) ||
        (name == L"pagetotal" && entry.field(L"pages")) ||
        ((name == L"isrn" || name == L"issn") && values.count(Fields::kIsbn)) ||
        ((name == L"school" || name == L"institution" || name == L"organization" ||
          name == L"holder") &&
         values.count(Fields::kPublisher))) {
      toNotes(name);
      continue;
    }
    if (name == L"series" && type == HVServices::RefTypes::kJournalArticle) {
      if (const std::wstring words = journalSeries(text); words != text) {
        add(id, words, L"\r");
        continue;
      }
    }
    if (name == L"shorttitle" || name == L"series" || name == L"eventtitle" ||
        name == L"issuetitle") {
      addTitle(id, markedTitle(raw));
      continue;
    }
    // biblatex's lists of publishers, bodies (a patent's holders among them) and places:
    // "Northbank Press and Example Academic" is two, written "Northbank Press; Example Academic"; a
    // body named with "and" is braced.
    if (name == L"publisher" || name == L"school" || name == L"institution" ||
        name == L"organization" || name == L"holder" || name == L"location" || name == L"address") {
      const bool bodies = name != L"location" && name != L"address";
      std::wstring list;
      for (const std::wstring& one : splitNames(raw)) {
        const std::wstring piece(trim(LatexText::toUnicode(one)));
        if (piece.empty()) continue;
        if (list.empty())
          list = piece;
        else
          list += (bodies && endsFirmName(piece) ? L" and " : L"; ") + piece;
      }
      add(id, std::move(list), L"\r");
      continue;
    }
    // Notes, an abstract and the like keep their italics and other looks.
    if (!marked.faces.empty() && text == marked.text)
      addTitle(id, marked, false);
    else
      add(id, std::move(text), L"\r");
  }
  // The part of a volume bound in several books is the volume's: "7, pt. 2".
  if (const std::wstring part = textOf(L"part"); !part.empty()) {
    const auto volume = values.find(Fields::kVolume);
    if (volume != values.end() && fieldFor(type, L"volume") == Fields::kVolume)
      volume->second = Store::JoinVolumePart(volume->second, part);
    else
      add(Fields::kNotes, L"Part " + part, L"\r");
  }
  if (!values.count(Fields::kTypeOfWork)) {
    if (entry.type == L"phdthesis") add(Fields::kTypeOfWork, L"PhD thesis", L"\r");
    if (entry.type == L"mastersthesis") add(Fields::kTypeOfWork, L"Master's thesis", L"\r");
  }
  if (!entry.key.empty()) add(Fields::kLabel, std::wstring(entry.key), L"\r");
  for (auto& [id, text] : values) {
    auto title = titles.find(id);
    if (title != titles.end() && title->second.text() == text)
      record.setField(id, std::move(title->second));
    else
      record.setField(id, StyledText(std::move(text)));
  }
  return record;
}

}  // namespace OZ::Import
