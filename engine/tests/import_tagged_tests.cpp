// The tagged-format reader under each filter setting: record layouts, continuation
// lines, templates, names, the source, MARC fields and field editing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/src/import/FilterDocument.h"
#include "engine/src/import/FilterParamTable.h"
#include "engine/src/import/NameParser.h"
#include "engine/src/import/SourceParser.h"
#include "engine/src/import/TaggedFilter.h"
#include "engine/src/import/TaggedReader.h"
#include "engine/src/import/TextDecoder.h"
#include "engine/src/storage/RefTypeTable.h"
#include "engine/src/storage/TextCodec.h"

namespace {

using namespace OZ::Import;
namespace P = FilterParam;
using OZ::Store::RecordData;

class Filter {
 public:
  Filter& set(std::int32_t id, std::wstring value, std::int32_t modifier = 0) {
    doc.set(id, modifier, value);
    return *this;
  }
  Filter& tag(std::int32_t type, std::wstring tag, std::wstring fields) {
    const std::int32_t row = std::stoi(*doc.get(P::kTemplateCount, type));
    doc.set(P::kTemplateTag, P::typedIndex(row, type), tag);
    doc.set(P::kTemplateFields, P::typedIndex(row, type), fields);
    return *this;
  }
  ImportBatch read(const std::wstring& text) const {
    TaggedFilter compiled(doc, OZ::Store::RefTypeTable::defaults());
    ImportBatch batch;
    EXPECT_TRUE(TaggedReader(compiled).read(text, batch).isOk());
    return batch;
  }
  FilterDocument doc;
};

std::string field(const ImportBatch& b, std::size_t record, std::int32_t id) {
  if (record >= b.records.size()) return "<no record>";
  if (id == 1) return std::to_string(b.records[record].refType);
  const auto* v = b.records[record].field(id);
  return v ? OZ::Store::TextCodec::toUtf8(v->text()) : "";
}

TEST(TaggedReader, RecordLayouts) {
  // 1: a terminating line; 4: a leading text; 2: the first tag again; 0: blank lines.
  Filter ending;
  ending.set(P::kLayout, L"1").set(P::kTerminatingText, L"---").tag(13, L"T:", L"{Title}");
  ImportBatch b = ending.read(L"T: one\n---\nT: two\nT: still two\n---\nT: cut");
  ASSERT_EQ(b.records.size(), 2u);
  EXPECT_EQ(field(b, 1, 3), "two\rstill two");
  EXPECT_NE(b.notes.front().find("ends before its ---"), std::string::npos);

  Filter leading;
  leading.set(P::kLayout, L"4").set(P::kLeadingText, L"Record ").tag(13, L"T:", L"{Title}");
  b = leading.read(L"T: before any record\nRecord 1 of 2\nT: one\nRecord 2 of 2\nT: two\n");
  ASSERT_EQ(b.records.size(), 2u);
  EXPECT_EQ(field(b, 0, 3), "one");

  Filter repeat;
  repeat.set(P::kLayout, L"2").tag(13, L"ID", L"{Label}").tag(13, L"TI", L"{Title}");
  b = repeat.read(L"ID 1\nTI one\nID 2\nTI two\nID 3\n");
  ASSERT_EQ(b.records.size(), 3u);
  EXPECT_EQ(field(b, 1, 45), "2");

  Filter blank;
  blank.set(P::kLayout, L"0").tag(13, L"TI", L"{Title}");
  b = blank.read(L"TI one\n\n\nTI two\r\n\r\nTI three");
  EXPECT_EQ(b.records.size(), 3u);
}

// A large file is read a piece at a time: whatever the pieces' size and wherever they
// cut (inside a record, between a carriage return and its line feed, in UTF-16), the
// records are those of the whole text.
TEST(TaggedReader, PiecesOfAnyLengthReadAsTheWholeText) {
  Filter f;
  f.set(P::kLayout, L"0")
      .set(P::kContinuation, L"4")
      .set(P::kContinuationIndent, L"2")
      .tag(13, L"TI", L"{Title}")
      .tag(13, L"AU", L"{Author}");
  std::string utf8;
  for (int i = 0; i < 40; ++i)
    utf8 += "TI Title " + std::to_string(i) +
            " \xC3\xA9t\xC3\xA9\r\n  and its second line\r\nAU Author, A.\r\nAU Autre, "
            "\xC3\x89.\r\n\r\n";
  std::u16string wide16;
  for (char32_t c : OZ::Store::TextCodec::toWide(utf8))
    wide16.push_back(static_cast<char16_t>(c));
  std::string utf16("\xFF\xFE", 2);
  for (char16_t u : wide16) {
    utf16.push_back(static_cast<char>(u & 0xFF));
    utf16.push_back(static_cast<char>(u >> 8));
  }
  TaggedFilter compiled(f.doc, OZ::Store::RefTypeTable::defaults());
  std::wstring whole;
  ASSERT_TRUE(TextDecoder::decode(utf8, L"No Translation", whole).isOk());
  ImportBatch expected;
  ASSERT_TRUE(TaggedReader(compiled).read(whole, expected).isOk());
  ASSERT_EQ(expected.records.size(), 40u);
  EXPECT_EQ(field(expected, 39, 3), "Title 39 \xC3\xA9t\xC3\xA9 and its second line");

  for (const std::string* bytes : {&utf8, &utf16})
    for (std::size_t size : {16, 37, 41, 64, 500, 1 << 20}) {
      TextDecoder::Pieces pieces(*bytes, L"No Translation", size);
      ImportBatch got;
      ASSERT_TRUE(TaggedReader(compiled).read(pieces, got).isOk());
      ASSERT_EQ(got.records.size(), expected.records.size()) << size;
      for (std::size_t r = 0; r < got.records.size(); ++r)
        for (std::int32_t id : {3, 4})
          EXPECT_EQ(field(got, r, id), field(expected, r, id)) << size << " " << r;
      EXPECT_EQ(pieces.done(), pieces.total());
    }
  // Bytes that are no text of the translation stop the reading with the reason.
  TextDecoder::Pieces odd(std::string("\xFF\xFEx", 3), L"No Translation");
  ImportBatch none;
  EXPECT_FALSE(TaggedReader(compiled).read(odd, none).isOk());
}

// A large file is told to be UTF-8 or not in parts on several threads: a
// character cut by a part's end and a bad byte anywhere count as in one pass.
TEST(TextDecoder, ALargeTextIsToldUtf8AsAWholeWould) {
  std::string text;
  // Characters of two, three and four bytes all through, so that some lie
  // across wherever the parts are cut.
  while (text.size() < (std::size_t{17} << 20))
    text += "Title caf\xC3\xA9 \xE7\x8E\x8B \xF0\x9F\x90\x9F and so on\r\n";
  // The middle byte, where two parts meet, inside a character.
  while ((static_cast<unsigned char>(text[text.size() / 2]) & 0xC0) != 0x80)
    text += 'x';
  std::wstring decoded;
  ASSERT_TRUE(TextDecoder::decode(text, L"No Translation", decoded).isOk());
  EXPECT_EQ(decoded.substr(0, 14), L"Title caf\u00e9 \u738b \U0001F41F");
  // Decoded in parts on several threads too: the text one pass gives, whether the
  // content tells UTF-8 or it is chosen.
  const std::wstring whole = OZ::Store::TextCodec::toWide(text);
  EXPECT_TRUE(decoded == whole);
  ASSERT_TRUE(TextDecoder::decode(text, L"Unicode (UTF-8)", decoded).isOk());
  EXPECT_TRUE(decoded == whole);
  // Pieces of a few megabytes are decoded in parts too, each part cut inside the piece.
  {
    TextDecoder::Pieces pieces(text, L"No Translation", std::size_t{3} << 20);
    std::wstring joined, piece;
    while (pieces.next(piece))
      joined += piece;
    EXPECT_TRUE(joined == whole);
  }
  {
    // Chosen as UTF-8 but holding a bad byte: replaced, as one pass does.
    std::string bad = text;
    bad[text.size() / 3] = '\xFF';
    ASSERT_TRUE(TextDecoder::decode(bad, L"Unicode (UTF-8)", decoded).isOk());
    EXPECT_TRUE(decoded == OZ::Store::TextCodec::toWide(bad));
  }
  for (std::size_t at : {text.size() / 2 + 1, text.size() - 2}) {
    std::string bad = text;
    bad[at] = '\xFF';
    ASSERT_TRUE(TextDecoder::decode(bad, L"No Translation", decoded).isOk());
    // Not UTF-8: read as Windows-1252, one character per byte.
    EXPECT_EQ(decoded.size(), bad.size()) << at;
  }
  // A character cut short at the very end.
  std::string cut = text + "\xE7\x8E";
  ASSERT_TRUE(TextDecoder::decode(cut, L"No Translation", decoded).isOk());
  EXPECT_EQ(decoded.size(), cut.size());
}

// Records are made from their lines on several threads once a piece is read:
// they come out in file order, with the notes one thread would give, whether a
// record lies within a piece or across two.
TEST(TaggedReader, ManyRecordsComeOutInFileOrderWithTheirNotes) {
  Filter f;
  f.set(P::kLayout, L"0").tag(13, L"TI", L"{Title}").tag(13, L"AU", L"{Author}");
  constexpr int kMany = 3000, kEmpty = 1700;
  std::string utf8;
  for (int i = 0; i < kMany; ++i)
    utf8 += i == kEmpty ? std::string("TI  \n\n")
                        : "TI Title " + std::to_string(i) + " \xE7\x8E\x8B\nAU Name" +
                              std::to_string(i) + ", A.\n\n";
  TaggedFilter compiled(f.doc, OZ::Store::RefTypeTable::defaults());
  std::wstring whole;
  ASSERT_TRUE(TextDecoder::decode(utf8, L"No Translation", whole).isOk());
  auto check = [&](const ImportBatch& got, const std::string& how) {
    ASSERT_EQ(got.records.size(), static_cast<std::size_t>(kMany - 1)) << how;
    for (int i = 0, r = 0; i < kMany; ++i) {
      if (i == kEmpty) continue;
      EXPECT_EQ(field(got, r, 3), "Title " + std::to_string(i) + " \xE7\x8E\x8B") << how;
      EXPECT_EQ(field(got, r, 4), "Name" + std::to_string(i) + ", A.") << how;
      ++r;
    }
    ASSERT_EQ(got.notes.size(), 1u) << how;
    EXPECT_NE(got.notes[0].find("from line " + std::to_string(kEmpty * 3 + 1) + " "),
              std::string::npos)
        << got.notes[0];
  };
  ImportBatch one;
  ASSERT_TRUE(TaggedReader(compiled).read(whole, one).isOk());
  check(one, "whole");
  for (std::size_t size : {std::size_t{997}, std::size_t{60000}}) {
    TextDecoder::Pieces pieces(utf8, L"No Translation", size);
    ImportBatch got;
    ASSERT_TRUE(TaggedReader(compiled).read(pieces, got).isOk());
    check(got, std::to_string(size));
  }
}

TEST(TaggedReader, ContinuationByIndentWithAnExceptionPerTag) {
  Filter f;
  f.set(P::kLayout, L"0").set(P::kContinuation, L"4").set(P::kContinuationIndent, L"2");
  f.set(P::kExceptionTag, L"AB", 0).set(P::kExceptionIndent, L"4", 0);
  f.set(P::kExceptionTag, L"TI", 1).set(P::kExceptionIndent, L"-1", 1);
  f.tag(13, L"TI", L"{Title}").tag(13, L"AB", L"{Abstract}").tag(13, L"AU", L"{Author}");
  const ImportBatch b = f.read(
      L"TI A title\n  continued\nnot indented: passed over\nAB An abstract\n  too shallow\n"
      L"    deep enough\nAU Smith, J.\n  Jones, K.\n");
  ASSERT_EQ(b.records.size(), 1u);
  EXPECT_EQ(field(b, 0, 3), "A title continued");
  EXPECT_EQ(field(b, 0, 25), "An abstract deep enough");
  EXPECT_EQ(field(b, 0, 4), "Smith, J.\rJones, K.");

  Filter smart;
  smart.set(P::kContinuation, L"4").set(P::kContinuationIndent, L"255");
  smart.tag(13, L"TI", L"{Title}");
  EXPECT_EQ(field(smart.read(L"TI A\n\tB\n C\nD\n"), 0, 3), "A B C");
  Filter off;
  off.set(P::kContinuation, L"1").tag(13, L"TI", L"{Title}");
  EXPECT_EQ(field(off.read(L"TI A\nB\n  C\n"), 0, 3), "A B C");
}

TEST(TaggedReader, TemplatesTypesAndJoints) {
  Filter f;
  f.set(P::kDefaultType, L"13")
      .set(P::kLayout, L"3")
      .set(P::kFirstTag, L"TY")
      .set(P::kLastTag, L"ER");
  f.tag(6, L"TY", L"BOOK|EBOOK").tag(17, L"TY", L"JOUR");
  f.tag(13, L"SO", L"{Volume}({Number}):{Pages}")
      .tag(13, L"SP", L"{Pages}")
      .tag(13, L"EP", L"-{Pages}");
  f.tag(13, L"ID", L"{DOI} [doi]").tag(13, L"XX", L"{IGNORE}");
  f.tag(6, L"T2", L"{Series Title}")
      .tag(13, L"T2", L"{Secondary Title}")
      .tag(13, L"ZZ", L"{No Such Field}");
  const ImportBatch b = f.read(
      L"TY ebook\nT2 A series\nSP 5\nEP 9\nER\n"
      L"TY JOUR\nSO 12(3):45-67\nID S0000 [pii]\nID 10.1/x [doi]\nT2 Journal\nER\n"
      L"TY OTHER\nXX gone\nZZ nowhere\nT2 kept\nER\n");
  ASSERT_EQ(b.records.size(), 3u);
  EXPECT_EQ(field(b, 0, 1), "6");
  EXPECT_EQ(field(b, 0, 13), "A series");  // the type's own template, with its own labels
  EXPECT_EQ(field(b, 0, 39), "5-9");
  EXPECT_EQ(field(b, 1, 1), "17");
  EXPECT_EQ(field(b, 1, 12), "12");
  EXPECT_EQ(field(b, 1, 15), "3");
  EXPECT_EQ(field(b, 1, 39), "45-67");
  EXPECT_EQ(field(b, 1, 59), "10.1/x");
  EXPECT_EQ(field(b, 1, 13), "Journal");
  EXPECT_EQ(field(b, 2, 1), "13");
  EXPECT_NE(b.notes.back().find("No Such Field"), std::string::npos);
}

TEST(TaggedReader, NamesSourceMarcAndFieldEditing) {
  Filter f;
  f.set(P::kLayout, L"0");
  f.set(P::kAuthorNames + P::kNameSeparator, L"2");
  f.set(P::kAuthorNames + P::kFirstNames, L"2");
  f.set(P::kAuthorNames + P::kParentheses, L"2").set(P::kAuthorNames + P::kParenthesesField, L"54");
  f.set(P::kSourceTag, L"SO").set(P::kSourceParse, L"1").set(P::kSourceField, L"13");
  f.set(P::kFieldCase, L"S", 3).set(P::kFieldCase, L"L", 7).set(P::kFieldOmit, L".\r;\r", 3);
  f.tag(13, L"AU", L"{Author}").tag(13, L"TI", L"{Title}").tag(13, L"KW", L"{Keywords}");
  f.tag(13, L"SO", L"{IGNORE}");
  const ImportBatch b = f.read(
      L"AU Smith, John Adam (Example University); Jones, K.\nTI THE TITLE IN CAPITALS.;\n"
      L"KW RNA\nSO Tidewater Genetics 409, 860-921 (2001)\n");
  ASSERT_EQ(b.records.size(), 1u);
  EXPECT_EQ(field(b, 0, 4), "Smith, J. A.\rJones, K.");
  EXPECT_EQ(field(b, 0, 54), "Example University");
  EXPECT_EQ(field(b, 0, 3), "The title in capitals");
  EXPECT_EQ(field(b, 0, 7), "rna");
  EXPECT_EQ(field(b, 0, 13), "Tidewater Genetics");
  EXPECT_EQ(field(b, 0, 12), "409");
  EXPECT_EQ(field(b, 0, 39), "860-921");
  EXPECT_EQ(field(b, 0, 41), "2001");

  Filter marc;
  marc.set(P::kLayout, L"0").set(P::kMarcDelimiter, L"$").set(P::kMarcStartColumn, L"8");
  marc.set(P::kMarcAccession, L"true");
  marc.tag(13, L"001", L"{IGNORE}").tag(13, L"245", L"{Title}").tag(13, L"100", L"{Author}");
  const ImportBatch m = marc.read(
      L"001    ocm12345\n100 1  $aSmith, John.\n245 10 $aA title :$ba subtitle /$cby J. Smith.\n");
  ASSERT_EQ(m.records.size(), 1u);
  EXPECT_EQ(field(m, 0, 49), "ocm12345");
  EXPECT_EQ(field(m, 0, 4), "Smith, John.");
  EXPECT_EQ(field(m, 0, 3), "A title : a subtitle / by J. Smith.");
}

TEST(NameParser, OrdersFirstNamesAndSeparators) {
  struct Case {
    NameOptions options;
    const wchar_t* value;
    const wchar_t* names;  // joined with " | "
  };
  NameOptions readingOrder;
  readingOrder.order = 2;
  NameOptions medline;
  medline.order = 3;
  medline.firstNames = 3;
  medline.lastFirst = 2;
  NameOptions pairs;
  pairs.separator = 3;
  NameOptions andSeparated;
  andSeparated.separator = 4;
  andSeparated.order = 2;
  const Case cases[] = {
      {{}, L"van der Berg, Anna", L"van der Berg, Anna"},
      {{}, L"Smith Jr., John", L"Smith, John, Jr."},
      {{}, L"World Health Organization", L"World Health Organization"},
      {readingOrder, L"Ludwig van Brakel", L"van Brakel, Ludwig"},
      {readingOrder, L"Marvin Luther Kingsmere, Jr.", L"Kingsmere, Marvin Luther, Jr."},
      {readingOrder, L"Jean de La Fontaine", L"de La Fontaine, Jean"},
      {medline, L"de la Cruz JM", L"de la Cruz, J. M."},
      {medline, L"King ML Jr", L"King, M. L., Jr"},
      {medline, L"Colby, Geoffrey P", L"Colby, Geoffrey P."},
      {medline, L"Sun, Chung-Huan J", L"Sun, Chung-Huan J."},
      {medline, L"Rovira, \u00C0lex", L"Rovira, \u00C0lex"},
      {pairs, L"Smith, J., Jones, K.", L"Smith, J. | Jones, K."},
      {andSeparated, L"Ann Lee and Bo Chen", L"Lee, Ann | Chen, Bo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(OZ::Store::TextCodec::toUtf8(c.value));
    std::wstring joined;
    for (const std::wstring& n : NameParser(c.options).parse(c.value))
      joined += (joined.empty() ? L"" : L" | ") + n;
    EXPECT_EQ(OZ::Store::TextCodec::toUtf8(joined), OZ::Store::TextCodec::toUtf8(c.names));
  }
  EXPECT_EQ(NameParser::initials(L"J.-P. Marie"), L"J.-P. M.");
}

TEST(SourceParser, CommonCitationShapes) {
  SourceParts p = SourceParser::parse(L"J Biol Chem. 2001 Jan 5;276(1):123-30. Epub 2000 Oct 2.");
  EXPECT_EQ(p.journal, L"J Biol Chem");
  EXPECT_EQ(p.year, L"2001");
  EXPECT_EQ(p.volume, L"276");
  EXPECT_EQ(p.issue, L"1");
  EXPECT_EQ(p.pages, L"123-30");
  p = SourceParser::parse(L"Proc Natl Acad Sci, vol. 5, pp. 10 - 20, 1999");
  EXPECT_EQ(p.pages, L"10-20");
  EXPECT_EQ(p.year, L"1999");
  // A work released ahead of its issue: its DOI gives no page.
  p = SourceParser::parse(L"Transl Tide Res. 2020 May 23. doi: 10.1007/s12975-020-00784-2.");
  EXPECT_EQ(p.journal, L"Transl Tide Res");
  EXPECT_EQ(p.year, L"2020");
  EXPECT_EQ(p.pages, L"");
  EXPECT_EQ(p.volume, L"");
}

}  // namespace
