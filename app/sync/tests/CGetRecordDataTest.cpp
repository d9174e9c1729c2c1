// One reference as the sync exchanges it, and its style-run document, against an engine
// record that keeps styled fields as the engine's interface describes them.
#include "app/sync/Sync/CGetRecordData.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "HVServices/IWideStringImp.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "app/core/Records/CLoadStyledString.h"
#include "foundation/Common/CStyledString.h"
#include "pf/test/TestRuntime.h"

namespace {

using Attributes = HVServices::IFormatServiceCallback::TextAttributes;

// Styled fields by id; fields listed in `unreadable` answer with an error.
class FakeParsedRecord : public Ovalith::CBaseObject<Refloom::IParsedRecord> {
 public:
  // Setting the type empties the fields, so a writer has to set the type before it writes any
  // text; in the other order the texts would be lost.
  HVServices::HVResult SetReferenceType(HVServices::ReferenceTypeID value) noexcept override {
    type = value;
    fields.clear();
    return 0;
  }
  // Answers the fixed pair 11 and 22.
  HVServices::HVResult GetDates(std::int64_t* added, std::int64_t* modified) noexcept override {
    *added = 11;
    *modified = 22;
    return 0;
  }
  // Field 1 is answered from `type` as decimal text, so 17 reads as "17" and nothing stored under
  // id 1 is seen. Reading another id goes through `fields[field]`, which inserts an empty value
  // for an id not set before; a later count() on the map then finds it.
  HVServices::HVResult GetFieldText(HVServices::FieldID field,
                                    HVServices::IWideString** text) noexcept override {
    if (unreadable.count(field)) return HVServices::kErrGeneric;
    const std::wstring value = field == 1 ? std::to_wstring(type) : fields[field].text;
    auto* made = HVServices::IWideStringImp::CreateInstance(value.c_str());
    // The reference added here goes out with the pointer, and releasing it is up to the caller.
    made->AddRef();
    *text = made;
    return 0;
  }
  HVServices::HVResult Save(std::uint8_t, HVServices::IString**) noexcept override { return 0; }
  // Plays the field back as one callback per run. Runs store lengths without starts, so `position`
  // sums them to find where a piece begins. The lengths must not add up to more than the text:
  // substr throws once `position` is past the end, and a throw out of a noexcept method ends the
  // program.
  HVServices::HVResult GetField(HVServices::FieldID field,
                                HVServices::IFormatServiceCallback* callback) noexcept override {
    const CStyledString& value = fields[field];
    int position = 0;
    for (int i = 0; i < value.runs.GetSize(); ++i) {
      const CStyleRunElement& run = value.runs[i];
      const std::wstring piece = value.text.substr(static_cast<std::size_t>(position),
                                                   static_cast<std::size_t>(run.length));
      (void)callback->OnFormatText(piece.c_str(), CLoadStyledString::AttributesOf(run));
      position += run.length;
    }
    // Text stored without runs still goes out, as one piece with default attributes. An empty
    // field makes no callback.
    if (value.runs.GetSize() == 0 && !value.text.empty())
      (void)callback->OnFormatText(value.text.c_str(), Attributes{});
    return 0;
  }
  // Replaces the old value, so the AddFieldText calls that follow build the field from empty
  // instead of appending to what an earlier write left.
  HVServices::HVResult BeginField(HVServices::FieldID field) noexcept override {
    fields[field] = CStyledString();
    return 0;
  }
  // Appends one piece with a run of exactly the piece's length, which keeps the sum of the run
  // lengths equal to the text that GetField and Pieces cut up by it.
  HVServices::HVResult AddFieldText(HVServices::FieldID field, const wchar_t* text,
                                    const Attributes& attributes) noexcept override {
    const std::wstring piece(text);
    fields[field].AddStyledText(
        piece.c_str(), static_cast<int>(piece.size()),
        CLoadStyledString::RunFor(static_cast<int>(piece.size()), attributes));
    return 0;
  }
  HVServices::HVResult EndField(HVServices::FieldID) noexcept override { return 0; }
  HVServices::HVResult GetFieldTerms(HVServices::FieldID, std::int32_t,
                                     HVServices::IWideStringList**) noexcept override {
    return HVServices::kErrNotImplemented;
  }

  // A field's pieces as "text/flags" joined by "|".
  std::wstring Pieces(HVServices::FieldID field) {
    // Shows `face` as a decimal number: "ab" plain followed by "cd" bold gives "ab/0|cd/1". The
    // size of a run does not appear, so a test that cares about size must look at the runs
    // themselves.
    const CStyledString& value = fields[field];
    std::wstring out;
    int position = 0;
    for (int i = 0; i < value.runs.GetSize(); ++i) {
      const CStyleRunElement& run = value.runs[i];
      if (!out.empty()) out += L"|";
      out += value.text.substr(static_cast<std::size_t>(position),
                               static_cast<std::size_t>(run.length)) +
             L"/" + std::to_wstring(run.face);
      position += run.length;
    }
    return out;
  }

  // Stores the text under a single default run that spans it, replacing what the field held.
  void Set(HVServices::FieldID field, const std::wstring& text) {
    CStyledString value;
    CStyleRunElement run;
    run.length = static_cast<std::int32_t>(text.size());
    value.AddStyledText(text.c_str(), static_cast<int>(text.size()), run);
    fields[field] = value;
  }
  // Each pair becomes a run as long as its text, in the order given. The face bits used by the
  // tests are 1 for bold, 2 for italic, 0x20 for superscript and 0x40 for subscript.
  void SetStyled(HVServices::FieldID field,
                 const std::vector<std::pair<std::wstring, std::uint16_t>>& runs) {
    CStyledString value;
    for (const auto& [text, face] : runs) {
      CStyleRunElement run;
      run.face = face;
      run.length = static_cast<std::int32_t>(text.size());
      value.AddStyledText(text.c_str(), static_cast<int>(text.size()), run);
    }
    fields[field] = value;
  }

  HVServices::ReferenceTypeID type = 0;
  std::map<HVServices::FieldID, CStyledString> fields;
  // Looked at by GetFieldText alone; GetField still plays such a field back.
  std::set<HVServices::FieldID> unreadable;
};

// `runtime` is declared ahead of `engine`, so it is constructed first and outlives the record.
class CGetRecordDataTest : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime;
  Ovalith::CBasePtr<FakeParsedRecord> engine{new FakeParsedRecord};
};

// The form feed, U+FFFE and 0x1E each turn into one space, while the tab and U+1F600 stay, so the
// text keeps its length and offsets into it still fit.
TEST_F(CGetRecordDataTest, PlainTextHasSpacesForWhatXmlDoesNotAllow) {
  CGetRecordData record;
  record.SetField(3, std::wstring(L"a\fb\tc") + wchar_t(0xFFFE) + L"d\x1e" + wchar_t(0x1F600));
  std::wstring text;
  ASSERT_TRUE(record.GetField(3, text));
  EXPECT_EQ(text, std::wstring(L"a b\tc d ") + wchar_t(0x1F600));
  // The stale entry shows that a failed read empties the caller's list.
  std::vector<std::wstring> lines{L"stale"};
  EXPECT_FALSE(record.GetField(4, lines));
  EXPECT_TRUE(lines.empty());
  // An empty list leaves the field absent, and an empty first line adds no separator ahead of "B".
  record.SetField(4, std::vector<std::wstring>{});
  EXPECT_FALSE(record.GetField(4, text));
  record.SetField(4, std::vector<std::wstring>{L"", L"B"});
  record.GetField(4, text);
  EXPECT_EQ(text, L"B");
}

// Texts and the style-run document go, but 17 stays, so a cleared record can be refilled without
// setting its type again.
TEST_F(CGetRecordDataTest, ClearKeepsTheType) {
  CGetRecordData record;
  record.SetReferenceType(17);
  record.SetField(3, L"Title");
  record.SetStyleRun(L"<fields/>");
  record.Clear();
  EXPECT_EQ(record.GetReferenceType(), 17);
  std::wstring text;
  EXPECT_FALSE(record.GetField(3, text));
  EXPECT_FALSE(record.GetStyleRun(text));
}

TEST_F(CGetRecordDataTest, TheStyleRunDocumentHoldsOnlyStyledRuns) {
  std::wstring title = L"Carbon in the H2O column";
  engine->SetStyled(3, {{L"Carbon in the H", 0}, {L"2", 0x40}, {L"O column", 0}});
  engine->SetStyled(41, {{L"2011", 0}});                 // plain: no field
  engine->SetStyled(17, {{L"Tide", 0}, {L"Press", 1}});  // 4 plain, then 5 bold
  // A run that differs only in size gets no run element, yet its 3 characters still count: the
  // italic run after it starts at 3.
  CStyledString sized;
  CStyleRunElement sizeOnly;
  sizeOnly.size = 14;
  sizeOnly.length = 3;
  sized.AddStyledText(L"Big", 3, sizeOnly);
  CStyleRunElement italic;
  italic.face = 2;
  italic.length = 2;
  sized.AddStyledText(L"it", 2, italic);
  engine->fields[6] = sized;
  // With both position bits set, superscript wins. This field comes out under two names,
  // original_publication and last_updated.
  engine->SetStyled(51, {{L"Orig", 0x20 | 0x40}});
  std::wstring document = L"unchanged";
  ASSERT_TRUE(CGetRecordData::SetParseStyleRun(engine.get(), document));
  // The fields follow the writer's own order, not the ids: notes, from field 6, comes after
  // publisher, from field 17. A start counts the characters before the run, so "Carbon in the H"
  // puts the subscript at 15.
  EXPECT_EQ(document,
            L"<fields>"
            L"<field id=\"title\"><runs><run start=\"15\" length=\"1\" position=\"sub\"></run>"
            L"</runs></field>"
            L"<field id=\"publisher\"><runs><run start=\"4\" length=\"5\" bold=\"1\"></run>"
            L"</runs></field>"
            L"<field id=\"original_publication\"><runs><run start=\"0\" length=\"4\" "
            L"position=\"super\"></run></runs></field>"
            L"<field id=\"notes\"><runs><run start=\"3\" length=\"2\" italic=\"1\"></run>"
            L"</runs></field>"
            L"<field id=\"last_updated\"><runs><run start=\"0\" length=\"4\" "
            L"position=\"super\"></run></runs></field>"
            L"</fields>");

  // With no styled run at all the call answers false and leaves the caller's string as it was.
  Ovalith::CBasePtr<FakeParsedRecord> plain(new FakeParsedRecord);
  plain->SetStyled(3, {{L"Plain", 0}});
  document = L"unchanged";
  EXPECT_FALSE(CGetRecordData::SetParseStyleRun(plain.get(), document));
  EXPECT_EQ(document, L"unchanged");
}

TEST_F(CGetRecordDataTest, FieldsAreWrittenWithTheRunsThatFitThem) {
  // A run inside an earlier one is dropped, and gaps are filled with face 0. A run that passes the
  // end is dropped whole, not clipped: 3 + 3 is more than the 5 characters of "abcde". Position
  // "up" gives 32; "sub" gives 64, and underline with smallcaps adds 12 to make 76. When the
  // second run starts before the first, neither is kept.
  struct Case {
    const wchar_t* runs;
    const wchar_t* text;
    const wchar_t* pieces;
  } cases[] = {
      {L"<run start=\"0\" length=\"6\" bold=\"1\"/><run start=\"1\" length=\"1\" italic=\"1\"/>",
       L"abcdef", L"abcdef/1"},
      {L"<run start=\"2\" length=\"2\" bold=\"1\"/><run start=\"5\" length=\"1\" italic=\"1\"/>",
       L"abcdef", L"ab/0|cd/1|e/0|f/2"},
      {L"<run start=\"10\" length=\"1\" bold=\"1\"/>", L"abcde", L"abcde/0"},
      {L"<run start=\"3\" length=\"3\" bold=\"1\"/>", L"abcde", L"abcde/0"},
      {L"<run start=\"1\" length=\"1\" position=\"up\"/><run start=\"2\" length=\"1\" "
       L"position=\"sub\" underline=\"1\" smallcaps=\"1\"/>",
       L"abc", L"a/0|b/32|c/76"},
      {L"<run start=\"2\" length=\"2\" bold=\"1\"/><run start=\"1\" length=\"1\" bold=\"1\"/>",
       L"abcdef", L"abcdef/0"},
      {L"", L"abc", L"abc/0"},
  };
  // One engine record serves all the cases; BeginField starts field 3 afresh, so pieces of the
  // previous case cannot leak into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runs);
    CGetRecordData record;
    record.SetField(3, c.text);
    record.SetStyleRun(std::wstring(L"<fields><field id=\"title\"><runs>") + c.runs +
                       L"</runs></field></fields>");
    ASSERT_TRUE(record.GetParsedRecord(engine.get()));
    EXPECT_EQ(engine->Pieces(3), c.pieces);
  }
}

// The document breaks off inside a tag. The write still succeeds, with the type set and both texts
// in face 0.
TEST_F(CGetRecordDataTest, ADocumentThatDoesNotParseCostsTheStylesNotTheTexts) {
  CGetRecordData record;
  record.SetReferenceType(4);
  record.SetField(3, L"Title survives");
  record.SetField(4, L"Marrow, Quill");
  record.SetStyleRun(L"<fields><field id=\"title\"><runs><run start=");
  ASSERT_TRUE(record.GetParsedRecord(engine.get()));
  EXPECT_EQ(engine->type, 4);
  EXPECT_EQ(engine->Pieces(3), L"Title survives/0");
  EXPECT_EQ(engine->Pieces(4), L"Marrow, Quill/0");
}

TEST_F(CGetRecordDataTest, TheWebVersionWritesReadStatusAndRatingFromItsState) {
  CGetRecordData record;
  record.SetField(3, L"T");
  ASSERT_TRUE(record.GetParsedRecord(engine.get()));
  // count() is used because indexing the map would itself create the entries. Both fields must be
  // written even while the state is empty, so that an old value in the engine gets overwritten.
  ASSERT_TRUE(engine->fields.count(71) && engine->fields.count(72));
  EXPECT_EQ(engine->fields[71].text, L"");
  record.SetHasBeenRead(L"1");
  record.SetUserRating(L"3");
  ASSERT_TRUE(record.GetParsedRecord(engine.get()));
  EXPECT_EQ(engine->fields[71].text, L"1");
  EXPECT_EQ(engine->fields[72].text, L"3");
}

// The copy starts empty, so whatever it holds came through `record`. Italic "Marrow" has to
// survive the trip through the style-run document, and the final comparison must find no
// difference.
TEST_F(CGetRecordDataTest, TakingAReferenceFromTheEngineAndWritingItBack) {
  engine->type = 17;
  engine->Set(3, L"Salt marsh");
  engine->SetStyled(4, {{L"Marrow", 2}, {L", Quill", 0}});
  engine->Set(71, L"1");
  engine->Set(72, L"5");
  CGetRecordData record;
  ASSERT_TRUE(record.SetParsedRecord(engine.get()));
  std::wstring text;
  EXPECT_TRUE(record.GetHasBeenRead(text));
  EXPECT_EQ(text, L"1");
  EXPECT_EQ(record.GetReferenceType(), 17);
  ASSERT_TRUE(record.GetStyleRun(text));
  Ovalith::CBasePtr<FakeParsedRecord> copy(new FakeParsedRecord);
  ASSERT_TRUE(record.GetParsedRecord(copy.get()));
  EXPECT_EQ(copy->type, 17);
  EXPECT_EQ(copy->Pieces(4), L"Marrow/2|, Quill/0");
  EXPECT_EQ(copy->fields[3].text, L"Salt marsh");
  EXPECT_FALSE(record.IsBiblioContentUpdated(copy.get()));
}

TEST_F(CGetRecordDataTest, ContentDiffersByPlainTextAndTypeButNotByCaption) {
  engine->type = 17;
  engine->Set(3, L"Same");
  CGetRecordData record;
  record.SetReferenceType(17);
  record.SetField(3, L"Same");
  EXPECT_FALSE(record.IsBiblioContentUpdated(engine.get()));
  // The engine's field 56 is empty, so the caption does differ, but it is left out of the
  // comparison.
  record.SetField(56, L"A new caption");
  EXPECT_FALSE(record.IsBiblioContentUpdated(engine.get()));
  record.SetReferenceType(18);
  EXPECT_TRUE(record.IsBiblioContentUpdated(engine.get()));
  // The matching type is restored so that the unreadable field is the sole cause of the last
  // answer: a text that cannot be read counts as changed.
  record.SetReferenceType(17);
  engine->unreadable.insert(39);
  EXPECT_TRUE(record.IsBiblioContentUpdated(engine.get()));
}

// The bold run at 4 with length 4 covers "tide" and splits the text into "See ", "tide" and "
// table", hence three runs with the styled one at index 1.
TEST_F(CGetRecordDataTest, CommentsGetTheirStylesIntoAStyledString) {
  const std::wstring document =
      L"<fields><field id=\"comment\"><runs><run start=\"4\" length=\"4\" bold=\"1\" "
      L"size=\"14\"/></runs></field></fields>";
  CStyledString styled;
  CGetRecordData::GetParseStyleRun(L"comment", styled, document, L"See tide table");
  ASSERT_EQ(styled.runs.GetSize(), 3);
  EXPECT_EQ(styled.runs[1].face, 1);
  EXPECT_EQ(styled.runs[1].size, 14);
  EXPECT_EQ(styled.text, L"See tide table");

  // A document that does not parse still leaves the text, under one run.
  CStyledString broken;
  CGetRecordData::GetParseStyleRun(L"comment", broken, L"<fields><oops", L"Kept as text");
  EXPECT_EQ(broken.text, L"Kept as text");
  EXPECT_EQ(broken.runs.GetSize(), 1);
}

}  // namespace
