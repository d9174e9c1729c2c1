#include "engine/src/import/RecordWriters.h"

#include <algorithm>
#include <cwctype>
#include <utility>
#include <vector>

#include "HVServices/RefTypeIds.h"
#include "engine/src/import/BibTexReader.h"
#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/src/storage/VolumePart.h"

namespace OZ::Import::RecordWriters {

using Store::FieldId;
using Store::Fields;
using Store::RecordData;
using Store::StyledText;
using Store::StyleRun;
using Store::TextCodec;
using Store::TypeId;

namespace {

// The lines of a field: a multi-value field holds one a line.
std::vector<std::wstring> linesOf(const std::wstring& text) {
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::wstring textOf(const RecordData& record, FieldId id) {
  const Store::StyledText* value = record.field(id);
  return value ? value->text() : std::wstring();
}

// --- RIS: the tags of the RIS filter (resources/Filters/RIS.ozf) that read each field back.

const wchar_t* risType(TypeId type) {
  static const std::pair<TypeId, const wchar_t*> kTypes[] = {
      {2, L"ART"},     {3, L"ADVS"},   {4, L"BILL"},     {5, L"CHAP"},    {6, L"BOOK"},
      {7, L"CASE"},    {9, L"COMP"},   {10, L"CONF"},    {12, L"ELEC"},   {16, L"EJOUR"},
      {17, L"JOUR"},   {19, L"MGZN"},  {20, L"MANSCPT"}, {21, L"MAP"},    {23, L"NEWS"},
      {25, L"PAT"},    {26, L"PCOMM"}, {27, L"RPRT"},    {28, L"EDBOOK"}, {31, L"STAT"},
      {32, L"THES"},   {34, L"UNPB"},  {36, L"DATA"},    {39, L"CHART"},  {43, L"BLOG"},
      {44, L"EBOOK"},  {45, L"STAND"}, {46, L"DICT"},    {47, L"CPAPER"}, {48, L"ENCYC"},
      {49, L"GOVDOC"}, {50, L"GRANT"}, {55, L"VIDEO"},   {56, L"MUSIC"},  {58, L"SER"}};
  for (const auto& [id, code] : kTypes)
    if (id == type) return code;
  return L"GEN";
}

struct RisTag {
  FieldId field;
  const wchar_t* tag;
};

// In the order RIS files usually give them: names, titles, dates, the source, the rest.
constexpr RisTag kRisTags[] = {
    {Fields::kAuthor, L"AU"},
    {Fields::kSecondaryAuthor, L"A2"},
    {Fields::kTertiaryAuthor, L"A3"},
    {Fields::kSubsidiaryAuthor, L"A4"},
    {Fields::kTranslatedAuthor, L"TA"},
    {Fields::kTitle, L"TI"},
    {Fields::kSecondaryTitle, L"T2"},
    {Fields::kTertiaryTitle, L"T3"},
    {Fields::kAlternateTitle, L"J2"},
    {Fields::kShortTitle, L"ST"},
    {Fields::kTranslatedTitle, L"TT"},
    {Fields::kYear, L"PY"},
    {Fields::kDate, L"DA"},
    {Fields::kAccessDate, L"Y2"},
    {Fields::kVolume, L"VL"},
    {Fields::kNumber, L"IS"},
    {Fields::kPages, L"SP"},
    {Fields::kNumberOfVolumes, L"NV"},
    {Fields::kSection, L"SE"},
    {Fields::kPlacePublished, L"CY"},
    {Fields::kPublisher, L"PB"},
    {Fields::kEdition, L"ET"},
    {Fields::kIsbn, L"SN"},
    {Fields::kTypeOfWork, L"M3"},
    {Fields::kAbstract, L"AB"},
    {Fields::kKeywords, L"KW"},
    {Fields::kNotes, L"N1"},
    {Fields::kResearchNotes, L"RN"},
    {Fields::kUrl, L"UR"},
    {Fields::kDoi, L"DO"},
    {Fields::kLanguage, L"LA"},
    {Fields::kAuthorAddress, L"AD"},
    {Fields::kAccessionNumber, L"AN"},
    {Fields::kCallNumber, L"CN"},
    {Fields::kNameOfDatabase, L"DB"},
    {Fields::kDatabaseProvider, L"DP"},
    {Fields::kLabel, L"LB"},
    {Fields::kOriginalPublication, L"OP"},
    {Fields::kReprintEdition, L"RP"},
    {Fields::kReviewedItem, L"RI"},
    {Fields::kCustom1, L"C1"},
    {Fields::kCustom2, L"C2"},
    {Fields::kCustom3, L"C3"},
    {Fields::kCustom4, L"C4"},
    {Fields::kCustom5, L"C5"},
    {Fields::kCustom6, L"C6"},
    {Fields::kCustom7, L"C7"},
    {Fields::kCustom8, L"C8"},
};

// --- BibLaTeX

// The entry type that the BibTeX reader reads back as the record's type; a type BibLaTeX
// has no entry of its own for is a @misc with the kind in entrysubtype.
struct BibType {
  const wchar_t* entry;
  const wchar_t* subtype = nullptr;
};

BibType bibType(TypeId type) {
  switch (type) {
    case 17:
      return {L"article"};
    case 19:
      return {L"article", L"magazine"};
    case 23:
      return {L"article", L"newspaper"};
    case 6:
      return {L"book"};
    case 5:
      return {L"incollection"};
    case 28:
      return {L"collection"};
    case 47:
      return {L"inproceedings"};
    case 10:
      return {L"proceedings"};
    case 32:
      return {L"thesis"};
    case 27:
      return {L"report"};
    case 12:
      return {L"online"};
    case 25:
      return {L"patent"};
    case 36:
      return {L"dataset"};
    case 9:
      return {L"software"};
    case 58:
      return {L"periodical"};
    case 48:
      return {L"reference"};
    case 34:
      return {L"unpublished"};
    default:
      return {L"misc"};
  }
}

// Types whose editors stand in the Author field (the reader puts the editors of such an
// entry without authors there).
bool editorsLead(TypeId type) {
  return type == 28 || type == 48 || type == 58;
}

// The BibLaTeX field a record's field is written to in an entry of that type; null when
// the reader has none that brings it back there.
const wchar_t* bibField(TypeId type, FieldId id) {
  const bool bookLike = type == 6 || type == 28;
  const bool seriesIsSecondary = bookLike || type == 27 || type == 12 || type == 34;
  const bool periodical = type == 17 || type == 19 || type == 23;
  switch (id) {
    case Fields::kTitle:
      return L"title";
    case Fields::kAuthor:
      return editorsLead(type) ? L"editor" : L"author";
    case Fields::kSecondaryAuthor:
      return type == 6 || editorsLead(type) ? nullptr : L"editor";
    case Fields::kSubsidiaryAuthor:
      return type == 6 ? L"editor" : nullptr;
    case Fields::kTertiaryAuthor:
      return type == 6 || type == 13 ? L"translator" : nullptr;
    case Fields::kTranslatedAuthor:
      return type == 6 || type == 13 ? nullptr : L"translator";
    case Fields::kSecondaryTitle:
      return periodical ? L"journaltitle" : seriesIsSecondary ? L"series" : L"booktitle";
    case Fields::kTertiaryTitle:
      return seriesIsSecondary || type == 58 ? L"issuetitle" : L"series";
    case Fields::kDate:
      return L"date";
    case Fields::kYear:
      return L"year";
    case Fields::kVolume:
      return type == 36 || type == 9 ? L"version" : L"volume";
    case Fields::kNumber:
      return type == 27 || type == 25 ? L"issue" : L"number";
    case Fields::kIsbn:
      return type == 27 || type == 25 ? L"number" : L"isbn";
    case Fields::kPages:
      return L"pages";
    case Fields::kNumberOfVolumes:
      return L"volumes";
    case Fields::kPlacePublished:
      return L"address";
    case Fields::kPublisher:
      return type == 32 ? L"school" : type == 27 ? L"institution" : L"publisher";
    case Fields::kEdition:
      return L"edition";
    case Fields::kTypeOfWork:
      return L"type";
    case Fields::kSection:
      return L"chapter";
    case Fields::kAbstract:
      return L"abstract";
    case Fields::kKeywords:
      return L"keywords";
    case Fields::kNotes:
      return L"note";
    case Fields::kUrl:
      return L"url";
    case Fields::kDoi:
      return L"doi";
    case Fields::kLanguage:
      return L"language";
    case Fields::kAccessDate:
      return L"urldate";
    case Fields::kOriginalPublication:
      return L"origdate";
    case Fields::kShortTitle:
      return L"shorttitle";
    case Fields::kAlternateTitle:
      return L"shortjournal";
    case Fields::kAccessionNumber:
      return L"eprint";
    case Fields::kCustom4:
      return type == 17 ? L"eid" : nullptr;  // a journal article's Article Number
    default:
      return nullptr;
  }
}

// Text as LaTeX reads it back: its special characters escaped, the ligatures of dashes and
// quotation marks broken; the text itself stays Unicode.
std::wstring latex(const std::wstring& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    switch (c) {
      case L'\\':
        out += L"\\textbackslash{}";
        break;
      case L'~':
        out += L"\\textasciitilde{}";
        break;
      case L'{':
      case L'}':
      case L'$':
      case L'%':
      case L'&':
      case L'#':
      case L'_':
        out += L'\\';
        out += c;
        break;
      case L'-':
      case L'`':
      case L'\'':
        out += c;
        if (i + 1 < text.size() && text[i + 1] == c) out += L"{}";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The BibTeX fields that hold titles in title case: a periodical's name is not one.
bool isBibTitle(std::wstring_view name) {
  return name == L"title" || name == L"booktitle" || name == L"maintitle" || name == L"series" ||
         name == L"shorttitle" || name == L"eventtitle" || name == L"issuetitle";
}

// A title as BibTeX's convention writes it: the runs that braces protected in braces again,
// so that a style changing case keeps them; a title as entered (no case marks) in braces
// as a whole, so that none changes it. The lines of a field are joined with blanks.
std::wstring protectedTitle(const StyledText& value) {
  const std::wstring& text = value.text();
  std::vector<std::uint16_t> marks;
  for (const StyleRun& run : value.runs())
    marks.insert(marks.end(), run.length,
                 static_cast<std::uint16_t>(run.style & StyleRun::kCaseMarks));
  marks.resize(text.size(), 0);
  const bool asEntered =
      std::none_of(marks.begin(), marks.end(), [](std::uint16_t m) { return m != 0; });
  std::wstring out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find(L'\r', i);
    if (end == std::wstring::npos) end = text.size();
    if (end > i) {
      if (!out.empty()) out += L' ';
      if (asEntered) {
        out += L"{" + latex(text.substr(i, end - i)) + L"}";
      } else {
        for (std::size_t at = i; at < end;) {
          const bool kept = (marks[at] & StyleRun::kCaseProtected) != 0;
          std::size_t stop = at;
          while (stop < end && ((marks[stop] & StyleRun::kCaseProtected) != 0) == kept)
            ++stop;
          const std::wstring piece = latex(text.substr(at, stop - at));
          out += kept ? L"{" + piece + L"}" : piece;
          at = stop;
        }
      }
    }
    i = end + 1;
  }
  return out;
}

// biblatex's list of publishers or bodies: "A; B" is written "A and B", and a name with
// "and" in it is braced.
std::wstring bibList(const std::vector<std::wstring>& lines) {
  std::wstring out;
  for (const std::wstring& line : lines) {
    std::size_t i = 0;
    while (i <= line.size()) {
      std::size_t end = line.find(L"; ", i);
      if (end == std::wstring::npos) end = line.size();
      const std::wstring one = latex(line.substr(i, end - i));
      if (!one.empty()) {
        const bool hasAnd = one.find(L" and ") != std::wstring::npos;
        out += (out.empty() ? L"" : L" and ") + (hasAnd ? L"{" + one + L"}" : one);
      }
      i = end + 2;
    }
  }
  return out;
}

// A name as BibTeX reads it: "Last, Suffix, First", a body's name in braces.
std::wstring bibName(const std::wstring& stored) {
  if (!stored.empty() && stored.back() == L',')
    return L"{" + latex(stored.substr(0, stored.size() - 1)) + L"}";
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = stored.find(L',', start);
    std::wstring part =
        stored.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
    while (!part.empty() && part.front() == L' ')
      part.erase(part.begin());
    parts.push_back(part);
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  // A family name of several words, or one with "and", stays one name.
  auto last = [](const std::wstring& family) {
    return family.find(L' ') != std::wstring::npos ? L"{" + latex(family) + L"}" : latex(family);
  };
  if (parts.size() >= 3) return last(parts[0]) + L", " + latex(parts[2]) + L", " + latex(parts[1]);
  if (parts.size() == 2) return last(parts[0]) + L", " + latex(parts[1]);
  // A family name alone; of several words, with an empty given name after the comma, so
  // that it is not read as given names and a family name, nor as a body.
  return parts[0].find(L' ') != std::wstring::npos ? last(parts[0]) + L"," : last(parts[0]);
}

// A key BibTeX accepts: no blanks, commas, braces or quotation marks.
std::wstring bibKey(const RecordData& record) {
  std::wstring key;
  for (wchar_t c : textOf(record, Fields::kLabel))
    if (!std::iswspace(c) && c != L',' && c != L'{' && c != L'}' && c != L'"' && c != L'#' &&
        c != L'%' && c != L'(' && c != L')' && c != L'=')
      key += c;
  return key.empty() ? L"ref" + std::to_wstring(record.recno) : key;
}

}  // namespace

std::string ris(const RecordData& record) {
  std::wstring out = L"TY  - " + std::wstring(risType(record.refType)) + L"\r\n";
  for (const RisTag& tag : kRisTags) {
    const std::wstring text = textOf(record, tag.field);
    if (text.empty()) continue;
    for (const std::wstring& line : linesOf(text)) {
      // A page range as its first and last page.
      const std::size_t dash = line.find(L'-');
      if (tag.field == Fields::kPages && dash != std::wstring::npos && dash > 0 &&
          line.find(L'-', dash + 1) == std::wstring::npos && dash + 1 < line.size()) {
        out += L"SP  - " + line.substr(0, dash) + L"\r\nEP  - " + line.substr(dash + 1) + L"\r\n";
        continue;
      }
      out += std::wstring(tag.tag) + L"  - " + line + L"\r\n";
    }
  }
  out += L"ER  - \r\n\r\n";
  return TextCodec::toUtf8(out);
}

namespace {

// A line of the Notes that the BibTeX import made of a field no field holds.
bool keptField(TypeId type, const std::wstring& line) {
  const std::size_t colon = line.find(L": ");
  return colon != std::wstring::npos && colon + 2 < line.size() &&
         bibFieldKeptInNotes(type, std::wstring_view(line).substr(0, colon));
}

}  // namespace

std::string bibtex(const RecordData& record) {
  const TypeId type = record.refType;
  const BibType kind = bibType(type);
  std::wstring out = L"@" + std::wstring(kind.entry) + L"{" + bibKey(record) + L",\n";
  auto put = [&](const wchar_t* name, const std::wstring& value) {
    out += L"  " + std::wstring(name) + L" = {" + value + L"},\n";
  };
  if (kind.subtype) put(L"entrysubtype", kind.subtype);
  for (const auto& [id, value] : record.fields) {
    const wchar_t* name = bibField(type, id);
    const std::wstring text = value.text();
    if (!name || text.empty()) continue;
    const std::vector<std::wstring> lines = linesOf(text);
    std::wstring written;
    if (id == Fields::kAuthor || id == Fields::kSecondaryAuthor || id == Fields::kTertiaryAuthor ||
        id == Fields::kSubsidiaryAuthor || id == Fields::kTranslatedAuthor) {
      for (const std::wstring& line : lines)
        written += (written.empty() ? L"" : L" and ") + bibName(line);
    } else if (id == Fields::kKeywords) {
      for (const std::wstring& line : lines)
        written += (written.empty() ? L"" : L", ") + latex(line);
    } else if (id == Fields::kUrl || id == Fields::kDoi) {
      // Links keep their characters; the reader drops only braces and escapes.
      for (const std::wstring& line : lines)
        written += (written.empty() ? L" " : L" ") + line;
      written.erase(0, 1);
    } else if (isBibTitle(name)) {
      written = protectedTitle(value);
    } else if (id == Fields::kPublisher || id == Fields::kPlacePublished) {
      written = bibList(lines);
    } else if (id == Fields::kNotes) {
      // The lines the import kept from fields no field holds ("bookauthor: Kant, Immanuel")
      // are those fields again; the rest is the note, where its first line stood, a line
      // a paragraph ("\par"). A kept line between two lines of the note stays in it, so that
      // the lines come back in their order.
      std::size_t first = lines.size(), last = 0;
      for (std::size_t i = 0; i < lines.size(); ++i)
        if (!keptField(type, lines[i])) {
          first = std::min(first, i);
          last = i;
        }
      std::wstring note;
      for (std::size_t i = first; i <= last && i < lines.size(); ++i)
        note += (note.empty() ? L"" : L"\\par ") + latex(lines[i]);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == first) {
          put(name, note);
        } else if (i < first || i > last) {
          const std::size_t colon = lines[i].find(L": ");
          put(lines[i].substr(0, colon).c_str(), latex(lines[i].substr(colon + 2)));
        }
      }
      continue;
    } else if (const Store::VolumeAndPart v = Store::SplitVolumePart(text);
               id == Fields::kVolume && std::wstring_view(name) == L"volume" && !v.part.empty()) {
      put(name, latex(v.volume));
      put(L"part", latex(v.part));
      continue;
    } else {
      for (const std::wstring& line : lines)
        written += (written.empty() ? L"" : L" ") + latex(line);
    }
    put(name, written);
  }
  out += L"}\n\n";
  return TextCodec::toUtf8(out);
}

}  // namespace OZ::Import::RecordWriters
