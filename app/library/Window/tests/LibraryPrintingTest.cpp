// Printing: the printing view's page numbers and borders, and a library's references
// printed to PDF in the output style's order, read back with pdftotext.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Window/Services/UIServicesParts.h"
#include "app/library/Window/Document/CustomPrintingView.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "pf/test/Command.h"
#include "pf/test/TempDir.h"
#include "pf/ui/Pasteboard.h"

namespace {

using namespace documenttest;
using Ovalith::CBasePtr;
using F = HVServices::Fields;
using pf::test::Ask;

// Gives the text of a PDF as pdftotext prints it to standard output. With -layout the text keeps
// its arrangement on the page.
std::string pdfText(const fs::path& pdf) {
  return pf::test::runCommand("pdftotext -layout " + pf::test::shellQuoted(pdf.string()) + " -")
      .output;
}

std::string textOf(const std::optional<pf::AttributedString>& text) {
  return text ? text->string().utf8().value_or("") : "<none>";
}

TEST(CustomPrintingView, PageNumbersStartWherePageStartSaysAndOnlyTheFirstTokenIsReplaced) {
  pf::test::TestRuntime runtime;
  auto view = pf::make<CustomPrintingView>();
  const pf::AttributedString text(pf::String::literal("Page ##PAGE## of ##PAGE##"));
  // No start has been set yet, so page 3 is numbered 3. The second token stays as it is.
  EXPECT_EQ(textOf(view->replaceTokensInAttributedString(text, 3)), "Page 3 of ##PAGE##");
  // The first page now takes the number 5, so page 2 becomes 5 + 2 - 1 = 6.
  view->setPageStart(5);
  EXPECT_EQ(textOf(view->replaceTokensInAttributedString(text, 1)), "Page 5 of ##PAGE##");
  EXPECT_EQ(textOf(view->replaceTokensInAttributedString(text, 2)), "Page 6 of ##PAGE##");
  // Empty text stays empty, while absent text stays absent and is not turned into an empty one.
  EXPECT_EQ(textOf(view->replaceTokensInAttributedString(pf::AttributedString(), 2)), "");
  EXPECT_FALSE(view->replaceTokensInAttributedString(std::nullopt, 2));

  // The first page drawn carries no border texts when suppressed; the others do.
  view->setPageStart(0);
  // With the start back at 0 the pages carry their own numbers again, which is why page 2 reads
  // "Centre 2" below.
  view->setSuppressFirst(true);
  view->setHeader(pf::AttributedString(pf::String::literal("Centre ##PAGE##")));
  view->setRightFooter(pf::AttributedString(pf::String::literal("Foot")));
  view->setString(pf::String::literal("Body"));
  // Checked before printing, so that the later check shows that drawing the page is what set it.
  EXPECT_FALSE(view->beenResized());
  pf::test::TempDir dir("refloom-printview");
  ASSERT_TRUE(view->writePdf(pf::print::sharedPrintInfo(), "Test", dir.path() / "view.pdf"));
  const std::string printed = pdfText(dir.path() / "view.pdf");
  EXPECT_NE(printed.find("Body"), std::string::npos) << printed;
  // The body is found, so the page was printed; the border texts are missing because they were
  // suppressed.
  EXPECT_EQ(printed.find("Centre"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Foot"), std::string::npos) << printed;
  EXPECT_TRUE(view->beenResized()) << "the first page drawn sets it, suppressed or not";
  // The border of page 2 is asked for directly, because the short body does not need to fill a
  // second page.
  const pf::print::PageBorderTexts second = view->drawPageBorderWithSize(2);
  EXPECT_EQ(second.centerHeader, "Centre 2");
  EXPECT_EQ(second.rightFooter, "Foot");
  // A border text that was not set comes back empty.
  EXPECT_EQ(second.leftHeader, "");
}

// Prints and copies from real libraries, with the output style fixed to one from the source tree,
// because both the order and the wording of the references come from the style.
class LibraryPrintingTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
    // The callback belongs to an object shared by the process, so it is saved here and restored in
    // TearDown.
    savedStyle = Refloom::UIServicesParts::shared().currentStyleName;
    Refloom::UIServicesParts::shared().currentStyleName = [] {
      return (fs::path(REFLOOM_SOURCE_DIR) / "resources/Styles/Author-Date.ozs").wstring();
    };
  }
  void TearDown() override {
    Refloom::UIServicesParts::shared().currentStyleName = savedStyle;
    DocumentControllerTest::TearDown();
  }
  std::function<std::wstring()> savedStyle;
};

TEST_F(LibraryPrintingTest, AHundredReferencesPrintInTheStylesOrderWithNumberedPages) {
  pf::Ref<pf::Document> doc = open(makeLibrary("Research.ozk"));
  auto* lib = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(lib);
  std::vector<int> order(100);
  for (int i = 0; i < 100; ++i)
    order[static_cast<std::size_t>(i)] = i;
  // Records are written in shuffled order, so sorted output cannot be a leftover of the order in
  // which they were stored. The fixed seed makes a failure repeatable.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  // Padding to three digits makes text order equal number order and keeps one name from being the
  // start of another, as Author1 would be of Author10.
  auto authorOf = [](int i) {
    char name[32];
    std::snprintf(name, sizeof name, "Author%03d", i);
    return std::string(name);
  };
  for (int i : order) {
    OZRecord record;
    record.SetReferenceType(17);
    const std::string author = authorOf(i) + ", A.";
    // Widening character by character is enough here because the names are plain ASCII.
    record.SetField(F::kAuthor, CStyledString(std::wstring(author.begin(), author.end()).c_str()));
    record.SetField(F::kYear, CStyledString(L"2001"));
    record.SetField(F::kTitle, CStyledString(L"A study"));
    (void)lib->writeRecord_record_updateTerms_permitPdfIndexProgressDlg("", &record, false, false);
  }
  CBasePtr<HVServices::IRecordList> all = lib->GetRecordList();
  LibraryRecordList& list = *lib->libraryRecordList();
  list.displayRecordList_recordSelection_selectedRecordList(
      all.get(), LibraryRecordList::kSelectFirst, nullptr);
  // With no rows selected the whole list is printed; the second half of the test selects two.
  list.selectRows({});

  pf::test::TempDir dir("refloom-print");
  const fs::path out = dir.path() / "references.pdf";
  agent.expect(Ask::print()).choose(out);
  pf::Ref<pf::Object> sender;
  ASSERT_TRUE(lib->respondsTo(pf::Selector("print:")));
  lib->performAction(pf::Selector("print:"), pf::Value(sender));
  const std::string text = pdfText(out);
  std::size_t at = 0;
  for (int i = 0; i < 100; ++i) {
    // Each search starts where the previous name was found, so a name that is printed too early is
    // not found and the test fails. Finding each name anywhere would not prove the order.
    const std::size_t found = text.find(authorOf(i), at);
    ASSERT_NE(found, std::string::npos) << authorOf(i) << "\n" << text;
    at = found;
  }
  EXPECT_NE(text.find("(Research Library)"), std::string::npos) << text;
  // Two numbered pages show that the token is replaced anew on each page, and the next check that
  // none is left over.
  EXPECT_NE(text.find("Page: 1"), std::string::npos);
  EXPECT_NE(text.find("Page: 2"), std::string::npos);
  EXPECT_EQ(text.find("##PAGE##"), std::string::npos);

  // Two selected references print alone.
  list.selectRows({10, 20});
  const fs::path two = dir.path() / "two.pdf";
  agent.expect(Ask::print()).choose(two);
  lib->performAction(pf::Selector("print:"), pf::Value(sender));
  const std::string selected = pdfText(two);
  // Counts how many of the hundred authors occur. Two means that the selected references were
  // printed and the other 98 were not.
  std::size_t authors = 0;
  for (int i = 0; i < 100; ++i)
    authors += selected.find(authorOf(i)) != std::string::npos ? 1 : 0;
  EXPECT_EQ(authors, 2u) << selected;
}

TEST_F(LibraryPrintingTest, CopyFormattedPutsTheStylesTextOnTheClipboardAsRtfAndText) {
  pf::Ref<pf::Document> doc = open(makeLibrary("Formatted.ozk"));
  auto* lib = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(lib);
  // Okafor is written first although the style sorts Berg first, so the order on the clipboard has
  // to come from the style.
  for (const wchar_t* author : {L"Okafor, N.", L"Berg, L."}) {
    OZRecord record;
    record.SetReferenceType(17);
    record.SetField(F::kAuthor, CStyledString(author));
    record.SetField(F::kYear, CStyledString(L"2010"));
    record.SetField(F::kTitle, CStyledString(L"Floodplains"));
    (void)lib->writeRecord_record_updateTerms_permitPdfIndexProgressDlg("", &record, false, false);
  }
  CBasePtr<HVServices::IRecordList> all = lib->GetRecordList();
  LibraryRecordList& list = *lib->libraryRecordList();
  list.displayRecordList_recordSelection_selectedRecordList(
      all.get(), LibraryRecordList::kSelectFirst, nullptr);
  list.selectRows({0, 1});
  // The action goes to the record list and not to the document, as the list holds the selection to
  // be copied.
  ASSERT_TRUE(list.performAction(pf::Selector("OnEditCopyFormatted:"), pf::Value()));
  pf::Ref<pf::Pasteboard> general = pf::Pasteboard::general();
  const std::optional<std::string> text = general->stringForType(pf::Pasteboard::kStringType);
  ASSERT_TRUE(text);
  // In the style's order: Berg before Okafor.
  EXPECT_LT(text->find("Berg"), text->find("Okafor")) << *text;
  EXPECT_NE(text->find("Floodplains"), std::string::npos) << *text;
  const std::optional<pf::Value::Data> rtf = general->dataForType(pf::Pasteboard::kRtfType);
  ASSERT_TRUE(rtf);
  const std::string rtfText(rtf->begin(), rtf->end());
  // rfind with position 0 looks only at the start of the text, so a result of 0 means that it
  // begins with this prefix.
  EXPECT_EQ(rtfText.rfind("{\\rtf", 0), 0u) << rtfText;
  // Written by the RTF stream: its header, an entry per paragraph, lines ended by CR LF; the
  // text a line per entry, as UTF-8 without a byte-order mark.
  EXPECT_EQ(rtfText.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff", 0), 0u) << rtfText;
  EXPECT_NE(rtfText.find("\\par }\r\n"), std::string::npos) << rtfText;
  EXPECT_NE(text->find("Floodplains.\r\n"), std::string::npos) << *text;
  // The same prefix test reversed: any result but 0 means that the three bytes of the mark are not
  // at the start.
  EXPECT_NE(text->rfind("\xEF\xBB\xBF", 0), 0u) << *text;
  // What a word processor gets reads back as the same references.
  pf::test::TempDir dir("refloom-copyformatted");
  // The clipboard bytes are written to a file unchanged, so that pandoc, an independent reader,
  // can judge whether they are valid RTF.
  const fs::path file = dir.write("copied.rtf", rtfText);
  const std::string converted =
      pf::test::runCommand("pandoc -f rtf -t plain " + pf::test::shellQuoted(file.string())).output;
  EXPECT_NE(converted.find("Okafor"), std::string::npos) << converted;
}

}  // namespace
