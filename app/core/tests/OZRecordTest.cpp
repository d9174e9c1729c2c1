/*
 * Checks the record value on its own, the text helpers around it, and the round trip of a record
 * through the storage engine. The value and text tests need no library. The engine tests store
 * with StoreXML and read back with LoadXML, which finds a record by its id, by its position in a
 * list or in exported record text.
 */
#include "HVServices/FieldIds.h"
#include "app/core/Records/OZRecord.h"

#include <gtest/gtest.h>

#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/tests/StorageEngineFixture.h"

namespace {

using F = HVServices::Fields;

CStyleRunElement run(int length, std::uint16_t face = 0, const wchar_t* font = L"",
                     std::uint16_t size = 0) {
  CStyleRunElement r;
  r.length = length;
  r.face = face;
  r.size = size;
  r.SetFontName(font);
  return r;
}

// The run lengths are not checked against the text here. Callers pass lengths that add up to it,
// such as 1 + 1 + 9 for the 11 characters of "H2O and you".
CStyledString styled(const std::wstring& text, std::initializer_list<CStyleRunElement> runs) {
  CStyledString s;
  s.text = text;
  for (const auto& r : runs)
    s.runs.Add(r);
  return s;
}

TEST(OZRecordValue, NewRecordsAndEmptiness) {
  OZRecord r;
  EXPECT_EQ(r.GetReferenceType(), 17);
  // Starting at -1 shows that the zeros below were written by GetTimestamps.
  std::int64_t added = -1, modified = -1;
  r.GetTimestamps(added, modified);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(modified, 0);
  EXPECT_TRUE(r.IsEmpty());
  // Record number, read mark and rating do not count as content, and neither does a title without
  // text. Only the real title further down makes the record non-empty.
  r.SetField(F::kRecordNumber, L"12");
  r.SetField(F::kRead, L"1");
  r.SetField(F::kRating, L"60");
  r.SetField(F::kTitle, CStyledString());
  EXPECT_TRUE(r.IsEmpty());
  r.SetField(F::kTitle, L"A title");
  EXPECT_FALSE(r.IsEmpty());
  EXPECT_TRUE(r.GetField(9).IsEmpty());
  r.Clear();
  EXPECT_TRUE(r.Fields().empty());
}

TEST(OZRecordValue, EqualityLooksAtEveryRunButNotAtOrder) {
  OZRecord a, b;
  a.SetField(F::kTitle, styled(L"Title", {run(5, 1, L"Times")}));
  a.SetField(F::kAuthor, L"Doe");
  b.SetField(F::kAuthor, L"Doe");
  b.SetField(F::kTitle, styled(L"Title", {run(5, 1, L"Times")}));
  EXPECT_EQ(a, b);
  // Only the case of the font name differs, and that is enough to make the records unequal.
  b.SetField(F::kTitle, styled(L"Title", {run(5, 1, L"times")}));
  EXPECT_NE(a, b);
  // The matching title goes back first, so that the modified time is the only difference left.
  b.SetField(F::kTitle, styled(L"Title", {run(5, 1, L"Times")}));
  b.SetTimestamps(0, 1);
  EXPECT_NE(a, b);
}

TEST(OZRecordText, ParagraphsAuthorsAndSpellChecking) {
  // A carriage return or a line feed ends the paragraph, so text that begins with a break has an
  // empty first paragraph.
  EXPECT_EQ(FirstParagraph(L"\nrest"), L"");
  EXPECT_EQ(FirstParagraph(L"whole text"), L"whole text");
  EXPECT_EQ(FirstParagraph(L"one\rtwo"), L"one");
  // The limit does not cap the length of the result: with 3, the third name is dropped, but "A; B"
  // is four characters long.
  EXPECT_EQ(MultipleAuthors(L"A\nB\nC", 3), L"A; B");
  // A line break at the end or inside CR LF names no further author.
  EXPECT_EQ(MultipleAuthors(L"A\r\nB", 100), L"A; B");
  EXPECT_EQ(MultipleAuthors(L"A\r", 100), L"A");
  EXPECT_EQ(MultipleAuthors(L"Smith, J.\rJones, A.\r\n", 100), L"Smith, J.; Jones, A.");
  EXPECT_EQ(MultipleAuthors(L"", 5), L"");
  EXPECT_TRUE(IsCheckableField(3));
  EXPECT_TRUE(IsCheckableField(100));
  EXPECT_TRUE(IsCheckableField(0));
  EXPECT_FALSE(IsCheckableField(4));
  EXPECT_FALSE(IsCheckableField(34));
}

class OZRecordEngine : public StorageEngineFixture {};

TEST_F(OZRecordEngine, StoresAndLoadsThroughTheRecordParser) {
  OZRecord r;
  r.SetReferenceType(6);
  r.SetField(F::kTitle, styled(L"H2O and you", {run(1), run(1, 0x40, L"Symbol", 9), run(9)}));
  r.SetField(F::kAuthor, L"M\u00fcller, Anna\rRoe, Rick");
  r.SetField(F::kKeywords, CStyledString());  // empty keywords stay absent
  // A value with text and no runs at all: its text must not be lost.
  CStyledString bare;
  bare.text = L"Unstyled abstract";
  r.SetField(F::kAbstract, bare);

  // A null id asks for a new record; the id that comes back is the key for loading it and storing
  // it again.
  const std::string id = StoreXML(db.get(), nullptr, r, false);
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(db->GetRecordCount(), 1);

  OZRecord back;
  LoadXML(db.get(), id.c_str(), back);
  EXPECT_EQ(back.GetReferenceType(), 6);
  std::int64_t added = 0, modified = 0;
  back.GetTimestamps(added, modified);
  EXPECT_GT(added, 0);
  // The title must come back with its three runs intact, while author and abstract are compared by
  // text only.
  EXPECT_EQ(back.GetField(F::kTitle), r.GetField(F::kTitle));
  EXPECT_EQ(back.GetField(F::kAuthor).text, L"M\u00fcller, Anna\rRoe, Rick");
  EXPECT_EQ(back.GetField(F::kAbstract).text, L"Unstyled abstract");
  EXPECT_EQ(back.GetField(F::kRecordNumber).text, L"1");
  EXPECT_EQ(back.Fields().count(7), 0u);
  EXPECT_FALSE(back.GetField(F::kForeignDbId).IsEmpty());  // the library's id
  EXPECT_EQ(back.GetField(F::kForeignKey).text, L"1");

  // Storing again under the id changes that record; a value without a title
  // clears the title in the library.
  back.SetField(F::kTitle, CStyledString());
  back.SetField(F::kYear, L"1999");
  EXPECT_EQ(StoreXML(db.get(), id.c_str(), back, true), id);
  EXPECT_EQ(db->GetRecordCount(), 1);
  OZRecord again;
  LoadXML(db.get(), id.c_str(), again);
  EXPECT_TRUE(again.GetField(F::kTitle).IsEmpty());
  EXPECT_EQ(again.GetField(F::kYear).text, L"1999");

  // Through a record list, and through record text.
  Ovalith::CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
  OZRecord viaList;
  // The list overload takes a position counted from 0, not a record id.
  LoadXML(all.get(), 0, viaList);
  EXPECT_EQ(viaList, again);
  Ovalith::CBasePtr<HVServices::IString> xml;
  ASSERT_EQ(GetDatabaseExtension()->ExportRecord(db.get(), id.c_str(), 231, xml.Out()), 0);
  OZRecord viaText;
  LoadXML(xml->c_str(), viaText);
  EXPECT_EQ(viaText.GetField(F::kAuthor).text, again.GetField(F::kAuthor).text);
  EXPECT_EQ(viaText.GetReferenceType(), 6);
}

// The answer is what stands before the comma in the first line, so "Doe, Jane" gives "Doe". A
// leading line break makes the first author empty; the search does not move on to the next line.
TEST_F(OZRecordEngine, FirstAuthorComesFromTheEngine) {
  EXPECT_EQ(FirstAuthor(std::wstring(L"Doe, Jane\rRoe, Rick")), L"Doe");
  EXPECT_EQ(FirstAuthor(std::wstring(L"\rRoe, Rick")), L"");
  const pf::String platform = pf::String::fromWide(L"Kovalenko, Maria\nBrandt, N.").value();
  EXPECT_EQ(FirstAuthor(platform).wide().value(), L"Kovalenko");
}

TEST_F(OZRecordEngine, EngineFailuresAreThrownAsTheirCodes) {
  // An empty id asks for a new record just as null does, and a record without any fields can be
  // stored.
  const std::string id = StoreXML(db.get(), "", OZRecord(), false);
  const std::string ghost = id.substr(0, id.find(':')) + ":4242";
  OZRecord r;
  r.SetField(F::kTitle, L"untouched");
  // The exception is a plain short holding the result code. Handlers match without integer
  // conversion, so catching int would miss it.
  try {
    LoadXML(db.get(), ghost.c_str(), r);
    FAIL() << "no exception";
  } catch (short code) {
    EXPECT_EQ(code, HVServices::kErrNoProperty);
  }
  // A failed load must leave the caller's record as it was.
  EXPECT_EQ(r.GetField(F::kTitle).text, L"untouched");
  try {
    (void)StoreXML(db.get(), ghost.c_str(), r, false);
    FAIL() << "no exception";
  } catch (short code) {
    EXPECT_EQ(code, HVServices::kErrNoProperty);
  }
  // Storing under an unknown id must not create a record: the one stored at the start is still the
  // only one.
  EXPECT_EQ(db->GetRecordCount(), 1);
}

}  // namespace
