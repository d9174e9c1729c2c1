/*
 * Splits an ISO 2709 record into decoded fields, then maps those fields onto a reference for MARC
 * 21 or UNIMARC; labelled plain text takes a shorter path of its own. Parsing works on raw bytes
 * through views and decodes a value only after the character set is settled, because for UNIMARC
 * that is stated inside the record itself. Mapping then runs through two storing helpers: one
 * gathers distinct values on separate lines, the other keeps the first value it gets. The order of
 * the mapping steps is therefore also an order of preference between fields.
 */
#include "engine/src/remote/MarcRecord.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <regex>

#include "HVServices/FieldIds.h"
#include "HVServices/RefTypeIds.h"
#include "engine/src/storage/TextCodec.h"

namespace OZ::Remote {

namespace {

using HVServices::Fields;
using HVServices::RefTypes;
using Store::TextCodec;

// These control bytes cannot occur inside a multibyte UTF-8 character, so parse() can split the
// raw bytes first and decode each value afterwards.
constexpr char kFieldEnd = 0x1E;
constexpr char kRecordEnd = 0x1D;
constexpr char kSubfieldStart = 0x1F;

// Composes letters with their marks, so "e" followed by U+0301 becomes the single U+00E9. If ICU
// reports a failure, the text comes back as it was rather than being lost.
std::wstring nfc(const std::wstring& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return text;
  // The cast reads each wchar_t as one UTF-32 unit, which requires a 32-bit wchar_t.
  icu::UnicodeString in = icu::UnicodeString::fromUTF32(
      reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()));
  icu::UnicodeString out = n->normalize(in, status);
  if (U_FAILURE(status)) return text;
  // The size is counted in code points, not UTF-16 units, since the result holds one wchar_t for
  // each. The buffer leaves ICU no room for a terminator, which it reports as a warning and not as
  // a failure.
  std::wstring result(static_cast<std::size_t>(out.countChar32()), L'\0');
  UErrorCode status2 = U_ZERO_ERROR;
  out.toUTF32(reinterpret_cast<UChar32*>(result.data()), static_cast<int32_t>(result.size()),
              status2);
  return U_FAILURE(status2) ? text : result;
}

// ANSEL's spacing characters (0xA1 to 0xC8) and combining marks (0xE0 to 0xFE).
wchar_t anselSpacing(unsigned char b) {
  static const wchar_t table[] = {
      0x0141, 0x00D8, 0x0110, 0x00DE, 0x00C6, 0x0152, 0x02B9, 0x00B7,  // A1-A8
      0x266D, 0x00AE, 0x00B1, 0x01A0, 0x01AF, 0x02BC, 0xFFFD, 0x02BB,  // A9-B0
      0x0142, 0x00F8, 0x0111, 0x00FE, 0x00E6, 0x0153, 0x02BA, 0x0131,  // B1-B8
      0x00A3, 0x00F0, 0xFFFD, 0x01A1, 0x01B0, 0xFFFD, 0xFFFD, 0x00B0,  // B9-C0
      0x2113, 0x2117, 0x00A9, 0x266F, 0x00BF, 0x00A1, 0x00DF, 0x20AC,  // C1-C8
  };
  // The range check must match the table's 40 entries; bytes outside it, such as 0x85, become
  // U+FFFD.
  if (b >= 0xA1 && b <= 0xC8) return table[b - 0xA1];
  return 0xFFFD;
}

wchar_t anselCombining(unsigned char b) {
  static const wchar_t table[] = {
      0x0309, 0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307,  // E0-E7
      0x0308, 0x030C, 0x030A, 0xFE20, 0xFE21, 0x0315, 0x030B, 0x0310,  // E8-EF
      0x0327, 0x0328, 0x0323, 0x0324, 0x0325, 0x0333, 0x0332, 0x0326,  // F0-F7
      0x031C, 0x032E, 0xFE22, 0xFE23, 0xFFFD, 0xFFFD, 0x0313,          // F8-FE
  };
  if (b >= 0xE0 && b <= 0xFE) return table[b - 0xE0];
  // Zero means "not a mark", and marc8ToWide() relies on it to fall through to the spacing table.
  // The unassigned slots 0xFC and 0xFD hold U+FFFD, so they are still handled as marks.
  return 0;
}

// Every branch yields NFC text; marc8ToWide() normalizes its own result. An encoding still left as
// automatic is read as UTF-8.
std::wstring decode(std::string_view bytes, MarcEncoding encoding) {
  switch (encoding) {
    case MarcEncoding::kMarc8:
      return marc8ToWide(bytes);
    case MarcEncoding::kLatin1: {
      std::wstring out;
      // Latin-1 bytes equal their code points, but the step through unsigned char is needed: where
      // char is signed, 0xE9 would otherwise widen to a negative value.
      for (char c : bytes)
        out += static_cast<wchar_t>(static_cast<unsigned char>(c));
      return nfc(out);
    }
    case MarcEncoding::kCp1252:
      return nfc(TextCodec::toWide(TextCodec::cp1252ToUtf8(bytes)));
    case MarcEncoding::kAutomatic:
    case MarcEncoding::kUtf8:
      break;
  }
  return nfc(TextCodec::toWide(bytes));
}

// Accepts nothing but digits, so a blank or padded number is refused. There is no overflow check;
// the callers pass at most five characters, which keeps the value at 99999 or below.
std::optional<int> digits(std::string_view text) {
  int value = 0;
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::wstring trim(std::wstring text) {
  const auto notSpace = [](wchar_t c) { return !std::iswspace(static_cast<wint_t>(c)); };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
  // base() turns the reverse iterator into the position just after the last non-space character,
  // so the erase removes exactly the trailing blanks.
  text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
  return text;
}

// A value without the punctuation that separates it from the next in a catalogue
// record (" /", " :", ",", a closing full stop that ends no abbreviation).
std::wstring clean(std::wstring text) {
  text = trim(std::move(text));
  // Loops because separators can be stacked with blanks between them: "Paris, :" loses the colon,
  // then the blank, then the comma.
  while (!text.empty() && std::wstring_view(L"/:;,=").find(text.back()) != std::wstring::npos)
    text = trim(text.substr(0, text.size() - 1));
  if (text.size() > 3 && text.back() == L'.') {
    // Measures the last word, back to the previous blank or full stop. In "Smith, J." it has one
    // letter and in "2nd ed." two, so the stop stays; in "London." it has six, so the stop goes.
    const std::size_t space = text.find_last_of(L" .", text.size() - 2);
    const std::size_t wordLength = text.size() - 1 - (space == std::wstring::npos ? 0 : space + 1);
    if (wordLength > 2) text.pop_back();
  }
  return text;
}

// Takes the first run of four digits from 1500 to 2099, so "c2001." gives "2001". Text without one
// gives an empty string, which the storing helpers ignore.
std::wstring yearOf(const std::wstring& text) {
  static const std::wregex year(L"(1[5-9]|20)[0-9]{2}");
  std::wsmatch m;
  return std::regex_search(text, m, year) ? m.str() : std::wstring();
}

// Adds a value to a field that can hold several, one per line with "\r" between them. Empty values
// are skipped, so callers need not test for a missing subfield.
void append(Store::RecordData& record, HVServices::FieldID id, const std::wstring& value) {
  if (value.empty()) return;
  const Store::StyledText* old = record.field(id);
  std::wstring text = old ? old->text() : std::wstring();
  if (!text.empty()) {
    // A value once only.
    std::wstring lines = L"\r" + text + L"\r";
    // Both sides are wrapped in line ends so that only whole lines match: "Art" is still added
    // when "Art history" is already there.
    if (lines.find(L"\r" + value + L"\r") != std::wstring::npos) return;
    text += L"\r";
  }
  record.setField(id, Store::StyledText(text + value));
}

// The first non-empty value wins and later calls change nothing, so callers put the preferred
// source first.
void setOnce(Store::RecordData& record, HVServices::FieldID id, const std::wstring& value) {
  if (!value.empty() && !record.field(id)) record.setField(id, Store::StyledText(value));
}

std::wstring lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) {
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  });
  return text;
}

// "10.1234/x" from a DOI value or a resolver address.
std::wstring doiOf(const std::wstring& text) {
  const std::size_t at = text.find(L"10.");
  if (at == std::wstring::npos) return {};
  return trim(text.substr(at));
}

// "Vol. 12, no. 3 (2001), p. 45-67" and the like, of a host item.
void hostParts(Store::RecordData& record, const std::wstring& g) {
  static const std::wregex vol(L"(?:[Vv]ol\\.?|[Bb]d\\.?|[Tt]\\.)\\s*([0-9A-Za-z]+)");
  static const std::wregex no(L"(?:[Nn]o\\.?|[Hh]eft|[Nn]r\\.?|[Ii]ssue)\\s*([0-9A-Za-z/]+)");
  static const std::wregex pages(
      L"(?:[Pp]\\.|[Pp]ages?|[Ss]\\.)\\s*([0-9]+(?:\\s*[-\u2013]\\s*[0-9]+)?)");
  std::wsmatch m;
  if (std::regex_search(g, m, vol)) setOnce(record, Fields::kVolume, m[1].str());
  if (std::regex_search(g, m, no)) setOnce(record, Fields::kNumber, m[1].str());
  if (std::regex_search(g, m, pages)) setOnce(record, Fields::kPages, m[1].str());
  setOnce(record, Fields::kYear, yearOf(g));
}

}  // namespace

// Names must match exactly, case included; any other name leaves the choice to the record.
MarcEncoding marcEncodingNamed(std::wstring_view name) {
  if (name == L"UTF-8") return MarcEncoding::kUtf8;
  if (name == L"MARC-8") return MarcEncoding::kMarc8;
  if (name == L"ISO-8859-1") return MarcEncoding::kLatin1;
  if (name == L"Windows-1252") return MarcEncoding::kCp1252;
  return MarcEncoding::kAutomatic;
}

std::wstring MarcField::first(char code) const {
  for (const MarcSubfield& s : subfields)
    if (s.code == code) return s.text;
  return {};
}

std::wstring marc8ToWide(std::string_view bytes) {
  std::wstring out;
  // MARC-8 puts marks before their letter and Unicode puts them after, so marks are held until the
  // next spacing character. 0xE2 then "e" gives "e" plus U+0301, which nfc() composes.
  std::wstring marks;  // combining marks waiting for their letter
  bool latin = true;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {  // a change of character set
      std::size_t j = i + 1;
      // Skips the intermediate bytes of the escape sequence; the final byte after them decides
      // whether the following text is read as Latin. One flag covers both halves of the code
      // table.
      while (j < bytes.size() &&
             std::string_view("()$,-.!/").find(bytes[j]) != std::string_view::npos)
        ++j;
      if (j < bytes.size()) {
        const char final = bytes[j];
        latin = final == 'B' || final == 'E' || final == 's' || final == 'A' || final == 'F';
      }
      // The loop's own increment then steps past the final byte. If the sequence is cut short, j
      // is already at the end and the loop stops with the flag unchanged.
      i = j;
      continue;
    }
    wchar_t c;
    // Space and control characters pass through in any set; other bytes of a set without a table
    // each give one U+FFFD.
    if (!latin && b > 0x20) {
      c = 0xFFFD;
    } else if (b < 0x80) {
      c = b;
    } else if (wchar_t mark = anselCombining(b)) {
      marks += mark;
      continue;
    } else {
      c = anselSpacing(b);
    }
    out += c;
    out += marks;
    marks.clear();
  }
  // Marks at the very end have no letter to follow, but are kept.
  out += marks;
  return nfc(out);
}

// Reads the leader, then the directory, then the data it points to. On failure it returns nothing
// and, if error is not null, stores a reason there. The views taken below point into bytes, but
// the record returned holds its own copies.
std::optional<MarcRecord> MarcRecord::parse(std::string_view bytes, MarcFlavour flavour,
                                            MarcEncoding encoding, std::string* error) {
  auto failed = [&](const char* why) -> std::optional<MarcRecord> {
    if (error) *error = why;
    return std::nullopt;
  };
  // A 24-byte leader and at least one byte of directory are the minimum, which also makes the
  // fixed leader positions read below valid.
  if (bytes.size() < 25) return failed("The record is too short to be a MARC record.");
  const auto length = digits(bytes.substr(0, 5));
  const auto base = digits(bytes.substr(12, 5));
  if (!length || !base || *base < 25 || static_cast<std::size_t>(*base) > bytes.size())
    return failed("The record's leader cannot be read.");
  // Some targets pad or cut the stated length; the bytes given are what counts.
  MarcRecord record;
  record.leader = std::string(bytes.substr(0, 24));
  // MARC 21 states its character set in leader position 9, so it is settled here. UNIMARC stays
  // automatic until the directory has been read.
  if (encoding == MarcEncoding::kAutomatic) {
    if (flavour == MarcFlavour::kMarc21)
      encoding = bytes[9] == 'a' ? MarcEncoding::kUtf8 : MarcEncoding::kMarc8;
  }
  const std::string_view directory = bytes.substr(24, static_cast<std::size_t>(*base) - 24);
  const std::string_view data = bytes.substr(static_cast<std::size_t>(*base));
  struct Entry {
    std::string tag;
    std::string_view bytes;
  };
  std::vector<Entry> entries;
  // Each entry is 12 characters: tag 3, length 4, start 5. "245001500042" means tag 245, 15 bytes,
  // from offset 42 of the data. Reading stops at the field terminator or at an incomplete last
  // entry.
  for (std::size_t at = 0; at + 12 <= directory.size() && directory[at] != kFieldEnd; at += 12) {
    const auto size = digits(directory.substr(at + 3, 4));
    const auto start = digits(directory.substr(at + 7, 5));
    if (!size || !start || static_cast<std::size_t>(*start) > data.size())
      return failed("The record's directory cannot be read.");
    // A field that runs past the end is cut to the bytes present, whereas a start beyond the end
    // fails the whole record.
    std::string_view field =
        data.substr(static_cast<std::size_t>(*start),
                    std::min<std::size_t>(static_cast<std::size_t>(*size),
                                          data.size() - static_cast<std::size_t>(*start)));
    // The stated length includes the terminator, which must not end up in the last subfield's
    // text.
    while (!field.empty() && (field.back() == kFieldEnd || field.back() == kRecordEnd))
      field.remove_suffix(1);
    entries.push_back({std::string(directory.substr(at, 3)), field});
  }
  // UNIMARC names its character set in field 100, positions 26 and 27 of $a.
  if (encoding == MarcEncoding::kAutomatic) {
    // Latin-1 stands unless a field 100 says "50". The size test ensures that both characters, at
    // offsets 26 and 27 after the two-byte "$a" prefix, are present.
    encoding = MarcEncoding::kLatin1;
    for (const Entry& e : entries) {
      if (e.tag != "100") continue;
      const std::size_t a = e.bytes.find(std::string{kSubfieldStart, 'a'});
      if (a != std::string_view::npos && e.bytes.size() >= a + 2 + 28 &&
          e.bytes.substr(a + 2 + 26, 2) == "50")
        encoding = MarcEncoding::kUtf8;
    }
  }
  for (const Entry& e : entries) {
    MarcField field;
    field.tag = e.tag;
    // Tags compare as text, so "001" to "009" come before "010". These fields have neither
    // indicators nor subfields.
    if (e.tag < "010") {
      field.control = decode(e.bytes, encoding);
    } else {
      std::string_view rest = e.bytes;
      // When a field starts directly with a subfield, the indicators were left out and keep their
      // blank defaults.
      if (rest.size() >= 2 && rest[0] != kSubfieldStart) {
        field.ind1 = rest[0];
        field.ind2 = rest[1];
        rest.remove_prefix(2);
      }
      while (!rest.empty()) {
        // Bytes between the indicators and the first delimiter belong to no subfield and are
        // dropped. After the first subfield, rest begins at a delimiter or is empty.
        if (rest[0] != kSubfieldStart) {
          const std::size_t next = rest.find(kSubfieldStart);
          if (next == std::string_view::npos) break;
          rest.remove_prefix(next);
          continue;
        }
        rest.remove_prefix(1);
        // A delimiter with no code after it ends the field without adding a subfield.
        if (rest.empty()) break;
        const char code = rest[0];
        rest.remove_prefix(1);
        const std::size_t next = rest.find(kSubfieldStart);
        field.subfields.push_back({code, decode(rest.substr(0, next), encoding)});
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
      }
    }
    record.fields.push_back(std::move(field));
  }
  return record;
}

// The pointers lead into fields, so they hold only while the record lives and that vector is not
// changed. The order is that of the record.
std::vector<const MarcField*> MarcRecord::all(std::string_view tag) const {
  std::vector<const MarcField*> out;
  for (const MarcField& f : fields)
    if (f.tag == tag) out.push_back(&f);
  return out;
}

const MarcField* MarcRecord::find(std::string_view tag) const {
  for (const MarcField& f : fields)
    if (f.tag == tag) return &f;
  return nullptr;
}

Store::RecordData marcToReference(const MarcRecord& record, MarcFlavour flavour) {
  Store::RecordData ref;
  // Position 7 of the leader is the bibliographic level. It picks the reference type, and a short
  // leader counts as a book.
  const char level = record.leader.size() > 7 ? record.leader[7] : 'm';
  ref.refType = level == 'b' || level == 's' ? RefTypes::kJournalArticle
                : level == 'a'               ? RefTypes::kBookSection
                                             : RefTypes::kBook;
  const bool article = ref.refType == RefTypes::kJournalArticle;
  if (const MarcField* id = record.find("001"))
    setOnce(ref, Fields::kAccessionNumber, trim(id->control));

  if (flavour == MarcFlavour::kMarc21) {
    // Tag 100 goes before 700, so the main author comes first whatever the order in the record.
    for (const char* tag : {"100", "700"})
      for (const MarcField* f : record.all(tag)) {
        // The role term and role code are searched together in lower case, so "Editor" and "edt"
        // both count. In an article, editors go in with the authors.
        const std::wstring role = lower(f->first('e') + f->first('4'));
        const bool editor = role.find(L"ed") != std::wstring::npos;
        append(ref, editor && !article ? Fields::kSecondaryAuthor : Fields::kAuthor,
               clean(f->first('a')));
      }
    for (const char* tag : {"110", "710"})
      for (const MarcField* f : record.all(tag))
        append(ref, Fields::kAuthor, clean(f->first('a')) + L",");
    if (const MarcField* f = record.find("245")) {
      // Cleaning both parts first lets the colon be added once: "Rivers :" and "a history /"
      // become "Rivers: a history".
      std::wstring title = clean(f->first('a'));
      if (std::wstring sub = clean(f->first('b')); !sub.empty()) title += L": " + sub;
      setOnce(ref, Fields::kTitle, title);
    }
    if (const MarcField* f = record.find("246"))
      setOnce(ref, Fields::kAlternateTitle, clean(f->first('a')));
    if (const MarcField* f = record.find("250"))
      setOnce(ref, Fields::kEdition, clean(f->first('a')));
    // 264 fills only those imprint parts that 260 left empty.
    for (const char* tag : {"260", "264"})
      if (const MarcField* f = record.find(tag)) {
        setOnce(ref, Fields::kPlacePublished, clean(f->first('a')));
        setOnce(ref, Fields::kPublisher, clean(f->first('b')));
        setOnce(ref, Fields::kYear, yearOf(f->first('c')));
      }
    if (const MarcField* f = record.find("300")) setOnce(ref, Fields::kPages, clean(f->first('a')));
    for (const char* tag : {"020", "022"})
      for (const MarcField* f : record.all(tag)) {
        std::wstring number = trim(f->first('a'));
        // Keeps the text up to the first blank, so a note such as "(pbk.)" after the number is
        // dropped. ISBN and ISSN are gathered in the same field.
        number = number.substr(0, number.find(L' '));
        append(ref, Fields::kIsbn, number);
      }
    for (const MarcField* f : record.all("024"))
      if (f->ind1 == '7' && lower(f->first('2')) == L"doi")
        setOnce(ref, Fields::kDoi, doiOf(f->first('a')));
    for (const MarcField* f : record.all("856")) {
      const std::wstring url = trim(f->first('u'));
      // A resolver link is taken as a DOI rather than a URL, and does not replace a DOI found in
      // 024.
      if (url.find(L"doi.org/") != std::wstring::npos)
        setOnce(ref, Fields::kDoi, doiOf(url));
      else
        append(ref, Fields::kUrl, url);
    }
    if (const MarcField* f = record.find("520"))
      setOnce(ref, Fields::kAbstract, trim(f->first('a')));
    for (const MarcField* f : record.all("500"))
      append(ref, Fields::kNotes, trim(f->first('a')));
    for (const char* tag : {"650", "651", "653"})
      for (const MarcField* f : record.all(tag)) {
        // Subdivisions follow the heading in record order: "Rivers" with $x "History" gives
        // "Rivers -- History".
        std::wstring term = clean(f->first('a'));
        for (const MarcSubfield& s : f->subfields)
          if (s.code == 'x' || s.code == 'z') term += L" -- " + clean(s.text);
        append(ref, Fields::kKeywords, term);
      }
    for (const char* tag : {"050", "090"})
      if (const MarcField* f = record.find(tag))
        setOnce(ref, Fields::kCallNumber, trim(f->first('a') + L" " + f->first('b')));
    if (const MarcField* f = record.find("773")) {
      setOnce(ref, Fields::kSecondaryTitle, clean(f->first('t')));
      // The year in $g is tried before the one in $d, and a year already taken from the imprint
      // outranks both.
      hostParts(ref, f->first('g'));
      setOnce(ref, Fields::kYear, yearOf(f->first('d')));
    }
    if (const MarcField* f = record.find("490"))
      setOnce(ref, Fields::kTertiaryTitle, clean(f->first('a')));
    return ref;
  }

  // UNIMARC.
  for (const char* tag : {"700", "701", "702"})
    for (const MarcField* f : record.all(tag)) {
      // Surname and given name sit in separate subfields here. Cleaning strips any comma from the
      // surname, so the join adds just one: "Hugo, Victor".
      std::wstring name = clean(f->first('a'));
      if (std::wstring given = clean(f->first('b')); !given.empty()) name += L", " + given;
      append(ref, Fields::kAuthor, name);
    }
  for (const char* tag : {"710", "711", "712"})
    for (const MarcField* f : record.all(tag))
      append(ref, Fields::kAuthor, clean(f->first('a')) + L",");
  if (const MarcField* f = record.find("200")) {
    std::wstring title = clean(f->first('a'));
    if (std::wstring sub = clean(f->first('e')); !sub.empty()) title += L": " + sub;
    setOnce(ref, Fields::kTitle, title);
  }
  if (const MarcField* f = record.find("205")) setOnce(ref, Fields::kEdition, clean(f->first('a')));
  for (const char* tag : {"210", "214"})
    if (const MarcField* f = record.find(tag)) {
      setOnce(ref, Fields::kPlacePublished, clean(f->first('a')));
      setOnce(ref, Fields::kPublisher, clean(f->first('c')));
      setOnce(ref, Fields::kYear, yearOf(f->first('d')));
    }
  if (const MarcField* f = record.find("215")) setOnce(ref, Fields::kPages, clean(f->first('a')));
  for (const char* tag : {"010", "011"})
    for (const MarcField* f : record.all(tag)) {
      std::wstring number = trim(f->first('a'));
      append(ref, Fields::kIsbn, number.substr(0, number.find(L' ')));
    }
  for (const MarcField* f : record.all("017"))
    if (lower(f->first('2')) == L"doi") setOnce(ref, Fields::kDoi, doiOf(f->first('a')));
  if (const MarcField* f = record.find("330")) setOnce(ref, Fields::kAbstract, trim(f->first('a')));
  for (const MarcField* f : record.all("300"))
    append(ref, Fields::kNotes, trim(f->first('a')));
  for (const char* tag : {"606", "610"})
    for (const MarcField* f : record.all(tag))
      append(ref, Fields::kKeywords, clean(f->first('a')));
  // 461 is read before 463, so its title and numbering win where both are present.
  for (const char* tag : {"461", "463"})
    if (const MarcField* f = record.find(tag)) {
      setOnce(ref, Fields::kSecondaryTitle, clean(f->first('t')));
      hostParts(ref, f->first('v'));
    }
  for (const MarcField* f : record.all("856")) {
    const std::wstring url = trim(f->first('u'));
    if (url.find(L"doi.org/") != std::wstring::npos)
      setOnce(ref, Fields::kDoi, doiOf(url));
    else
      append(ref, Fields::kUrl, url);
  }
  return ref;
}

Store::RecordData sutrsToReference(std::string_view bytes) {
  Store::RecordData ref;
  ref.refType = RefTypes::kBook;
  const std::wstring text = TextCodec::toWide(bytes);
  // Labels must match in full once trimmed and lowered: "TITLE" is placed, "Main title" is not.
  // Labels that share a field gather their values there.
  static const std::pair<const wchar_t*, HVServices::FieldID> labels[] = {
      {L"title", Fields::kTitle}, {L"author", Fields::kAuthor}, {L"publisher", Fields::kPublisher},
      {L"date", Fields::kYear},   {L"year", Fields::kYear},     {L"isbn", Fields::kIsbn},
      {L"issn", Fields::kIsbn},   {L"doi", Fields::kDoi},       {L"subject", Fields::kKeywords},
      {L"pages", Fields::kPages},
  };
  std::size_t placed = 0;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find_first_of(L"\r\n", at);
    // The last line may have no line end. Setting end to the text size then moves at past it,
    // which ends the loop.
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(at, end - at);
    at = end + 1;
    // Only the first colon splits, so a value such as an address keeps its own. Lines without a
    // colon are skipped, among them the empty one between "\r" and "\n".
    const std::size_t colon = line.find(L':');
    if (colon == std::wstring::npos) continue;
    const std::wstring label = lower(trim(line.substr(0, colon)));
    const std::wstring value = trim(line.substr(colon + 1));
    for (auto [name, id] : labels)
      if (label == name && !value.empty()) {
        append(ref, id, id == Fields::kYear ? yearOf(value) : value);
        ++placed;
        break;
      }
  }
  if (placed == 0) setOnce(ref, Fields::kNotes, trim(text));
  return ref;
}

}  // namespace OZ::Remote
