// The subject bibliography from the library window's command, with the real engine: the
// sequence of its dialogs and window, the fields and terms dialogs, the window's styles and
// its Terms and Layout rounds, the layout dialog's conversions and limits, files saved in
// each format and read back by pandoc and xmllint, printing with page numbers, the preview,
// and a term of many references written in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/content/SubjectBib/SubjectBibController.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/SubjectBib/AsynchronousRenderer.h"
#include "app/library/Window/SubjectBib/OZSelectTermsController.h"
#include "app/library/Window/SubjectBib/OZSubjBibSetupController.h"
#include "app/library/Window/SubjectBib/OZSubjectBibliographyController.h"
#include "app/library/Window/SubjectBib/OZSubjectBibliographyFactory.h"
#include "app/library/Window/SubjectBib/OZSubjectFieldsController.h"
#include "app/library/Window/SubjectBib/SubjectBibPrinting.h"
#include "app/library/Window/SubjectBib/SubjectBibWindows.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "app/styles/StyleMgrFactory.h"
#include "pf/MainQueue.h"
#include "pf/print/PrintOperation.h"
#include "pf/test/Command.h"
#include "pf/ui/Application.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Window.h"

namespace {

using namespace documenttest;
using pf::test::Ask;
using F = HVServices::Fields;
using FieldsDialog = OZSubjectFieldsController;
using Terms = OZSelectTermsController;
using Display = OZSubjectBibliographyController;
using SetupDialog = OZSubjBibSetupController;

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string run(const std::string& command) {
  const pf::test::CommandResult r = pf::test::runCommand(command);
  EXPECT_EQ(r.status, 0) << command;
  return r.output;
}

class SubjectBibWindowsTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
    Refloom::SubjectBibWindows::registerNibs(pf::NibRegistry::shared());
    Ovalith::CGlobalStyleSettings::GetInstance().SetOutputStyle(L"Author-Date");
    c().ResetDefaults();
    c().m_fields.clear();
    agent.allowAlways(Ask::session(Display::kNibName));
  }
  void TearDown() override {
    c().m_recordList = nullptr;
    c().m_terms.reset();
    OZSubjectBibliographyFactory::shared().closed();
    DocumentControllerTest::TearDown();
  }
  static SubjectBibController& c() { return SubjectBibController::GetInstance(); }

  // A library of references with these keywords (by author), all shown in its list.
  LibraryDocument& library(const std::vector<std::pair<std::wstring, std::wstring>>& refs) {
    pf::Ref<pf::Document> doc = open(makeLibrary("Coast.ozk"));
    EXPECT_TRUE(doc);
    auto& lib = *dynamic_cast<LibraryDocument*>(doc.get());
    std::vector<OZRecord> records;
    int year = 2001;
    for (const auto& [author, keywords] : refs) {
      OZRecord r =
          MakeRecord(author, std::to_wstring(year), L"Field notes " + std::to_wstring(year));
      ++year;
      r.SetField(F::kKeywords, CStyledString(keywords.c_str()));
      records.push_back(r);
    }
    (void)StoreRecords(lib, records);
    Ovalith::CBasePtr<HVServices::IRecordList> all = lib.GetRecordList();
    lib.libraryRecordList()->displayRecordList_recordSelection_selectedRecordList(
        all.get(), LibraryRecordList::kSelectFirst, nullptr);
    return lib;
  }
  LibraryDocument& coast() {
    return library({{L"Okafor, Chidi", L"tides\rdunes"},
                    {L"Haddad, Lina", L"dunes"},
                    {L"Marchetti, Sara", L"tides\rsalt marsh"},
                    {L"Nguyen, Bao", L"tides"}});
  }
  template <class D>
  static D& dialog() {
    pf::Window* w = pf::Application::shared().modalWindow();
    auto* d = w ? dynamic_cast<D*>(w->windowController()) : nullptr;
    EXPECT_TRUE(d);
    return *d;
  }
  // The fields dialog with Keywords chosen, each keyword a term; then every term.
  void chooseKeywords() {
    agent.expect(Ask::modalWindow(FieldsDialog::kNibName))
        .during([] {
          auto& d = dialog<FieldsDialog>();
          d.subjectFieldsTableView->selectRowIndexes_byExtendingSelection(
              {d.subjectFieldsDataSource->indexOfField(F::kKeywords)}, false);
          d.otherFieldsCheckbox->setState(1);
        })
        .click("OK");
  }
  void chooseAllTerms() {
    agent.expect(Ask::modalWindow(Terms::kNibName))
        .during([] { dialog<Terms>().onSelectAll(nullptr); })
        .click("OK");
  }
  // The window, doing `during` while it is up; then Close.
  void inWindow(std::function<void(Display&)> during) {
    agent.expect(Ask::modalWindow(Display::kNibName))
        .during([during] { during(dialog<Display>()); })
        .click("Close");
  }
  static std::string shownText(Display& d) { return d.textView->string().displayUtf8(); }
};

TEST_F(SubjectBibWindowsTest, ARunGoesFromTheFieldsToTheWindowAndSavesItsSettingsWhateverTheEnd) {
  LibraryDocument& lib = coast();
  // Cancel in the fields dialog: nothing gathered, no other dialog, the settings saved.
  agent.expect(Ask::modalWindow(FieldsDialog::kNibName))
      .during([] { c().m_title = L"KEPT"; })
      .click("Cancel");
  lib.OnToolsSubjectBibliography(nullptr);
  EXPECT_FALSE(c().m_terms);
  c().m_title.clear();
  c().Load();
  EXPECT_EQ(c().m_title, L"KEPT");

  // The whole run: the window names the library, shows the title and every term with the
  // number of its references, each followed by them.
  chooseKeywords();
  chooseAllTerms();
  std::string text;
  inWindow([&](Display& d) {
    EXPECT_EQ(d.SubjectBibWindow()->title().displayUtf8(), "Subject Bibliography - Coast.ozk");
    text = shownText(d);
    EXPECT_FALSE(d.isGenerating());
  });
  lib.OnToolsSubjectBibliography(nullptr);
  ASSERT_TRUE(c().m_terms);
  EXPECT_EQ(c().m_fields, (std::vector<HVServices::FieldID>{F::kKeywords}));
  EXPECT_TRUE(c().m_othersSeparate);
  EXPECT_EQ(text.rfind("KEPT\n\n", 0), 0u) << text;
  for (const char* heading : {"dunes\t(2)", "salt marsh\t(1)", "tides\t(3)"})
    EXPECT_NE(text.find(heading), std::string::npos) << heading << " in " << text;
  EXPECT_LT(text.find("dunes"), text.find("salt marsh"));
  EXPECT_NE(text.find("Haddad"), std::string::npos) << text;
  // The window closed: the next run makes its controllers anew.
  EXPECT_FALSE(OZSubjectBibliographyFactory::shared().displayController());
  EXPECT_FALSE(OZSubjectBibliographyFactory::shared().termsController());
}

TEST_F(SubjectBibWindowsTest, TheFieldsDialogNeedsAFieldAndTheTermsDialogKeepsItsChoice) {
  LibraryDocument& lib = coast();
  // OK waits for a field; "Reference Type" alone is field 1.
  agent.expect(Ask::modalWindow(FieldsDialog::kNibName))
      .during([] {
        auto& d = dialog<FieldsDialog>();
        EXPECT_FALSE(d.okButton->isEnabled());
        EXPECT_EQ(d.subjectFieldsDataSource->fieldAtIndex(0), F::kType);
        d.subjectFieldsTableView->selectRowIndexes_byExtendingSelection({0}, false);
        EXPECT_TRUE(d.okButton->isEnabled());
      })
      .click("OK");
  agent.expect(Ask::modalWindow(Terms::kNibName))
      .during([] {
        auto& d = dialog<Terms>();
        ASSERT_EQ(d.termsTableView->numberOfRows(), 1);
        EXPECT_EQ(d.termsDataSource
                      ->tableView_objectValueForTableColumn_row(
                          *d.termsTableView.get(), *d.termsTableView->tableColumns()[0], 0)
                      .stringValue(),
                  "Journal Article");
        EXPECT_EQ(d.termCountTextView->stringValue().displayUtf8(), "0");
        EXPECT_FALSE(d.okButton->isEnabled());
      })
      .click("Cancel");
  lib.OnToolsSubjectBibliography(nullptr);
  EXPECT_EQ(c().m_fields, (std::vector<HVServices::FieldID>{F::kType}));

  // The terms picked come back picked; a click on a column's title orders by it.
  chooseKeywords();
  agent.expect(Ask::modalWindow(Terms::kNibName))
      .during([] {
        auto& d = dialog<Terms>();
        d.termsTableView->selectRowIndexes_byExtendingSelection({0, 2}, false);
        EXPECT_EQ(d.termCountTextView->stringValue().displayUtf8(), "2");
      })
      .click("OK");
  inWindow([](Display&) {});
  lib.OnToolsSubjectBibliography(nullptr);
  std::vector<bool> picked;
  for (const auto& t : *c().m_terms)
    picked.push_back(t->selected);
  EXPECT_EQ(picked, (std::vector<bool>{true, false, true}));

  chooseKeywords();
  agent.expect(Ask::modalWindow(Terms::kNibName))
      .during([] {
        auto& d = dialog<Terms>();
        d.termsTableView->selectRowIndexes_byExtendingSelection({2}, false);
        d.tableView_didClickTableColumn(*d.termsTableView.get(),
                                        *d.termsTableView->tableColumns()[1]);
        // Fewest references first; "tides" (3) last, still the one selected.
        EXPECT_EQ(d.termsTableView->selectedRowIndexes(), (std::set<long>{2}));
      })
      .click("Cancel");
  lib.OnToolsSubjectBibliography(nullptr);
  EXPECT_EQ(c().m_terms->back()->displayText, L"tides");
}

TEST_F(SubjectBibWindowsTest, TheWindowsStylesAndItsTermsAndLayoutRounds) {
  LibraryDocument& lib = coast();
  chooseKeywords();
  chooseAllTerms();
  inWindow([&](Display& d) {
    pf::PopUpButton& styles = *d.stylePopup.get();
    const std::string before = shownText(d);
    // The first item is no style; a notice without a style only selects the current one.
    styles.chooseItemAtIndex(0);
    pf::NotificationCenter::defaultCenter().post("StyleSelectionChanged");
    EXPECT_EQ(shownText(d), before);
    // A style the pop-up lacks is added, chosen and generated in.
    pf::NotificationCenter::defaultCenter().post("StyleSelectionChanged", pf::Value("Numbered"));
    EXPECT_EQ(styles.titleOfSelectedItem().displayUtf8(), "Numbered");
    EXPECT_EQ(c().GetOutputStyle(), L"Numbered");
    EXPECT_NE(shownText(d).find("[1]"), std::string::npos) << shownText(d);

    // Terms: OK shows no second window and generates again with the terms chosen.
    agent.expect(Ask::modalWindow(Terms::kNibName))
        .during([] {
          auto& t = dialog<Terms>();
          t.termsTableView->selectRowIndexes_byExtendingSelection({0}, false);
        })
        .click("OK");
    d.onTermsButton(nullptr);
    EXPECT_EQ(shownText(d).find("tides"), std::string::npos) << shownText(d);
    EXPECT_NE(shownText(d).find("dunes"), std::string::npos);

    // Layout: Cancel posts nothing, and puts back what the dialog changed.
    const std::string afterTerms = shownText(d);
    agent.expect(Ask::modalWindow(SetupDialog::kNibName))
        .during([] {
          auto& s = dialog<SetupDialog>();
          s.onRefloomDefautsButton(nullptr);
          s.refs_refListTitle->setStringValue(pf::String(u"CHANGED"));
        })
        .click("Cancel");
    d.onLayoutButton(nullptr);
    EXPECT_EQ(shownText(d), afterTerms);
    EXPECT_EQ(c().GetOutputStyle(), L"Numbered");
    // OK: generated again in the new layout.
    agent.expect(Ask::modalWindow(SetupDialog::kNibName))
        .during([] {
          auto& s = dialog<SetupDialog>();
          s.refs_refListTitle->setStringValue(pf::String(u"SUBJECTS"));
          s.terms_styleSTUpperCaseCheck->setState(1);
        })
        .click("OK");
    d.onLayoutButton(nullptr);
    EXPECT_EQ(shownText(d).rfind("SUBJECTS", 0), 0u) << shownText(d);
    EXPECT_NE(shownText(d).find("DUNES"), std::string::npos);
    EXPECT_TRUE(c().m_layoutModified);
    // After a round the window hears the styles chosen in it again.
    pf::NotificationCenter::defaultCenter().post("StyleSelectionChanged", pf::Value("Author-Date"));
    EXPECT_EQ(shownText(d).find("[1]"), std::string::npos) << shownText(d);
  });
  lib.OnToolsSubjectBibliography(nullptr);
}

TEST_F(SubjectBibWindowsTest, AStyleChosenWhileTheListIsGeneratedStartsItAgainWithoutMixing) {
  std::vector<std::pair<std::wstring, std::wstring>> refs;
  for (int i = 0; i < 40; ++i)
    refs.push_back({L"Writer" + std::to_wstring(i) + L", Al", L"site " + std::to_wstring(i)});
  LibraryDocument& lib = library(refs);
  chooseKeywords();
  chooseAllTerms();
  // In the first pass between two terms of the first generation, another style is chosen.
  bool posted = false;
  pf::Runtime::current().mainRunLoop().perform(
      [&] {
        posted = true;
        pf::NotificationCenter::defaultCenter().post("StyleSelectionChanged",
                                                     pf::Value("Numbered"));
      },
      0, {pf::RunLoop::ModalPanel});
  std::string text;
  inWindow([&](Display& d) { text = shownText(d); });
  lib.OnToolsSubjectBibliography(nullptr);
  ASSERT_TRUE(posted);
  // One list, all of it in the new style: every term once, its reference numbered.
  for (int i = 0; i < 40; ++i) {
    const std::string heading = "site " + std::to_string(i) + "\t(1)";
    const std::size_t at = text.find(heading);
    ASSERT_NE(at, std::string::npos) << heading;
    EXPECT_EQ(text.find(heading, at + 1), std::string::npos) << heading << " twice";
  }
  EXPECT_EQ(std::count(text.begin(), text.end(), '['), 40) << text;
  EXPECT_EQ(text.rfind("REFERENCE LIST:", 0), 0u);
  EXPECT_EQ(text.find("REFERENCE LIST:", 1), std::string::npos);
}

TEST_F(SubjectBibWindowsTest, TheLayoutDialogConvertsOrdersAndKeepsItsNumbersInRange) {
  using Ovalith::StyleSortRec;
  // The preset orders, and anything else as Other with its keys.
  struct Case {
    std::int32_t mode;
    std::vector<std::pair<std::int32_t, std::int32_t>> keys;  // style field, descending
    long row;
  };
  const Case cases[] = {
      {2, {}, 0},
      {0, {}, 0},
      {0, {{2, 0}, {4, 0}}, 1},
      {0, {{2, 0}, {3, 0}, {4, 0}}, 2},
      {0, {{0x5001, 0}, {3, 0}, {2, 0}}, 3},
      {0, {{0x5001, 0}, {0x5002, 0}, {3, 0}}, 4},
      {0, {{2, 0}, {3, 1}, {4, 0}}, 5},
      {0, {{4, 0}}, 5},
  };
  for (const Case& k : cases) {
    StyleSortRec sort;
    sort.sortMode = k.mode;
    sort.fields.count = static_cast<std::int32_t>(k.keys.size());
    for (std::size_t i = 0; i < k.keys.size(); ++i)
      sort.fields.keys[i] = {k.keys[i].first, k.keys[i].second};
    SortSpec spec;
    long row = -1;
    SetupDialog::sortRec_toSortSpec_withIdx(sort, spec, row);
    EXPECT_EQ(row, k.row) << k.keys.size();
    // Back again: the same keys.
    StyleSortRec again;
    SetupDialog::sortSpec_toSortRec_withIdx(spec, again, row);
    if (row == 0) {
      EXPECT_EQ(again.sortMode, 2);
      continue;
    }
    ASSERT_EQ(again.fields.count, sort.fields.count) << row;
    for (std::size_t i = 0; i < k.keys.size(); ++i) {
      EXPECT_EQ(again.fields.keys[i].fieldId, k.keys[i].first) << row;
      EXPECT_EQ(again.fields.keys[i].descending, k.keys[i].second) << row;
    }
  }
  EXPECT_EQ(SetupDialog::insertionFor(true, 2), u"\t");
  EXPECT_EQ(SetupDialog::insertionFor(true, 10), u"Bibliography Number");
  EXPECT_EQ(SetupDialog::insertionFor(false, 8), u"Keywords");
  EXPECT_EQ(SetupDialog::insertionFor(false, 6), u"");

  // The dialog's fields: margins in inches, numbers kept in range, OK marks the layout.
  LibraryDocument& lib = coast();
  chooseKeywords();
  chooseAllTerms();
  inWindow([&](Display& d) {
    agent.expect(Ask::modalWindow(SetupDialog::kNibName))
        .during([] {
          auto& s = dialog<SetupDialog>();
          EXPECT_EQ(s.page_leftMargin->stringValue().displayUtf8(), "1.00");
          s.page_leftMargin->setStringValue(pf::String(u"1.5"));
          s.page_rightMargin->setStringValue(pf::String(u""));
          s.page_topMargin->setStringValue(pf::String(u"99"));
          s.biblio_startingRefNum->setStringValue(pf::String(u"40000"));
          s.page_firstPageNumber->setStringValue(pf::String(u"0"));
          s.terms_stlMatrix->selectCellAtRow(3);
        })
        .click("OK");
    d.onLayoutButton(nullptr);
    EXPECT_EQ(c().m_leftMargin, 2160);
    EXPECT_EQ(c().m_rightMargin, 0);
    EXPECT_EQ(c().m_topMargin, 1440) << "past a page: the margin it had";
    EXPECT_EQ(c().m_startingNumber, 1);
    EXPECT_EQ(c().m_firstPageNumber, 1);
    EXPECT_TRUE(c().m_termsNumeric);
    EXPECT_FALSE(c().m_termsAscending);
    EXPECT_LT(shownText(d).find("tides\t"), shownText(d).find("dunes\t")) << "most first";
    // Numbering off stores 1 whatever the field holds; OK without a change still marks.
    c().m_layoutModified = false;
    agent.expect(Ask::modalWindow(SetupDialog::kNibName))
        .during([] {
          auto& s = dialog<SetupDialog>();
          s.biblio_startingRefNum->setStringValue(pf::String(u"12"));
          s.biblio_numberRefsCheck->performClick();
          EXPECT_FALSE(s.biblio_startingRefNum->isEnabled());
        })
        .click("OK");
    d.onLayoutButton(nullptr);
    EXPECT_EQ(c().m_startingNumber, 1);
    EXPECT_FALSE(c().m_useNumbers);
    EXPECT_TRUE(c().m_layoutModified);
  });
  lib.OnToolsSubjectBibliography(nullptr);
}

TEST_F(SubjectBibWindowsTest, SaveWritesEachFormatAndPrintNumbersThePagesWhereTheSettingsSay) {
  // Enough references for a few pages.
  std::vector<std::pair<std::wstring, std::wstring>> refs;
  for (int i = 0; i < 60; ++i)
    refs.push_back({L"Author" + std::to_wstring(i) + L", Jo", L"site " + std::to_wstring(i % 12)});
  LibraryDocument& lib = library(refs);
  chooseKeywords();
  chooseAllTerms();
  const fs::path rtf = home.path() / "Index.rtf";
  const fs::path shouting = home.path() / "INDEX.RTF";
  const fs::path htm = home.path() / "Index.htm";
  const fs::path txt = home.path() / "Index.txt";
  const fs::path pdf = home.path() / "Index.pdf";
  const fs::path plain = home.path() / "Plain.pdf";
  const pf::print::PrintInfo shared = pf::print::sharedPrintInfo();
  inWindow([&](Display& d) {
    // The kind chosen in the panel gives the extension the panel asks for.
    const std::pair<fs::path, long> saves[] = {{rtf, OZSBSaveAsController::kRtf},
                                               {shouting, OZSBSaveAsController::kRtf},
                                               {htm, OZSBSaveAsController::kHtml},
                                               {txt, OZSBSaveAsController::kText}};
    for (const auto& [file, kind] : saves) {
      agent.expect(Ask::savePanel())
          .during([&d, kind = kind] { d.saveAsController->fileTypes->chooseItemAtIndex(kind); })
          .choose(file);
      d.onSaveButton(nullptr);
    }
    c().m_pageNumberLocation = 1;
    c().m_pageNumberAlignment = 2;
    c().m_firstPageNumber = 5;
    c().m_firstPageSpecial = true;
    c().m_topMargin = 2880;
    agent.expect(Ask::print()).choose(pdf);
    d.onPrintButton(nullptr);
    c().m_numberPages = false;
    agent.expect(Ask::print()).choose(plain);
    d.onPrintButton(nullptr);
  });
  lib.OnToolsSubjectBibliography(nullptr);

  // RTF (also when the extension is in capitals), HTML and UTF-8 text, each read back.
  EXPECT_EQ(slurp(rtf).rfind("{\\rtf1", 0), 0u);
  EXPECT_EQ(slurp(shouting).rfind("{\\rtf1", 0), 0u);
  const std::string fromRtf = run("pandoc -f rtf -t plain '" + rtf.string() + "'");
  EXPECT_NE(fromRtf.find("REFERENCE LIST:"), std::string::npos) << fromRtf;
  EXPECT_NE(fromRtf.find("site 11"), std::string::npos) << fromRtf;
  EXPECT_NE(fromRtf.find("Author11"), std::string::npos) << fromRtf;
  EXPECT_NE(slurp(rtf).find("{\\footer\\pard\\qc\\plain\\chpgn\\par}"), std::string::npos);
  (void)run("xmllint --html --noout '" + htm.string() + "'");
  const std::string fromHtml = run("pandoc -f html -t plain '" + htm.string() + "'");
  EXPECT_NE(fromHtml.find("site 7"), std::string::npos) << fromHtml;
  EXPECT_EQ(slurp(txt).rfind("\xEF\xBB\xBF", 0), 0u) << "tagged text leads with its mark";
  EXPECT_NE(slurp(txt).find("site 3"), std::string::npos);

  // Printed: page numbers in the footer's right from 5 on, none on the first page.
  const std::string pages = run("pdftotext -layout '" + pdf.string() + "' -");
  std::vector<std::string> byPage;
  std::stringstream split(pages);
  for (std::string page; std::getline(split, page, '\f');)
    if (!page.empty()) byPage.push_back(page);
  ASSERT_GE(byPage.size(), 2u) << pages;
  EXPECT_EQ(byPage[0].find("\n 5"), std::string::npos);
  for (std::size_t p = 1; p < byPage.size(); ++p) {
    const std::string number = std::to_string(5 + p);
    const std::size_t lastLine = byPage[p].find_last_not_of(" \n");
    const std::size_t lineStart = byPage[p].rfind('\n', lastLine) + 1;
    const std::string line = byPage[p].substr(lineStart, lastLine + 1 - lineStart);
    EXPECT_EQ(line.substr(line.find_first_not_of(' ')), number) << byPage[p];
    // Right-aligned: far from the left edge.
    EXPECT_GT(line.find_first_not_of(' '), 30u) << line;
  }
  const std::string unnumbered = run("pdftotext '" + plain.string() + "' -");
  EXPECT_EQ(unnumbered.find("\n6\n"), std::string::npos) << unnumbered;
  // The program's page set-up is as it was.
  EXPECT_EQ(pf::print::sharedPrintInfo().topMargin, shared.topMargin);
  EXPECT_EQ(pf::print::sharedPrintInfo().horizontallyCentered, shared.horizontallyCentered);
}

TEST_F(SubjectBibWindowsTest, ACancelledSaveLeavesNoFileAndThePreviewShowsThePages) {
  LibraryDocument& lib = coast();
  chooseKeywords();
  chooseAllTerms();
  const fs::path file = home.path() / "Cancelled.rtf";
  const fs::path printed = home.path() / "FromPreview.pdf";
  inWindow([&](Display& d) {
    agent.expect(Ask::savePanel()).cancel();
    d.onSaveButton(nullptr);
    agent.expect(Ask::modalWindow(SubjectBibPreviewController::kNibName))
        .during([&] {
          auto& p = dialog<SubjectBibPreviewController>();
          EXPECT_GE(p.pageCount(), 1u);
          // Meanwhile the window's buttons wait: a click on them starts nothing.
          EXPECT_TRUE(d.isWritingOutput());
          EXPECT_FALSE(d.saveButton.get()->isEnabled());
          EXPECT_FALSE(d.closeButton.get()->isEnabled());
          d.onSaveButton(nullptr);
          d.onCloseButton(nullptr);
          EXPECT_TRUE(d.SubjectBibWindow()->isVisible());
          agent.expect(Ask::print()).choose(printed);
          p.onPrint(nullptr);
        })
        .click("Close");
    d.onPrintPreviewButton(nullptr);
    EXPECT_FALSE(d.isWritingOutput());
    EXPECT_TRUE(d.saveButton.get()->isEnabled());
  });
  lib.OnToolsSubjectBibliography(nullptr);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_NE(run("pdftotext '" + printed.string() + "' -").find("tides"), std::string::npos);
}

TEST_F(SubjectBibWindowsTest, ATermOfManyReferencesReachesTheWindowInPiecesInOrder) {
  std::vector<std::pair<std::wstring, std::wstring>> refs;
  for (int i = 0; i < 450; ++i)
    refs.push_back({L"Writer" + std::to_wstring(1000 + i) + L", Al", L"estuary"});
  LibraryDocument& lib = library(refs);
  chooseKeywords();
  chooseAllTerms();
  std::string text;
  inWindow([&](Display& d) { text = shownText(d); });
  Ovalith::CGlobalStyleSettings::GetInstance().SetOutputStyle(L"Numbered");
  lib.OnToolsSubjectBibliography(nullptr);
  // Every reference once, numbered in order across the pieces.
  std::size_t at = 0;
  for (int n = 1; n <= 450; ++n) {
    const std::string mark = "[" + std::to_string(n) + "]";
    const std::size_t found = text.find(mark, at);
    ASSERT_NE(found, std::string::npos) << mark;
    at = found + mark.size();
  }
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n') >= 450, true);
  // The renderer's thread is stopped with the generation that needed it.
  EXPECT_FALSE(AsynchronousRenderer::getInstance().isBusy());
}

TEST_F(SubjectBibWindowsTest, TheRendererDropsWhatItCannotWriteAndItsInserterStopsCleanly) {
  AsynchronousRenderer& renderer = AsynchronousRenderer::getInstance();
  // Before a facilitator exists, pieces go without output.
  renderer.stop();
  renderer.addObject(pf::make<StyledStringContainer>());
  renderer.process(nullptr);
  auto view = pf::make<pf::TextView>();
  renderer.setup(view.get());
  // An object of another kind is removed without output.
  renderer.addObject(pf::make<pf::Object>());
  renderer.process(nullptr);
  EXPECT_FALSE(renderer.hasQueued());
  // A styled piece reaches the view through the notification, on the main thread.
  std::vector<std::string> streamed;
  pf::Ref<pf::NotificationObservation> watch = pf::NotificationCenter::defaultCenter().observe(
      Display::kStreamAttributedText, pf::Value(), [&](const pf::Notification& n) {
        if (auto t = n.object().objectAs<pf::AttributedString>())
          streamed.push_back(t->string().displayUtf8());
      });
  auto piece = pf::make<StyledStringContainer>();
  piece->setString(CStyledString(L"\vone\r"));
  renderer.addObject(piece);
  auto second = pf::make<StyledStringContainer>();
  second->setString(CStyledString(L"\vtwo\r"));
  renderer.addObject(second);
  renderer.process(nullptr);
  renderer.process(nullptr);
  renderer.getFacilitator()->inserter()->waitHandedOver();
  EXPECT_TRUE(renderer.isBusy());
  pf::Runtime::current().mainQueue().drain();
  EXPECT_EQ(streamed, (std::vector<std::string>{"one\n", "two\n"}));
  EXPECT_FALSE(renderer.isBusy());
  // An inserter without a view drops its pieces; stopping one at rest returns at once.
  auto quiet = pf::make<AsynchronousTextInserter>();
  quiet->addText(pf::make<pf::AttributedString>(pf::String(u"lost")));
  quiet->process(nullptr);
  quiet->waitHandedOver();
  EXPECT_EQ(quiet->pending(), 0u);
  quiet->stop();
  quiet->stop();
  pf::Runtime::current().mainQueue().drain();
  EXPECT_EQ(streamed.size(), 2u);
}

}  // namespace
