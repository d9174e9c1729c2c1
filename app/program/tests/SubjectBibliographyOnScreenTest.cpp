// A subject bibliography on a real display (the process's own Xvfb): Library > Subject
// Bibliography… over a library of a thousand references, by their keywords; the fields and
// terms dialogs answered by clicks, the window generated, previewed, saved as RTF and HTML
// (the kind chosen in the save dialog's accessory) and printed to a PDF file. pandoc, xmllint
// and pdftotext read what was written; screenshots are kept under test-artifacts/.
#include <gtest/gtest.h>

#ifdef REFLOOM_WITH_DISPLAY

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IString.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/Window/SubjectBib/OZSelectTermsController.h"
#include "app/library/Window/SubjectBib/OZSubjBibSetupController.h"
#include "app/library/Window/SubjectBib/OZSubjectBibliographyController.h"
#include "app/library/Window/SubjectBib/OZSubjectFieldsController.h"
#include "app/library/Window/SubjectBib/SubjectBibPrinting.h"
#include "app/program/tests/OnScreenSupport.h"
#include "pf/test/Command.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TableView.h"

namespace {

namespace fs = std::filesystem;
using HVServices::Fields;
constexpr int kReferences = 1000;

const wchar_t* const kSubjects[] = {
    L"estuary",  L"tides",     L"salt marsh", L"dunes",    L"sediment",    L"groundwater",
    L"nitrate",  L"mangroves", L"coral",      L"erosion",  L"storm surge", L"lagoon",
    L"kelp",     L"sea level", L"delta",      L"seagrass", L"beach",       L"cliffs",
    L"wetlands", L"plankton",  L"fisheries",  L"harbours", L"currents",    L"shoreline"};

class SubjectBibliographyOnScreen : public apptest::OnScreenTest {
 protected:
  SubjectBibliographyOnScreen() : OnScreenTest("Coastal Studies.ozk") {}

  // A thousand references of invented people, each with three of the subjects.
  void prepare() override {
    Ovalith::CBasePtr<HVServices::IDatabase> db;
    ASSERT_EQ(GetDatabaseService()->OpenDatabase(libraryPath.c_str(), 0, db.Out()), 0);
    HVServices::IFormatServiceCallback::TextAttributes plain;
    constexpr int n = static_cast<int>(std::size(kSubjects));
    for (int i = 0; i < kReferences; ++i) {
      Ovalith::CBasePtr<Refloom::IParsedRecord> record;
      ASSERT_EQ(GetRecordParser()->NewRecord(db.get(), record.Out()), 0);
      (void)record->SetReferenceType(17);
      const std::wstring keywords = std::wstring(kSubjects[i % n]) + L"\r" +
                                    kSubjects[(i * 7 + 3) % n] + L"\r" +
                                    kSubjects[(i * 11 + 5) % n];
      const std::pair<HVServices::FieldID, std::wstring> fields[] = {
          {Fields::kAuthor, L"Fenwick-" + std::to_wstring(i) + L", Marisol"},
          {Fields::kYear, std::to_wstring(1990 + i % 34)},
          {Fields::kTitle, L"Coastal survey number " + std::to_wstring(i)},
          {Fields::kSecondaryTitle, L"Journal of Invented Shores"},
          {Fields::kKeywords, keywords}};
      for (const auto& [field, text] : fields) {
        (void)record->BeginField(field);
        (void)record->AddFieldText(field, text.c_str(), plain);
        (void)record->EndField(field);
      }
      Ovalith::CBasePtr<HVServices::IString> key;
      ASSERT_EQ(record->Save(0, key.Out()), 0);
    }
    ASSERT_EQ(db->Close(), 0);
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
  static pf::Button* button(pf::Window& w, const char16_t* title) {
    for (pf::Button* b : w.buttons())
      if (b->title() == pf::String(title)) return b;
    return nullptr;
  }
  // The file dialogs: the accessory's kind chosen first, then the path typed.
  void answerFileDialog() {
    if (!display->dialogText() || answer.empty()) return;
    if (!kind.empty()) {
      if (!apptest::ChooseInDialogAccessory(*display, kind)) return;
      (void)display->writeDialogScreenshot(
          apptest::ScreenshotPath("subject-bibliography-5-save-" + std::to_string(saves) + ".png")
              .string());
      kind.clear();
    }
    if (display->chooseFileInDialog(answer.string())) {
      answer.clear();
      ++saves;
    }
  }
  void windowStep(OZSubjectBibliographyController& bib);

  int step = 0;
  int saves = 0;
  int tabShot = 0;
  std::string kind;
  fs::path answer;
  std::size_t previewPages = 0;
  const fs::path rtf = home.path() / "Coastal index.rtf";
  const fs::path htm = home.path() / "Coastal index.htm";
  const fs::path pdf = home.path() / "Coastal index.pdf";
};

// The window's buttons in turn: Preview, Layout, Save as RTF, Save as HTML, Print, Close.
void SubjectBibliographyOnScreen::windowStep(OZSubjectBibliographyController& bib) {
  pf::Window& w = *bib.SubjectBibWindow();
  // The window's steps wait while it generates or writes an output.
  if (!display->isShown(w) || bib.isGenerating() || bib.isWritingOutput() || display->dialogText())
    return;
  switch (step) {
    case 2:
      shot(w, "subject-bibliography-3-window.png");
      if (press(w, *bib.previewButton.get())) step = 3;
      return;
    case 4:
      if (press(w, *bib.layoutButton.get())) step = 41;
      return;
    case 42:
      kind = "Rich Text (RTF)";
      answer = rtf;
      if (press(w, *bib.saveButton.get())) step = 5;
      return;
    case 5:
      if (saves < 1 || !fs::exists(rtf)) return;
      kind = "Web Page (HTML)";
      answer = htm;
      if (press(w, *bib.saveButton.get())) step = 6;
      return;
    case 6:
      if (saves < 2 || !fs::exists(htm)) return;
      answer = pdf;
      if (press(w, *bib.printButton.get())) step = 7;
      return;
    case 7:
      if (saves < 3 || !fs::exists(pdf)) return;
      shot(w, "subject-bibliography-6-after-print.png");
      if (pf::Button* close = button(w, u"Close"); close && press(w, *close)) step = 8;
      return;
    default:
      return;
  }
}

TEST_F(SubjectBibliographyOnScreen, AThousandReferencesByKeywordsArePreviewedSavedAndPrinted) {
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfRows() >= kReferences; }, 30))
      << list().numberOfRows();
  every(0.1, [this] {
    answerFileDialog();
    if (auto* fields = modal<OZSubjectFieldsController>(); fields && step == 0) {
      pf::Window& w = *fields->window();
      if (!display->isShown(w)) return;
      pf::TableView& table = *fields->subjectFieldsTableView.get();
      const long row = fields->subjectFieldsDataSource->indexOfField(Fields::kKeywords);
      if (!table.isRowSelected(row)) {
        table.scrollRowToVisible(row);
        display->redraw(w);
        (void)display->click(w, apptest::CentreInWindow(table, table.rectOfRow(row)));
        return;
      }
      if (fields->otherFieldsCheckbox->state() == 0) {
        (void)press(w, *fields->otherFieldsCheckbox.get());
        return;
      }
      shot(w, "subject-bibliography-1-fields.png");
      if (press(w, *fields->okButton.get())) step = 1;
      return;
    }
    if (auto* terms = modal<OZSelectTermsController>(); terms && step == 1) {
      pf::Window& w = *terms->selectTermsWindow();
      if (!display->isShown(w)) return;
      if (terms->termsTableView->numberOfSelectedRows() < terms->termsTableView->numberOfRows()) {
        if (pf::Button* all = button(w, u"Select All")) (void)press(w, *all);
        return;
      }
      shot(w, "subject-bibliography-2-terms.png");
      if (press(w, *terms->okButton.get())) step = 2;
      return;
    }
    if (auto* preview = modal<SubjectBibPreviewController>(); preview && step == 3) {
      pf::Window& w = *preview->window();
      if (!display->isShown(w)) return;
      previewPages = preview->pageCount();
      shot(w, "subject-bibliography-4-preview.png");
      if (pf::Button* close = button(w, u"Close"); close && press(w, *close)) step = 4;
      return;
    }
    // The layout: the page's tab shown, the record numbers added to the headings.
    if (auto* layout = modal<OZSubjBibSetupController>(); layout && step == 41) {
      pf::Window& w = *layout->subjectBibSetupWindow();
      if (!display->isShown(w)) return;
      // Each tab in turn, by a click on its quarter of the bar, the Terms tab last.
      static const long kTabs[] = {0, 1, 3, 2};
      const long shown = layout->tabView->indexOfSelectedTabViewItem();
      if (tabShot < 4 && shown == kTabs[tabShot]) {
        shot(w, "subject-bibliography-5-layout-" + std::to_string(shown) + ".png");
        ++tabShot;
      }
      if (tabShot < 4 && shown != kTabs[tabShot]) {
        pf::SegmentedControl& bar = *layout->tabBar.get();
        const double quarter = bar.bounds().width() / 4;
        display->redraw(w);
        (void)display->click(
            w, apptest::CentreInWindow(bar, pf::Rect(double(kTabs[tabShot]) * quarter, 0, quarter,
                                                     bar.bounds().height())));
        return;
      }
      if (tabShot < 4) return;
      if (!layout->terms_includeListIdsCheck->state()) {
        (void)press(w, *layout->terms_includeListIdsCheck.get());
        return;
      }
      shot(w, "subject-bibliography-5-layout-terms.png");
      if (pf::Button* ok = button(w, u"OK"); ok && press(w, *ok)) step = 42;
      return;
    }
    if (auto* bib = modal<OZSubjectBibliographyController>()) windowStep(*bib);
  });
  ASSERT_TRUE(display->clickMenuItem(*window, {"Library", "Subject Bibliography\u2026"}));
  ASSERT_TRUE(display->runUntil([&] { return step == 8; }, 120)) << "stopped at step " << step;
  EXPECT_GE(previewPages, 5u);

  // The RTF file: the title, each subject with its count, its references, page numbers in
  // the footer's centre.
  auto run = [](const std::string& command) {
    const pf::test::CommandResult r = pf::test::runCommand(command);
    EXPECT_EQ(r.status, 0) << command;
    return r.output;
  };
  const std::string fromRtf = run("pandoc -f rtf -t plain '" + rtf.string() + "'");
  EXPECT_NE(fromRtf.find("REFERENCE LIST:"), std::string::npos);
  for (const wchar_t* subject : kSubjects)
    EXPECT_NE(fromRtf.find(pf::String::fromWide(subject).value_or(pf::String()).displayUtf8()),
              std::string::npos);
  EXPECT_NE(fromRtf.find("Fenwick-999"), std::string::npos);
  // The HTML page reads as HTML and holds the same subjects.
  (void)run("xmllint --html --noout '" + htm.string() + "'");
  const std::string fromHtml = run("pandoc -f html -t plain '" + htm.string() + "'");
  EXPECT_NE(fromHtml.find("storm surge"), std::string::npos);
  EXPECT_NE(fromHtml.find("Fenwick-0"), std::string::npos);
  // The printed pages: no number on the first, then 2, 3, ... centred in the footer.
  const std::string pages = run("pdftotext -layout '" + pdf.string() + "' -");
  std::vector<std::string> byPage;
  std::stringstream split(pages);
  for (std::string page; std::getline(split, page, '\f');)
    if (!page.empty()) byPage.push_back(page);
  ASSERT_GE(byPage.size(), 5u);
  for (std::size_t p = 1; p < byPage.size(); ++p) {
    const std::size_t last = byPage[p].find_last_not_of(" \n");
    const std::size_t start = byPage[p].rfind('\n', last) + 1;
    const std::string line = byPage[p].substr(start, last + 1 - start);
    const std::size_t indent = line.find_first_not_of(' ');
    EXPECT_EQ(line.substr(indent), std::to_string(p + 1)) << byPage[p];
    EXPECT_GT(indent, 20u) << line;
  }
  // The printed pages kept to look at, the second drawn as a picture.
  fs::copy_file(pdf, apptest::ScreenshotPath("subject-bibliography-7-printed.pdf"),
                fs::copy_options::overwrite_existing);
  (void)run("pdftoppm -png -r 60 -f 2 -l 2 -singlefile '" + pdf.string() + "' '" +
            apptest::ScreenshotPath("subject-bibliography-7-printed-page-2").string() + "'");
  // The record numbers chosen in the layout follow each term's count.
  EXPECT_TRUE(std::regex_search(fromRtf, std::regex("\\(1[0-9][0-9]\\)\\s+[0-9]+, [0-9]+, ")))
      << fromRtf.substr(0, 400);
  const std::string firstPage = byPage.front();
  const std::size_t lastOfFirst = firstPage.find_last_not_of(" \n");
  EXPECT_NE(firstPage.substr(firstPage.rfind('\n', lastOfFirst) + 1), "1");
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
