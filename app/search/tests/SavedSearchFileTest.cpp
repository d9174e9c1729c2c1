// Saved searches and the default criteria in their tagged archive: what is written reads
// back the same and writes the same bytes again; other files are refused with a message;
// a criterion read back runs with its own connector.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/Common/Search/CSearchOps.h"
#include "app/search/CGlobalSearchSettings.h"
#include "app/search/SavedSearchFile.h"
#include "app/search/tests/SearchLibrary.h"
#include "app/testsupport/ScopedHome.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "formats/stylefile/CTaggedArchiveException.h"
#include "pf/test/TestRuntime.h"

namespace {

using Common::SearchSpec;
using Common::SearchTerm;

SearchTerm saved(std::int32_t op, const std::wstring& field, std::int32_t fieldID,
                 std::int32_t comparison, const std::wstring& value) {
  SearchTerm t;
  t.booleanOp = op;
  t.booleanName = SavedSearchFile::ConnectorName(op);
  t.fieldName = field;
  t.fieldID = fieldID;
  t.comparison = comparison;
  t.comparisonName = CGlobalSearchSettings::OperationName(comparison);
  t.value = value;
  return t;
}

std::string bytesOf(const SearchSpec& spec) {
  std::ostringstream out(std::ios::binary);
  out << spec;
  return std::move(out).str();
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

SearchSpec twoRows() {
  SearchSpec spec;
  spec.terms.push_back(saved(20003, L"Author", 4, 20005, L"M\u00FCller"));
  spec.terms.push_back(saved(20001, L"Year", 41, 20009, L"1999"));
  spec.bMatchCase = true;
  spec.bSearchRemote = true;
  spec.action = SearchSpec::kSearchShowing;
  spec.bRecNumOptional = true;
  return spec;
}

class SavedSearchFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(apptest::LoadEngineBundle()); }
  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
};

TEST_F(SavedSearchFileTest, WrittenReadBackAndWrittenAgainByteForByte) {
  const std::string first = bytesOf(twoRows());
  // The container's header names a saved search at bytes 8 to 15.
  ASSERT_GE(first.size(), 16u);
  EXPECT_EQ(first.substr(8, 8), "RFLMOZSS");
  EXPECT_EQ(hex(first),
            "0008ff0000001000"
            "52464c4d4f5a5353"  // version, byte order, "RFLM", "OZSS"
            "0008010000010000"  // the search
            "0108030001000000"  // match case
            "0208030000000000"  // whole words
            "0308030000000000"  // use indexes
            "0408030001000000"  // the fourth flag
            "0508030002000000"  // option 2
            "07080100d0000000"  // the criteria
            "0808010060000000"  // the first criterion
            "0e08020014000000"
            "4d00fc006c006c0065007200"  // value
            "0b08020014000000"
            "41007500740068006f007200"  // field name
            "0a08030002000000"          // local field id
            "0d08020018000000"
            "43006f006e007400610069006e007300"  // operator name
            "0c080300254e0000"                  // 20005
            "09080300234e0000"                  // 20003
            "0808010068000000"                  // the second
            "0e08020010000000"
            "3100390039003900"
            "0b08020010000000"
            "5900650061007200"
            "0a08030003000000"
            "0d08020026000000"
            "490073002000670072006500610074006500720020007400680061006e00"
            "fbfb"
            "0c080300294e0000"    // 20009
            "09080300214e0000");  // 20001
  SearchSpec read;
  std::istringstream in(first);
  in >> read;
  SearchSpec expected = twoRows();
  expected.bRecNumOptional = false;  // not stored
  expected.terms[0].booleanName = L"";
  EXPECT_EQ(read, expected);
  EXPECT_EQ(bytesOf(read), first);
}

TEST_F(SavedSearchFileTest, EdgesOfReading) {
  // An empty stream leaves the search as it was.
  SearchSpec kept = twoRows();
  std::istringstream empty("");
  empty >> kept;
  EXPECT_EQ(kept, twoRows());

  // The old first code is accepted.
  std::string old = bytesOf(twoRows());
  old.replace(8, 4, "OVLT");
  SearchSpec fromOld;
  std::istringstream oldIn(old);
  oldIn >> fromOld;
  EXPECT_EQ(fromOld.terms.size(), 2u);

  // Another kind of tagged archive is refused.
  std::string style = bytesOf(twoRows());
  style.replace(12, 4, "STYL");
  SearchSpec refused = twoRows();
  std::istringstream styleIn(style);
  EXPECT_THROW(styleIn >> refused, Ovalith::CTaggedArchiveException);

  // No criteria still writes the criteria object, and reads back as none.
  SearchSpec none;
  const std::string noneBytes = bytesOf(none);
  EXPECT_NE(hex(noneBytes).find("0708010008000000"), std::string::npos) << hex(noneBytes);
  SearchSpec readNone = twoRows();
  std::istringstream noneIn(noneBytes);
  noneIn >> readNone;
  EXPECT_TRUE(readNone.terms.empty());
}

TEST_F(SavedSearchFileTest, AnUnknownItemInsideACriterionIsPassedOver) {
  SearchSpec one;
  one.terms.push_back(saved(20000, L"Title", 3, 20005, L"cat"));
  std::string bytes = bytesOf(one);
  // Retag the operator-name item (0x80D) as an unknown one (0x8FF): the rest still loads
  // and the operator name stays the new criterion's default.
  const std::string needle("\x0d\x08\x02\x00", 4);
  const std::size_t at = bytes.find(needle);
  ASSERT_NE(at, std::string::npos);
  bytes[at] = '\xff';
  SearchSpec read;
  std::istringstream in(bytes);
  in >> read;
  ASSERT_EQ(read.terms.size(), 1u);
  EXPECT_EQ(read.terms[0].value, L"cat");
  EXPECT_EQ(read.terms[0].fieldName, L"Title");
  EXPECT_EQ(read.terms[0].comparisonName, SearchTerm().comparisonName);
}

TEST_F(SavedSearchFileTest, ASavedOrAndNotRunAsOrAndNot) {
  searchtest::SearchLibrary library;
  ASSERT_TRUE(library.Open({{"a", L"Brandt, Ilse", L"Heart valves", L"2001"},
                            {"b", L"Okafor, Ben", L"Cancer screening", L"2003"},
                            {"c", L"Smith, Jo", L"Heart and cancer", L"2005"},
                            {"d", L"Varga, Eszter", L"Kidney stones", L"2007"}}));
  SearchSpec spec;
  spec.terms.push_back(saved(20003, L"Title", 3, 20005, L"heart"));
  spec.terms.push_back(saved(20001, L"Title", 3, 20005, L"cancer"));
  spec.terms.push_back(saved(20002, L"Author", 4, 20005, L"smith"));
  ASSERT_EQ(library.EngineFinds(spec), (std::vector<std::string>{"a", "b"}));

  const auto path = home.path() / "Or and not.ozq";
  std::wstring error;
  ASSERT_TRUE(SavedSearchFile::Write(path, spec, error)) << std::string(error.begin(), error.end());
  SearchSpec read;
  ASSERT_TRUE(SavedSearchFile::Read(path, read, error));
  EXPECT_EQ(read.terms[1].booleanName, L"Or");
  EXPECT_EQ(read.terms[2].booleanName, L"Not");
  EXPECT_EQ(library.EngineFinds(read), (std::vector<std::string>{"a", "b"}));
}

TEST_F(SavedSearchFileTest, AFileOfAnotherKindIsRefusedWithAMessageAndLeavesTheSearch) {
  const auto path = home.write("Notes.ozq", "These are not the criteria you are looking for.");
  SearchSpec spec = twoRows();
  std::wstring error;
  EXPECT_FALSE(SavedSearchFile::Read(path, spec, error));
  EXPECT_EQ(error, L"The file \"Notes.ozq\" is not a saved search, or it is damaged.");
  EXPECT_EQ(spec, twoRows());
}

}  // namespace
