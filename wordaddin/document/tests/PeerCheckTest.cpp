// What the model writes into real documents (made by LibreOffice and by python-docx), as
// LibreOffice headless and python-docx read it back, with everything else the file held.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "formats/wt/WTXml.h"
#include "pf/TextConversion.h"
#include "pf/test/Command.h"
#include "pf/test/Office.h"
#include "pf/word/Bookmark.h"
#include "pf/word/Field.h"
#include "pf/word/Selection.h"
#include "pf/word/Variable.h"
#include "wordaddin/document/FigureFields.h"
#include "wordaddin/document/FigureInsertion.h"
#include "wordaddin/document/IReferenceList.h"
#include "wordaddin/document/tests/AddinDocumentTest.h"

namespace WT::test {
namespace {

using pf::test::runCommand;
using pf::test::shellQuoted;
namespace fs = std::filesystem;

bool PeersAvailable() {
  return runCommand("command -v soffice >/dev/null 2>&1").status == 0 &&
         runCommand("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1").status == 0;
}

std::string Facts(const fs::path& docx) {
  const auto r = runCommand("/usr/bin/python3 " + shellQuoted(TestData("docx_facts.py").string()) +
                            " " + shellQuoted(docx.string()) + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The same facts as the model sees them.
std::string ModelFacts(const pf::word::DocumentPtr& doc) {
  std::string out;
  for (const auto& f : doc->content()->fields()) {
    std::u16string code = f->code()->text();
    code.erase(std::find_if(code.begin(), code.end(), [](char16_t c) { return c < u' '; }),
               code.end());
    std::istringstream words(pf::utf16ToUtf8Replacing(code));
    std::string a, b;
    words >> a >> b;
    out += "field " + a + (b.empty() ? "" : " " + b) + "\n";
  }
  std::set<std::string> marks;
  for (const auto& m : doc->bookmarks(true))
    marks.insert(m->name());
  for (const auto& m : marks)
    out += "bookmark " + m + "\n";
  for (int i = 1; i <= doc->variableCount(); ++i)
    out += "variable " + pf::utf16ToUtf8Replacing(doc->variable(i)->name()) + " " +
           std::to_string(doc->variable(i)->value().size()) + "\n";
  return out;
}

RefListItem Reference(const wchar_t* text) {
  RefListItem item;
  item.Text = CStyledString(text);
  return item;
}

RetractedReference Retracted(std::size_t reasons) {
  RetractedReference r;
  r.citation = MakeCitation(L"Ashdown", L"2001", L"5");
  r.info.Reasons = CString(std::wstring(reasons, L'r').c_str());
  return r;
}

// Every line of a text, without line ends or byte order mark.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    out.push_back(line);
  }
  return out;
}

struct Written {
  std::vector<fs::path> originals, saved;
  std::vector<std::string> facts;
};

class PeerCheckTest : public AddinDocumentTest {
 protected:
  Written WriteEverything();
  void SetUp() override {
    if (!PeersAvailable()) GTEST_SKIP() << "LibreOffice or python3-docx missing (scripts/setup)";
  }
  // LibreOffice converts every input in one run into outDir.
  void Convert(const std::vector<fs::path>& inputs, const std::string& filter,
               const fs::path& outDir) {
    fs::create_directories(outDir);
    std::string cmd = pf::test::officeCommand(dir_ / "profile") + " --convert-to " +
                      shellQuoted(filter) + " --outdir " + shellQuoted(outDir.string());
    for (const auto& in : inputs)
      cmd += " " + shellQuoted(in.string());
    runCommand(cmd + " >/dev/null 2>&1");
  }
};

// Both fixtures with citations inline and nested at the thresholds of the stored form, a
// figure in the text, a bibliography at the end and document state in variables split over
// 65,280 characters; answers the fixtures, the saved files and the model's facts of each.

Written PeerCheckTest::WriteEverything() {
  Written w;
  for (const std::string fixture : {"manuscript.docx", "pydocx.docx"}) {
    SCOPED_TRACE(fixture);
    auto doc = OpenFixture(fixture);
    w.originals.push_back(TestData(fixture));
    auto model = Model(doc);
    for (std::size_t bytes : {2048u, 2049u, 33793u}) {
      auto at = doc->content();
      at->collapse(pf::word::Collapse::Start);
      InsertCitations(model, at, GroupOfXmlSize(bytes), L"(Brindle, 2011)");
    }
    auto point = doc->content()->paragraphs().front();
    point->collapse(pf::word::Collapse::Start);
    model->GetSelection()->setRange(point->start(), point->start());
    Figure figure;
    const fs::path image = TestData("pixels.png");
    figure.Image = CString(image.wstring().c_str());
    figure.Caption = CStyledString(L"Growth curves");
    figure.Kind = kFigure;
    figure.FigureXML = CString(
        (L"<FIGURE IMAGE=\"" + image.wstring() + L"\" CAPTION=\"Growth curves\"/>").c_str());
    FigureLayoutSpec figureLayout{1, 0, 2, 2, 0, 0, 1, 0, 0, 0, 0};
    DoInsertFigures(model.get(), {figure}, figureLayout, false);
    LayoutSpec layout;
    layout.ReflistTitle = CStyledString(L"References");
    model->GetReferenceList()->Update({Reference(L"Ashdown, A. (2001). Field notes.\r"),
                                       Reference(L"Birchall, B. (2011). Growth curves.\r")},
                                      {}, 0, 0, layout);
    model->UpdateRetractedReferences({Retracted(70000)});
    EXPECT_EQ(doc->variableCount(), 2);
    w.saved.push_back(SaveAs(doc, "written-" + fixture));
    w.facts.push_back(ModelFacts(doc));
  }
  return w;
}

TEST_F(PeerCheckTest, CitationsBibliographyVariablesAndFiguresReadBackInBothPeers) {
  const Written w = WriteEverything();
  // One LibreOffice run: the saved files' names differ from the fixtures'.
  const fs::path text = dir_ / "text";
  std::vector<fs::path> both = w.originals;
  both.insert(both.end(), w.saved.begin(), w.saved.end());
  Convert(both, "txt:Text (encoded):UTF8", text);
  for (std::size_t k = 0; k < w.saved.size(); ++k) {
    SCOPED_TRACE(w.saved[k].filename().string());
    // python-docx reads exactly the fields, bookmarks and variables the model wrote.
    const std::string facts = Facts(w.saved[k]);
    EXPECT_EQ(facts, w.facts[k]);
    EXPECT_NE(facts.find("field ADDIN OZ.CITE"), std::string::npos) << facts;
    EXPECT_NE(facts.find("field ADDIN OZ.REFLIST"), std::string::npos) << facts;
    EXPECT_NE(facts.find("field ADDIN OZ.FIGURE"), std::string::npos) << facts;
    EXPECT_NE(facts.find("variable OZ.RetractedReferences 65280\n"), std::string::npos) << facts;

    // LibreOffice shows every line the file held and the model's text.
    const std::string oldText =
        ReadFile((text / w.originals[k].filename()).replace_extension(".txt"));
    const std::string newText = ReadFile((text / w.saved[k].filename()).replace_extension(".txt"));
    ASSERT_FALSE(oldText.empty());
    for (const auto& line : Lines(oldText))
      EXPECT_NE(newText.find(line), std::string::npos) << line;
    // LibreOffice computes the figure's citation again on opening, from the caption's text.
    for (const char* shown :
         {"(Brindle, 2011)(Brindle, 2011)(Brindle, 2011)", "(Figure 1", "Figure 1. Growth curves",
          "References", "Ashdown, A. (2001). Field notes.", "Birchall, B. (2011). Growth curves."})
      EXPECT_NE(newText.find(shown), std::string::npos) << shown << "\n" << newText;
  }
}

TEST_F(PeerCheckTest, WrittenAgainByLibreOfficeTheFieldsAndBookmarksStay) {
  const Written w = WriteEverything();
  const fs::path again = dir_ / "docx-again";
  Convert(w.saved, "docx:MS Word 2007 XML", again);
  for (std::size_t k = 0; k < w.saved.size(); ++k) {
    SCOPED_TRACE(w.saved[k].filename().string());
    // LibreOffice drops document variables of its own accord; python-docx reads them above.
    const fs::path rewritten = again / w.saved[k].filename();
    ASSERT_TRUE(fs::exists(rewritten));
    const std::string kept = Facts(rewritten);
    std::istringstream wanted(w.facts[k]);
    for (std::string line; std::getline(wanted, line);) {
      if (line.starts_with("field") ||
          (line.starts_with("bookmark") && !line.starts_with("bookmark _"))) {
        EXPECT_NE(kept.find(line + "\n"), std::string::npos) << line << "\n" << kept;
      }
    }
  }
}

TEST_F(PeerCheckTest, ABibliographyRewrittenThenDeletedAndVariablesCleanedUpLeaveTheFileAsItWas) {
  std::vector<fs::path> originals, rewritten, cleaned;
  for (const std::string fixture : {"manuscript.docx", "pydocx.docx"}) {
    SCOPED_TRACE(fixture);
    originals.push_back(TestData(fixture));
    LayoutSpec layout;
    layout.ReflistTitle = CStyledString(L"References");
    auto first = OpenFixture(fixture);
    auto firstModel = Model(first);
    firstModel->GetReferenceList()->Update({Reference(L"Ashdown, A. (2001). Field notes.\r"),
                                            Reference(L"Birchall, B. (2011). Growth curves.\r")},
                                           {}, 0, 0, layout);
    firstModel->UpdateRetractedReferences({Retracted(70000)});
    // Opened again: one reference and a short variable replace what was written.
    auto doc = Reopen(first, "first-" + fixture);
    auto model = Model(doc);
    model->GetReferenceList()->Update({Reference(L"Cole, C. (2020). Rewritten.\r")}, {}, 0, 0,
                                      layout);
    model->UpdateRetractedReferences({Retracted(10)});
    rewritten.push_back(SaveAs(doc, "rewritten-" + fixture));
    const std::string facts = Facts(rewritten.back());
    EXPECT_EQ(facts, ModelFacts(doc));
    EXPECT_NE(facts.find("variable OZ.RetractedReferences "), std::string::npos) << facts;
    EXPECT_EQ(facts.find("variable OZ.RetractedReferences."), std::string::npos) << facts;

    // Deleted: the fields, bookmarks and variables are those of the fixture again.
    auto list = model->GetReferenceList();
    model->DeleteReferenceList(list.get());
    model->DeleteRetractedReferences();
    cleaned.push_back(SaveAs(doc, "cleaned-" + fixture));
    EXPECT_EQ(Facts(cleaned.back()), Facts(originals.back()));
  }
  const fs::path before = dir_ / "text", mid = before, after = before;
  std::vector<fs::path> all = originals;
  all.insert(all.end(), rewritten.begin(), rewritten.end());
  all.insert(all.end(), cleaned.begin(), cleaned.end());
  Convert(all, "txt:Text (encoded):UTF8", before);
  for (std::size_t k = 0; k < originals.size(); ++k) {
    SCOPED_TRACE(originals[k].filename().string());
    const auto text = [&](const fs::path& dir, const fs::path& file) {
      return ReadFile((dir / file.filename()).replace_extension(".txt"));
    };
    const std::string original = text(before, originals[k]);
    const std::string second = text(mid, rewritten[k]);
    ASSERT_FALSE(original.empty());
    EXPECT_NE(second.find("Cole, C. (2020). Rewritten."), std::string::npos) << second;
    EXPECT_EQ(second.find("Ashdown"), std::string::npos) << second;
    // Without the bibliography LibreOffice shows the fixture's text, line for line. The list
    // stood in the last paragraph, whose mark cannot go: one empty paragraph may stay.
    auto lines = Lines(text(after, cleaned[k]));
    const auto want = Lines(original);
    if (lines.size() == want.size() + 1 && lines.back().empty()) lines.pop_back();
    EXPECT_EQ(lines, want);
  }
}

}  // namespace
}  // namespace WT::test
