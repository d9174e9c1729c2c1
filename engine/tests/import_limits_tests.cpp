// Files built to make an import take memory or time without end, and files that are
// no text at all, read through the importer as the program reads them: each is
// refused or trimmed with a message that says why, in bounded memory and words.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IString.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IImportTranslation.h"
#include "Refloom/IImporter.h"
#include "engine/src/attachments/PdfDois.h"
#include "engine/src/import/BibTexReader.h"
#include "engine/src/import/ImportLimits.h"
#include "engine/src/import/TextDecoder.h"
#include "engine/src/storage/RecordXml.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/tests/engine_test_support.h"
#include "pf/test/TempDir.h"

namespace {

using F = HVServices::Fields;

namespace fs = std::filesystem;
namespace T = Refloom::ImportType;
using OZ::Import::ImportBatch;
using OZ::Import::ImportLimits;
using OZ::Import::TextDecoder;
using OZ::Store::RecordData;

// Writes oversized, empty or binary files into a temporary directory, imports them, and checks
// which records come through and what the user is told. The fixture's read() gathers the records,
// the notes on those left out and the message of a failed import into one value. The tests after
// the fixture's own work below the importer: on the decoder's check for text and its reading in
// pieces, on the batch that collects notes, and on the search for DOIs. The importer's messages
// are matched by fragments, and their length is checked where thousands of records could each add
// a sentence.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::size_t TotalSize(const std::vector<std::string>& notes) {
  std::size_t size = 0;
  for (const std::string& note : notes)
    size += note.size();
  return size;
}

class ImportLimitsTest : public engine_test::EngineRequestTest {
 protected:
  // After a failed import only the failure is filled in; after a successful one it stays empty and
  // the other two members hold the result.
  struct Read {
    std::vector<RecordData> records;
    std::string notes;
    std::string failure;
  };

  // No library is created: these tests import without a database and look only at what was read.
  void SetUp() override {
    EngineRequestTest::SetUp();
    importer = extensionOf<Refloom::IImporter>(HVServices::ExtensionID::kImporter);
    translation = dynamic_cast<Refloom::IImportTranslation*>(
        request->GetService(HVServices::ServiceID::kImportTranslation));
    ASSERT_TRUE(importer && translation);
  }

  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir.path() / name;
    // Binary mode keeps NUL bytes and line ends as given. The stream is a temporary, so the file
    // is closed by the end of this statement, before the importer opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // By default the importer has to work out the format for itself, as with any file a user picks.
  Read read(const fs::path& path, std::int32_t type = T::kAnyFile) {
    Read out;
    Ovalith::CBasePtr<HVServices::IString> result;
    const std::wstring wide = path.wstring();
    if (importer->ImportFile(translation, type, wide.c_str(), L"", L"No Translation", nullptr,
                             nullptr, nullptr, result.Out()) != 0) {
      out.failure = result ? result->c_str() : "(no message)";
      return out;
    }
    // Turns the XML back into records, moving each one out of the reader as it is handed over.
    EXPECT_TRUE(OZ::Store::RecordXml::readEach(result->c_str(), [&](RecordData& record) {
                  out.records.push_back(std::move(record));
                  return OZ::Store::Status::ok();
                }).isOk());
    // The notes are kept by the importer and not in the result string, so they are fetched before
    // another import is run.
    Ovalith::CBasePtr<HVServices::IString> notes;
    EXPECT_EQ(importer->GetNotes(notes.Out()), 0);
    out.notes = notes->c_str();
    return out;
  }

  // Gives an empty string for a record without a title field.
  static std::string title(const RecordData& record) {
    const auto* text = record.field(F::kTitle);
    return text ? OZ::Store::TextCodec::toUtf8(text->text()) : "";
  }

  pf::test::TempDir dir{"import-limits"};
  Refloom::IImporter* importer = nullptr;
  Refloom::IImportTranslation* translation = nullptr;
};

// "@string{s0 = "lol"}", then each macro twice the one before.
std::string DoublingMacros(int last) {
  // Three characters doubled n times make 3 x 2^n, so s20 holds 3,145,728 characters although its
  // definitions take 21 short lines.
  std::string text = "@string{s0 = \"lol\"}\n";
  for (int n = 1; n <= last; ++n)
    text += "@string{s" + std::to_string(n) + " = s" + std::to_string(n - 1) + " # s" +
            std::to_string(n - 1) + "}\n";
  return text;
}

// The last macro would hold 3 x 2^63 characters, more than a 64-bit size can count, so the limit
// has to act while the macros grow and not on the finished text.
TEST_F(ImportLimitsTest, BibTexMacrosThatGrowWithoutEndFailTheImportAndSayTheLimit) {
  // 1,600 bytes that would expand to 27 exabytes: refused before a gigabyte is taken.
  const Read bomb = read(write("bomb.bib", DoublingMacros(63) + "@article{k, title = s63}\n"));
  EXPECT_TRUE(bomb.records.empty());
  EXPECT_TRUE(Has(bomb.failure, "bomb.bib cannot be imported")) << bomb.failure;
  EXPECT_TRUE(Has(bomb.failure, "MB")) << bomb.failure;
  EXPECT_TRUE(Has(bomb.failure, "Nothing was imported")) << bomb.failure;

  // One macro of 3 MB, used by more entries than the file's share of added text allows.
  std::string many = DoublingMacros(20) + "@article{first, title = {Before the macros}}\n";
  // Each title is about 3 MB and well within one field's limit, but twelve of them come to 36 MB,
  // over the 32 MB that macros may add to a file.
  for (int i = 0; i < 12; ++i)
    many += "@article{k" + std::to_string(i) + ", title = s20}\n";
  const Read spent = read(write("spent.bib", many));
  // Even the entry that uses no macro is missing: going over the file's share fails the import as
  // a whole, unlike a single value that is too large.
  EXPECT_TRUE(spent.records.empty());
  EXPECT_TRUE(Has(spent.failure, "expand to more text than a file of references holds"))
      << spent.failure;
  EXPECT_TRUE(Has(spent.failure, "32 MB")) << spent.failure;
}

TEST_F(ImportLimitsTest, ABibTexValueOverTheLimitLeavesItsEntryOutAndTheRestIn) {
  // Six uses of a 3 MB macro in one value: 19 MB, over the 16 MB of one field.
  const std::string text = DoublingMacros(20) + "@article{before, title = {Before}}\n" +
                           "@article{huge, title = s20 # s20 # s20 # s20 # s20 # s20}\n" +
                           "@article{after, title = {After}}\n";
  const Read got = read(write("huge.bib", text));
  // The 19 MB stay below the 32 MB a file may add, so only the one entry is dropped and the import
  // succeeds.
  ASSERT_EQ(got.failure, "");
  ASSERT_EQ(got.records.size(), 2u);
  EXPECT_EQ(title(got.records[0]), "Before");
  EXPECT_EQ(title(got.records[1]), "After");
  EXPECT_TRUE(Has(got.notes, "The article entry from line 23 holds more text than a record may"))
      << got.notes;
  EXPECT_TRUE(Has(got.notes, "16 MB in one field")) << got.notes;
}

TEST_F(ImportLimitsTest, EmptyRecordsAreCountedNotListed) {
  // A hundred thousand records with nothing to import: a few named, the rest counted.
  std::string ris;
  for (int i = 0; i < 100000; ++i)
    ris += "TY  - JOUR\nER  - \n";
  const Read none = read(write("empty.ris", ris));
  EXPECT_TRUE(none.records.empty());
  EXPECT_TRUE(Has(none.failure, "No references could be read from empty.ris")) << none.failure;
  EXPECT_TRUE(Has(none.failure, "The record from line 9 holds nothing the filter imports"))
      << none.failure;
  EXPECT_FALSE(Has(none.failure, "from line 11 ")) << none.failure;
  // 100,000 records less the five named.
  EXPECT_TRUE(Has(none.failure, "99995 more records hold nothing the filter imports"))
      << none.failure;
  EXPECT_LT(none.failure.size(), 1000u);

  // Among records that are imported, the notes are as short.
  std::string mixed = "TY  - JOUR\nTI  - Kept\nER  - \n" + ris;
  const Read some = read(write("mixed.ris", mixed));
  // One record that can be kept makes the import a success, so the same sentences now arrive as
  // notes and not as a failure.
  ASSERT_EQ(some.records.size(), 1u);
  EXPECT_TRUE(Has(some.notes, "99995 more records")) << some.notes;
  EXPECT_LT(some.notes.size(), 1000u);
}

TEST_F(ImportLimitsTest, ATaggedRecordOverTheLimitsIsLeftOutWhole) {
  // Just past the limit within a single line, while the next case passes it by joining lines that
  // are each short enough.
  const std::string big(ImportLimits::kValueChars + 10, 'a');
  const std::string line(1 << 20, 'b');  // a megabyte a line
  std::string joined;                    // 17 lines of it, joined into one field
  // The first line carries the tag and the other sixteen are indented without one, so they
  // continue its field: 17 MB against a limit of 16.
  for (int i = 0; i < 17; ++i)
    joined += (i ? "      " : "AB  - ") + line + "\n";
  std::string wide;  // three fields of 12 MB: each under the field's limit, not the record's
  // Three times 12 MB is 36 MB, over the 32 MB allowed to one record.
  for (const char* tag : {"AB", "N1", "AD"})
    wide += std::string(tag) + "  - " + std::string(12 << 20, 'c') + "\n";
  const std::string ris = "TY  - JOUR\nTI  - First\nER  - \n" +           // lines 1-3
                          ("TY  - JOUR\nTI  - One line\nAB  - " + big) +  // lines 4-7
                          "\nER  - \n" +                                  //
                          ("TY  - JOUR\nTI  - Many lines\n" + joined) +   // lines 8-27
                          "ER  - \n" +                                    //
                          ("TY  - JOUR\nTI  - Wide\n" + wide) +           // lines 28-33
                          "ER  - \n" + "TY  - JOUR\nTI  - Last\nER  - \n";
  const Read got = read(write("large.ris", ris));
  ASSERT_EQ(got.failure, "");
  // None of the three large records leaves a shortened remainder behind, although their titles
  // came before the text that was too long.
  ASSERT_EQ(got.records.size(), 2u);
  EXPECT_EQ(title(got.records[0]), "First");
  EXPECT_EQ(title(got.records[1]), "Last");
  for (const char* from : {"from line 4 ", "from line 8 ", "from line 28 "})
    EXPECT_TRUE(
        Has(got.notes, std::string("The record ") + from + "is larger than a record may be"))
        << from << got.notes;
  EXPECT_TRUE(Has(got.notes, "16 MB of text in one field, 32 MB in all")) << got.notes;
}

TEST_F(ImportLimitsTest, AFileThatIsNoTextFailsAtItsStart) {
  std::string junk(1 << 20, '\0');
  // A fixed seed makes the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (char& c : junk)
    c = static_cast<char>(random());
  // The first NUL in zeros.ris follows lines of 11 and 8 bytes, so it is at byte 19 counted from
  // 0. The UTF-16 sample is given its length of 22, because a plain literal would end at its first
  // NUL.
  const struct {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"zeros.ris", "TY  - JOUR\nTI  - x\n" + std::string(8 << 20, '\0'),
       "NUL character at byte 19"},
      {"junk.ris", junk, "It is not a text file"},
      {"controls.bib", "@article{" + std::string(4096, '\x01'), "control characters"},
      {"utf16.ris", std::string("T\0Y\0 \0 \0-\0 \0J\0O\0U\0R\0\n\0", 22),
       "If it is UTF-16 text, choose that text translation"},
  };
  for (const auto& c : cases) {
    const Read got = read(write(c.name, c.bytes));
    EXPECT_TRUE(got.records.empty()) << c.name;
    EXPECT_TRUE(
        Has(got.failure, std::string(c.name) + " cannot be imported. It is not a text file"))
        << c.name << ": " << got.failure;
    EXPECT_TRUE(Has(got.failure, c.says)) << c.name << ": " << got.failure;
  }
  // A folder is said to be one.
  EXPECT_TRUE(Has(read(dir.path()).failure, "is a folder, not a file"));
}

TEST(TextDecoderLimits, TellsTextFromOtherBytes) {
  // One NUL is enough for a refusal, but other control characters are weighed by their share: 120
  // in 800 bytes, or 15 percent, are refused, while 50 in 800, about 6 percent, pass. In UTF-16
  // the NUL bytes inside ordinary characters do not count, but a whole NUL character does. Empty
  // input passes as text.
  const struct {
    std::string bytes;
    const wchar_t* translation;
    bool text;
  } cases[] = {
      {"TY  - JOUR\r\nTI  - Caf\xC3\xA9\tand\f page\n", L"No Translation", true},
      {std::string("\xFF\xFET\0Y\0\n\0", 8), L"No Translation", true},  // UTF-16 with its mark
      {std::string("T\0Y\0\n\0", 6), L"Unicode (UTF-16)", true},        // chosen
      {std::string("T\0\0\0\n\0", 6), L"Unicode (UTF-16)", false},      // a NUL character
      {"00000nam\x1E"
       "245\x1F"
       "aA title\x1D",
       L"No Translation", true},  // MARC's delimiters
      {std::string("TY  - JOUR\n\0", 12), L"No Translation", false},
      {std::string(120, '\x02') + std::string(680, 'a'), L"No Translation", false},
      {std::string(50, '\x02') + std::string(750, 'a'), L"No Translation", true},
      {"", L"No Translation", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextDecoder::checkText(c.bytes, c.translation).isOk(), c.text)
        << OZ::Store::TextCodec::toUtf8(OZ::Store::TextCodec::toWide(c.bytes));
}

TEST(TextDecoderLimits, ALineTooLongIsPassedOverUnread) {
  // In pieces of a megabyte: the long line is a piece of its own, with no text.
  const std::string before = "TY  - JOUR\nTI  - before\n";
  const std::string after = "\r\nER  - \n";
  // The tag counts towards the length, so this line is six characters over the limit.
  const std::string text = before + "AB  - " + std::string(ImportLimits::kValueChars, 'x') + after;
  TextDecoder::Pieces pieces(text, L"No Translation", std::size_t{1} << 20);
  std::vector<std::pair<std::wstring, bool>> got;
  std::wstring piece;
  // longLine() speaks of the piece just returned, so it is asked before the next call.
  while (pieces.next(piece))
    got.emplace_back(piece, pieces.longLine());
  ASSERT_TRUE(pieces.status().isOk());
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], std::make_pair(OZ::Store::TextCodec::toWide(before), false));
  EXPECT_EQ(got[1], std::make_pair(std::wstring(), true));
  // The line break that ended the long line is passed over with it, so this piece starts directly
  // at the next tag.
  EXPECT_EQ(got[2], std::make_pair(std::wstring(L"ER  - \n"), false));

  // A line just within the limit is read.
  const std::string within = "AB  - " + std::string(ImportLimits::kValueChars - 6, 'y') + "\n";
  TextDecoder::Pieces whole(within, L"No Translation", std::size_t{1} << 20);
  ASSERT_TRUE(whole.next(piece));
  EXPECT_FALSE(whole.longLine());
  // The line comes back whole although it is far longer than the megabyte asked for: a piece grows
  // to hold a line and does not split it.
  EXPECT_EQ(piece.size(), within.size());
}

TEST(ImportBatchNotes, NamesAFewOfEachReasonInFileOrderAcrossParts) {
  // Two batches stand for parts of one import that are read apart and joined afterwards.
  ImportBatch first, second;
  for (int line = 1; line <= 3; ++line)
    first.leaveOut(OZ::Import::LeftOut::kEmpty, [&] { return "empty " + std::to_string(line); });
  int asked = 0;
  // This part leaves out 99,997 records but builds five sentences. It cannot know how many an
  // earlier part has named, so it keeps a full five of its own.
  for (int line = 4; line <= 100000; ++line)
    second.leaveOut(OZ::Import::LeftOut::kEmpty, [&] {
      ++asked;
      return "empty " + std::to_string(line);
    });
  // Each reason has its own allowance, so this record is still named although the empty ones have
  // used up theirs.
  second.leaveOut(OZ::Import::LeftOut::kTooLarge, [] { return std::string("large 7"); });
  EXPECT_EQ(asked, 5) << "sentences are made only for the records named";
  // The first part has named three, so two of the second part's five are kept and the others join
  // the count. Summing up has to follow the join, because the closing sentence needs the total of
  // both parts.
  first.join(std::move(second));
  first.sumUp();
  EXPECT_EQ(first.notes,
            (std::vector<std::string>{
                "empty 1", "empty 2", "empty 3", "empty 4", "empty 5",
                "99995 more records hold nothing the filter imports; they were left out too.",
                "large 7"}));
  EXPECT_LT(TotalSize(first.notes), 200u);
}

TEST(PdfDoisLimits, OnlyTheStartOfAHugeTextIsSearched) {
  // The DOI at the end of two megabytes is not read; those in the first part are.
  std::string text = "doi:10.1000/first ";
  // The blank before the second DOI makes it one that would be found if the search got that far,
  // so its absence shows where the search stops.
  text += std::string(2 << 20, 'x') + " 10.1000/late";
  std::vector<std::string> dois;
  ozcore::PdfDois::Find(text, dois);
  EXPECT_EQ(dois, std::vector<std::string>{"10.1000/first"});

  // Texts that sent the search back over what it had read: the same answers as before.
  const struct {
    // The number after "10." needs enough digits, but not too many: 12 is too short and 1234567890
    // too long, while 1234 and 12345 are taken. Further parts may follow it after dots, and
    // without a slash there is no DOI.
    std::string text;
    // A closing bracket stays only if it was opened inside the DOI, so a(b) is kept whole while
    // the brackets and full stop after it go. DOIs that differ in case are one, in the spelling
    // met first.
    std::vector<std::string> dois;
  } cases[] = {
      {"10.12.10.1234/abc", {"10.1234/abc"}},
      {"10.1000.10.1234/abc", {"10.1000.10.1234/abc"}},
      {"10.1000.10.1234 x 10.2000/y", {"10.2000/y"}},
      {"(10.1234/a(b)))", {"10.1234/a(b)"}},
      {"[10.1234/a]].", {"10.1234/a"}},
      {"10.1234/a 10.1234/A 10.1234/b", {"10.1234/a", "10.1234/b"}},
      {"10.1234567890/x 10.12345/y", {"10.12345/y"}},
  };
  for (const auto& c : cases) {
    // A new vector for each text keeps the answers of one case out of the next.
    std::vector<std::string> found;
    ozcore::PdfDois::Find(c.text, found);
    EXPECT_EQ(found, c.dois) << c.text;
  }
}

}  // namespace
