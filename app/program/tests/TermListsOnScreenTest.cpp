// The term lists on a real display (the process's own Xvfb): Library > Define Term Lists…
// opens the term lists window; a new list is named, linked to Keywords and filled from the
// keywords of twenty selected references, and its count is shown; then a prefix typed into
// a reference's Keywords in the panel is completed from that list and Return takes the
// suggestion. Each step is clicked or typed as a person would; screenshots go under
// test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "Refloom/ITermList.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/LibraryDocumentLookup.h"
#include "app/library/Window/TermLists/OZAddTermsFromFieldsController.h"
#include "app/library/Window/TermLists/OZLinkFieldsWithTermListsController.h"
#include "app/library/Window/TermLists/OZTLNameController.h"
#include "app/library/Window/TermLists/OZTermListDialogController.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "pf/ui/Application.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TableView.h"

namespace {

using HVServices::Fields;
constexpr int kTermListReferences = 24;
constexpr int kTermListSelected = 20;

// Adds a reference with a title and keywords to a closed library; false on failure.
bool AddTermListReference(const std::filesystem::path& library, const std::wstring& title,
                          const std::wstring& keywords) {
  Ovalith::CBasePtr<HVServices::IDatabase> db;
  if (GetDatabaseService()->OpenDatabase(library.c_str(), 0, db.Out()) != 0) return false;
  Ovalith::CBasePtr<Refloom::IParsedRecord> record;
  if (GetRecordParser()->NewRecord(db.get(), record.Out()) != 0) return false;
  HVServices::IFormatServiceCallback::TextAttributes plain;
  (void)record->SetReferenceType(17);
  for (const auto& [field, text] :
       {std::pair{Fields::kTitle, title}, std::pair{Fields::kKeywords, keywords}}) {
    (void)record->BeginField(field);
    (void)record->AddFieldText(field, text.c_str(), plain);
    (void)record->EndField(field);
  }
  Ovalith::CBasePtr<HVServices::IString> key;
  const bool saved = record->Save(0, key.Out()) == 0 && key;
  record.reset();
  (void)db->Close();
  return saved;
}

class TermListsOnScreen : public apptest::OnScreenTest {
 protected:
  TermListsOnScreen() : OnScreenTest("Term Lists.ozk") {}

  // References enough for twenty to be chosen, each with one of ten site keywords and a
  // shared one; the sample's own have no keywords.
  void prepare() override {
    for (int i = 0; i < kTermListReferences; ++i)
      ASSERT_TRUE(
          AddTermListReference(libraryPath, L"Shore survey " + std::to_wstring(i),
                               L"Quillon Bay site " + std::to_wstring(i % 10) + L"\rsaltmarsh"));
  }

  void TearDown() override {
    quitDroppingUnsavedWork();
    OnScreenTest::TearDown();
  }

  template <class C>
  static C* modal() {
    pf::Window* w = pf::Application::shared().modalWindow();
    return w ? dynamic_cast<C*>(w->windowController()) : nullptr;
  }
  bool press(pf::Window& w, pf::View& view) {
    display->redraw(w);
    return display->click(w, apptest::CentreInWindow(view, view.bounds()));
  }

  // How far the term lists window's steps have gone, the alerts' texts, the count line.
  int step = 0;
  // When the step last moved on, and the step at which the windows were given up.
  double stepSince = 0;
  int lastStep = 0;
  std::optional<int> gaveUpAt;
  std::vector<std::string> alerts;
  std::string countLine;

  // The field whose editor has the keyboard; 0 for none.
  static HVServices::FieldID focusedField(pf::Window& w, const OZRefItemTable& rows) {
    for (std::int32_t row = 0; row < rows.countRows(); ++row)
      if (OZRefItemCell* cell = rows.cellAt(row))
        if (cell->editor() && w.firstResponder() == cell->editor()) return cell->fieldID();
    return 0;
  }
};

TEST_F(TermListsOnScreen, AListMadeLinkedAndFilledFromReferencesCompletesTheirKeywords) {
  LibraryRecordList& rows = list();
  ASSERT_TRUE(display->runUntil([&] { return rows.numberOfRows() >= kTermListReferences; }, 20))
      << rows.numberOfRows();
  // Twenty rows: a click on the first and a Shift-click on the twentieth.
  pf::TableView& table = *rows.table();
  table.scrollRowToVisible(0);
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(table, table.rectOfRow(0))));
  table.scrollRowToVisible(kTermListSelected - 1);
  const pf::Point last = apptest::CentreInWindow(table, table.rectOfRow(kTermListSelected - 1));
  ASSERT_TRUE(display->drag(*window, last, last, pf::ShiftKeyMask));
  ASSERT_TRUE(display->runUntil([&] { return rows.numberOfSelectedRows() == kTermListSelected; }))
      << rows.numberOfSelectedRows();
  // The distinct keywords of the chosen references: what the update is to add.
  std::set<std::wstring> chosenKeywords;
  for (std::int64_t row : rows.selectedRows()) {
    OZRecord record;
    library->readRecord_record(rows.recordIDAtRow(row).c_str(), &record);
    std::wstring text = record.GetField(Fields::kKeywords).text;
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find(L'\r', start);
      if (end == std::wstring::npos) end = text.size();
      if (end > start) chosenKeywords.insert(text.substr(start, end - start));
      start = end + 1;
    }
  }
  ASSERT_GE(chosenKeywords.size(), 2u);
  const std::string expected = std::to_string(chosenKeywords.size());

  // The windows answered step by step while the term lists window runs.
  every(0.1, [this] {
    // A step whose click was lost would leave its window waiting for ever, and the menu
    // command that runs them with it: past a deadline the windows are shut, a screenshot
    // kept of the first, and the test fails at the step, not the whole run's timeout.
    if (step != lastStep) lastStep = step, stepSince = apptest::WallSeconds();
    if (step < 8 && apptest::WallSeconds() - stepSince > 45) {
      pf::Window* stuck = pf::Application::shared().modalWindow();
      if (!gaveUpAt) {
        gaveUpAt = step;
        if (stuck) shot(*stuck, "term-lists-given-up.png");
      }
      if (display->dialogText())
        (void)display->clickDialogButton("OK");
      else if (stuck)
        pf::Application::shared().abortModal();
      return;
    }
    if (display->dialogText()) {
      alerts.push_back(*display->dialogText());
      (void)display->writeDialogScreenshot(
          apptest::ScreenshotPath("term-lists-5-update-alert.png").string());
      (void)display->clickDialogButton("OK");
      return;
    }
    if (auto* w = modal<OZTermListDialogController>()) {
      pf::Window& tw = *w->window();
      if (!display->isShown(tw)) return;
      switch (step) {
        case 0:
          shot(tw, "term-lists-1-lists-tab.png");
          if (press(tw, *w->m_CreateListButton.get())) step = 1;
          return;
        case 2:
          if (!w->shownList()) return;
          shot(tw, "term-lists-3-created.png");
          if (press(tw, *w->m_LinkListButton.get())) step = 3;
          return;
        case 4:
          if (press(tw, *w->m_UpdateListButton.get())) step = 5;
          return;
        case 6: {
          pf::SegmentedControl& bar = *w->m_tabBar.get();
          const pf::Rect terms(0, 0, bar.bounds().width() / 2, bar.bounds().height());
          display->redraw(tw);
          if (display->click(tw, apptest::CentreInWindow(bar, terms))) step = 7;
          return;
        }
        case 7:
          if (w->selectedTab() != OZTermListDialogController::kTermsTab) return;
          countLine = w->displayCountOfTerms->stringValue().displayUtf8();
          shot(tw, "term-lists-6-terms-tab.png");
          for (pf::Button* b : tw.buttons())
            if (b->title() == pf::String(u"Close") && press(tw, *b)) step = 8;
          return;
        default:
          return;
      }
    }
    if (auto* name = modal<OZTLNameController>(); name && step == 1) {
      pf::Window& nw = *name->window();
      if (!display->isShown(nw)) return;
      if (display->type(nw, u"Coastal terms") &&
          display->runUntil([&] { return name->m_OkButton->isEnabled(); }, 5)) {
        shot(nw, "term-lists-2-name.png");
        if (press(nw, *name->m_OkButton.get())) step = 2;
      }
      return;
    }
    if (auto* link = modal<OZLinkFieldsWithTermListsController>(); link && step == 3) {
      pf::Window& lw = *link->window();
      if (!display->isShown(lw)) return;
      for (std::size_t row = 0; row < link->numberOfFields(); ++row)
        if (link->fields()[row].id == Fields::kKeywords) {
          pf::PopUpButton& p = *link->linkPopup(row);
          p.chooseItemAtIndex(p.indexOfItemWithTitle(pf::String(u"Coastal terms")));
        }
      shot(lw, "term-lists-4-link.png");
      if (press(lw, *link->okButtton.get())) step = 4;
      return;
    }
    if (auto* add = modal<OZAddTermsFromFieldsController>(); add && step == 5) {
      pf::Window& aw = *add->window();
      if (!display->isShown(aw)) return;
      shot(aw, "term-lists-5-add-terms.png");
      if (press(aw, *add->m_updateButton.get())) step = 6;
      return;
    }
  });
  stepSince = apptest::WallSeconds();
  ASSERT_TRUE(display->clickMenuItem(*window, {"Library", "Define Term Lists…"}));
  ASSERT_TRUE(display->runUntil([&] { return step == 8 || gaveUpAt; }, 60) && !gaveUpAt)
      << "stopped at step " << step;
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find(expected + " terms inserted into the \"Coastal terms\" term list."),
            std::string::npos)
      << alerts[0];
  EXPECT_EQ(countLine, " " + expected + " Terms in the Coastal terms List.");
  Ovalith::CBasePtr<Refloom::ITermList> linked;
  ASSERT_EQ(GetTermLists(library)->GetLinkedTermList(Fields::kKeywords, linked.Out()), 0);
  EXPECT_EQ(linked->GetTermCount(), std::int64_t(chosenKeywords.size()));

  // A reference's Keywords in the panel: "Quillon Bay site 7" completes from "Quil" once the
  // first site is passed over with the arrow keys, and Return takes the suggestion.
  table.scrollRowToVisible(kTermListSelected + 1);
  ASSERT_TRUE(display->click(
      *window, apptest::CentreInWindow(table, table.rectOfRow(kTermListSelected + 1))));
  OZQuickEditController& panel = *rows.quickEditController();
  const std::string id = rows.recordIDAtRow(kTermListSelected + 1);
  ASSERT_TRUE(display->runUntil([&] { return panel.recordID() == id; }));
  pf::SegmentedControl& tabs = *panel.referenceSegmentedCtrl();
  const pf::Rect referenceTab(tabs.bounds().width() / 3, 0, tabs.bounds().width() / 3,
                              tabs.bounds().height());
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(tabs, referenceTab)));
  ASSERT_TRUE(display->runUntil([&] { return panel.tab() == 1; }));
  OZRefItemTable& fields = *panel.altReferenceViewController()->refsDetail();
  ASSERT_TRUE(display->runUntil([&] {
    return fields.RowIDforFieldID(Fields::kKeywords) >= 0 && !fields.hasPendingReshuffle();
  }));
  const std::int64_t keywordsRow = fields.RowIDforFieldID(Fields::kKeywords);
  OZRefAutoCompleteText* keywords = fields.cellAt(keywordsRow)->editor();
  ASSERT_TRUE(keywords);
  if (auto* scroll = fields.enclosing<pf::ScrollView>()) {
    scroll->contentView()->scrollRectToVisible(fields.rowAt(std::int32_t(keywordsRow))->frame());
    scroll->reflectScrolledClipView(scroll->contentView());
  }
  display->redraw(*window);
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(*keywords, keywords->bounds())));
  ASSERT_TRUE(
      display->runUntil([&] { return focusedField(*window, fields) == Fields::kKeywords; }));
  keywords = fields.cellAt(fields.RowIDforFieldID(Fields::kKeywords))->editor();
  ASSERT_TRUE(display->pressKey(*window, 0xF72B, pf::CommandKeyMask));  // Control-End
  // The list's first keyword that begins so is suggested, its rest selected after the caret.
  std::string suggested;
  for (const std::wstring& k : chosenKeywords)
    if (k.rfind(L"Quil", 0) == 0) {
      suggested = pf::String::fromWide(k).value_or(pf::String()).displayUtf8();
      break;
    }
  ASSERT_FALSE(suggested.empty());
  ASSERT_TRUE(display->type(*window, u"\rQuil"));
  ASSERT_TRUE(display->runUntil([&] {
    return keywords->string().displayUtf8().ends_with(suggested) &&
           keywords->selectedRange().length == suggested.size() - 4;
  })) << keywords->string().displayUtf8()
      << " selected from " << keywords->selectedRange().location << " for "
      << keywords->selectedRange().length;
  shot(*window, "term-lists-7-suggested.png");
  // Return takes the suggestion: it stays, and the caret goes after it.
  ASSERT_TRUE(display->type(*window, u"\r"));
  ASSERT_TRUE(display->runUntil([&] {
    return keywords->selectedRange().length == 0 &&
           keywords->string().displayUtf8().ends_with(suggested);
  })) << keywords->string().displayUtf8();
  // It is a term of the list now: not drawn as one the list lacks.
  const std::size_t picked = keywords->string().length() - 1;
  EXPECT_FALSE(
      OZRefAutoCompleteText::textColorAttributeIsRed(keywords->textStorage().attributesAt(picked)));
  shot(*window, "term-lists-8-picked.png");
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
