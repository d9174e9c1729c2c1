/*
 * Pins down the byte layout of archived values and how loading copes with bad input. StoreBytes
 * and LoadBytes run a value through an archive on a memory file, and I32, Str and Cat build the
 * expected bytes by hand, independently of the code under test. The golden tests compare the two
 * byte by byte; the others store and reload, or feed counts and lengths that the data does not
 * back. A layout change that reads back correctly still fails the golden tests, which is their
 * purpose beside the round trips.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/wt/WTArchive.h"
#include "mfc/CArchiveException.h"
#include "mfc/CMemFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

template <class T>
Bytes StoreBytes(const T& value) {
  CMemFile file;
  {
    // The archive buffers its output, so it is closed before the file's length is taken; its scope
    // also ends while the file still exists.
    CArchive ar(&file, CArchive::store);
    ar << value;
    ar.Close();
  }
  Bytes out(static_cast<std::size_t>(file.GetLength()));
  file.SeekToBegin();
  file.Read(out.data(), static_cast<unsigned>(out.size()));
  return out;
}

// Loads bytes into value; the archive exception's cause, or -1.
template <class T>
int LoadBytes(const Bytes& bytes, T& value) {
  // CMemFile works on a writable buffer that it does not own, so it gets a copy that lives as long
  // as the file.
  Bytes copy = bytes;
  CMemFile file(copy.data(), static_cast<unsigned>(copy.size()));
  try {
    CArchive ar(&file, CArchive::load);
    ar >> value;
  } catch (CArchiveException* e) {
    // The cause is copied out first, because Delete frees the exception.
    const int cause = e->m_cause;
    e->Delete();
    return cause;
  }
  return -1;
}

template <class T>
T RoundTrip(const T& value) {
  T back{};
  // EXPECT is used because ASSERT cannot stand in a function that returns a value; after a failure
  // the caller gets what was read so far.
  EXPECT_EQ(LoadBytes(StoreBytes(value), back), -1);
  return back;
}

// Four bytes, lowest first: 0x1F600 gives 00 F6 01 00, and -1 gives FF four times. The unsigned
// copy keeps the shifts free of sign bits.
Bytes I32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
          static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}

// The prefix counts UTF-8 bytes, not characters, and no NUL follows: "id" is 02 00 00 00 69 64.
Bytes Str(const std::string& utf8) {
  Bytes out = I32(static_cast<std::int32_t>(utf8.size()));
  out.insert(out.end(), utf8.begin(), utf8.end());
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

WT::Citation SampleCitation() {
  WT::Citation c;
  c.Author = L"Smith";
  c.Year = L"2000";
  c.RecNum = L"12";
  c.IDText = L"id";
  c.Note = L"";
  c.ExcludeAuth = 1;
  c.Hidden = 1;
  c.Prefix = L"see ";
  c.Suffix = L"x";
  c.Pages = L"5";
  c.MDL = L"<record/>";
  return c;
}

// RecNum is text in memory but a 4-byte number between strings on the wire, so "12" appears as
// I32(12).
TEST(WTArchiveGolden, CitationLayout) {
  const Bytes expected =
      Cat({Str("Smith"), Str("2000"), I32(12), Str("id"), Str(""), I32(1), I32(0), I32(0), I32(1),
           Str("see "), Str("x"), Str("5"), Str("<record/>")});
  EXPECT_EQ(StoreBytes(SampleCitation()), expected);
  WT::Citation back;
  // These two are set before loading, so a load that cleared them would be noticed.
  back.SharedGroups = 1;
  back.DisplayText = CStyledString(L"kept");
  ASSERT_EQ(LoadBytes(expected, back), -1);
  WT::Citation want = SampleCitation();
  want.SharedGroups = 1;  // neither travels: both keep what they held
  want.DisplayText = CStyledString(L"kept");
  EXPECT_EQ(back, want);
}

TEST(WTArchiveGolden, RecordNumberTravelsAsNumber) {
  struct Case {
    const wchar_t* sent;
    std::int32_t wire;
    const wchar_t* back;
  };
  // No record has the number 0: it comes back as none, so an unresolved
  // citation keeps the text it had.
  const Case cases[] = {{L"12a", 12, L"12"},
                        {L"", 0, L""},
                        {L"abc", 0, L""},
                        {L"99999999999", 0, L""},
                        {L"-3", -3, L"-3"}};
  for (const Case& c : cases) {
    WT::Citation citation;
    citation.RecNum = c.sent;
    const Bytes bytes = StoreBytes(citation);
    // Author and Year are empty here and take only their 4-byte zero lengths, which puts the
    // record number in bytes 8 to 11.
    const Bytes wire(bytes.begin() + 8, bytes.begin() + 12);
    EXPECT_EQ(wire, I32(c.wire)) << c.sent;
    EXPECT_EQ(RoundTrip(citation).RecNum, CString(c.back)) << c.sent;
  }
}

TEST(WTArchiveGolden, SmallTypes) {
  WT::SearchSpec search;
  search.Text = L"Smith";
  search.Kind = 1;
  search.Option = 0;
  search.UseCachedResult = 1;  // never archived
  EXPECT_EQ(StoreBytes(search), Cat({Str("Smith"), I32(1), I32(0)}));
  // Three 4-byte numbers, namely the text length, Kind and Option, plus the five letters of Smith;
  // UseCachedResult adds nothing.
  EXPECT_EQ(StoreBytes(search).size(), 12u + 5u);

  EXPECT_EQ(StoreBytes(WT::RecordID(0x01020304)), (Bytes{4, 3, 2, 1}));
  EXPECT_EQ(StoreBytes(CString()), (Bytes{0, 0, 0, 0}));

  WT::RecordKey key{"OZ", "db", "7", "ts"};
  EXPECT_EQ(StoreBytes(key), Cat({Str("OZ"), Str("db"), Str("7"), Str("ts")}));

  Refloom::HotKey hot{49, 4096, 4608, 0};
  // The first three fields take two bytes each, low byte first: 4096 is 0x1000, stored as 0, 16,
  // and 4608 is 0x1200, stored as 0, 18.
  EXPECT_EQ(StoreBytes(hot), (Bytes{49, 0, 0, 16, 0, 18, 0, 0, 0, 0, 0, 0}));

  WT::RetractionInfo info{L"fraud", L"http://x"};
  EXPECT_EQ(StoreBytes(info), Cat({Str("fraud"), Str("http://x")}));

  WT::HyperlinkItem link{1, 2, 3, L"u"};
  EXPECT_EQ(StoreBytes(link), Cat({I32(1), I32(2), I32(3), Str("u")}));

  WT::LibraryKeyItem item{"Lib", {3, 1}};
  // The numbers given as 3, 1 are written in ascending order after their count.
  EXPECT_EQ(StoreBytes(item), Cat({Str("Lib"), I32(2), I32(1), I32(3)}));

  std::wstring wide = L"A\U0001F600";
  // A wide string is counted in characters and stored with four bytes for each, so the emoji is
  // one value and not a surrogate pair.
  EXPECT_EQ(StoreBytes(wide), Cat({I32(2), I32(0x41), I32(0x1F600)}));

  WT::FigureLayoutSpec layout;
  layout.NumberPeriod = 1;
  layout.TableCaptionOwnLine = 11;
  Bytes figure = StoreBytes(layout);
  // 44 bytes hold eleven 4-byte numbers; the checks on both ends catch a field moved away from the
  // first or last place.
  ASSERT_EQ(figure.size(), 44u);
  EXPECT_EQ(Bytes(figure.begin(), figure.begin() + 4), I32(1));
  EXPECT_EQ(Bytes(figure.end() - 4, figure.end()), I32(11));
}

// A short list has a two-byte count. From 65535 on, FF FF stands in its place and a 4-byte count
// follows: 70000 is 0x11170, hence 70 11 01 00.
TEST(WTArchiveGolden, StringListsUseTheShortCount) {
  WT::ImportResult five;
  five.Libraries.assign(5, CString(L"a"));
  const Bytes small = StoreBytes(five);
  EXPECT_EQ(small[0], 5);
  EXPECT_EQ(small[1], 0);

  WT::ImportResult many;
  many.Libraries.assign(70000, CString());
  const Bytes big = StoreBytes(many);
  EXPECT_EQ(Bytes(big.begin(), big.begin() + 6), (Bytes{0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}));
  EXPECT_EQ(RoundTrip(many).Libraries.size(), 70000u);
}

TEST(WTArchiveGolden, StyledTextAndGroupedLists) {
  WT::RefListItem entry;
  entry.Text = CStyledString(L"ab");
  entry.Indents = {7};
  // The text, the plain run (0 and its 4-byte length), the indents.
  EXPECT_EQ(StoreBytes(entry), Cat({Str("ab"), Bytes{0}, I32(2), I32(1), I32(7)}));

  WT::GroupedRefListHeading heading;
  heading.kind = 1;
  heading.Text = CStyledString(L"H");
  heading.alignment = -1;
  // After the heading's text come the plain-run marker 0 and the run length 1, then the alignment
  // as a signed number.
  EXPECT_EQ(StoreBytes(heading), Cat({I32(1), Str("H"), Bytes{0}, I32(1), I32(-1)}));
}

// Fills lists, maps and nested values so that the round trip and the truncation test pass through
// all of them. The section maps use different keys, 2 and 1, and the two group flags differ, so
// that swapped fields would show.
WT::FormatResult SampleResult() {
  WT::FormatResult r;
  WT::FormattedCitationResult c;
  c.Author = L"Smith";
  c.RecNum = L"12";
  c.DisplayText = CStyledString(L"(Smith 2000)");
  c.Hyperlink = {1, 5, 1, L"http://example.org"};
  r.Citations.push_back(c);
  WT::RefListItem item;
  item.Text = CStyledString(L"Smith, J. (2000).");
  item.Indents = {0, 720};
  r.RefList.push_back(item);
  WT::GroupedRefListItem group;
  group.Headings.push_back({0, CStyledString(L"Books"), -1});
  group.ReferenceCount = 1;
  group.RefNumbers = {1};
  r.GroupedRefList.push_back(group);
  r.SectionRefLists[2] = {item};
  r.SectionGroupedRefLists[1] = {group};
  r.LibrariesUsed = {CString(L"My Library")};
  r.LibraryKeys["uuid"] = {"My Library", {12}};
  r.DefaultGroupsFlag = 1;
  r.DefaultGroups.push_back({1, "Heading", 0, {{{"OZ", "uuid", "12", "t"}}}});
  r.CustomGroupsFlag = 0;
  r.RemappedKeys[{{"OZ", "a", "1", ""}}] = {{"OZ", "b", "2", ""}};
  WT::RetractedReference retracted;
  retracted.citation.Author = L"Doe";
  retracted.info = {L"error", L"http://r"};
  r.RetractedReferences.push_back(retracted);
  return r;
}

TEST(WTArchive, EveryCompoundValueRoundTrips) {
  const WT::FormatResult result = SampleResult();
  EXPECT_EQ(RoundTrip(result), result);

  WT::FormatSpec spec;
  spec.DocumentName = L"Paper.docx";
  spec.DocumentID = 3;
  spec.FileExtension = L".docx";
  spec.Style = L"APA 7th";
  spec.SectionCount = 2;
  spec.ReferenceGroups = result.DefaultGroups;
  WT::FormattedCitation fc;
  fc.citation = SampleCitation();
  fc.Footnote = 2;
  fc.NoteID = 4;
  spec.Citations = {fc};
  const WT::FormatSpec back = RoundTrip(spec);
  EXPECT_EQ(back.DocumentName, spec.DocumentName);
  // StartingRefnum was not set above, so this also checks that its initial value 1 travels.
  EXPECT_EQ(back.StartingRefnum, 1);
  EXPECT_EQ(back.ReferenceGroups, spec.ReferenceGroups);
  EXPECT_EQ(back.Citations, spec.Citations);

  WT::RecordSetRow row;
  row.id = WT::RecordID(9);
  row.Columns[4] = L"Title";
  row.Extra = 5;
  EXPECT_EQ(RoundTrip(row), row);

  WT::HotKeys keys;
  keys.keys[4] = {57, 4096, 6400, 0};
  EXPECT_EQ(RoundTrip(keys), keys);
}

// A long document cites each reference many times, and every citation comes back with its
// record: the copies of one record share one text, and a plain display text keeps room for
// its one run only.
TEST(WTArchive, AResultHoldsEachRecordOnceAndEachPlainRunInItsOwnRoom) {
  const CString tern =
      L"<record><rec-number>4</rec-number><titles><title>Terns of the "
      L"Harrowgate Flats</title></titles></record>";
  const CString wren =
      L"<record><rec-number>9</rec-number><titles><title>Wrens in Winter "
      L"Hedgerows</title></titles></record>";
  WT::FormatResult sent;
  // The order tern, wren, tern, tern puts a different record between equal ones, so sharing must
  // work beyond direct neighbours.
  for (const CString* record : {&tern, &wren, &tern, &tern}) {
    WT::FormattedCitationResult c;
    c.DisplayText = CStyledString(L"(Quillfeather 2004)");
    c.RecordXML = CString(record->View());  // a buffer of its own, as read
    sent.Citations.push_back(c);
  }
  WT::FormatResult back;
  ASSERT_EQ(LoadBytes(StoreBytes(sent), back), -1);
  EXPECT_EQ(back, sent);
  auto buffer = [&](std::size_t i) {
    // Yields the address of the text, so the comparisons below are about shared buffers and not
    // about equal contents.
    return static_cast<const wchar_t*>(back.Citations[i].RecordXML);
  };
  EXPECT_EQ(buffer(0), buffer(2));
  EXPECT_EQ(buffer(0), buffer(3));
  EXPECT_NE(buffer(0), buffer(1));
  for (const WT::FormattedCitationResult& c : back.Citations)
    EXPECT_EQ(c.DisplayText.runs.GetCapacity(), 1);
}

TEST(WTArchive, LoadingAContainerReplacesIt) {
  std::vector<int> values{1, 2, 3};
  ASSERT_EQ(LoadBytes(Cat({I32(1), I32(9)}), values), -1);
  EXPECT_EQ(values, std::vector<int>{9});

  // A map key read twice keeps the value read last.
  std::map<std::string, WT::LibraryKeyItem> map;
  const Bytes twice =
      Cat({I32(2), Str("k"), Str("first"), I32(0), Str("k"), Str("second"), I32(0)});
  // Both entries have the key k, a name and an empty number list. The second overwrites the first,
  // so the map ends with one entry although the count said 2.
  ASSERT_EQ(LoadBytes(twice, map), -1);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map["k"].name, "second");
}

TEST(WTArchive, HostileCountsAreRefusedBeforeAllocating) {
  // Each is end of data (cause 3), never an allocation of the announced size.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"negative vector", I32(-1)},
      {"huge vector", I32(0x7FFFFFFF)},
      {"vector longer than its data", Cat({I32(3), I32(1)})},
      {"truncated int", Bytes{1, 2}},
  };
  for (const auto& [what, bytes] : cases) {
    std::vector<WT::RecordKey> keys;
    EXPECT_EQ(LoadBytes(bytes, keys), CArchiveException::endOfFile) << what;
  }
  std::string text;
  EXPECT_EQ(LoadBytes(I32(0x7FFFFFF0), text), CArchiveException::endOfFile);
  std::wstring wide;
  // Two characters are announced but the data ends after one.
  EXPECT_EQ(LoadBytes(Cat({I32(2), I32(65)}), wide), CArchiveException::endOfFile);
  std::set<int> ids;
  EXPECT_EQ(LoadBytes(Cat({I32(2), I32(1)}), ids), CArchiveException::endOfFile);
  WT::ImportResult import;
  // FF FF announces the long count, and the four bytes after it make 0x7FFFFFFF entries with no
  // data behind them.
  EXPECT_EQ(LoadBytes(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, import),
            CArchiveException::endOfFile);

  // Every cut of a real archive is refused cleanly; what was read stays.
  const Bytes full = StoreBytes(SampleResult());
  // The loop runs from no bytes at all to one byte short; the full length is left out because it
  // loads without an exception.
  for (std::size_t n = 0; n < full.size(); ++n) {
    WT::FormatResult partial;
    EXPECT_EQ(LoadBytes(Bytes(full.begin(), full.begin() + static_cast<long>(n)), partial),
              CArchiveException::endOfFile)
        << n;
  }
}

// Storing through an archive opened for loading must raise readOnly. The eight zero bytes are the
// file's own buffer, so a stray write would show up in them.
TEST(WTArchive, StoringIntoALoadingArchiveWritesNothing) {
  Bytes empty(8, 0);
  CMemFile file(empty.data(), static_cast<unsigned>(empty.size()));
  CArchive ar(&file, CArchive::load);
  int cause = -1;
  try {
    ar << SampleCitation();
  } catch (CArchiveException* e) {
    cause = e->m_cause;
    e->Delete();
  }
  EXPECT_EQ(cause, CArchiveException::readOnly);
  EXPECT_EQ(empty, Bytes(8, 0));
}

}  // namespace
