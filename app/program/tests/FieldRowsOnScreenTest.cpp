// The field rows of a reference on a real display (the process's own Xvfb), edited with real
// key presses in the library window's panel and in the reference window: every row shows
// its whole value and grows as lines are typed; the keys of a field do what they say and
// what is typed lands in the field it was typed in; a rating that is no rating is refused
// with a message while the rest of the reference is saved. The stored record is checked
// after each step; screenshots go under test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Records/OZRecord.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "pf/Event.h"
#include "pf/ui/Application.h"
#include "pf/ui/Font.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TableView.h"

namespace {

using HVServices::Fields;

constexpr char16_t kEndKey = 0xF72B;
constexpr char16_t kHomeKey = 0xF729;
constexpr char16_t kEnterKey = 0x03;
constexpr const wchar_t* kFiveAuthors =
    L"Okafor, Chidi\rLindqvist, Maja\rBrennan, Aoife\rHaddad, Rami\rSato, Emi";
constexpr const wchar_t* kThreeKeywords = L"estuaries\rsediment\rtides";

class FieldRowsOnScreen : public apptest::OnScreenTest {
 protected:
  FieldRowsOnScreen() : OnScreenTest("Field Rows.ozk") {}

  void beforeLaunch() override {
    // Alerts are answered as a person would, and their texts kept.
    every(0.05, [this] {
      const std::optional<std::string> text = display->dialogText();
      if (!text) return;
      alerts.push_back(*text);
      (void)display->writeDialogScreenshot(
          apptest::ScreenshotPath("field-rows-alert-" + std::to_string(alerts.size()) + ".png")
              .string());
      (void)(display->clickDialogButton("OK") || display->clickDialogButton("Save"));
    });
  }

  void TearDown() override {
    quitDroppingUnsavedWork();
    OnScreenTest::TearDown();
  }

  std::wstring stored(const std::string& recordID, HVServices::FieldID field) {
    OZRecord record;
    library->readRecord_record(recordID.c_str(), &record);
    return record.GetField(field).text;
  }

  // The first reference, given five authors and three keywords (in the library's term
  // lists too, so the keywords' field completes as it does after an import), selected in
  // the list with a click and shown in the panel's Reference tab, clicked.
  OZRefItemTable& showFirstReferenceFields() {
    LibraryRecordList& list = *library->libraryRecordList();
    id = list.recordIDAtRow(0);
    OZRecord record;
    library->readRecord_record(id.c_str(), &record);
    record.SetField(Fields::kAuthor, CStyledString(kFiveAuthors));
    record.SetField(Fields::kKeywords, CStyledString(kThreeKeywords));
    (void)library->writeRecord_record_updateTerms_permitPdfIndexProgressDlg(id.c_str(), &record,
                                                                            true, false);
    pf::TableView& table = *list.table();
    EXPECT_TRUE(display->click(*window, apptest::CentreInWindow(table, table.rectOfRow(0))));
    OZQuickEditController& panel = *list.quickEditController();
    EXPECT_TRUE(display->runUntil([&] { return panel.recordID() == id; }));
    pf::SegmentedControl& tabs = *panel.referenceSegmentedCtrl();
    const pf::Rect referenceTab(tabs.bounds().width() / 3, 0, tabs.bounds().width() / 3,
                                tabs.bounds().height());
    EXPECT_TRUE(display->click(*window, apptest::CentreInWindow(tabs, referenceTab)));
    EXPECT_TRUE(display->runUntil([&] { return panel.tab() == 1; }));
    OZRefItemTable& rows = *panel.altReferenceViewController()->refsDetail();
    EXPECT_TRUE(display->runUntil([&] { return rows.RowIDforFieldID(Fields::kKeywords) >= 0; }));
    return rows;
  }

  // A field's editor, its row scrolled into sight and then clicked.
  OZRefAutoCompleteText& clickField(pf::Window& w, OZRefItemTable& rows,
                                    HVServices::FieldID field) {
    // Rows that grew are placed again a moment later; the click goes where they end up.
    EXPECT_TRUE(display->runUntil([&] { return !rows.hasPendingReshuffle(); }));
    const std::int64_t row = rows.RowIDforFieldID(field);
    EXPECT_GE(row, 0) << field;
    OZRefAutoCompleteText* editor = rows.cellAt(row)->editor();
    EXPECT_TRUE(editor);
    if (auto* scroll = rows.enclosing<pf::ScrollView>()) {
      scroll->contentView()->scrollRectToVisible(rows.rowAt(std::int32_t(row))->frame());
      scroll->reflectScrolledClipView(scroll->contentView());
    }
    display->redraw(w);
    EXPECT_TRUE(display->click(w, apptest::CentreInWindow(*editor, editor->bounds())));
    // Leaving a changed field may build the rows again: the field's editor is asked anew.
    EXPECT_TRUE(display->runUntil([&] { return focusedField(w, rows) == field; })) << field;
    return *rows.cellAt(rows.RowIDforFieldID(field))->editor();
  }

  // The field whose editor has the keyboard; 0 for none.
  static HVServices::FieldID focusedField(pf::Window& w, const OZRefItemTable& rows) {
    for (std::int32_t row = 0; row < rows.countRows(); ++row)
      if (OZRefItemCell* cell = rows.cellAt(row))
        if (cell->editor() && w.firstResponder() == cell->editor()) return cell->fieldID();
    return 0;
  }

  // What shows of a view inside the rows' scroll view, in the scroll view's coordinates.
  static bool inSight(const pf::View& view, const pf::Rect& r) {
    auto* clip = view.enclosing<pf::ClipView>();
    if (!clip) return false;
    const pf::Point top = clip->convertPointFrom(r.origin, &view);
    const pf::Point bottom = clip->convertPointFrom(pf::Point{r.maxX(), r.maxY()}, &view);
    const pf::Rect shown = clip->documentVisibleRect();
    return std::min(top.y, bottom.y) >= shown.minY() - 0.5 &&
           std::max(top.y, bottom.y) <= shown.maxY() + 0.5;
  }

  static double lineHeight(const pf::TextView& text) {
    pf::Ref<pf::Font> font =
        text.textStorage().attributeAt(pf::FontAttributeName, 0).objectAs<pf::Font>();
    return font ? font->defaultLineHeight() : 0;
  }

  // The rows placed again after growing (a moment later), then the window as drawn.
  void shot(pf::Window& w, const std::string& name, const OZRefItemTable& rows) {
    EXPECT_TRUE(display->runUntil([&] { return !rows.hasPendingReshuffle(); }));
    display->redraw(w);
    EXPECT_TRUE(display->writeScreenshot(w, apptest::ScreenshotPath(name).string())) << name;
  }

  std::string id;
  std::vector<std::string> alerts;
};

TEST_F(FieldRowsOnScreen, EveryRowShowsItsWholeValueAndGrowsWithTheLinesTyped) {
  OZRefItemTable& rows = showFirstReferenceFields();
  // Each value of a field of several is a line of its own, and its row is as tall as
  // all of them: five authors, three keywords.
  struct Shown {
    HVServices::FieldID field;
    std::size_t lines;
  };
  for (const Shown& s : {Shown{Fields::kAuthor, 5}, Shown{Fields::kKeywords, 3}}) {
    const std::int64_t row = rows.RowIDforFieldID(s.field);
    ASSERT_GE(row, 0);
    OZRefAutoCompleteText& editor = *rows.cellAt(row)->editor();
    EXPECT_EQ(editor.layoutLineRanges().size(), s.lines) << s.field;
    EXPECT_GE(editor.frame().height(), double(s.lines) * lineHeight(editor)) << s.field;
    const pf::Rect cell = rows.rowAt(std::int32_t(row))->frame();
    EXPECT_GE(cell.height(), editor.frame().maxY()) << s.field;
    // The row below starts where this one ends: nothing of the value is drawn over.
    if (row + 1 < rows.countRows()) {
      EXPECT_GE(rows.rowAt(std::int32_t(row + 1))->frame().minY(), cell.maxY() - 0.5) << s.field;
    }
  }
  shot(*window, "field-rows-whole-values.png", rows);

  // A fourth keyword typed on a new line: the row grows with it and the line typed stays
  // in sight.
  OZRefAutoCompleteText& keywords = clickField(*window, rows, Fields::kKeywords);
  const double before =
      rows.rowAt(std::int32_t(rows.RowIDforFieldID(Fields::kKeywords)))->frame().height();
  ASSERT_TRUE(display->pressKey(*window, kEndKey, pf::CommandKeyMask));
  ASSERT_TRUE(display->type(*window, u"\rAustralia"));
  ASSERT_TRUE(display->runUntil([&] {
    return keywords.layoutLineRanges().size() == 4 &&
           keywords.string().displayUtf8().ends_with("Australia");
  })) << keywords.string().displayUtf8();
  const pf::View& keywordsRow = *rows.rowAt(std::int32_t(rows.RowIDforFieldID(Fields::kKeywords)));
  EXPECT_GE(keywordsRow.frame().height(), before + lineHeight(keywords) - 0.5);
  const std::size_t caret = keywords.selectedRange().location;
  EXPECT_EQ(caret, keywords.string().length());
  pf::Rect typedLine = keywords.modelLineFragmentRect(caret > 0 ? caret - 1 : 0);
  typedLine.origin.x += keywords.textContainerOrigin().x;
  typedLine.origin.y += keywords.textContainerOrigin().y;
  EXPECT_TRUE(inSight(keywords, typedLine));
  shot(*window, "field-rows-keyword-typed.png", rows);
  ASSERT_TRUE(display->pressKey(*window, u's', pf::CommandKeyMask));
  EXPECT_TRUE(display->runUntil([&] {
    return stored(id, Fields::kKeywords) == std::wstring(kThreeKeywords) + L"\rAustralia";
  }));
}

TEST_F(FieldRowsOnScreen, TheKeysOfAFieldDoWhatTheySayAndTextLandsWhereItWasTyped) {
  OZRefItemTable& rows = showFirstReferenceFields();
  const std::int64_t keywordsRow = rows.RowIDforFieldID(Fields::kKeywords);
  const HVServices::FieldID below = rows.FIDforRow(keywordsRow + 1);
  const HVServices::FieldID above = rows.FIDforRow(keywordsRow - 1);
  const HVServices::FieldID last = rows.FIDforRow(rows.countRows() - 1);
  const HVServices::FieldID first = rows.FIDforRow(0);
  ASSERT_EQ(last, Fields::kRating);
  const std::size_t length = std::wstring(kThreeKeywords).size();
  struct KeyCase {
    const char* name;
    char16_t key;
    std::uint64_t modifiers;
    HVServices::FieldID focusAfter;
    std::optional<std::size_t> caretAfter;  // in the keywords, when they keep the keyboard
  };
  // From the middle of the second keyword: the row keys of the panel and the text's own.
  const KeyCase cases[] = {
      {"Tab", u'\t', 0, below, std::nullopt},
      {"Shift-Tab", u'\t', pf::ShiftKeyMask, above, std::nullopt},
      {"Home", kHomeKey, 0, first, std::nullopt},
      {"End", kEndKey, 0, last, std::nullopt},
      {"Control-Home", kHomeKey, pf::CommandKeyMask, Fields::kKeywords, 0},
      {"Control-End", kEndKey, pf::CommandKeyMask, Fields::kKeywords, length},
      {"Shift-Control-End", kEndKey, pf::CommandKeyMask | pf::ShiftKeyMask, Fields::kKeywords,
       length},
  };
  for (const KeyCase& c : cases) {
    OZRefAutoCompleteText& keywords = clickField(*window, rows, Fields::kKeywords);
    keywords.setSelectedRange(pf::Range{13, 0});
    ASSERT_TRUE(display->pressKey(*window, c.key, c.modifiers)) << c.name;
    const auto caretEnd = [&] {
      const pf::Range sel = keywords.selectedRange();
      return sel.location + sel.length;
    };
    // The key is taken in the program's own loop, after the press.
    EXPECT_TRUE(display->runUntil([&] {
      return focusedField(*window, rows) == c.focusAfter &&
             (!c.caretAfter || caretEnd() == *c.caretAfter);
    })) << c.name
        << ": the keyboard is in field " << focusedField(*window, rows) << ", the caret at "
        << caretEnd();
    EXPECT_EQ(keywords.string().length(), length) << c.name << ": the text changed";
  }

  // Control-End, Return and a keyword; then Enter of the keypad and another: both go into
  // Keywords on lines of their own, and the record stored with Control-S holds them there
  // and nothing in Rating.
  OZRefAutoCompleteText& keywords = clickField(*window, rows, Fields::kKeywords);
  ASSERT_TRUE(display->pressKey(*window, kEndKey, pf::CommandKeyMask));
  ASSERT_TRUE(display->type(*window, u"\rAustralia"));
  ASSERT_TRUE(display->pressKey(*window, kEnterKey, 0));
  ASSERT_TRUE(display->type(*window, u"Brazil"));
  ASSERT_TRUE(display->runUntil([&] {
    return keywords.layoutLineRanges().size() == 5 &&
           keywords.string().displayUtf8().ends_with("Brazil");
  })) << keywords.string().displayUtf8();
  EXPECT_EQ(focusedField(*window, rows), Fields::kKeywords);
  shot(*window, "field-rows-keys-panel.png", rows);
  ASSERT_TRUE(display->pressKey(*window, u's', pf::CommandKeyMask));
  const std::wstring expected = std::wstring(kThreeKeywords) + L"\rAustralia\rBrazil";
  ASSERT_TRUE(display->runUntil([&] { return stored(id, Fields::kKeywords) == expected; }))
      << pf::String::fromWide(stored(id, Fields::kKeywords)).value().displayUtf8();
  EXPECT_EQ(stored(id, Fields::kRating), L"");
  EXPECT_EQ(stored(id, Fields::kAuthor), kFiveAuthors);
  EXPECT_TRUE(alerts.empty()) << alerts.front();

  // The reference window of a new reference: the same keys in its Keywords, then File >
  // Save; the new reference holds the keywords, and no rating.
  ASSERT_TRUE(display->clickToolbarItem(*window, "New Reference"));
  ReferenceWindowController* opened = nullptr;
  ASSERT_TRUE(display->runUntil([&] {
    for (pf::Window* w : pf::Application::shared().windows())
      if (auto* c = dynamic_cast<ReferenceWindowController*>(w->windowController())) opened = c;
    return opened && display->isShown(*opened->window());
  }));
  pf::Window& referenceWindow = *opened->window();
  OZRefItemTable& fields = *opened->masterView();
  OZRefAutoCompleteText& typed = clickField(referenceWindow, fields, Fields::kKeywords);
  ASSERT_TRUE(display->type(referenceWindow, u"lagoon\rAustralia"));
  ASSERT_TRUE(display->pressKey(referenceWindow, kHomeKey, pf::CommandKeyMask));
  ASSERT_TRUE(display->pressKey(referenceWindow, kEndKey, pf::CommandKeyMask));
  ASSERT_TRUE(display->pressKey(referenceWindow, kEnterKey, 0));
  ASSERT_TRUE(display->type(referenceWindow, u"Brazil"));
  ASSERT_TRUE(display->runUntil([&] {
    return typed.layoutLineRanges().size() == 3 && typed.string().displayUtf8().ends_with("Brazil");
  })) << typed.string().displayUtf8();
  EXPECT_EQ(focusedField(referenceWindow, fields), Fields::kKeywords);
  shot(referenceWindow, "field-rows-keys-reference-window.png", fields);
  ASSERT_TRUE(display->clickMenuItem(referenceWindow, {"File", "Save"}));
  ASSERT_TRUE(display->runUntil([&] { return !opened->recordID().empty(); }));
  const std::string newID = opened->recordID();
  EXPECT_EQ(stored(newID, Fields::kKeywords), L"lagoon\rAustralia\rBrazil");
  EXPECT_EQ(stored(newID, Fields::kRating), L"");
}

TEST_F(FieldRowsOnScreen, ARatingThatIsNoRatingIsRefusedAndTheRestIsSaved) {
  OZRefItemTable& rows = showFirstReferenceFields();
  OZRefAutoCompleteText& keywordsField = clickField(*window, rows, Fields::kKeywords);
  ASSERT_TRUE(display->pressKey(*window, kEndKey, pf::CommandKeyMask));
  ASSERT_TRUE(display->type(*window, u"\rAustralia"));
  ASSERT_TRUE(display->runUntil([&] { return keywordsField.layoutLineRanges().size() == 4; }));
  (void)clickField(*window, rows, Fields::kRating);
  ASSERT_TRUE(display->type(*window, u"Australia"));
  // The rows may be built again by a save: the rating's row is asked for each time.
  const auto ratingShown = [&] {
    return rows.getTextViewForRow(std::int32_t(rows.RowIDforFieldID(Fields::kRating)))
        ->string()
        .displayUtf8();
  };
  ASSERT_TRUE(display->pressKey(*window, u's', pf::CommandKeyMask));
  // The save says what the rating takes and keeps the stored rating; the keyword is saved.
  const std::wstring keywords = std::wstring(kThreeKeywords) + L"\rAustralia";
  ASSERT_TRUE(display->runUntil([&] { return stored(id, Fields::kKeywords) == keywords; }))
      << pf::String::fromWide(stored(id, Fields::kKeywords)).value().displayUtf8();
  ASSERT_TRUE(display->runUntil([&] { return !alerts.empty(); }));
  EXPECT_NE(alerts.front().find("\u201CAustralia\u201D cannot be a rating"), std::string::npos)
      << alerts.front();
  EXPECT_NE(alerts.front().find("0 to 100"), std::string::npos) << alerts.front();
  EXPECT_EQ(stored(id, Fields::kRating), L"");
  EXPECT_EQ(ratingShown(), "");
  EXPECT_EQ(focusedField(*window, rows), Fields::kRating);
  shot(*window, "field-rows-rating-refused.png", rows);

  // Three stars typed are stored as their number, and the row shows it.
  ASSERT_TRUE(display->type(*window, u"***"));
  ASSERT_TRUE(display->pressKey(*window, u's', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil([&] { return stored(id, Fields::kRating) == L"60"; }))
      << pf::String::fromWide(stored(id, Fields::kRating)).value().displayUtf8();
  EXPECT_EQ(ratingShown(), "60");
  EXPECT_EQ(stored(id, Fields::kKeywords), keywords);
  EXPECT_EQ(alerts.size(), 1u);
  shot(*window, "field-rows-rating-stars.png", rows);
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
