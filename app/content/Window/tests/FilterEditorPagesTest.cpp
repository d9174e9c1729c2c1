// The pages of the filter and connection editors. Every setting of filter and connection
// files is set on its page as the user sets it, the file saved, and the setting read back
// from the file by the engine; then the pages' own rules: what a stored code shows, what is
// stored for what is shown, the rows of the grids, and the controls that others enable.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/content/Window/Editors/ConnectionEditorPages.h"
#include "app/content/Window/Editors/FilterEditorPages.h"
#include "app/content/Window/tests/EditorTestSupport.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/ui/Application.h"
#include "pf/ui/Font.h"
#include "pf/ui/Window.h"

namespace {

namespace fs = std::filesystem;
using editortest::EditorTest;
using HVServices::Fields;
using pf::test::Ask;

// What a user does with the controls of a page.
void Choose(pf::PopUpButton& popup, const char* title) {
  // The title has to match an item of the menu. The assertions in these helpers leave the helper
  // only, so a caller that must stop has to check for fatal failures itself.
  const long index = popup.indexOfItemWithTitle(pf::String::fromUtf8(title).value());
  ASSERT_GE(index, 0) << title;
  popup.chooseItemAtIndex(index);
}
// By position, for menus whose stored code follows from the position. Positions start at 0.
void ChooseAt(pf::PopUpButton& popup, long index) {
  ASSERT_LT(index, popup.numberOfItems());
  popup.chooseItemAtIndex(index);
}
void Type(pf::TextField& field, const char16_t* text) {
  // A user cannot type in a disabled field, so it is a failure here. A case must therefore first
  // make the choice that enables its field.
  ASSERT_TRUE(field.isEnabled()) << Ask::utf8(text);
  field.userReplaceText(text);
}
void Click(pf::Button& button) {
  // Same rule as for typing: clicking a disabled button fails and is not passed over.
  ASSERT_TRUE(button.isEnabled()) << button.title().displayUtf8();
  button.performClick(nullptr);
}
void Row(RadioMatrix& matrix, long row) {
  // The cell is clicked and not merely selected, so that the page's reaction to the choice runs
  // too, such as enabling other controls.
  ASSERT_TRUE(matrix.cellAtRow(row));
  matrix.cellAtRow(row)->performClick(nullptr);
}
void Cell(FilterGridTable& grid, long column, long row, const char16_t* text) {
  // Column comes before row. The text replaces what the cell held, and the commit hands it to the
  // page; without it the text would stay in the cell's editor.
  grid.editColumn_row_withEvent_select(column, row, nullptr, true);
  // No editor means that the grid refused, as it does when the page has switched it off.
  ASSERT_TRUE(grid.currentEditor()) << column << "/" << row;
  grid.currentEditor()->setString(text);
  grid.commitEditing();
}
// The modifier of a template row of a reference type.
constexpr std::int32_t TypedRow(std::int32_t row, std::int32_t type) {
  // The row goes in the upper 16 bits and the type in the lower: row 1 of type 13 is 65536 + 13 =
  // 65549. The type must stay below 65536 or it would run into the row.
  return (row << 16) | type;
}

// Two base files, one filter and one connection, are made anew for each test. Tests that need
// other settings build their own document with Holding.
class FilterEditorPagesTest : public EditorTest {
 protected:
  void SetUp() override {
    // The engine and its folders must be ready before the files can be made.
    EditorTest::SetUp();
    // The filter every case edits, with a setting of each kind to change.
    MakeFile(GetFilterService(), filters() / "Contract.ozf",
             {{9, TypedRow(0, 13), L"AU  - "},
              {10, TypedRow(0, 13), L"{Author}"},
              {9, TypedRow(1, 13), L"TI  - "},
              {10, TypedRow(1, 13), L"{Title}"},
              {9, TypedRow(0, 17), L"TY  - "},
              {10, TypedRow(0, 17), L"JOUR"},
              {17, 0, L"AB  - "},
              {18, 0, L"-1"},
              {17, 1, L"N1  - "},
              {18, 1, L"2"},
              {43, 0, L"$"}});
    // The connection starts with a MARC record syntax and a delimiter, so that a change to another
    // syntax has something to clear.
    MakeFile(GetConnectionService(), connections() / "Contract.ozz",
             {{56, 0, L"catalogue.example"}, {63, 0, L"USMARC"}, {43, 0, L"$"}});
  }

  template <class Page>
  static Page& PageOf(ContentEditorDocument& doc, long index) {
    // Selecting a page also leaves the one shown before, which stores what that page holds.
    // Several tests call this just for that effect and drop the result.
    return ShowPage<Page>(doc, index);
  }

  pf::test::ScriptedUserAgent agent;
};

// One setting as a user makes it, and where the file must hold it afterwards.
struct ContractCase {
  const char* what;
  bool connection;
  // Runs on an editor freshly opened on its own copy of the base file, so no case can lean on
  // another.
  std::function<void(ContentEditorDocument&)> set;
  std::int32_t id;
  std::int32_t modifier;
  // Compared as text, with "<absent>" where the file must have no value for the setting.
  std::wstring expected;
};

TEST_F(FilterEditorPagesTest, EverySettingSetOnItsPageIsInTheFileTheEngineReadsAgain) {
  using P = FilterEditorPagesTest;
  // These helpers select the page again at every call. Cases with two steps rely on the first
  // step's change still being there at the second call. The numbers are positions in the filter
  // editor; a connection has the same pages at others, such as the author page at 4.
  auto author = [](ContentEditorDocument& d) -> FilterAuthorParsingPage& {
    return P::PageOf<FilterAuthorParsingPage>(d, 2);
  };
  auto editor = [](ContentEditorDocument& d) -> FilterEditorParsingPage& {
    return P::PageOf<FilterEditorParsingPage>(d, 5);
  };
  auto layout = [](ContentEditorDocument& d) -> FilterRecLayoutPage& {
    return P::PageOf<FilterRecLayoutPage>(d, 8);
  };
  auto continuation = [](ContentEditorDocument& d) -> FilterContinuationPage& {
    return P::PageOf<FilterContinuationPage>(d, 3);
  };
  auto marc = [](ContentEditorDocument& d) -> FilterMARCRecsPage& {
    return P::PageOf<FilterMARCRecsPage>(d, 7);
  };
  auto fields = [](ContentEditorDocument& d) -> FilterFieldEditPage& {
    return P::PageOf<FilterFieldEditPage>(d, 6);
  };
  auto settings = [](ContentEditorDocument& d) -> ConnectionSettingsPage& {
    return P::PageOf<ConnectionSettingsPage>(d, 1);
  };
  auto attributes = [](ContentEditorDocument& d) -> ConnectionSearchAttributes& {
    return P::PageOf<ConnectionSearchAttributes>(d, 2);
  };
  // Menus on the name pages store their position plus one, so position 1 is "2" and position 4 is
  // "5". The other pages have rules of their own, which the expected texts spell out.
  const std::vector<ContractCase> cases = {
      // About.
      {"full name", false,
       [](auto& d) { Type(*P::PageOf<FilterAboutPage>(d, 0).m_strFullName, u"Coastal Records"); },
       1, 0, L"Coastal Records"},
      {"category", false,
       [](auto& d) { Type(*P::PageOf<FilterAboutPage>(d, 0).m_strCategory, u"Estuaries"); }, 2, 0,
       L"Estuaries"},
      {"based on", false,
       [](auto& d) { Type(*P::PageOf<FilterAboutPage>(d, 0).m_strBasedOn, u"RIS"); }, 5, 0, L"RIS"},
      {"comments", false,
       [](auto& d) {
         // Everything is selected first so that the insertion replaces the old comment. The line
         // break must come back as the same single carriage return.
         pf::TextView& comments = *P::PageOf<FilterAboutPage>(d, 0).m_strComments;
         comments.selectAll(nullptr);
         comments.insertText(pf::String(u"Two\rlines"));
       },
       6, 0, L"Two\rlines"},
      // Templates.
      {"template tag", false,
       [](auto& d) { Cell(*P::PageOf<FilterTemplates>(d, 1).m_tableTemplates, 0, 0, u"A1  - "); },
       9, TypedRow(0, 13), L"A1  - "},
      {"template fields", false,
       [](auto& d) {
         Cell(*P::PageOf<FilterTemplates>(d, 1).m_tableTemplates, 1, 1, u"{Title}. {IGNORE}");
       },
       10, TypedRow(1, 13), L"{Title}. {IGNORE}"},
      {"templates of another type", false,
       [](auto& d) {
         // The base file has no templates for this type, which is number 6 in the files. The page
         // then shows one empty row, and that is the row 0 filled in here. Both columns are given,
         // as a row without a tag is not stored.
         auto& page = P::PageOf<FilterTemplates>(d, 1);
         Choose(*page.m_refTypePopUp, "Book");
         Cell(*page.m_tableTemplates, 0, 0, u"BT  - ");
         Cell(*page.m_tableTemplates, 1, 0, u"{Title}");
       },
       9, TypedRow(0, 6), L"BT  - "},
      {"templates counted", false,
       [](auto& d) { Cell(*P::PageOf<FilterTemplates>(d, 1).m_tableTemplates, 1, 0, u"{Author}"); },
       8, 13, L"2"},
      // Reference type, database and vendor.
      {"default reference type", false,
       [](auto& d) { Choose(*P::PageOf<FilterRefTypePage>(d, 4).m_defaultRefTypePopUp, "Book"); },
       13, 0, L"6"},
      {"vendor tag", false,
       [](auto& d) { Type(*P::PageOf<FilterRefTypePage>(d, 4).m_strVendorTag, u"DP  - "); }, 4, 0,
       L"DP  - "},
      {"database tag", false,
       [](auto& d) { Type(*P::PageOf<FilterRefTypePage>(d, 4).m_strDatabaseTag, u"DB  - "); }, 4, 1,
       L"DB  - "},
      {"vendor text", false,
       [](auto& d) { Type(*P::PageOf<FilterRefTypePage>(d, 4).m_strVendorText, u"Tidewater"); }, 4,
       2, L"Tidewater"},
      {"database text", false,
       [](auto& d) { Type(*P::PageOf<FilterRefTypePage>(d, 4).m_strDatabaseText, u"Shore Index"); },
       4, 3, L"Shore Index"},
      // Authors.
      {"author name order", false, [&](auto& d) { ChooseAt(*author(d).m_nameOrder, 1); }, 22, 0,
       L"2"},
      {"author first names", false, [&](auto& d) { ChooseAt(*author(d).m_firstNameOption, 2); }, 23,
       0, L"3"},
      {"author separator", false, [&](auto& d) { ChooseAt(*author(d).m_sepBetween, 4); }, 24, 0,
       L"5"},
      {"author separator text", false,
       [&](auto& d) {
         // The last choice has to be made first: the free text is enabled with that choice alone.
         ChooseAt(*author(d).m_sepBetween, 4);
         Type(*author(d).m_strSepBetweenText, u" & ");
       },
       25, 0, L" & "},
      {"author last/first", false, [&](auto& d) { ChooseAt(*author(d).m_sepLastFirst, 3); }, 26, 0,
       L"4"},
      {"author last/first text", false,
       [&](auto& d) {
         ChooseAt(*author(d).m_sepLastFirst, 4);
         Type(*author(d).m_strSepLastFirstText, u"/");
       },
       27, 0, L"/"},
      {"author parentheses", false, [&](auto& d) { Row(*author(d).m_parenOption, 1); }, 28, 0,
       L"2"},
      {"author parentheses field", false,
       [&](auto& d) {
         // Row 1 is stored as "2" and enables the menu of fields. The menu shows names, while the
         // file holds the field's number.
         Row(*author(d).m_parenOption, 1);
         Choose(*author(d).m_parenFieldPopUp, "Notes");
       },
       29, 0, std::to_wstring(Fields::kNotes)},
      // Editors.
      {"editor name order", false, [&](auto& d) { ChooseAt(*editor(d).m_nameOrder, 2); }, 30, 0,
       L"3"},
      {"editor first names", false, [&](auto& d) { ChooseAt(*editor(d).m_firstNameOption, 1); }, 31,
       0, L"2"},
      {"editor separator", false, [&](auto& d) { ChooseAt(*editor(d).m_sepBetween, 2); }, 32, 0,
       L"3"},
      {"editor separator text", false,
       [&](auto& d) {
         ChooseAt(*editor(d).m_sepBetween, 4);
         Type(*editor(d).m_strSepBetweenText, u" + ");
       },
       33, 0, L" + "},
      {"editor last/first", false, [&](auto& d) { ChooseAt(*editor(d).m_sepLastFirst, 1); }, 34, 0,
       L"2"},
      {"editor last/first text", false,
       [&](auto& d) {
         ChooseAt(*editor(d).m_sepLastFirst, 4);
         Type(*editor(d).m_strSepLastFirstText, u"|");
       },
       35, 0, L"|"},
      {"editor parentheses", false, [&](auto& d) { Row(*editor(d).m_parenOption, 1); }, 36, 0,
       L"2"},
      {"editor parentheses field", false,
       [&](auto& d) {
         Row(*editor(d).m_parenOption, 1);
         Choose(*editor(d).m_parenFieldPopUp, "Label");
       },
       37, 0, std::to_wstring(Fields::kLabel)},
      // Source.
      {"source tag", false,
       [](auto& d) {
         // The menu is built from the filter's own template tags, so the title must be one the
         // base file has, blanks included.
         Choose(*P::PageOf<FilterSourceParsingPage>(d, 9).m_sourceTagPopUp, "TI  - ");
       },
       19, 0, L"TI  - "},
      {"source parsed", false,
       [](auto& d) { Row(*P::PageOf<FilterSourceParsingPage>(d, 9).m_sourceOption, 1); }, 20, 0,
       L"1"},
      {"source field", false,
       [](auto& d) {
         auto& page = P::PageOf<FilterSourceParsingPage>(d, 9);
         // Here the row number itself is stored, so row 1 gives "1", unlike the parentheses choice
         // on the name pages.
         Row(*page.m_sourceOption, 1);
         Choose(*page.m_sourceImportFieldPopUp, "Notes");
       },
       21, 0, std::to_wstring(Fields::kNotes)},
      // Continuation lines.
      {"continuation by indentation", false,
       [&](auto& d) { Row(*continuation(d).m_ignoreIndentOption, 1); }, 14, 0, L"4"},
      {"continuation smart", false,
       [&](auto& d) {
         // Row 0 of the second choice is the smart one and is stored as 255 in the setting that
         // otherwise holds the number of spaces.
         Row(*continuation(d).m_ignoreIndentOption, 1);
         Row(*continuation(d).m_smartIndentOption, 0);
       },
       15, 0, L"255"},
      {"continuation spaces", false,
       [&](auto& d) {
         Row(*continuation(d).m_ignoreIndentOption, 1);
         // The spaces field is enabled by both choices together: by indentation, and by a number
         // of spaces.
         Row(*continuation(d).m_smartIndentOption, 1);
         Type(*continuation(d).m_indentedSpacesText, u"12");
       },
       15, 0, L"12"},
      {"exception indent", false,
       [&](auto& d) {
         // The exceptions grid refuses editing until indentation is chosen. Row 0 had -1, no
         // indent of its own, and now gets 4.
         Row(*continuation(d).m_ignoreIndentOption, 1);
         Cell(*continuation(d).m_tableExceptions, 0, 0, u"4");
       },
       18, 0, L"4"},
      {"exception indent cleared", false,
       [&](auto& d) {
         Row(*continuation(d).m_ignoreIndentOption, 1);
         // Looked at on row 1, which had an indent of 2 in the base file. It comes back as -1
         // although the case selected no row.
         Click(*continuation(d).m_btnClear);
       },
       18, 1, L"-1"},
      {"exception tag kept", false,
       [&](auto& d) {
         Row(*continuation(d).m_ignoreIndentOption, 1);
         // Editing an indent stores the whole row again, so the tag beside it is checked for still
         // being the same.
         Cell(*continuation(d).m_tableExceptions, 0, 1, u"3");
       },
       17, 1, L"N1  - "},
      // Record layout.
      {"layout", false, [&](auto& d) { Row(*layout(d).m_layoutOption, 3); }, 38, 0, L"1"},
      {"first tag", false,
       [&](auto& d) {
         // Row 2 enables both tag fields, row 3 the terminating text and row 4 the leading text.
         // Row and code differ on this page: row 3 is stored as "1".
         Row(*layout(d).m_layoutOption, 2);
         Type(*layout(d).m_strLayoutFirstTag, u"PT  - ");
       },
       39, 0, L"PT  - "},
      {"last tag", false,
       [&](auto& d) {
         Row(*layout(d).m_layoutOption, 2);
         Type(*layout(d).m_strLayoutLastTag, u"EF  - ");
       },
       40, 0, L"EF  - "},
      {"terminating text", false,
       [&](auto& d) {
         Row(*layout(d).m_layoutOption, 3);
         Type(*layout(d).m_strLayoutTerminatingText, u"EOR");
       },
       41, 0, L"EOR"},
      {"leading text", false,
       [&](auto& d) {
         Row(*layout(d).m_layoutOption, 4);
         Type(*layout(d).m_strLayoutLeadingText, u"%%");
       },
       42, 0, L"%%"},
      // MARC.
      {"MARC delimiter", false, [&](auto& d) { Type(*marc(d).m_strMarcSubFieldDelim, u"|"); }, 43,
       0, L"|"},
      {"MARC off", false, [&](auto& d) { Click(*marc(d).m_processImport); }, 43, 0, L""},
      {"MARC start column", false, [&](auto& d) { Type(*marc(d).m_marcStartColumnText, u"12"); },
       44, 0, L"12"},
      {"MARC accession", false, [&](auto& d) { Click(*marc(d).m_processAccessionImport); }, 45, 0,
       L"true"},
      {"MARC first field", false, [&](auto& d) { Row(*marc(d).m_marcFirstFieldOption, 1); }, 46, 0,
       L"1"},
      // Field editing.
      {"field case", false, [&](auto& d) { ChooseAt(*fields(d).m_fieldCasingPopUp, 1); }, 50,
       Fields::kTitle, L"S"},
      {"field omit list", false,
       [&](auto& d) {
         // Two additions in a row show that entries are joined in the order added, each ended by a
         // carriage return, and that the blank after each word is kept.
         Type(*fields(d).m_editOmitText, u"A ");
         Click(*fields(d).m_btnAdd);
         Type(*fields(d).m_editOmitText, u"The ");
         Click(*fields(d).m_btnAdd);
       },
       51, Fields::kTitle, L"A \rThe \r"},
      {"another field's case", false,
       [&](auto& d) {
         // The modifier is the field's number, so the case of one field does not touch another's.
         // The position chosen becomes a letter: 1 gives "S", 2 gives "L".
         Choose(*fields(d).m_fieldEditingPopUp, "Notes");
         ChooseAt(*fields(d).m_fieldCasingPopUp, 2);
       },
       50, Fields::kNotes, L"L"},
      // Connection settings.
      {"host description", true,
       [&](auto& d) { Type(*settings(d).m_strRemoteHostDesc, u"Harbour University"); }, 57, 0,
       L"Harbour University"},
      {"host name", true, [&](auto& d) { Type(*settings(d).m_strRemoteHostName, u"z.harbour"); },
       56, 0, L"z.harbour"},
      {"database description", true,
       [&](auto& d) { Type(*settings(d).m_strRemoteDBDesc, u"Main catalogue"); }, 53, 0,
       L"Main catalogue"},
      {"database name", true, [&](auto& d) { Type(*settings(d).m_strRemoteDBName, u"books"); }, 52,
       0, L"books"},
      {"element set", true, [&](auto& d) { Type(*settings(d).m_strRemoteElementSetName, u"F"); },
       64, 0, L"F"},
      {"port", true, [&](auto& d) { Type(*settings(d).m_strRemotePort, u"2210"); }, 58, 0, L"2210"},
      {"record syntax", true,
       [&](auto& d) { Choose(*settings(d).m_strRemotePreferredRecordSyntaxName, "UNIMARC"); }, 63,
       0, L"UNIMARC"},
      {"text translation", true,
       [&](auto& d) { Choose(*settings(d).m_strRemoteTextTranslation, "UTF-8"); }, 65, 0, L"UTF-8"},
      {"authentication check", true, [&](auto& d) { Click(*settings(d).m_customCheck); }, 73, 0,
       L"1"},
      {"authentication", true,
       [&](auto& d) {
         // The box enables the field, so it comes first. The group, user and password cases below
         // are built the same way.
         Click(*settings(d).m_customCheck);
         Type(*settings(d).m_strRemoteIdAuthenticationString, u"open-sesame");
       },
       59, 0, L"open-sesame"},
      {"group id check", true, [&](auto& d) { Click(*settings(d).m_groupIdCheck); }, 72, 0, L"1"},
      {"group id", true,
       [&](auto& d) {
         Click(*settings(d).m_groupIdCheck);
         Type(*settings(d).m_strRemoteIdAuthenticationGroupId, u"staff");
       },
       60, 0, L"staff"},
      {"user id check", true, [&](auto& d) { Click(*settings(d).m_userIdCheck); }, 71, 0, L"1"},
      {"user id", true,
       [&](auto& d) {
         Click(*settings(d).m_userIdCheck);
         Type(*settings(d).m_strRemoteIdAuthenticationUserId, u"r.achebe");
       },
       61, 0, L"r.achebe"},
      {"password check", true, [&](auto& d) { Click(*settings(d).m_passwordCheck); }, 70, 0, L"1"},
      {"password, never in the file", true,
       [&](auto& d) {
         // The password's text is expected nowhere in the file; the count after the loop shows
         // where it went.
         Click(*settings(d).m_passwordCheck);
         Type(*settings(d).m_strRemoteIdAuthenticationPassword, u"kelp-7");
       },
       62, 0, L"<absent>"},
      {"batch", true, [&](auto& d) { Click(*settings(d).m_batchCheck); }, 76, 0, L"1"},
      {"SUTRS leaves MARC", true,
       [&](auto& d) { Choose(*settings(d).m_strRemotePreferredRecordSyntaxName, "SUTRS"); }, 43, 0,
       L""},
      // Search attributes.
      {"search field", true,
       [&](auto& d) { Cell(*attributes(d).m_tableSearchAttributes, 0, 0, u"Title"); }, 67, 0,
       L"Title"},
      {"search field's second part", true,
       [&](auto& d) { Cell(*attributes(d).m_tableSearchAttributes, 0, 0, u"Author*Editor"); }, 68,
       0, L"Editor"},
      {"search attributes", true,
       [&](auto& d) {
         // Column 0 is the field and columns 1 to 6 are the attribute types of the same numbers.
         // With 4 in column 1 and 100 in column 5, the text names all six types in order and
         // leaves the others without a value.
         auto& grid = *attributes(d).m_tableSearchAttributes;
         Cell(grid, 0, 0, u"Title");
         Cell(grid, 1, 0, u"4");
         Cell(grid, 5, 0, u"100");
       },
       55, 0, L"/1/4/2//3//4//5/100/6/"},
      // The connection's default reference type and a filter page it carries.
      {"connection default type", true,
       [](auto& d) {
         Choose(*P::PageOf<ConnectionRefTypePage>(d, 6).m_defaultRefTypePopUp, "Journal Article");
       },
       13, 0, L"17"},
      {"connection template", true,
       [](auto& d) { Cell(*P::PageOf<FilterTemplates>(d, 3).m_tableTemplates, 0, 0, u"245"); }, 9,
       TypedRow(0, 13), L"245"},
      {"connection name order", true,
       [](auto& d) { ChooseAt(*P::PageOf<FilterAuthorParsingPage>(d, 4).m_nameOrder, 1); }, 22, 0,
       L"2"},
  };
  // One keychain for the whole loop, so what the cases store adds up and can be counted at the
  // end.
  pf::test::MemoryKeychain::Installed keychain;
  // Counts across both kinds of file. The numbers keep the names apart, which the copy needs, as
  // copying onto an existing file is an error.
  int made = 0;
  for (const ContractCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy of the file for each setting.
    const fs::path from =
        c.connection ? connections() / "Contract.ozz" : filters() / "Contract.ozf";
    const fs::path file =
        from.parent_path() / ("Case " + std::to_string(++made) + from.extension().string());
    fs::copy_file(from, file);
    pf::Ref<ContentEditorDocument> doc;
    if (c.connection)
      doc = Open<ConnectionEditorDocument>(file);
    else
      doc = Open<FilterEditorDocument>(file);
    // The helpers' assertions only return from the helper or the case's function. This check turns
    // such a failure into the end of the test, so nothing is saved or compared after a step that
    // did not happen.
    ASSERT_NO_FATAL_FAILURE(c.set(*doc));
    // Checked before saving, so a control that changes its page without marking the document
    // edited is found too.
    EXPECT_TRUE(doc->isDocumentEdited());
    doc->save(nullptr);
    EXPECT_FALSE(doc->isDocumentEdited());
    // The editor is closed and the engine then opens the file anew, so the comparison is with what
    // was written and not with what the document held.
    doc->close();
    const std::wstring read = c.connection
                                  ? EngineParam(GetConnectionService(), file, c.id, c.modifier)
                                  : EngineParam(GetFilterService(), file, c.id, c.modifier);
    EXPECT_EQ(read, c.expected) << c.id << "/" << c.modifier;
  }
  // The password went to the keychain.
  EXPECT_EQ(keychain->itemCount(), 1u);
}

// A document of a new filter or connection with the settings given, its editor open.
template <class Document>
pf::Ref<Document> Holding(
    std::initializer_list<std::tuple<std::int32_t, std::int32_t, std::wstring>> settings) {
  // The settings go in before the window is made, because the pages load them from the document.
  // The tuples are number, modifier, value, while the setter takes number, value, modifier.
  auto doc = pf::make<Document>();
  (void)doc->OnNewDocument();
  for (const auto& [id, modifier, value] : settings)
    doc->SetParam_val_modifier(id, pf::String::fromWide(value).value(), modifier);
  doc->makeWindowControllers();
  // Cleared last, so that an edited mark seen later comes from the test's own steps.
  doc->setDocumentEdited(false);
  return doc;
}

// Reads the document, not a file. What is typed on a page shows up here after the page is left or
// updateWindow is called. "<absent>" is kept apart from empty text, since several pages store an
// empty value on purpose.
std::wstring Held(ContentEditorDocument& doc, std::int32_t id, std::int32_t modifier = 0) {
  if (!doc.HasParam(id, modifier)) return L"<absent>";
  return doc.GetParam_modifier(id, modifier).wide().value();
}

TEST_F(FilterEditorPagesTest, TemplatesKeepTheirRowIndexesAndMarkTheTypesThatHaveSome) {
  // Type 17 has three stored rows, the middle one with fields but no tag.
  auto doc = Holding<FilterEditorDocument>({{13, 0, L"17"},
                                            {9, TypedRow(0, 17), L"TY  - "},
                                            {10, TypedRow(0, 17), L"JOUR"},
                                            {9, TypedRow(1, 17), L""},
                                            {10, TypedRow(1, 17), L"{Notes}"},
                                            {9, TypedRow(2, 17), L"JO  - "},
                                            {10, TypedRow(2, 17), L"{Journal}"}});
  auto& page = PageOf<FilterTemplates>(*doc, 1);
  // The default type is shown first, its item bold; types with templates are checked.
  EXPECT_EQ(page.shownType(), 17);
  EXPECT_EQ(page.m_refTypePopUp->titleOfSelectedItem().displayUtf8(), "Journal Article");
  pf::MenuItem* journal = page.m_refTypePopUp->selectedItem();
  ASSERT_TRUE(journal->attributedTitle());
  EXPECT_TRUE(journal->attributedTitle()
                  ->attributeAt(pf::FontAttributeName, 0)
                  .objectAs<pf::Font>()
                  ->isBold());
  EXPECT_EQ(journal->state(), 1);
  pf::MenuItem* book = page.m_refTypePopUp->itemWithTitle(pf::String(u"Book"));
  EXPECT_EQ(book->state(), 0);
  EXPECT_FALSE(book->attributedTitle()
                   ->attributeAt(pf::FontAttributeName, 0)
                   .objectAs<pf::Font>()
                   ->isBold());
  // A row without a tag is neither shown nor stored; the row after it keeps its index.
  EXPECT_EQ(page.m_columns[0],
            (std::vector<pf::String>{pf::String(u"TY  - "), pf::String(u"JO  - ")}));
  // Row 1 on screen is now the tag that was stored at row 2, since the tagless row is not shown.
  Cell(*page.m_tableTemplates, 0, 1, u"JF  - ");
  // Both columns get a row at the same position, since they run in parallel and a shift in one
  // alone would pair tags with the wrong fields. The table has to be told to reload, as the change
  // went past it.
  page.m_columns[0].insert(page.m_columns[0].begin() + 1, pf::String());
  page.m_columns[1].insert(page.m_columns[1].begin() + 1, pf::String(u"{Pages}"));
  page.m_tableTemplates->reloadData();
  // Stores the page that is shown, without leaving it.
  ControllerOf(*doc).updateWindow(doc.get());
  EXPECT_EQ(Held(*doc, 9, TypedRow(0, 17)), L"TY  - ");
  EXPECT_EQ(Held(*doc, 9, TypedRow(1, 17)), L"<absent>");
  EXPECT_EQ(Held(*doc, 9, TypedRow(2, 17)), L"JF  - ");
  // The count reaches to the last row and is not the number of rows stored: rows 0 and 2 are
  // there, row 1 is absent, and the count is 3.
  EXPECT_EQ(Held(*doc, 8, 17), L"3");

  // Return at the end of an edit adds an empty row below; Shift-Return above.
  const long rows = page.m_tableTemplates->numberOfRows();
  // The key events below go through the application, so the window has to be the key window for
  // them to reach the cell's editor.
  doc->windowForSheet()->makeKeyAndOrderFront();
  page.m_tableTemplates->editColumn_row_withEvent_select(0, 0, nullptr, true);
  pf::Application::shared().sendEvent(pf::Event::keyDown(36, u"\r"));
  EXPECT_EQ(page.m_tableTemplates->numberOfRows(), rows + 1);
  EXPECT_EQ(page.tagEntryAtIndex(1), pf::String());
  // After the first Return the tags are TY, two empty ones and JF. Shift-Return on row 2 puts
  // another empty row there and pushes the old one to 3 and JF to 4.
  page.m_tableTemplates->editColumn_row_withEvent_select(0, 2, nullptr, true);
  pf::Event shifted = pf::Event::keyDown(36, u"\r");
  shifted.modifierFlags = pf::ShiftKeyMask;
  pf::Application::shared().sendEvent(shifted);
  EXPECT_EQ(page.m_tableTemplates->numberOfRows(), rows + 2);
  EXPECT_EQ(page.tagEntryAtIndex(2), pf::String());
  EXPECT_EQ(page.tagEntryAtIndex(3), pf::String());
  EXPECT_EQ(page.tagEntryAtIndex(4), pf::String(u"JF  - "));

  // A type without templates shows one empty row; leaving it stores nothing of it. The
  // type left is checked as having templates.
  Choose(*page.m_refTypePopUp, "Book");
  EXPECT_EQ(page.m_columns[0], (std::vector<pf::String>{pf::String()}));
  EXPECT_EQ(page.m_refTypePopUp->itemWithTitle(pf::String(u"Journal Article"))->state(), 1);
  Choose(*page.m_refTypePopUp, "Journal Article");
  // The single empty row on screen is there to type in and is not counted, so 0 is stored for the
  // type.
  EXPECT_EQ(Held(*doc, 8, 6), L"0");
  // Choosing the type shown does nothing.
  page.m_columns[0][0] = pf::String(u"XX  - ");
  // Loading the type again would bring back the stored tag, so the unstored text still standing
  // shows that nothing was reloaded.
  Choose(*page.m_refTypePopUp, "Journal Article");
  EXPECT_EQ(page.tagEntryAtIndex(0), pf::String(u"XX  - "));
}

TEST_F(FilterEditorPagesTest, AFieldIsInsertedWhereTheCaretIsAndReplacesWhatIsSelected) {
  // The two letters make the place of an insertion visible: what goes in must land between them.
  auto doc = Holding<FilterEditorDocument>(
      {{9, TypedRow(0, 13), L"TI  - "}, {10, TypedRow(0, 13), L"ab"}});
  auto& page = PageOf<FilterTemplates>(*doc, 1);
  EXPECT_FALSE(page.m_btnInsertField->isEnabled());
  // Only while a field template is typed.
  page.m_tableTemplates->editColumn_row_withEvent_select(0, 0, nullptr, true);
  EXPECT_FALSE(page.m_btnInsertField->isEnabled());
  page.m_tableTemplates->editColumn_row_withEvent_select(1, 0, nullptr, true);
  EXPECT_TRUE(page.m_btnInsertField->isEnabled());
  pf::TextView& editor = *page.m_tableTemplates->currentEditor();
  // A range of length 0 is a caret, here between "a" and "b".
  editor.setSelectedRange(pf::Range{1, 0});
  // The menu shows the bare name and the insertion puts braces around it. "{Title}" has 7
  // characters, so the caret ends at 1 + 7 = 8, behind it.
  Choose(*page.m_btnInsertField, "Title");
  EXPECT_EQ(editor.string(), pf::String(u"a{Title}b"));
  EXPECT_EQ(editor.selectedRange().location, 8u);
  EXPECT_EQ(editor.selectedRange().length, 0u);
  EXPECT_TRUE(doc->isDocumentEdited());
  // Selects just the 7 characters put in before. The item chosen next has its braces in the title
  // already and goes in as it stands, without a second pair.
  editor.setSelectedRange(pf::Range{1, 7});
  Choose(*page.m_btnInsertField, "{IGNORE}");
  EXPECT_EQ(editor.string(), pf::String(u"a{IGNORE}b"));
  // The insertion is typing of the cell: undone while the cell is edited.
  auto& window = dynamic_cast<OZFilterWindow&>(*doc->windowForSheet());
  // Takes back one insertion, not both, and the cell's editor stays open.
  window.undo(nullptr);
  EXPECT_EQ(editor.string(), pf::String(u"a{Title}b"));
  // Until the commit the text lives in the cell's editor; afterwards the page's own column has it.
  page.commitEditing();
  EXPECT_EQ(page.fieldEntryAtIndex(0), pf::String(u"a{Title}b"));
}

// Codes are positions plus one, so 5 is the last choice at position 4 and 3 is position 2. A code
// past the end, like 7, falls back to the first position.
TEST_F(FilterEditorPagesTest, NamePagesShowTheirCodesAndEnableTheFreeTextWithOther) {
  auto doc = Holding<FilterEditorDocument>(
      {{24, 0, L"7"}, {26, 0, L"5"}, {27, 0, L" - "}, {29, 0, L"99999"}, {32, 0, L"3"}});
  auto& authors = PageOf<FilterAuthorParsingPage>(*doc, 2);
  EXPECT_EQ(authors.m_sepBetween->indexOfSelectedItem(), 0);  // 7 is no code
  EXPECT_EQ(authors.m_sepLastFirst->indexOfSelectedItem(), 4);
  EXPECT_TRUE(authors.m_strSepLastFirstText->isEnabled());
  EXPECT_FALSE(authors.m_strSepBetweenText->isEnabled());
  EXPECT_FALSE(authors.m_parenFieldPopUp->isEnabled());
  // Choosing away from the last item disables the free text but must not erase it, as the check of
  // setting 27 shows after the page has been left.
  ChooseAt(*authors.m_sepLastFirst, 0);
  EXPECT_FALSE(authors.m_strSepLastFirstText->isEnabled());
  Row(*authors.m_parenOption, 1);
  EXPECT_TRUE(authors.m_parenFieldPopUp->isEnabled());
  (void)PageOf<FilterEditorParsingPage>(*doc, 5);
  EXPECT_EQ(Held(*doc, 24), L"1");      // shown as the first position, stored so
  EXPECT_EQ(Held(*doc, 27), L" - ");    // the text stays when its choice is left
  EXPECT_EQ(Held(*doc, 29), L"99999");  // a field of no name is kept
  EXPECT_EQ(Held(*doc, 28), L"2");
  // The editor page stores its own settings only.
  auto& editors = *dynamic_cast<FilterEditorParsingPage*>(ControllerOf(*doc).currentPanel());
  EXPECT_EQ(editors.m_sepBetween->indexOfSelectedItem(), 2);
  // Both name pages have the same controls but different numbers: this order goes to 30, the
  // authors' to 22. The authors' stays at "1" while the editors' becomes "3".
  ChooseAt(*editors.m_nameOrder, 2);
  (void)PageOf<FilterAuthorParsingPage>(*doc, 2);
  EXPECT_EQ(Held(*doc, 30), L"3");
  EXPECT_EQ(Held(*doc, 22), L"1");
}

TEST_F(FilterEditorPagesTest, TheSourcePageOffersTheFiltersTagsOnce) {
  // One tag is used by two reference types and must be offered once. The stored source tag is
  // deliberately not among the templates.
  auto doc = Holding<FilterEditorDocument>({{19, 0, L"SO  - "},
                                            {9, TypedRow(0, 17), L"JO  - "},
                                            {9, TypedRow(0, 13), L"TI  - "},
                                            {9, TypedRow(1, 13), L"JO  - "}});
  auto& page = PageOf<FilterSourceParsingPage>(*doc, 9);
  const std::vector<std::string> expected{"None", "JO  - ", "TI  - "};
  // Reads the menu anew at each call, so the same expectation can be used after the page has been
  // shown a second time.
  auto titles = [&] {
    std::vector<std::string> out;
    for (long i = 0; i < page.m_sourceTagPopUp->numberOfItems(); ++i)
      out.push_back(page.m_sourceTagPopUp->itemTitleAtIndex(i).displayUtf8());
    return out;
  };
  EXPECT_EQ(titles(), expected);
  // A source tag that is no tag of the filter: the first item, and the tag kept.
  EXPECT_EQ(page.m_sourceTagPopUp->indexOfSelectedItem(), 0);
  EXPECT_FALSE(page.m_sourceImportFieldPopUp->isEnabled());
  (void)PageOf<FilterTemplates>(*doc, 1);
  // The menu had nothing to show for this tag and stood on its first item. Leaving the page must
  // not take that for a choice of "None".
  EXPECT_EQ(Held(*doc, 19), L"SO  - ");
  (void)PageOf<FilterSourceParsingPage>(*doc, 9);
  EXPECT_EQ(titles(), expected);  // loaded again, nothing twice
}

TEST_F(FilterEditorPagesTest, RecordLayoutAndContinuationStoreWhatTheyShow) {
  // Three exception rows: a complete one, one with an indent but no tag, and one with a tag but no
  // indent.
  auto doc = Holding<FilterEditorDocument>({{38, 0, L"5"},
                                            {14, 0, L"4"},
                                            {15, 0, L"255"},
                                            {17, 0, L"AU  - "},
                                            {18, 0, L"3"},
                                            {17, 1, L""},
                                            {18, 1, L"1"},
                                            {17, 2, L"KW  - "},
                                            {18, 2, L""}});
  auto& layout = PageOf<FilterRecLayoutPage>(*doc, 8);
  EXPECT_EQ(layout.m_layoutOption->selectedRow(), 0);  // 5 is no code
  EXPECT_FALSE(layout.m_strLayoutFirstTag->isEnabled());
  auto& page = PageOf<FilterContinuationPage>(*doc, 3);
  // The page turned an unknown code into its first row, and leaving the page stored that row's
  // code, 0.
  EXPECT_EQ(Held(*doc, 38), L"0");
  // By indentation, smart: the spaces field empty and off.
  EXPECT_EQ(page.m_ignoreIndentOption->selectedRow(), 1);
  EXPECT_EQ(page.m_smartIndentOption->selectedRow(), 0);
  EXPECT_EQ(page.m_indentedSpacesText->stringValue(), pf::String());
  EXPECT_FALSE(page.m_indentedSpacesText->isEnabled());
  // The rows are the tags that have one, at the table's positions when stored.
  EXPECT_EQ(page.m_columns[1],
            (std::vector<pf::String>{pf::String(u"AU  - "), pf::String(u"KW  - ")}));
  // Unlike the templates, the exception rows close up when stored: the tag from row 2 moves to 1,
  // old row 2 is removed, and the count in setting 16 is 2.
  ControllerOf(*doc).updateWindow(doc.get());
  EXPECT_EQ(Held(*doc, 14), L"4");
  EXPECT_EQ(Held(*doc, 15), L"255");
  EXPECT_EQ(Held(*doc, 17, 1), L"KW  - ");
  EXPECT_EQ(Held(*doc, 18, 1), L"-1");        // no indent of its own
  EXPECT_EQ(Held(*doc, 17, 2), L"<absent>");  // the row left past the table is gone
  EXPECT_EQ(Held(*doc, 16), L"2");
  // Not by indentation: the grid and the spaces are off; an empty field stores 255.
  Row(*page.m_ignoreIndentOption, 0);
  EXPECT_FALSE(page.m_tableExceptions->acceptsFirstResponder());
  EXPECT_FALSE(page.m_btnClear->isEnabled());
  // Asks for an edit directly, as a click would, to show that the grid itself refuses and not
  // merely the keyboard focus.
  page.m_tableExceptions->editColumn_row_withEvent_select(0, 0, nullptr, true);
  EXPECT_FALSE(page.m_tableExceptions->currentEditor());
  EXPECT_TRUE(page.m_tableExceptions->selectedRowIndexes().empty());
  ControllerOf(*doc).updateWindow(doc.get());
  EXPECT_EQ(Held(*doc, 14), L"1");
  // 255 is stored for an empty spaces field as well as for the smart choice, so setting 14 is what
  // tells the two apart.
  EXPECT_EQ(Held(*doc, 15), L"255");
  // By a number of spaces.
  Row(*page.m_ignoreIndentOption, 1);
  // Both choices are needed before the field accepts typing; otherwise the helper below would fail
  // on a disabled field.
  Row(*page.m_smartIndentOption, 1);
  Type(*page.m_indentedSpacesText, u"12");
  ControllerOf(*doc).updateWindow(doc.get());
  EXPECT_EQ(Held(*doc, 14), L"4");
  EXPECT_EQ(Held(*doc, 15), L"12");
  // Loaded again, an indent stored as none shows "-1".
  (void)PageOf<FilterRecLayoutPage>(*doc, 8);
  auto& again = PageOf<FilterContinuationPage>(*doc, 3);
  EXPECT_EQ(again.indentEntryAtIndex(1), pf::String(u"-1"));
}

TEST_F(FilterEditorPagesTest, MarcOffShowsItsUsualDelimiterAndStoresNone) {
  // An empty delimiter is how a file says that MARC is off; there is no separate setting for it
  // among those checked here.
  auto doc = Holding<FilterEditorDocument>({{43, 0, L""}, {44, 0, L"3"}});
  auto& page = PageOf<FilterMARCRecsPage>(*doc, 7);
  EXPECT_FALSE(FilterEditorPage::IsOn(*page.m_processImport));
  EXPECT_EQ(page.m_strMarcSubFieldDelim->stringValue(), pf::String(u"$"));
  EXPECT_FALSE(page.m_strMarcSubFieldDelim->isEnabled());
  EXPECT_FALSE(page.m_processAccessionImport->isEnabled());
  // While MARC is off the page shows 8 and not the stored 3, and storing the page then replaces
  // the 3.
  EXPECT_EQ(page.m_marcStartColumnText->stringValue(), pf::String(u"8"));
  ControllerOf(*doc).updateWindow(doc.get());
  // The "$" on screen is a suggestion as long as the box is off. Were it stored, MARC would be on
  // the next time the file is opened.
  EXPECT_EQ(Held(*doc, 43), L"");
  EXPECT_EQ(Held(*doc, 44), L"8");
  Click(*page.m_processImport);
  EXPECT_TRUE(page.m_strMarcSubFieldDelim->isEnabled());
  ControllerOf(*doc).updateWindow(doc.get());
  // With the box on, the same "$" becomes the setting without being typed.
  EXPECT_EQ(Held(*doc, 43), L"$");
}

TEST_F(FilterEditorPagesTest, OmitListsKeepTheirEntriesAsTypedAndFieldsStoreWhenLeft) {
  // Two separators in a row hold an empty entry between them, which is dropped on loading.
  auto doc = Holding<FilterEditorDocument>({{51, Fields::kTitle, L"a\r\rb"}});
  auto& page = PageOf<FilterFieldEditPage>(*doc, 6);
  EXPECT_EQ(page.m_arrPunc, (std::vector<pf::String>{pf::String(u"a"), pf::String(u"b")}));
  EXPECT_FALSE(page.m_btnAdd->isEnabled());
  EXPECT_FALSE(page.m_btnRemove->isEnabled());
  // Blanks are enough to enable the button, so the refusal has to come from the addition itself.
  Type(*page.m_editOmitText, u"   ");
  Click(*page.m_btnAdd);  // blanks alone add nothing
  EXPECT_EQ(page.m_arrPunc.size(), 2u);
  // Blanks in front of a word are part of the entry and are neither trimmed when added nor when
  // stored.
  Type(*page.m_editOmitText, u"  x");
  Click(*page.m_btnAdd);
  Type(*page.m_editOmitText, u"a");
  Click(*page.m_btnAdd);  // a second copy
  EXPECT_EQ(page.m_arrPunc, (std::vector<pf::String>{pf::String(u"a"), pf::String(u"b"),
                                                     pf::String(u"  x"), pf::String(u"a")}));
  EXPECT_EQ(page.m_editOmitText->stringValue(), pf::String());
  // Row 0 is selected, but the removal goes by text: the list a, b, "  x", a loses its first and
  // its last entry.
  page.m_selOmittedItems->selectRowIndexes_byExtendingSelection({0}, false);
  EXPECT_TRUE(page.m_btnRemove->isEnabled());
  Click(*page.m_btnRemove);  // both copies go
  EXPECT_EQ(page.m_arrPunc, (std::vector<pf::String>{pf::String(u"b"), pf::String(u"  x")}));
  // Choosing the field shown writes nothing; leaving it writes it at once.
  Choose(*page.m_fieldEditingPopUp, "Title");
  // Still the text the document began with, so the list on screen has not been written yet.
  EXPECT_EQ(Held(*doc, 51, Fields::kTitle), L"a\r\rb");
  Choose(*page.m_fieldEditingPopUp, "Notes");
  // Entries are stored with a carriage return after each, the last included. The text loaded at
  // the start had none at its end, so reading accepts both forms.
  EXPECT_EQ(Held(*doc, 51, Fields::kTitle), L"b\r  x\r");
  EXPECT_EQ(Held(*doc, 50, Fields::kTitle), L"D");  // nothing chosen: "Do NOT Lowercase"
  EXPECT_TRUE(page.m_arrPunc.empty());
}

TEST_F(FilterEditorPagesTest, SearchAttributeTextsReadAndWriteTheSixTypes) {
  using namespace SearchAttributeText;
  // The value at position i belongs to attribute type i + 1.
  struct Case {
    const char16_t* text;
    std::array<const char16_t*, 6> values;
  };
  // The text is read as pairs of type and value. In the second case type 6 comes twice and the
  // later 3 wins over the 1. In the third, types 10 and "u" are unknown and are skipped with their
  // values, so 2 still gets its 3.
  for (const Case& c : {Case{u"/1/1003/5/1", {u"1003", u"", u"", u"", u"1", u""}},
                        Case{u"/6/1/1/4/6/3", {u"4", u"", u"", u"", u"", u"3"}},
                        Case{u"/10/7/u/8/2/3", {u"", u"3", u"", u"", u"", u""}},
                        Case{u"", {u"", u"", u"", u"", u"", u""}}}) {
    SCOPED_TRACE(Ask::utf8(c.text));
    const std::array<pf::String, 6> read = Parse(pf::String(c.text));
    for (std::size_t i = 0; i < 6; ++i)
      EXPECT_EQ(read[i], pf::String(c.values[i])) << i;
  }
  // Writing names all six types even where a value is empty, so a short text grows when read and
  // written, though its values stay the same.
  EXPECT_EQ(Format(Parse(pf::String(u"/1/1003/5/1"))), pf::String(u"/1/1003/2//3//4//5/1/6/"));
  // The star separates the two parts of a field. It is left out when there is just a first part,
  // and stands alone when both are empty, so that such a row still shows something.
  EXPECT_EQ(FieldText(pf::String(u"Author"), pf::String()), pf::String(u"Author"));
  EXPECT_EQ(FieldText(pf::String(), pf::String(u"Journal")), pf::String(u"*Journal"));
  EXPECT_EQ(FieldText(pf::String(), pf::String()), pf::String(u"*"));
  EXPECT_EQ(SplitField(pf::String(u"*")), std::make_pair(pf::String(), pf::String()));
  // Split at the first star; later ones belong to the second part.
  EXPECT_EQ(SplitField(pf::String(u"a*b*c")), std::make_pair(pf::String(u"a"), pf::String(u"b*c")));
}

TEST_F(FilterEditorPagesTest, SearchAttributeRowsEndAtTheFirstEmptyOneAndStoreWithoutGaps) {
  // Row 1 names no field but has attributes, row 3 has nothing stored, and row 4 lies behind that
  // gap.
  auto doc = Holding<ConnectionEditorDocument>({{67, 0, L"Title"},
                                                {55, 0, L"/1/4"},
                                                {67, 1, L""},
                                                {68, 1, L""},
                                                {55, 1, L"/1/1003"},
                                                {67, 2, L"Year"},
                                                {55, 2, L"/1/31"},
                                                {67, 4, L"After a gap"}});
  auto& page = PageOf<ConnectionSearchAttributes>(*doc, 2);
  // Row 1 is kept and shown as a lone star, while the reading stops at row 3, so row 4 does not
  // appear.
  EXPECT_EQ(page.m_columns[0],
            (std::vector<pf::String>{pf::String(u"Title"), pf::String(u"*"), pf::String(u"Year")}));
  // The middle row's field emptied: two rows stored, at 0 and 1; nothing stale after them.
  Cell(*page.m_tableSearchAttributes, 0, 1, u"");
  ControllerOf(*doc).updateWindow(doc.get());
  EXPECT_EQ(Held(*doc, 67, 0), L"Title");
  EXPECT_EQ(Held(*doc, 67, 1), L"Year");
  // The attributes moved up together with their field, and the short "/1/31" is written out with
  // all six types.
  EXPECT_EQ(Held(*doc, 55, 1), L"/1/31/2//3//4//5//6/");
  // Old rows past the new end are overwritten with empty text, not removed, so they read as empty
  // here and not as "<absent>".
  EXPECT_EQ(Held(*doc, 67, 2), L"");
  EXPECT_EQ(Held(*doc, 55, 2), L"");
  // Rows cut from the table: the rows they leave in the document are emptied too.
  page.m_tableSearchAttributes->selectRowIndexes_byExtendingSelection({0}, false);
  // Removes the first of two rows, so the document still holds one row more than the table until
  // the next store.
  page.m_tableSearchAttributes->removeSelectedRows();
  page.m_tableSearchAttributes->reloadData();
  ControllerOf(*doc).updateWindow(doc.get());
  EXPECT_EQ(Held(*doc, 67, 0), L"Year");
  EXPECT_EQ(Held(*doc, 67, 1), L"");
  // Return adds a row below; a row left without a field goes at the next store.
  auto& grid = *page.m_tableSearchAttributes;
  grid.editColumn_row_withEvent_select(1, 0, nullptr, true);
  // Ends the edit the way the field editor reports it, with the movement code 16 for Return, so no
  // key event or key window is needed.
  grid.textDidEndEditing(pf::Value::dictionary({{pf::TextField::TextMovementKey, pf::Value(16)}}));
  EXPECT_EQ(grid.numberOfRows(), 2);
  ControllerOf(*doc).updateWindow(doc.get());
  EXPECT_EQ(page.m_columns[0].size(), 1u);
}

TEST_F(FilterEditorPagesTest, ConnectionSettingsFollowTheirBoxesAndTheRecordSyntax) {
  // Setting 73 is a 2 on purpose: what is not the usual "1" still counts as on, and is written
  // back as "1".
  auto doc = Holding<ConnectionEditorDocument>({{73, 0, L"2"}, {65, 0, L""}, {43, 0, L""}});
  auto& page = PageOf<ConnectionSettingsPage>(*doc, 1);
  EXPECT_TRUE(FilterEditorPage::IsOn(*page.m_customCheck));
  EXPECT_TRUE(page.m_strRemoteIdAuthenticationString->isEnabled());
  EXPECT_FALSE(page.m_strRemoteIdAuthenticationPassword->isEnabled());
  // An empty translation shows the first item, and storing the page then writes that item's title
  // in place of the empty text.
  EXPECT_EQ(page.m_strRemoteTextTranslation->indexOfSelectedItem(), 0);
  // The record syntax acts on the MARC delimiter at once.
  Choose(*page.m_strRemotePreferredRecordSyntaxName, "USMARC");
  // Read without storing the page first, so the choice itself wrote the delimiter. The two MARC
  // syntaxes set it and SUTRS empties it, which is how a filter says that MARC is off.
  EXPECT_EQ(Held(*doc, 43), L"$");
  Choose(*page.m_strRemotePreferredRecordSyntaxName, "SUTRS");
  EXPECT_EQ(Held(*doc, 43), L"");
  Choose(*page.m_strRemotePreferredRecordSyntaxName, "MARC21");
  EXPECT_EQ(Held(*doc, 43), L"$");
  ControllerOf(*doc).updateWindow(doc.get());
  EXPECT_EQ(Held(*doc, 73), L"1");
  EXPECT_EQ(Held(*doc, 65), page.m_strRemoteTextTranslation->itemTitleAtIndex(0).wide().value());
  // A port outside its range is refused with the range's message.
  agent.expect(Ask::alert()).click("OK");
  Type(*page.m_strRemotePort, u"70000");
  // The range is checked when editing ends, not while typing, so the alert comes from this call
  // and its answer had to be registered before.
  page.m_strRemotePort->userEndEditing();
  EXPECT_NE(agent.asked().back().messageText.find("65535"), std::string::npos);
}

}  // namespace
