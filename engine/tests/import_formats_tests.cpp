// Real files as databases, publishers and people write them, read by the importer
// (extension 108 with service 6) field by field.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IString.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IImportTranslation.h"
#include "Refloom/IImporter.h"
#include "engine/src/import/BibTexReader.h"
#include "engine/src/import/FileBytes.h"
#include "engine/src/import/FilterFile.h"
#include "engine/src/import/LatexText.h"
#include "engine/src/storage/RecordXml.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/tests/engine_test_support.h"
#include "pf/test/TempDir.h"

namespace {

using F = HVServices::Fields;

namespace fs = std::filesystem;
namespace T = Refloom::ImportType;
using OZ::Import::LatexText;
using OZ::Store::RecordData;

const fs::path kData = fs::path(REFLOOM_TEST_DATA_DIR) / "import";

struct Read {
  std::vector<RecordData> records;
  std::string notes;
  std::string failure;
};

class ImportFormatsTest : public engine_test::EngineRequestTest {
 protected:
  void SetUp() override {
    EngineRequestTest::SetUp();
    importer = extensionOf<Refloom::IImporter>(HVServices::ExtensionID::kImporter);
    translation = dynamic_cast<Refloom::IImportTranslation*>(
        request->GetService(HVServices::ServiceID::kImportTranslation));
    ASSERT_TRUE(importer && translation);
  }

  Read read(const std::string& file, std::int32_t type, const wchar_t* textTranslation,
            const std::wstring& filter = {}) {
    Read out;
    Ovalith::CBasePtr<HVServices::IString> result;
    const std::wstring path = (kData / file).wstring();
    const HVServices::HVResult rc =
        importer->ImportFile(translation, type, path.c_str(), filter.c_str(), textTranslation,
                             nullptr, nullptr, nullptr, result.Out());
    if (rc != 0) {
      out.failure = result ? result->c_str() : "(no message)";
      return out;
    }
    OZ::Store::Status status =
        OZ::Store::RecordXml::readEach(result->c_str(), [&](RecordData& record) {
          out.records.push_back(record);
          return OZ::Store::Status::ok();
        });
    EXPECT_TRUE(status.isOk()) << status.message();
    Ovalith::CBasePtr<HVServices::IString> notes;
    EXPECT_EQ(importer->GetNotes(notes.Out()), 0);
    out.notes = notes->c_str();
    return out;
  }

  Refloom::IImporter* importer = nullptr;
  Refloom::IImportTranslation* translation = nullptr;
};

struct Expect {
  const char* file;
  std::int32_t type;
  const wchar_t* translation;
  std::size_t records;
  std::vector<const char*> notes;  // each must appear in the notes
};

struct Field {
  const char* file;
  std::size_t record;
  std::int32_t field;  // 1: the reference type
  const wchar_t* text;
};

const Expect kFiles[] = {
    {"ris/crlf-bom.ris", T::kRIS, L"No Translation", 2, {"tags the filter does not know", "XY"}},
    {"ris/latin1-cut.ris",
     T::kRIS,
     L"No Translation",
     2,
     {"1 record has no ER line", "from line 17, ends before its ER line"}},
    {"ris/utf16-cr.ris", T::kRIS, L"No Translation", 1, {}},
    {"ris/macroman.ris", T::kRIS, L"Western (Mac OS Roman)", 1, {}},
    {"medline/pubmed.nbib", T::kMedline, L"No Translation", 2, {}},
    {"citation/savedrecs.txt", T::kCitationIndex, L"No Translation", 2, {"ZZ"}},
    {"refer/bib.refer", T::kRefer, L"No Translation", 3, {}},
    {"bibtex/refs.bib", T::kBibTeX, L"No Translation", 5, {"article entry from line 45"}},
    {"xml/two-records.xml", T::kRecordXmlFile, L"No Translation", 2, {}},
};

const Field kFields[] = {
    // RIS with a byte-order mark and CR LF line ends.
    {"ris/crlf-bom.ris", 0, 1, L"17"},
    {"ris/crlf-bom.ris", 0, 4,
     L"van der Berg, Anna M.\rKingsmere, Marvin Luther, Jr.\rSmith, John, Jr."},
    {"ris/crlf-bom.ris", 0, 3, L"Sleep and memory consolidation in young adults"},
    {"ris/crlf-bom.ris", 0, 13, L"Journal of Restful Studies"},
    {"ris/crlf-bom.ris", 0, 46, L"J Restful Stud"},
    {"ris/crlf-bom.ris", 0, 41, L"2019"},
    {"ris/crlf-bom.ris", 0, 39, L"112-119"},
    {"ris/crlf-bom.ris", 0, 25,
     L"The first line of a long abstract that the exporting program wrapped onto three lines."},
    {"ris/crlf-bom.ris", 0, 7, L"sleep\rmemory"},
    {"ris/crlf-bom.ris", 0, 59, L"10.1111/jsr.12345"},
    {"ris/crlf-bom.ris", 1, 1, L"6"},
    {"ris/crlf-bom.ris", 1, 4, L"Müller, Jürgen"},
    {"ris/crlf-bom.ris", 1, 3, L"Grundlagen der Café-Ökonomie"},
    {"ris/crlf-bom.ris", 1, 16, L"Berlin"},
    // Latin-1, a record without ER, and a record the file ends in.
    {"ris/latin1-cut.ris", 0, 1, L"5"},
    {"ris/latin1-cut.ris", 0, 4, L"Le Quéré, Anselme"},
    {"ris/latin1-cut.ris", 0, 14, L"Morvan, Gaspard"},
    {"ris/latin1-cut.ris", 0, 3, L"Les tisserands de Vaulx au Moyen Âge"},
    {"ris/latin1-cut.ris", 0, 39, L"45-67"},
    {"ris/latin1-cut.ris", 1, 1, L"27"},
    {"ris/latin1-cut.ris", 1, 4, L"Ferré, Léa"},
    // UTF-16 with its mark and CR line ends; Mac OS Roman as chosen.
    {"ris/utf16-cr.ris", 0, 4, L"Øster, Åse"},
    {"ris/utf16-cr.ris", 0, 3, L"Ελληνικά and ∑ signs"},
    {"ris/macroman.ris", 0, 4, L"Dupré, Noël"},
    {"ris/macroman.ris", 0, 3, L"Über Straßen"},
    // MEDLINE: indented continuations, initials, particles, suffixes, the source.
    {"medline/pubmed.nbib", 0, 1, L"17"},
    {"medline/pubmed.nbib", 0, 49, L"11111111"},
    {"medline/pubmed.nbib", 0, 3,
     L"Initial sequencing and analysis of a genome that needs a long title to wrap onto a second "
     L"line"},
    // The full names of the FAU lines, not their AU initials (of any script's letters, "Å"
    // too), an initial with its period; a record with AU alone keeps it.
    {"medline/pubmed.nbib", 0, 4,
     L"van der Berg, Johanna A.\rKingsmere, Marvin L., Jr\r\u00D8rsted, \u00C5sa"},
    {"medline/pubmed.nbib", 1, 4, L"Smith, J."},
    {"medline/pubmed.nbib", 0, 25,
     L"The first part of the abstract goes on for a while and then continues here, indented six "
     L"blanks, as MEDLINE writes it."},
    {"medline/pubmed.nbib", 0, 41, L"2001"},
    {"medline/pubmed.nbib", 0, 5, L"Feb 15"},
    {"medline/pubmed.nbib", 0, 12, L"409"},
    {"medline/pubmed.nbib", 0, 15, L"6822"},
    {"medline/pubmed.nbib", 0, 39, L"860-921"},
    {"medline/pubmed.nbib", 0, 59, L"10.5555/0409.0860"},
    {"medline/pubmed.nbib", 0, 13, L"Tidewater Genetics"},
    {"medline/pubmed.nbib", 0, 7, L"Genome, Human\r*Sequence Analysis, DNA"},
    {"medline/pubmed.nbib", 1, 13, L"Harbour Med Lett"},
    {"medline/pubmed.nbib", 1, 12, L"352"},
    {"medline/pubmed.nbib", 1, 15, L"9122"},
    {"medline/pubmed.nbib", 1, 4, L"Smith, J."},
    // The citation-index export: a header, continued names, upper-case journals, EF.
    {"citation/savedrecs.txt", 0, 1, L"17"},
    {"citation/savedrecs.txt", 0, 4, L"Garcia, M.\rNguyen, T. H.\rde Souza, P. R."},
    {"citation/savedrecs.txt", 0, 3, L"Coral reef recovery after repeated bleaching events"},
    {"citation/savedrecs.txt", 0, 13, L"Journal of Marine Ecology"},
    {"citation/savedrecs.txt", 0, 39, L"201-215"},
    {"citation/savedrecs.txt", 0, 49, L"WOS:000000000000001"},
    {"citation/savedrecs.txt", 1, 1, L"6"},
    {"citation/savedrecs.txt", 1, 17, L"EXAMPLE PRESS"},
    // Refer: first names first, particles, suffixes, a continued title.
    {"refer/bib.refer", 0, 1, L"6"},
    {"refer/bib.refer", 0, 4, L"van Brakel, Ludwig\rKingsmere, Marvin Luther, Jr."},
    {"refer/bib.refer", 0, 3, L"Letters and speeches collected over a long life"},
    {"refer/bib.refer", 1, 1, L"13"},
    {"refer/bib.refer", 1, 4, L"Public, Jane Q."},
    {"refer/bib.refer", 1, 39, L"45-67"},
    {"refer/bib.refer", 2, 4, L"Anonymous"},
    // BibTeX: accents, macros, crossref, the three name forms; a von part follows the
    // given names, as biblatex sets it.
    {"bibtex/refs.bib", 0, 1, L"17"},
    {"bibtex/refs.bib", 0, 4,
     L"Kröger, Elwin\rGarçon, François\rFosse, Jeanne de la\rNorthwind Health Council,"},
    {"bibtex/refs.bib", 0, 3, L"On the DNA of cats in boxes — a quantum view"},
    {"bibtex/refs.bib", 0, 13, L"Journal of Restful Studies"},
    {"bibtex/refs.bib", 0, 5, L"2020-05"},
    {"bibtex/refs.bib", 0, 39, L"101-120"},
    {"bibtex/refs.bib", 0, 59, L"10.1000/xyz_123"},
    {"bibtex/refs.bib", 0, 7, L"cats\rboxes\rquantum"},
    {"bibtex/refs.bib", 0, 45, L"kroeger2020"},
    {"bibtex/refs.bib", 1, 1, L"47"},
    {"bibtex/refs.bib", 1, 4, L"Weiß, Anna\rNoël, Emily"},
    {"bibtex/refs.bib", 1, 3, L"Straßen und Ångström"},
    {"bibtex/refs.bib", 1, 13, L"Proceedings of the Example Conference"},
    {"bibtex/refs.bib", 1, 14, L"Doe, John"},
    {"bibtex/refs.bib", 1, 17, L"Quillfeather Verlag"},
    {"bibtex/refs.bib", 1, 41, L"2019"},
    {"bibtex/refs.bib", 1, 39, L"1-10"},
    {"bibtex/refs.bib", 2, 1, L"28"},
    {"bibtex/refs.bib", 3, 4, L"Harrowgate, Donald E.\rTessel, Johan von, Jr"},
    {"bibtex/refs.bib", 4, 3, L"Read after the broken one"},
    {"bibtex/refs.bib", 4, 33, L"https://example.org/~user"},
    // Record XML.
    {"xml/two-records.xml", 0, 4, L"Kovalenko, Maria\rKovalenko, Piotr"},
    {"xml/two-records.xml", 0, 3, L"Sur une substance fortement lumineuse"},
    {"xml/two-records.xml", 1, 1, L"6"},
    {"xml/two-records.xml", 1, 3, L"A book & its title"},
};

TEST_F(ImportFormatsTest, RealFilesImportFieldByField) {
  std::map<std::string, Read> reads;
  for (const Expect& e : kFiles) {
    SCOPED_TRACE(e.file);
    Read r = read(e.file, e.type, e.translation);
    EXPECT_EQ(r.failure, "");
    EXPECT_EQ(r.records.size(), e.records);
    for (const char* note : e.notes)
      EXPECT_NE(r.notes.find(note), std::string::npos) << "notes: " << r.notes;
    if (e.notes.empty()) {
      EXPECT_EQ(r.notes, "");
    }
    reads[e.file] = std::move(r);
  }
  for (const Field& f : kFields) {
    SCOPED_TRACE(std::string(f.file) + " record " + std::to_string(f.record) + " field " +
                 std::to_string(f.field));
    const Read& r = reads.at(f.file);
    ASSERT_LT(f.record, r.records.size());
    const RecordData& record = r.records[f.record];
    std::wstring text;
    if (f.field == 1)
      text = std::to_wstring(record.refType);
    else if (const auto* value = record.field(f.field))
      text = value->text();
    EXPECT_EQ(OZ::Store::TextCodec::toUtf8(text), OZ::Store::TextCodec::toUtf8(f.text));
  }
}

// BibTeX values: plain text stays as it is; blanks, braces, dashes, quotes, accents and
// named characters become what LaTeX prints.
TEST(LatexText, ValuesBecomeThePrintedText) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"Plain words, single blanks.", L"Plain words, single blanks."},
      {L"  Leading and trailing  ", L"Leading and trailing"},
      {L"Two  blanks\tand\na tab", L"Two blanks and a tab"},
      {L"{DNA} in {\\it E.~coli}", L"DNA in E. coli"},
      {L"pages 12--19 --- or not", L"pages 12–19 — or not"},
      {L"``quoted''", L"“quoted”"},
      {L"Erd\\H{o}s, G\\\"odel, \\c{c}a, \\'{\\i}", L"Erdős, Gödel, ça, í"},
      {L"Stra\\ss e \\& \\AA ngstr\\\"om", L"Straße & Ångström"},
      {L"non\u00A0breaking", L"non\u00A0breaking"},
  };
  for (const auto& [latex, printed] : cases)
    EXPECT_EQ(LatexText::toUnicode(latex), std::wstring(printed))
        << OZ::Store::TextCodec::toUtf8(latex);
}

// A file is read whole, a large one in parts on several threads: the bytes are
// the file's whatever the parts' length; a missing file is told in words.
TEST(FileBytes, AFileReadInPartsIsTheWholeFile) {
  pf::test::TempDir dir{"file-bytes"};
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < (std::size_t{1} << 20) + 17; ++i)
    bytes += static_cast<char>((i * 2654435761u) >> 13);
  const auto path = dir.write("big.ris", bytes);
  for (std::size_t part :
       {std::size_t{1} << 16, std::size_t{333333}, OZ::Import::FileBytes::kPart}) {
    OZ::Import::FileBytes got;
    std::string message;
    ASSERT_TRUE(OZ::Import::FileBytes::read(path, got, message, part)) << message;
    EXPECT_TRUE(got.view() == bytes) << part;
  }
  OZ::Import::FileBytes empty;
  std::string message;
  ASSERT_TRUE(OZ::Import::FileBytes::read(dir.write("empty.ris", ""), empty, message, 16));
  EXPECT_EQ(empty.size, 0u);
  EXPECT_FALSE(OZ::Import::FileBytes::read(dir / "missing.ris", empty, message));
  EXPECT_NE(message.find("cannot be found"), std::string::npos) << message;
}

// A long file's entries are converted on several threads: the records come out
// in file order, a crossref's parent lending its fields to a child far from it, and
// an entry with nothing in it making no record.
// BibTeX's conventions kept: a title's runs say which capitals its braces protect, a
// command's argument as well (and a title braced whole is as entered), a periodical's name carries
// no marks, "and" parts a list of publishers, a range of years stays one, and what is no work is
// named in the notes.
TEST(BibTexReader, ConventionsOfTheFormatAreKept) {
  const std::wstring text =
      L"@book{one, title = {The Poetics of Rivers in {Europe} and \\emph{Darwin's} {\\'E}tude},\n"
      L"  publisher = {Northbank Press and {Vale and Moss}}, date = {1901/1904}}\n"
      L"@book{two, title = {{The Whole Title As Entered}}, year = 2004}\n"
      L"@article{three, title = {Tides}, journal = {Journal Of Tides}, year = 2004}\n"
      L"@set{both, entryset = {one,two}}\n"
      L"@inbook{four, title = {Book of Tides}, chapter = {Tide Tables}, year = 1992}\n"
      L"@inbook{five, title = {Book of Tides}, chapter = 3, year = 1992}\n";
  OZ::Import::ImportBatch batch;
  ASSERT_TRUE(OZ::Import::BibTexReader().read(text, batch).isOk());
  ASSERT_EQ(batch.records.size(), 5u);
  using OZ::Store::StyleRun;
  // The protected characters of a field, as "^" under them; "-" for a title-cased one,
  // " " for one without marks.
  auto marks = [&](std::size_t r, std::int32_t id) {
    std::wstring out;
    const auto* v = batch.records[r].field(id);
    if (!v) return out;
    for (const StyleRun& run : v->runs())
      out.append(run.length, run.style & StyleRun::kCaseProtected ? L'^'
                             : run.style & StyleRun::kTitleCased  ? L'-'
                                                                  : L' ');
    return out;
  };
  const auto* title = batch.records[0].field(HVServices::Fields::kTitle);
  ASSERT_TRUE(title);
  EXPECT_EQ(OZ::Store::TextCodec::toUtf8(title->text()),
            "The Poetics of Rivers in Europe and Darwin's \u00C9tude");
  EXPECT_EQ(marks(0, HVServices::Fields::kTitle),
            L"-------------------------^^^^^^-----^^^^^^^^-^----");
  EXPECT_EQ(marks(1, HVServices::Fields::kTitle), std::wstring(26, L' '));
  EXPECT_EQ(marks(2, HVServices::Fields::kTitle), L"-----");
  EXPECT_EQ(marks(2, HVServices::Fields::kSecondaryTitle), std::wstring(16, L' '));
  auto text1 = [&](std::size_t r, std::int32_t id) {
    const auto* v = batch.records[r].field(id);
    return v ? OZ::Store::TextCodec::toUtf8(v->text()) : std::string();
  };
  EXPECT_EQ(text1(0, HVServices::Fields::kPublisher), "Northbank Press; Vale and Moss");
  EXPECT_EQ(text1(0, HVServices::Fields::kYear), "1901\u20131904");
  // BibTeX's @inbook: a chapter with a name is the part in the book the title names.
  EXPECT_EQ(text1(3, HVServices::Fields::kTitle), "Tide Tables");
  EXPECT_EQ(text1(3, HVServices::Fields::kSecondaryTitle), "Book of Tides");
  EXPECT_EQ(marks(3, HVServices::Fields::kSecondaryTitle), std::wstring(13, L'-'));
  EXPECT_EQ(text1(4, HVServices::Fields::kTitle), "Book of Tides");
  EXPECT_EQ(text1(4, HVServices::Fields::kSection), "3");
  ASSERT_EQ(batch.notes.size(), 1u);
  EXPECT_NE(batch.notes[0].find("@set entry both from line 5 only groups other entries"),
            std::string::npos)
      << batch.notes[0];
}

// A note's paragraphs, "\\par" or a blank line, are lines of the record's notes; a note
// that only wraps in the file is one line, and a command that begins with "par" no break.
TEST(BibTexReader, ANotesParagraphsAreItsLines) {
  const struct {
    const wchar_t* note;
    const char* lines;
  } cases[] = {
      {L"One\\par Two", "One\rTwo"},
      {L"One \\par\n   Two\\par{}Three", "One\rTwo\rThree"},
      {L"One\n  goes on\n\n  Two\n \n\n Three", "One goes on\rTwo\rThree"},
      {L"\\par One\\par\\par Two \\par", "One\rTwo"},
      {L"\\emph{One}\\par \\'Etude", "One\r\u00C9tude"},
      {L"One \\parbox{Two}", "One Two"},
  };
  for (const auto& c : cases) {
    OZ::Import::ImportBatch batch;
    ASSERT_TRUE(
        OZ::Import::BibTexReader()
            .read(std::wstring(L"@misc{a, title = {Tides}, note = {") + c.note + L"}}\n", batch)
            .isOk());
    ASSERT_EQ(batch.records.size(), 1u);
    const auto* notes = batch.records[0].field(HVServices::Fields::kNotes);
    ASSERT_TRUE(notes);
    EXPECT_EQ(OZ::Store::TextCodec::toUtf8(notes->text()), c.lines)
        << OZ::Store::TextCodec::toUtf8(c.note);
  }
}

// LaTeX commands in values: \\noopsort's argument only sorts and is not printed; font
// commands give their text its look, their argument protected as braces protect, and
// biblatex's quotation commands their marks.
TEST(BibTexReader, CommandsSortSetLooksAndProtectTheirArguments) {
  struct Case {
    const wchar_t* field;  // of @book{k, <field> = {...}}
    const wchar_t* value;
    std::int32_t id;
    const char* text;
    const wchar_t* marks;  // "^" protected, "-" title-cased, " " neither, for each character
    const wchar_t* looks;  // "i" italic, "b" bold, "c" small caps, " " plain
  };
  const Case cases[] = {
      {L"year", L"{\\noopsort{1973b}}1973", HVServices::Fields::kYear, "1973", L"", L""},
      {L"title", L"On \\emph{Rivers}", HVServices::Fields::kTitle, "On Rivers", L"---^^^^^^",
       L"   iiiiii"},
      {L"title", L"{\\em Rivers} of {\\it E.~coli}", HVServices::Fields::kTitle,
       "Rivers of E. coli", L"^^^^^^----^^^^^^^", L"iiiiii    iiiiiii"},
      {L"title", L"\\textbf{Bold} and \\textsc{nato} \\textit{Tides}", HVServices::Fields::kTitle,
       "Bold and nato Tides", L"^^^^-----^^^^-^^^^^", L"bbbb     cccc iiiii"},
      {L"title", L"The \\eqn{W} Test", HVServices::Fields::kTitle, "The W Test", L"----^-----",
       L""},
      {L"title", L"Spearman's \\eqn{\\rho}{rho}", HVServices::Fields::kTitle, "Spearman's rho",
       L"-----------^^^", L""},
      {L"title", L"\\mkbibquote{Intention} und \\enquote*{Sinn}", HVServices::Fields::kTitle,
       "\u201CIntention\u201D und \u2018Sinn\u2019", L"^^^^^^^^^^^-----^^^^^^", L""},
      {L"note", L"Read \\emph{De Anima} first", HVServices::Fields::kNotes, "Read De Anima first",
       L"", L"     iiiiiiii      "},
  };
  for (const Case& c : cases) {
    const std::wstring text = std::wstring(L"@book{k, ") + c.field + L" = {" + c.value + L"}}\n";
    SCOPED_TRACE(OZ::Store::TextCodec::toUtf8(text));
    OZ::Import::ImportBatch batch;
    ASSERT_TRUE(OZ::Import::BibTexReader().read(text, batch).isOk());
    ASSERT_EQ(batch.records.size(), 1u);
    const auto* value = batch.records[0].field(c.id);
    ASSERT_TRUE(value);
    EXPECT_EQ(OZ::Store::TextCodec::toUtf8(value->text()), c.text);
    std::wstring marks, looks;
    using OZ::Store::StyleRun;
    for (const StyleRun& run : value->runs()) {
      marks.append(run.length, run.style & StyleRun::kCaseProtected ? L'^'
                               : run.style & StyleRun::kTitleCased  ? L'-'
                                                                    : L' ');
      looks.append(run.length, run.style & 0x02   ? L'i'
                               : run.style & 0x01 ? L'b'
                               : run.style & 0x08 ? L'c'
                                                  : L' ');
    }
    // No marks or looks at all: none expected.
    if (marks.find_first_not_of(L' ') == std::wstring::npos) marks.clear();
    if (looks.find_first_not_of(L' ') == std::wstring::npos) looks.clear();
    EXPECT_EQ(marks, c.marks);
    EXPECT_EQ(looks, c.looks);
  }
}

// biblatex's own conventions: lists of places, keys for kinds of patents and journal
// series, options, the original year, eprints of Google Books, a book's main title beside
// its series, and the booktitle a whole book gives only for its parts.
TEST(BibTexReader, BiblatexListsKeysAndOptionsAreRead) {
  struct Case {
    const wchar_t* entry;
    std::int32_t id;
    const char* text;
  };
  const Case cases[] = {
      {L"@book{k, location = {Durham and London}}", F::kPlacePublished, "Durham; London"},
      {L"@book{k, address = {{Trinidad and Tobago}}}", F::kPlacePublished, "Trinidad and Tobago"},
      // A firm's "and Sons" or "and Co." is no second publisher.
      {L"@book{k, publisher = {Ada Moss and Sons and Northbank Press}}", F::kPublisher,
       "Ada Moss and Sons; Northbank Press"},
      {L"@book{k, publisher = {R. Vale and Co.}}", F::kPublisher, "R. Vale and Co."},
      {L"@book{k, publisher = {Vale and Company, Inc.}}", F::kPublisher, "Vale and Company, Inc."},
      // Nor is a single word: a firm named after its founders, or a body's last word.
      {L"@book{k, publisher = {Vale and Moss}}", F::kPublisher, "Vale and Moss"},
      {L"@book{k, publisher = {Vale, Moss and Pike}}", F::kPublisher, "Vale, Moss and Pike"},
      {L"@book{k, publisher = {Vale and Moss / Northbank}}", F::kPublisher,
       "Vale and Moss / Northbank"},
      {L"@book{k, publisher = {The Society for Tides and Currents}}", F::kPublisher,
       "The Society for Tides and Currents"},
      {L"@book{k, publisher = {Vale and Moss and Northbank Press}}", F::kPublisher,
       "Vale and Moss; Northbank Press"},
      {L"@book{k, publisher = {Northbank Press and Fenwick University Press}}", F::kPublisher,
       "Northbank Press; Fenwick University Press"},
      {L"@patent{k, type = {patenteu}}", F::kTypeOfWork, "European patent"},
      {L"@patent{k, type = {patreqfr}}", F::kTypeOfWork, "French patent request"},
      {L"@patent{k, type = {patentus}}", F::kTypeOfWork, "U.S. patent"},
      // A journal's series: a key or a number in words, a name as written.
      {L"@article{k, series = {newseries}}", F::kTertiaryTitle, "New series"},
      {L"@article{k, series = 3}", F::kTertiaryTitle, "3rd series"},
      {L"@article{k, series = 12}", F::kTertiaryTitle, "12th series"},
      {L"@article{k, series = {B}}", F::kTertiaryTitle, "B"},
      {L"@book{k, series = {3}}", F::kSecondaryTitle, "3"},
      {L"@book{k, author = {van Gennep, Arnold}, options = {useprefix}}", F::kAuthor,
       "van Gennep, Arnold"},
      {L"@book{k, author = {van Gennep, Arnold}, options = {useprefix=false}}", F::kAuthor,
       "Gennep, Arnold van"},
      {L"@book{k, author = {Arnold van Gennep}, options = {useprefix=true}}", F::kAuthor,
       "van Gennep, Arnold"},
      {L"@book{k, author = {J. E. {Archer, Jr.} and Conway, Jr., Ruth}}", F::kAuthor,
       "Archer, J. E., Jr.\rConway, Ruth, Jr."},
      {L"@book{k, author = {Brockwell, P.J. and D.A. Harville}}", F::kAuthor,
       "Brockwell, P. J.\rHarville, D. A."},
      {L"@book{k, author = {Rousseau, J.-P.}}", F::kAuthor, "Rousseau, J.-P."},
      {L"@book{k, year = 1997, origyear = 1959}", F::kOriginalPublication, "1959"},
      {L"@book{k, eprint = {4HIWAAAAYAAJ}, eprinttype = {googlebooks}}", F::kUrl,
       "https://books.google.com/books?id=4HIWAAAAYAAJ"},
      {L"@book{k, maintitle = {Collected Works of {Coleridge}}, series = {Bollingen Series}}",
       F::kSecondaryTitle, "Collected Works of Coleridge. Bollingen Series"},
      {L"@collection{k, editor = {Vale, Rosa}, title = {Space}, booktitle = {Space}}",
       F::kSecondaryTitle, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(OZ::Store::TextCodec::toUtf8(c.entry));
    OZ::Import::ImportBatch batch;
    ASSERT_TRUE(OZ::Import::BibTexReader().read(std::wstring(c.entry) + L"\n", batch).isOk());
    ASSERT_EQ(batch.records.size(), 1u);
    const auto* value = batch.records[0].field(c.id);
    EXPECT_EQ(value ? OZ::Store::TextCodec::toUtf8(value->text()) : std::string(), c.text);
  }
  // The main title and the series keep their protected words as two sentences.
  OZ::Import::ImportBatch batch;
  ASSERT_TRUE(
      OZ::Import::BibTexReader()
          .read(L"@book{k, maintitle = {Works of {Coleridge}}, series = {{NATO} Series}}\n", batch)
          .isOk());
  const auto* series = batch.records.at(0).field(F::kSecondaryTitle);
  ASSERT_TRUE(series);
  std::wstring marks;
  for (const OZ::Store::StyleRun& run : series->runs())
    marks.append(run.length, run.style & OZ::Store::StyleRun::kCaseProtected ? L'^' : L'-');
  EXPECT_EQ(marks, L"---------^^^^^^^^^--^^^^-------");
}

// The forms of publishers' exports and entry templates: an @inbook without a named part is
// the book, cited by its editors when no author is given (an empty field is none); a
// @periodical that names its journal is an issue of it; a location beside an address is
// where the event was held; an article's number is kept; a DOI is written without its
// resolver.
TEST(BibTexReader, ExportFormsOfPublishersAreRead) {
  using T = HVServices::RefTypes;
  struct Case {
    const wchar_t* entry;
    std::int32_t refType;
    std::int32_t id;
    const char* text;
  };
  const wchar_t* numbered =
      L"@inbook{k, author = {Vale, Rosa}, editor = {Moss, Ada}, title = {Book of Tides}, "
      L"chapter = 9, pages = {51--74}}";
  const wchar_t* edited =
      L"@inbook{k, author = {}, editor = {Ada Moss}, title = {Book of Tides}, chapter = {}}";
  const wchar_t* issue =
      L"@periodical{k, editor = {Ada Moss}, title = {Special Issue: Tides}, "
      L"journal = {Coastal {N}otes}, volume = 39, number = 11}";
  const wchar_t* event =
      L"@inproceedings{k, location = {Lisbon, Portugal}, address = {New York, NY, USA}}";
  const Case cases[] = {
      {numbered, T::kBook, F::kTitle, "Book of Tides"},
      {numbered, T::kBook, F::kSection, "9"},
      {numbered, T::kBook, F::kPages, "51-74"},
      {numbered, T::kBook, F::kSubsidiaryAuthor, "Moss, Ada"},
      {edited, T::kEditedBook, F::kAuthor, "Moss, Ada"},
      {edited, T::kEditedBook, F::kTitle, "Book of Tides"},
      {L"@inbook{k, title = {Book of Tides}, chapter = {Neap Tides}, booktitle = {}}",
       T::kBookSection, F::kSecondaryTitle, "Book of Tides"},
      {issue, T::kSerial, F::kTertiaryTitle, "Special Issue: Tides"},
      {issue, T::kSerial, F::kTitle, "Coastal Notes"},
      {issue, T::kSerial, F::kAuthor, "Moss, Ada"},
      {L"@periodical{k, title = {Coastal Notes}, issuetitle = {Tides}}", T::kSerial, F::kTitle,
       "Coastal Notes"},
      {event, T::kConferencePaper, F::kPlacePublished, "New York, NY, USA"},
      {event, T::kConferencePaper, F::kNotes, "Lisbon, Portugal"},
      {L"@inproceedings{k, location = {Lisbon, Portugal}}", T::kConferencePaper, F::kPlacePublished,
       "Lisbon, Portugal"},
      // An article's number in place of pages.
      {L"@article{k, articleno = {Article~5}}", T::kJournalArticle, F::kCustom4, "5"},
      {L"@article{k, eid = 124106}", T::kJournalArticle, F::kCustom4, "124106"},
      {L"@inproceedings{k, articleno = 7}", T::kConferencePaper, F::kCustom4, ""},
      {L"@inproceedings{k, articleno = 7}", T::kConferencePaper, F::kNotes, "articleno: 7"},
      // A volume's part goes with the volume; what no field holds is kept in the notes under
      // its name, but for what only steers biblatex's sorting and indexing.
      {L"@book{k, volume = 7, part = 2}", T::kBook, F::kVolume, "7, pt. 2"},
      {L"@book{k, part = 2}", T::kBook, F::kNotes, "Part 2"},
      {L"@inbook{k, title = {A}, booktitle = {B}, bookauthor = {Kant, Immanuel}, "
       L"origlanguage = {german}}",
       T::kBookSection, F::kNotes, "bookauthor: Kant, Immanuel\roriglanguage: german"},
      {L"@book{k, sorttitle = {Tides}, indextitle = {Tides}, langidopts = {variant=british}}",
       T::kBook, F::kNotes, ""},
      {L"@book{k, isbn = {0-00-000000-0}, issn = {0000-0000}}", T::kBook, F::kNotes,
       "issn: 0000-0000"},
      // The ACM's date a page was read and the length of a work.
      {L"@online{k, lastaccessed = {May 27, 2019}}", T::kWebPage, F::kAccessDate, "2019-05-27"},
      {L"@book{k, numpages = 41}", T::kBook, F::kPages, "41"},
      {L"@article{k, numpages = 12}", T::kJournalArticle, F::kNotes, "numpages: 12"},
      // A DOI written as its address, or after "doi:", is the DOI alone.
      {L"@article{k, doi = {http://dx.doi.org/10.5555/tides.2009.01.002}}", T::kJournalArticle,
       F::kDoi, "10.5555/tides.2009.01.002"},
      {L"@article{k, doi = {http://doi.acm.org/10.5555/351827.384253}}", T::kJournalArticle,
       F::kDoi, "10.5555/351827.384253"},
      {L"@article{k, doi = {https://doi.org/10.5555/0807}}", T::kJournalArticle, F::kDoi,
       "10.5555/0807"},
      {L"@article{k, doi = {DOI: 10.5555/0807}}", T::kJournalArticle, F::kDoi, "10.5555/0807"},
      {L"@article{k, doi = {https://example.org/works/10.5555}}", T::kJournalArticle, F::kDoi,
       "https://example.org/works/10.5555"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(OZ::Store::TextCodec::toUtf8(c.entry) + " field " + std::to_string(c.id));
    OZ::Import::ImportBatch batch;
    ASSERT_TRUE(OZ::Import::BibTexReader().read(std::wstring(c.entry) + L"\n", batch).isOk());
    ASSERT_EQ(batch.records.size(), 1u);
    EXPECT_EQ(batch.records[0].refType, c.refType);
    const auto* value = batch.records[0].field(c.id);
    EXPECT_EQ(value ? OZ::Store::TextCodec::toUtf8(value->text()) : std::string(), c.text);
  }
}

// A month field that names more than one month, or a season, is kept whole in the date; a
// single month becomes the date's number.
TEST(BibTexReader, AMonthRangeOrSeasonIsKeptWhole) {
  struct Case {
    const wchar_t* month;
    const char* date;
  };
  const Case cases[] = {
      {L"{Jan.-March}", "Jan.-March"},
      {L"jan # \"--\" # mar", "January\u2013March"},
      {L"{January/February}", "January/February"},
      {L"{Spring}", "Spring"},
      {L"{Sept.}", "2005-09"},
      {L"mar", "2005-03"},
      {L"{11}", "2005-11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(OZ::Store::TextCodec::toUtf8(c.month));
    OZ::Import::ImportBatch batch;
    const std::wstring entry =
        L"@article{k, year = 2005, month = " + std::wstring(c.month) + L"}\n";
    ASSERT_TRUE(OZ::Import::BibTexReader().read(entry, batch).isOk());
    ASSERT_EQ(batch.records.size(), 1u);
    const auto* value = batch.records[0].field(F::kDate);
    EXPECT_EQ(value ? OZ::Store::TextCodec::toUtf8(value->text()) : std::string(), c.date);
  }
}

// A malformed file loses nothing: two entries of one key are both imported and the notes
// name them; a macro the file never defines keeps its name as the text, and is named too.
TEST(BibTexReader, ARepeatedKeyAndAnUndefinedMacroAreSaidAndNothingIsLost) {
  const std::wstring text =
      L"@article{vale:1937, title = {Tides}, journal = {Coastal Notes}, year = 1937}\n"
      L"@article{okafor:1951, title = {Springs}, journal = Hydrologia, year = 1951}\n"
      L"@article{Vale:1937, title = {Currents}, journal = {Coastal Notes}, year = 1937}\n";
  OZ::Import::ImportBatch batch;
  ASSERT_TRUE(OZ::Import::BibTexReader().read(text, batch).isOk());
  ASSERT_EQ(batch.records.size(), 3u);
  const auto* journal = batch.records[1].field(HVServices::Fields::kSecondaryTitle);
  ASSERT_TRUE(journal);
  EXPECT_EQ(OZ::Store::TextCodec::toUtf8(journal->text()), "Hydrologia");
  ASSERT_EQ(batch.notes.size(), 2u);
  EXPECT_EQ(batch.notes[0],
            "The entry okafor:1951 from line 2 uses the @string macro Hydrologia, which the file "
            "does not define before it; its name was kept as the text.");
  EXPECT_EQ(batch.notes[1],
            "The entry from line 3 has the key Vale:1937 of the entry from line 1; both were "
            "imported, so that a citation of the key must be checked.");
}

// Every key of a large file is kept with its first line, long keys and short ones:
// each repeat, in any case, names the line of the first entry, and no other entry is
// taken for a repeat.
TEST(BibTexReader, EachRepeatedKeyOfALargeFileNamesTheLineOfItsFirstEntry) {
  constexpr int kEntries = 40000;
  const std::wstring pad(90, L'x');
  const std::wstring longKey = L"Long" + std::wstring(300, L'y');
  auto keyOf = [&](int i) { return L"k" + std::to_wstring(i) + pad + std::to_wstring(i % 7); };
  std::wstring text;
  for (int i = 0; i < kEntries; ++i) {
    std::wstring key = keyOf(i);
    if (i == 3) key = longKey;
    if (i == 25000) key = L"K12" + pad + L"5";  // the key of line 13, in capitals
    if (i == 30000) key = L"LONG" + longKey.substr(4);
    if (i == 39999) key = keyOf(39998);
    text += L"@article{" + key + L", title = {Title " + std::to_wstring(i) + L"}}\n";
  }
  OZ::Import::ImportBatch batch;
  ASSERT_TRUE(OZ::Import::BibTexReader().read(text, batch).isOk());
  EXPECT_EQ(batch.records.size(), static_cast<std::size_t>(kEntries));
  const auto said = [](int line, const std::wstring& key, int first) {
    return "The entry from line " + std::to_string(line) + " has the key " +
           OZ::Store::TextCodec::toUtf8(key) + " of the entry from line " + std::to_string(first) +
           "; both were imported, so that a citation of the key must be checked.";
  };
  const std::vector<std::string> expected = {
      said(25001, L"K12" + pad + L"5", 13),
      said(30001, L"LONG" + longKey.substr(4), 4),
      said(40000, keyOf(39998), 39999),
  };
  EXPECT_EQ(batch.notes, expected);
}

TEST(BibTexReader, ManyEntriesComeOutInFileOrder) {
  constexpr int kEntries = 5000;
  std::wstring text = L"@string{jn = {Journal of Tests}}\n";
  for (int i = 0; i < kEntries; ++i) {
    const std::wstring n = std::to_wstring(i);
    if (i == 4000)
      text += L"@comment{nothing here}\n";
    else if (i == 2500)
      text += L"@misc{,}\n";
    else if (i == 10)
      text += L"@book{parent, title = {The Parent}, publisher = {Press}, year = 1999}\n";
    else if (i == 4500)
      text += L"@inbook{child, title = {Child}, crossref = {parent}}\n";
    else
      text += L"@article{k" + n + L", title = {Caf\\'e " + n + L"}, journal = jn, author = {Name" +
              n + L", A.}}\n";
  }
  OZ::Import::ImportBatch batch;
  ASSERT_TRUE(OZ::Import::BibTexReader().read(text, batch).isOk());
  ASSERT_EQ(batch.records.size(), static_cast<std::size_t>(kEntries - 2));
  EXPECT_TRUE(batch.notes.empty());
  auto text3 = [&](std::size_t r, std::int32_t id) {
    const auto* v = batch.records[r].field(id);
    return v ? OZ::Store::TextCodec::toUtf8(v->text()) : std::string();
  };
  for (int i = 0, r = 0; i < kEntries; ++i, ++r) {
    if (i == 4000 || i == 2500) {
      --r;
      continue;
    }
    const std::size_t at = static_cast<std::size_t>(r);
    if (i == 10) {
      EXPECT_EQ(text3(at, 3), "The Parent");
    } else if (i == 4500) {
      EXPECT_EQ(text3(at, 3), "Child");
      EXPECT_EQ(text3(at, 41), "1999");
    } else {
      EXPECT_EQ(text3(at, 3), "Caf\xC3\xA9 " + std::to_string(i)) << i;
      EXPECT_EQ(text3(at, 4), "Name" + std::to_string(i) + ", A.") << i;
    }
  }
}

TEST(BibTexReader, ALargeFileReadInPartsGivesWhatReadingItInOrderGives) {
  // Megabytes of entries, with one that cannot be read, an @ inside a value and
  // between entries, and a crossref to an entry far before it.
  auto make = [](bool valueRunsOn) {
    std::wstring text = L"@book{parent, title = {The Parent}, publisher = {Press}, year = 1999}\n";
    for (int i = 0; i < 24000; ++i) {
      const std::wstring n = std::to_wstring(i);
      if (i == 9000) {
        text += L"@article{broken, title = {Never closed\n";
      } else if (i == 15000) {
        text += L"mail me @ home\n@inbook{child, title = {Child}, crossref = {parent}}\n";
      } else if (i == 17000 && valueRunsOn) {
        text += L"@misc{quoted, note = \"a value whose next line\n@starts with an at\"}\n";
      } else {
        text += L"@article{k" + n + L", title = {Caf\\'e " + n + L" at {@} home}, author = {Name" +
                n + L", A. and Other, B.}, journal = {Journal of Long Tests " + n + L"}}\n";
      }
    }
    return text;
  };
  for (bool valueRunsOn : {false, true}) {
    SCOPED_TRACE(valueRunsOn);
    const std::wstring text = make(valueRunsOn);
    ASSERT_GT(text.size(), std::size_t{3} << 20);
    OZ::Import::ImportBatch parts, inOrder;
    ASSERT_TRUE(OZ::Import::BibTexReader().read(text, parts).isOk());
    // A macro defined anywhere makes the reader go through the file in order.
    ASSERT_TRUE(OZ::Import::BibTexReader().read(text + L"@string{unused = {x}}\n", inOrder).isOk());
    EXPECT_EQ(parts.notes, inOrder.notes);
    ASSERT_EQ(parts.notes.size(), 2u);  // the broken entry, and "@ home" read as an entry
    EXPECT_NE(parts.notes[0].find("from line 9002"), std::string::npos) << parts.notes[0];
    ASSERT_EQ(parts.records.size(), inOrder.records.size());
    ASSERT_EQ(parts.records.size(), 24000u);
    for (std::size_t i = 0; i < parts.records.size(); ++i) {
      const auto& a = parts.records[i].fields;
      const auto& b = inOrder.records[i].fields;
      ASSERT_EQ(a.size(), b.size()) << i;
      for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
        ASSERT_EQ(x->first, y->first) << i;
        ASSERT_EQ(x->second.text(), y->second.text()) << i;
      }
    }
    const auto* year = parts.records[15000].field(F::kYear);
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(year->text(), L"1999");
    // Cancelled at the first report: nothing read.
    OZ::Import::ImportBatch cancelled;
    EXPECT_EQ(OZ::Import::BibTexReader().read(text, cancelled, [](int) { return false; }).code(),
              HVServices::kErrCancelled);
    EXPECT_TRUE(cancelled.records.empty());
  }
}

TEST(ShippedFilters, AreWrittenAsTheEngineWritesThem) {
  const fs::path resources = fs::path(REFLOOM_SOURCE_DIR) / "resources";
  std::vector<fs::path> files = {resources / "OZDefaultFilter.ozf"};
  for (const auto& entry : fs::directory_iterator(resources / "Filters"))
    files.push_back(entry.path());
  EXPECT_EQ(files.size(), 5u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    OZ::Import::FilterDocument doc;
    ASSERT_TRUE(OZ::Import::FilterFile::read(file, doc).isOk());
    EXPECT_EQ(OZ::Import::FilterFile::write(doc), pf::test::readFile(file));
  }
}

TEST_F(ImportFormatsTest, AnyFileIsToldByItsContent) {
  for (const Expect& e : kFiles) {
    if (e.translation != std::wstring(L"No Translation")) continue;
    SCOPED_TRACE(e.file);
    EXPECT_EQ(read(e.file, T::kAnyFile, e.translation).records.size(), e.records);
  }
}

TEST_F(ImportFormatsTest, AFilterByPathReadsAsTheShippedOneDoes) {
  const std::wstring ris =
      (fs::path(REFLOOM_BINARY_DIR) / "Resources" / "Filters" / "RIS.ozf").wstring();
  Read r = read("ris/crlf-bom.ris", T::kFilter, L"No Translation", ris);
  EXPECT_EQ(r.records.size(), 2u);
}

TEST_F(ImportFormatsTest, WhatCannotBeReadSaysWhy) {
  EXPECT_NE(read("ris/missing.ris", T::kRIS, L"No Translation").failure.find("cannot be found"),
            std::string::npos);
  EXPECT_NE(read("medline/pubmed.nbib", T::kRIS, L"No Translation").failure.find("No references"),
            std::string::npos);
  EXPECT_NE(read("ris/crlf-bom.ris", T::kRIS, L"Klingon").failure.find("not known"),
            std::string::npos);
  const std::wstring noFilter = (kData / "filters" / "none.ozf").wstring();
  EXPECT_NE(read("ris/crlf-bom.ris", T::kFilter, L"No Translation", noFilter).failure, "");
}

}  // namespace
