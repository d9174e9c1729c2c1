// The add-in's commands end to end: the word processor stand-in runs them from its command
// line with the real add-in loaded, against the program running with a library open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/Application/ApplicationDefaults.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "formats/link/CAEDispatchDriver.h"
#include "formats/link/WTServer.h"
#include "pf/AppPreferences.h"
#include "pf/String.h"
#include "pf/ae/test/ScopedRuntimeDir.h"
#include "pf/test/Command.h"
#include "pf/test/Office.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TestRuntime.h"
#include "pf/word/Application.h"
#include "pf/word/ComError.h"
#include "pf/word/Constants.h"
#include "pf/word/Document.h"
#include "pf/word/Note.h"
#include "pf/word/Range.h"

#ifdef REFLOOM_WITH_DISPLAY
#include "pf/qt/VirtualDisplay.h"
#endif

namespace {

namespace fs = std::filesystem;
using programtest::kProgram;

// Text that has no UTF-8 form comes back empty, so a search in the result misses and the
// expectation fails without an exception.
std::string Utf8(const std::u16string& s) {
  return pf::String(s).utf8().value_or("");
}

// Reads the bytes as they stand, with no newline translation, so that two reads of an unchanged
// file compare equal. A file that cannot be opened gives an empty string.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class WordCommands : public ::testing::Test {
 protected:
  WordCommands() {
    // The reporter is set on the class, not on an object, so it would outlast this test; the
    // destructor sets it back to null.
    WT::Link::CAEDispatchDriver::SetReporter([](const std::wstring&) {});
  }
  ~WordCommands() override { WT::Link::CAEDispatchDriver::SetReporter(nullptr); }

  // Has the program itself write the sample library, then stores preferences naming it in the
  // test's own home. It must come before Start, which waits for a line the program prints once its
  // libraries are open.
  void MakeLibrary() {
    const fs::path library = home_.path() / "Sample.ozk";
    auto made = programtest::RunProgram({kProgram, "--make-sample-library", library.string()});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    // The folder lies under the scoped home, so the settings written here end with the test and
    // leave the user's own alone.
    pf::AppPreferences prefs(home_.path() / ".config/Refloom");
    ASSERT_TRUE(prefs.writeAppValue("prefLibraryActionSelected", pf::Value(1),
                                    Refloom::kApplicationDomain));
    // The value is an array even for a single library: one path as its one element.
    ASSERT_TRUE(prefs.writeAppValue("DefaultLibraries",
                                    pf::Value(pf::Value::Array{pf::Value(library.string())}),
                                    Refloom::kApplicationDomain));
  }

  // Starts the program in the background and returns once it reports its libraries open. Without
  // that wait a search or a command of the add-in could reach the program before there is a
  // library to answer from.
  void Start() {
    program_ = std::make_unique<programtest::RunningProgram>(
        std::vector<std::string>{kProgram, "--run-for", "600"});
    ASSERT_TRUE(program_->waitForLine("libraries open after launch")) << program_->out();
  }

  // The record number of the one reference a search finds.
  std::wstring RecordNumber(const wchar_t* search) {
    // Asks the running program, so Start must have come first. The number is looked up rather than
    // written into the tests because a typed citation has to carry the number this library gave
    // the record.
    WT::WTServer server;
    WT::SearchSpec spec;
    spec.Text = search;
    auto set = server.SearchLibrary(spec, -1);
    // No result, an empty set and a set of two or more all give "?", so a search that has become
    // ambiguous is caught by the callers' check just as one that finds nothing.
    if (!set || set->GetCount() != 1) return L"?";
    return std::wstring(set->GetCitation(set->GetRange(0, 0).at(0).id).RecNum.View());
  }

  // A document of one sentence and no citation.
  fs::path MakePlainPaper() {
    const fs::path paper = home_.path() / "Paper.docx";
    // Leaves a file of no bytes at the path, emptying one already there, so that open has a file
    // to start from; saveAs then writes the real document over it.
    std::ofstream(paper).close();
    pf::word::Application app;
    auto doc = app.open(paper);
    // Later steps place the caret after "rose sharply" and expect " over" behind the inserted
    // citation, so these words are part of the tests' expectations.
    doc->content()->setText(u"Nitrate in wells rose sharply over ten years.");
    doc->saveAs(paper);
    return paper;
  }

  // A document with a temporary citation in its text and one in a footnote.
  fs::path MakePaper(const std::wstring& haddad, const std::wstring& marchetti) {
    const fs::path paper = home_.path() / "Paper.docx";
    std::ofstream(paper).close();
    pf::word::Application app;
    auto doc = app.open(paper);
    auto body = doc->content();
    // The \r ends the first paragraph. The second one serves the tests as a border: what follows
    // its text in a formatted document is the bibliography.
    body->setText(Utf16(L"Nitrate in wells rose sharply {Haddad, 2021 #" + haddad +
                        L"} over ten years.\rThe second paragraph ends here."));
    auto at = doc->content();
    // An empty range just after "wells": "Nitrate" takes 0 to 6, "in" 8 and 9, "wells" 11 to 15,
    // so 16 is the place before the next space. The footnote's mark goes there, ahead of the
    // citation, which starts at 30.
    at->setRange(16, 16);
    doc->addNote(pf::word::StoryType::Footnotes, *at,
                 Utf16(L" Compare {Marchetti, 2016 #" + marchetti + L"}."));
    doc->saveAs(paper);
    return paper;
  }

  // Three paragraphs, the second with a typed citation, written by another program as a
  // user's files come: python-docx, or LibreOffice from its flat format.
  fs::path MakeProducersPaper(const std::string& producer, const std::wstring& haddad) {
    // Narrows character by character, which is right for ASCII alone; a record number needs no
    // more.
    const std::string number(haddad.begin(), haddad.end());
    // These texts go unescaped both into single-quoted Python strings and into XML, so they must
    // hold no apostrophe, backslash, ampersand or angle bracket.
    const std::string paragraphs[] = {"Wells were sampled in three valleys.",
                                      "Nitrate rose {Haddad, 2021 #" + number + "} in each.",
                                      "The survey ends here."};
    // A folder for each producer keeps the second pass of a loop from finding or overwriting the
    // documents of the first, which have the same names.
    const fs::path folder = home_.path() / producer;
    fs::create_directories(folder);
    const fs::path paper = folder / "Paper.docx";
    if (producer == "python-docx") {
      const fs::path script = folder / "make.py";
      std::ofstream out(script);
      out << "import sys, docx\nd = docx.Document()\n";
      for (const std::string& p : paragraphs)
        out << "d.add_paragraph('" << p << "')\n";
      out << "d.save(sys.argv[1])\n";
      // The script must be closed before Python starts; until then part of it may still sit in the
      // stream's buffer.
      out.close();
      const std::string cmd =
          "/usr/bin/python3 '" + script.string() + "' '" + paper.string() + "' >/dev/null 2>&1";
      // An EXPECT, since this method returns a value and the ASSERT macros need a void function. A
      // failed run is recorded and the path is still returned.
      EXPECT_EQ(std::system(cmd.c_str()), 0);
    } else {
      // LibreOffice names its output after its input, so Paper.fodt becomes the Paper.docx that
      // this method returns.
      const fs::path flat = folder / "Paper.fodt";
      std::ofstream out(flat);
      out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
             "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
             "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
             "office:version=\"1.3\" "
             "office:mimetype=\"application/vnd.oasis.opendocument.text\">"
             "<office:body><office:text>";
      for (const std::string& p : paragraphs)
        out << "<text:p>" << p << "</text:p>";
      out << "</office:text></office:body></office:document>\n";
      // Closed for the same reason as the script above: LibreOffice has to find the whole file on
      // disk.
      out.close();
      const std::string cmd = pf::test::officeCommand(home_.path() / "profile") +
                              " --convert-to docx --outdir '" + folder.string() + "' '" +
                              flat.string() + "' >/dev/null 2>&1";
      EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    EXPECT_TRUE(fs::exists(paper)) << producer;
    return paper;
  }

  // Splits at \r and keeps empty paragraphs between others, but adds none for a \r at the very
  // end. "A\r\rB" gives "A", "" and "B"; "A\r" gives just "A". Lists taken from two documents
  // therefore compare equal whether or not the last paragraph is terminated.
  static std::vector<std::string> Paragraphs(const std::string& body) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = body.find('\r', from)) != std::string::npos; from = at + 1)
      out.push_back(body.substr(from, at - from));
    if (from < body.size()) out.push_back(body.substr(from));
    return out;
  }

  // Casts each character to one UTF-16 unit and makes no surrogate pairs, so it holds for
  // characters up to U+FFFF. The tests pass plain ASCII.
  static std::u16string Utf16(const std::wstring& s) {
    std::u16string out;
    for (wchar_t c : s)
      out.push_back(static_cast<char16_t>(c));
    return out;
  }

  programtest::ProgramRun Word(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {WORDHOST_PROGRAM};
    args.insert(args.end(), extra.begin(), extra.end());
    return programtest::RunProgram(args);
  }

  // The body and the footnotes are separate stories of a document: a citation left unformatted in
  // a note would not show in the body's text, so the tests look at both.
  struct Texts {
    std::string body;
    std::string notes;
  };
  // Opens the file in the test's own process, with no add-in involved, so what it returns is what
  // was saved.
  static Texts Read(const fs::path& file) {
    pf::word::Application app;
    auto doc = app.open(file);
    Texts t;
    t.body = Utf8(doc->content()->text());
    try {
      t.notes = Utf8(doc->storyRange(pf::word::StoryType::Footnotes)->text());
    } catch (const pf::word::com::Error&) {
      // A document without notes has no notes story.
    }
    return t;
  }

  apptest::ScopedHome home_;
  pf::ae::test::ScopedRuntimeDir runtimeDir_;
  pf::test::TestRuntime runtime_;
  // Declared last and so destroyed first: the program's handle goes while the home and the runtime
  // folder it was started with still exist.
  std::unique_ptr<programtest::RunningProgram> program_;
};

// Formats a paper with one citation in the text and one in a footnote, checks the result through
// the platform's own reader and through LibreOffice, then unformats the saved file and expects the
// typed citations back.
TEST_F(WordCommands, FormatBibliographyFormatsTextAndNotesAndUnformatGivesTheTypedFormBack) {
  MakeLibrary();
  Start();
  const std::wstring haddad = RecordNumber(L"nitrate groundwater");
  const std::wstring marchetti = RecordNumber(L"Marchetti");
  ASSERT_NE(haddad, L"?");
  ASSERT_NE(marchetti, L"?");
  const fs::path paper = MakePaper(haddad, marchetti);
  const fs::path formatted = home_.path() / "Formatted.docx";

  auto run = Word({paper.string(), "--addin", PENWISE_BUNDLE, "--run", "Format Bibliography",
                   "--save", formatted.string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err << program_->out();
  const Texts after = Read(formatted);
  // The paper has no braces apart from its two temporary citations, so any brace left means one
  // was not formatted.
  EXPECT_EQ(after.body.find('{'), std::string::npos) << after.body;
  EXPECT_EQ(after.notes.find('{'), std::string::npos) << after.notes;
  // The style's citation in the text and in the note, and both references in the list.
  EXPECT_NE(after.body.find("Haddad"), std::string::npos) << after.body;
  EXPECT_NE(after.notes.find("Marchetti"), std::string::npos) << after.notes;
  // Cuts the body at its last typed sentence. Without the cut, the citation in the first paragraph
  // would satisfy the search for "Haddad" even if the bibliography lacked that entry.
  const std::size_t list = after.body.find("The second paragraph ends here.");
  ASSERT_NE(list, std::string::npos) << after.body;
  const std::string bibliography = after.body.substr(list);
  EXPECT_NE(bibliography.find("Haddad"), std::string::npos) << after.body;
  EXPECT_NE(bibliography.find("Marchetti"), std::string::npos) << after.body;
  // Each reference is a paragraph of its own.
  const std::size_t first = std::min(bibliography.find("Haddad"), bibliography.find("Marchetti"));
  // Taking the smaller and larger position makes the check independent of the order the style
  // sorts in. With the names at 40 and 200, say, the 160 characters from 40 on must contain a
  // paragraph end.
  const std::size_t second = std::max(bibliography.find("Haddad"), bibliography.find("Marchetti"));
  EXPECT_NE(bibliography.substr(first, second - first).find('\r'), std::string::npos)
      << bibliography;

  // LibreOffice reads the same text.
  const fs::path peer = home_.path() / "peer";
  // The flat format is a single uncompressed XML file, so the checks below can search it as text.
  // A phrase is found there as long as no markup falls inside it.
  const std::string cmd = pf::test::officeCommand(home_.path() / "profile") +
                          " --convert-to fodt --outdir '" + peer.string() + "' '" +
                          formatted.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string fodt = FileText(peer / "Formatted.fodt");
  ASSERT_FALSE(fodt.empty());
  for (const std::string& piece :
       {std::string("Nitrate in wells"), std::string("Haddad"), std::string("Marchetti"),
        std::string("The second paragraph ends here.")})
    EXPECT_NE(fodt.find(piece), std::string::npos) << piece;
  EXPECT_EQ(fodt.find("{Haddad"), std::string::npos);

  // Unformatting gives the temporary citations back, and the bibliography goes.
  const fs::path typed = home_.path() / "Typed.docx";
  auto undo = Word({formatted.string(), "--addin", PENWISE_BUNDLE, "--run", "Unformat Citations",
                    "--save", typed.string()});
  ASSERT_EQ(undo.status, 0) << undo.out << undo.err;
  const Texts back = Read(typed);
  // The exact form MakePaper typed, number included: for record 7 it would be "{Haddad, 2021 #7}".
  // Finding it shows that the record number survived formatting and unformatting.
  const std::string h = "{Haddad, 2021 #" + std::string(haddad.begin(), haddad.end()) + "}";
  const std::string m =
      "{Marchetti, 2016 #" + std::string(marchetti.begin(), marchetti.end()) + "}";
  EXPECT_NE(back.body.find(h), std::string::npos) << back.body;
  EXPECT_NE(back.notes.find(m), std::string::npos) << back.notes;
  // The search starts at the last sentence, since the restored citation before it also holds the
  // name.
  EXPECT_EQ(back.body.find("Haddad", back.body.find("ends here.")), std::string::npos)
      << "the bibliography is gone: " << back.body;
}

}  // namespace

namespace {

// Both producers go through the same library and running program. Their files are the interest
// here: the typed paragraphs must stay as they were, and unformatting must leave neither the
// separating paragraph nor the list behind.
TEST_F(WordCommands, TheBibliographyOfAUsersFileFollowsOneEmptyParagraphAndUnformatTakesBoth) {
  MakeLibrary();
  Start();
  const std::wstring haddad = RecordNumber(L"nitrate groundwater");
  ASSERT_NE(haddad, L"?");
  const std::string typed = "{Haddad, 2021 #" + std::string(haddad.begin(), haddad.end()) + "}";
  for (const std::string producer : {"python-docx", "LibreOffice"}) {
    SCOPED_TRACE(producer);
    const fs::path paper = MakeProducersPaper(producer, haddad);
    // Taken before any command and through the same reader as the later texts, so the comparisons
    // below are not disturbed by how a paragraph's end is read.
    const std::vector<std::string> original = Paragraphs(Read(paper).body);
    // Guards the indexed reads below as well as the count.
    ASSERT_EQ(original.size(), 3u) << Read(paper).body;

    const fs::path formatted = paper.parent_path() / "Formatted.docx";
    auto run = Word({paper.string(), "--addin", PENWISE_BUNDLE, "--run", "Format Bibliography",
                     "--save", formatted.string()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> after = Paragraphs(Read(formatted).body);
    // The three paragraphs, one empty one, then the bibliography.
    ASSERT_GE(after.size(), 5u) << Read(formatted).body;
    // Paragraph 1 holds the citation and is expected to change, so the last typed paragraph,
    // number 2, is compared. Number 3 is the empty separator and number 4 the first entry.
    EXPECT_EQ(after[2], original[2]);
    EXPECT_EQ(after[3], "");
    EXPECT_NE(after[4].find("Haddad"), std::string::npos) << Read(formatted).body;

    const fs::path back = paper.parent_path() / "Typed.docx";
    auto undo = Word({formatted.string(), "--addin", PENWISE_BUNDLE, "--run", "Unformat Citations",
                      "--save", back.string()});
    ASSERT_EQ(undo.status, 0) << undo.out << undo.err;
    const std::vector<std::string> typedBack = Paragraphs(Read(back).body);
    // Comparing the whole lists catches what a search could not: a separator left behind would
    // make four paragraphs against the original three.
    EXPECT_EQ(typedBack, original) << Read(back).body;
    EXPECT_NE(Read(back).body.find(typed), std::string::npos);
  }
}

// A paper another program wrote, formatted through the word processor and printed by
// LibreOffice: the citations read in the font and size of the text they stand in, and the
// bibliography hangs its entries in the body's font after one empty paragraph. The page is
// kept as a picture; the saved XML says the same in numbers.
TEST_F(WordCommands, APaperPrintedByLibreOfficeShowsItsCitationsInItsOwnTypeAndAHangingList) {
  // Checked before the library is made and the program started, so a machine without the module
  // skips at once.
  if (pf::test::runCommand("/usr/bin/python3 -c 'import docx' 2>/dev/null").status != 0)
    GTEST_SKIP() << "python-docx is not installed";
  MakeLibrary();
  Start();
  const std::wstring haddad = RecordNumber(L"nitrate groundwater");
  const std::wstring marchetti = RecordNumber(L"Marchetti");
  ASSERT_NE(haddad, L"?");
  ASSERT_NE(marchetti, L"?");
  const fs::path folder = home_.path() / "typography";
  fs::create_directories(folder);
  const fs::path paper = folder / "Paper.docx";
  const fs::path script = folder / "make.py";
  // The first paragraph keeps the document's default type. The second is three runs of one font
  // and size with the citation as the middle one, so the checks can compare the formatted citation
  // with its neighbours on either side.
  std::ofstream(script) << "import sys, docx\n"
                           "from docx.shared import Pt\n"
                           "d = docx.Document()\n"
                           "d.add_paragraph('Nitrate in the wells of three valleys rose "
                           "{Haddad, 2021 #"
                        << std::string(haddad.begin(), haddad.end())
                        << "} over ten years.')\n"
                           "q = d.add_paragraph()\n"
                           "for text in ('In larger print, the coast ', '{Marchetti, 2016 #"
                        << std::string(marchetti.begin(), marchetti.end())
                        << "}', ' followed.'):\n"
                           "    r = q.add_run(text)\n"
                           "    r.font.size = Pt(16)\n"
                           "    r.font.name = 'DejaVu Serif'\n"
                           "d.add_paragraph('The survey ends here.')\n"
                           "d.save(sys.argv[1])\n";
  ASSERT_EQ(pf::test::runCommand("/usr/bin/python3 " + pf::test::shellQuoted(script.string()) +
                                 " " + pf::test::shellQuoted(paper.string()))
                .status,
            0);
  const fs::path formatted = folder / "Formatted.docx";
  auto run = Word({paper.string(), "--addin", PENWISE_BUNDLE, "--run", "Format Bibliography",
                   "--save", formatted.string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err << program_->out();

  // The saved XML: the larger run's citation keeps its font and size, the list hangs.
  std::string xml = pf::test::runCommand("unzip -p " + pf::test::shellQuoted(formatted.string()) +
                                         " word/document.xml")
                        .output;
  // The run that shows a text, up to the text.
  auto runOf = [&](const std::string& shown) {
    // Walks back from the text to the nearest plain run tag, so the returned piece includes the
    // run's properties, which stand before its text. A text or tag that is not found gives an
    // empty string, and the expectations on it then fail.
    const std::size_t at = xml.find(shown);
    if (at == std::string::npos) return std::string();
    const std::size_t from = xml.rfind("<w:r>", at);
    return from == std::string::npos ? std::string() : xml.substr(from, at - from);
  };
  // The text after the citation is checked too, because replacing the typed citation with a field
  // could leave the run behind it without its own font or size.
  for (const char* shown : {"(Marchetti, 2016)", " followed."}) {
    const std::string r = runOf(shown);
    EXPECT_NE(r.find("w:ascii=\"DejaVu Serif\""), std::string::npos) << shown << "\n" << xml;
    // WordprocessingML gives sizes in half-points, so the script's 16 points appear as 32.
    EXPECT_NE(r.find("<w:sz w:val=\"32\"/>"), std::string::npos) << shown << "\n" << xml;
  }
  const std::size_t list = xml.find("OZ.REFLIST");
  ASSERT_NE(list, std::string::npos) << xml;
  // Starts at the opening tag of the paragraph that holds the marker and not at the marker itself:
  // the indent is a paragraph property and is written ahead of the paragraph's runs.
  const std::string entries = xml.substr(xml.rfind("<w:p>", list));
  EXPECT_NE(entries.find("w:hanging=\""), std::string::npos) << entries;
  const std::size_t before = xml.rfind("<w:p>", list);
  // What precedes the list's first paragraph must end with an empty one. The match is on this
  // exact spelling, so a separator saved with properties or as a self-closing tag would not count.
  EXPECT_TRUE(xml.substr(0, before).ends_with("<w:p></w:p>")) << xml;

  // LibreOffice's print of it: the citations in the text's fonts, the page as a picture.
  const fs::path pdfFolder = folder / "pdf";
  fs::create_directories(pdfFolder);
  ASSERT_EQ(pf::test::runCommand(pf::test::officeCommand(home_.path() / "profile") +
                                 " --convert-to pdf --outdir " +
                                 pf::test::shellQuoted(pdfFolder.string()) + " " +
                                 pf::test::shellQuoted(formatted.string()) + " 2>&1")
                .status,
            0);
  // The converter keeps the input's base name, so Formatted.docx is printed to Formatted.pdf.
  const fs::path pdf = pdfFolder / "Formatted.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  const std::string text =
      pf::test::runCommand("pdftotext -layout " + pf::test::shellQuoted(pdf.string()) + " -")
          .output;
  EXPECT_NE(text.find("Haddad"), std::string::npos) << text;
  EXPECT_NE(text.find("Marchetti"), std::string::npos) << text;
  const std::string fonts =
      pf::test::runCommand("pdffonts " + pf::test::shellQuoted(pdf.string())).output;
  // The PDF lists the font by its PostScript name, which has no space, unlike the name in the
  // document. The font must be installed, or LibreOffice would print with a substitute.
  EXPECT_NE(fonts.find("DejaVuSerif"), std::string::npos) << fonts;
  // The words before and after the larger citation stand as tall as it does: the text after
  // a field keeps its run's look.
  const std::string boxes =
      pf::test::runCommand("pdftotext -bbox " + pf::test::shellQuoted(pdf.string()) + " -").output;
  // Finds a word in the box listing and returns the height of its box, or 0 if it is not there.
  // The word must match whole, punctuation included, because the search runs from the end of one
  // tag to the start of the next; the first match counts.
  auto heightOf = [&](const std::string& word) {
    const std::size_t at = boxes.find(">" + word + "</word>");
    if (at == std::string::npos) return 0.0;
    const std::size_t from = boxes.rfind("<word ", at);
    auto attr = [&](const char* name) {
      // Moves past the attribute's name, the equals sign and the opening quote: for yMin that is 4
      // + 2 characters. The number then runs to the next quote. The search starts at this word's
      // own tag, so it does not read an earlier word's box.
      const std::size_t v = boxes.find(std::string(name) + "=\"", from) + std::strlen(name) + 2;
      return std::stod(boxes.substr(v, boxes.find('"', v) - v));
    };
    return attr("yMax") - attr("yMin");
  };
  // The listing splits at spaces, so the citation's first word carries its bracket and comma, and
  // the last word its full stop.
  const double coast = heightOf("coast"), cited = heightOf("(Marchetti,"),
               followed = heightOf("followed.");
  // Needed before the two comparisons: with no word found, all three heights would be 0 and the
  // others would agree.
  EXPECT_GT(coast, 0) << boxes;
  // The allowance is a tenth of the height. In the same font, 12 points beside 16 would be a
  // quarter smaller and fail.
  EXPECT_NEAR(cited, coast, coast * 0.1) << boxes;
  EXPECT_NEAR(followed, coast, coast * 0.1) << boxes;
  // Kept in the build folder and not in the test's home, so that the picture can be looked at
  // after the run.
  const fs::path shots = fs::path(REFLOOM_BINARY_DIR) / "test-artifacts";
  fs::create_directories(shots);
  // With -singlefile the tool adds no page number to the name, so the picture is exactly
  // word-typography.png, as checked below.
  ASSERT_EQ(pf::test::runCommand("pdftoppm -png -r 60 -f 1 -l 1 -singlefile " +
                                 pf::test::shellQuoted(pdf.string()) + " " +
                                 pf::test::shellQuoted((shots / "word-typography").string()))
                .status,
            0);
  EXPECT_TRUE(fs::exists(shots / "word-typography.png"));
}

// The edit exists only in the open document when the command runs, so the copy can contain it only
// if it is made from memory and not from the file on disk.
TEST_F(WordCommands, ConvertToPlainTextAfterAnEditNotYetSavedKeepsTheEditInTheCopy) {
  MakeLibrary();
  Start();
  const fs::path paper =
      MakePaper(RecordNumber(L"nitrate groundwater"), RecordNumber(L"Marchetti"));
  const fs::path formatted = home_.path() / "Formatted.docx";
  auto run = Word({paper.string(), "--addin", PENWISE_BUNDLE, "--run", "Format Bibliography",
                   "--save", formatted.string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // Holds the file's bytes from before the conversion, for the last check.
  const std::string before = FileText(formatted);
  // Makes sure there are fields to lose; otherwise a count of zero in the copy would prove
  // nothing.
  ASSERT_GT(pf::word::Application().open(formatted)->content()->fieldCount(), 0);

  // The user types at the start, leaves it unsaved and converts; OK to the copy's notice.
  const fs::path script = home_.path() / "convert.txt";
  // The steps run in order: caret to the start, the typed text, then the command. The space before
  // the line's end is part of the typed text and separates it from "Nitrate" in the expected copy.
  // No step saves the document.
  std::ofstream(script) << "caret at 0\ntype An edit not yet saved. \nrun Convert to Plain Text\n";
  const fs::path answers = home_.path() / "answers.txt";
  // The command shows a notice before it copies; this file presses its OK button for the
  // unattended run.
  std::ofstream(answers) << "button OK\n";
  const fs::path plain = home_.path() / "Plain.docx";
  auto convert = Word({formatted.string(), "--addin", PENWISE_BUNDLE, "--script", script.string(),
                       "--answers", answers.string(), "--save", plain.string()});
  ASSERT_EQ(convert.status, 0) << convert.out << convert.err;
  EXPECT_NE(convert.out.find("A copy of the document will be made"), std::string::npos)
      << convert.out;

  const Texts copy = Read(plain);
  // Searching backwards from position 0 can match only at 0, so this asks whether the body starts
  // with the edit.
  EXPECT_EQ(copy.body.rfind("An edit not yet saved. Nitrate in wells", 0), 0u) << copy.body;
  EXPECT_NE(copy.body.find("Haddad"), std::string::npos) << copy.body;
  EXPECT_NE(copy.notes.find("Marchetti"), std::string::npos) << copy.notes;
  pf::word::Application app;
  EXPECT_EQ(app.open(plain)->content()->fieldCount(), 0) << copy.body;
  // The document itself was neither saved nor changed on disk.
  EXPECT_EQ(FileText(formatted), before);
}

// Each run takes the document the one before it saved: formatted, then with a reference added to
// the group, then with a second group. The last checks therefore cover both insertions.
TEST_F(WordCommands, InsertCitationJoinsTheGroupAtTheCaretAndIsFormatted) {
  MakeLibrary();
  Start();
  const fs::path paper =
      MakePaper(RecordNumber(L"nitrate groundwater"), RecordNumber(L"Marchetti"));
  const fs::path formatted = home_.path() / "Formatted.docx";
  ASSERT_EQ(Word({paper.string(), "--addin", PENWISE_BUNDLE, "--run", "Format Bibliography",
                  "--save", formatted.string()})
                .status,
            0);
  // The caret just after the formatted citation: the chosen reference joins its group.
  const fs::path inserted = home_.path() / "Inserted.docx";
  // The text searched for ends before the citation's closing bracket, so the caret is still within
  // the formatted group. What follows the colon in the command is the search that picks the
  // reference.
  auto run =
      Word({formatted.string(), "--addin", PENWISE_BUNDLE, "--caret-after", "Haddad et al., 2021",
            "--run", "Insert Citation:Marchetti", "--save", inserted.string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err << program_->out();
  const Texts after = Read(inserted);
  EXPECT_NE(after.body.find("(Haddad et al., 2021; Marchetti, 2016)"), std::string::npos)
      << after.body;
  EXPECT_EQ(after.body.find('{'), std::string::npos) << after.body;

  // At a caret in plain text the citation becomes a group of its own.
  const fs::path second = home_.path() / "Second.docx";
  // Works on the document that already has the joined group, and the last expectation checks that
  // this group is left as it was.
  run = Word({inserted.string(), "--addin", PENWISE_BUNDLE, "--caret-after", "second paragraph",
              "--run", "Insert Citation:nitrate groundwater", "--save", second.string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const Texts last = Read(second);
  // At a caret nothing is typed around it: the user's own spacing stays.
  EXPECT_NE(last.body.find("second paragraph(Haddad et al., 2021) ends"), std::string::npos)
      << last.body;
  EXPECT_NE(last.body.find("(Haddad et al., 2021; Marchetti, 2016) over"), std::string::npos)
      << last.body;
}

}  // namespace

namespace {

// A person typing into a formatted paper, with the program running: after a pause the typed
// citation is formatted and its reference joins the bibliography, with no command.
TEST_F(WordCommands, ATypedCitationIsFormattedWhenTheTypistPausesAndJoinsTheBibliography) {
  MakeLibrary();
  Start();
  const std::wstring haddad = RecordNumber(L"nitrate groundwater");
  const std::wstring marchetti = RecordNumber(L"Marchetti");
  ASSERT_NE(marchetti, L"?");
  const fs::path paper = home_.path() / "Paper.docx";
  std::ofstream(paper).close();
  {
    pf::word::Application app;
    auto doc = app.open(paper);
    doc->content()->setText(Utf16(L"Nitrate in wells rose sharply {Haddad, 2021 #" + haddad +
                                  L"} over ten years.\rThe second paragraph ends here."));
    doc->saveAs(paper);
  }
  const fs::path formatted = home_.path() / "Formatted.docx";
  auto run = Word({paper.string(), "--addin", PENWISE_BUNDLE, "--run", "Format Bibliography",
                   "--save", formatted.string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err << program_->out();
  // The second reference must be absent at this point, or finding it later would not show that
  // typing brought it in.
  ASSERT_EQ(Read(formatted).body.find("Marchetti"), std::string::npos);

  const fs::path typed = home_.path() / "Typed.docx";
  // The scan starts a second after the last keystroke; the rest of the pause is room for the
  // program's answer on a busy machine.
  const fs::path script = home_.path() / "typing.txt";
  // Two spaces follow "type": one ends the command's name and the other is typed, which gives the
  // space in "second paragraph (Marchetti" below. The save comes after the pause and inside the
  // script, so the file shows what the scan did with no command run.
  std::ofstream(script) << "keystroke 0.02\ncaret after second paragraph\n"
                        << "type  {Marchetti, 2016 #"
                        << std::string(marchetti.begin(), marchetti.end()) << "}\n"
                        << "pause 6\nsave " << typed.string() << "\n";
  run = Word({formatted.string(), "--addin", PENWISE_BUNDLE, "--script", script.string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err << program_->out();
  const Texts after = Read(typed);
  EXPECT_EQ(after.body.find('{'), std::string::npos) << after.body;
  const std::size_t cited = after.body.find("second paragraph (Marchetti");
  EXPECT_NE(cited, std::string::npos) << after.body;
  // Only the end of the sentence can be searched for, because the citation now stands in the
  // middle of it.
  const std::size_t list = after.body.find("ends here.");
  ASSERT_NE(list, std::string::npos) << after.body;
  const std::string bibliography = after.body.substr(list);
  EXPECT_NE(bibliography.find("Haddad"), std::string::npos) << after.body;
  EXPECT_NE(bibliography.find("Marchetti"), std::string::npos) << "the bibliography grew";

  // The records embedded in the citations go to the open library, which holds them already:
  // the program answers for each citation and the document keeps its records.
  run = Word({typed.string(), "--addin", PENWISE_BUNDLE, "--run", "Export to Refloom", "--save",
              (home_.path() / "Exported.docx").string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err << program_->out();
  const std::string said = run.out + run.err;
  EXPECT_NE(said.find("The references embedded in the document were exported."), std::string::npos)
      << said;
  // Exporting must not touch the text: the body has to equal the one saved before it.
  EXPECT_EQ(Read(home_.path() / "Exported.docx").body, after.body);
}

}  // namespace

namespace {

// A form with content controls, made by LibreOffice, with the locks and the plain-text
// control the word processor writes: the add-in inserts no citation inside a control that
// cannot take one, and the controls come back from the document as they were.
TEST_F(WordCommands, InsertCitationIsRefusedInsideAControlThatCannotTakeOneAndTheControlsStay) {
  MakeLibrary();
  Start();
  const fs::path data = fs::path(REFLOOM_SOURCE_DIR) / "platform/word/tests/data";
  fs::copy_file(data / "content_controls.fodt", home_.path() / "content_controls.fodt");
  const std::string convert = pf::test::officeCommand(home_.path() / "profile") +
                              " --convert-to docx --outdir '" + home_.path().string() + "' '" +
                              (home_.path() / "content_controls.fodt").string() +
                              "' >/dev/null 2>&1";
  // On a loaded machine LibreOffice now and then ends at its start without converting.
  for (int attempt = 0; attempt < 2 && !fs::exists(home_.path() / "content_controls.docx");
       ++attempt)
    (void)std::system(convert.c_str());
  // The converter's exit status is dropped in the loop above, so the presence of the file decides
  // whether the form could be made.
  ASSERT_TRUE(fs::exists(home_.path() / "content_controls.docx"));
  const fs::path form = home_.path() / "Form.docx";
  // Runs the data folder's helper script in one of two ways: with an input and an output path it
  // makes the form, and with --dump it prints a document's content controls.
  auto python = [&](const std::vector<std::string>& args) {
    std::vector<std::string> all = {"/usr/bin/python3", (data / "content_controls.py").string()};
    all.insert(all.end(), args.begin(), args.end());
    return programtest::RunProgram(all);
  };
  ASSERT_EQ(python({(home_.path() / "content_controls.docx").string(), form.string()}).status, 0);
  // The controls before any insertion, against which a later dump is compared.
  const std::string controls = python({"--dump", form.string()}).out;
  ASSERT_FALSE(controls.empty());
  // Takes the document's main XML out of the package, so the comparison is of the content and not
  // of the archive's bytes.
  auto mainPart = [](const fs::path& docx) {
    return programtest::RunProgram({"/usr/bin/unzip", "-p", docx.string(), "word/document.xml"})
        .out;
  };

  // A place for the caret and the message expected there. An empty message means the insertion
  // must succeed.
  struct Case {
    const char* caretAfter;
    std::string shown;  // the refusal, or empty where the citation goes in
  };
  // The first three places lie in controls that refuse a citation, two for being plain text and
  // one for being locked; the fourth touches a field. The last two accept one, the first of them
  // inside a rich-text control.
  const std::vector<Case> cases = {
      {"Tamsin", "Citations cannot be inserted into a plain-text content control."},
      {"2021-03", "Citations cannot be inserted into a plain-text content control."},
      {"Dana Okafor", "Citations cannot be inserted into a locked content control."},
      {"(Vantreight", "Citations cannot be inserted here: the insertion point overlaps a field."},
      {"notes on the", ""},
      {"Marlow Creek", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caretAfter);
    // Overwritten on each pass. Every pass reads the untouched form, so no case depends on
    // another.
    const fs::path out = home_.path() / "Out.docx";
    auto run = Word({form.string(), "--addin", PENWISE_BUNDLE, "--caret-after", c.caretAfter,
                     "--run", "Insert Citation:Marchetti", "--save", out.string()});
    // A refusal also ends with status 0, so it has to be recognised by the message in the output.
    ASSERT_EQ(run.status, 0) << run.out << run.err << program_->out();
    const std::string said = run.out + run.err;
    const std::string body = Read(out).body;
    if (!c.shown.empty()) {
      EXPECT_NE(said.find(c.shown), std::string::npos) << said;
      // Compared with == inside EXPECT_TRUE, which keeps two whole XML texts out of a failure's
      // message.
      EXPECT_TRUE(mainPart(out) == mainPart(form)) << "a refusal leaves the text as it was read";
      continue;
    }
    // These words begin all the refusals in the table, so their absence rules out each one.
    EXPECT_EQ(said.find("Citations cannot be inserted"), std::string::npos) << said;
    const std::string cited = std::string(c.caretAfter) + "(Marchetti, 2016)";
    EXPECT_NE(body.find(cited), std::string::npos) << body;
    if (std::string(c.caretAfter) == "notes on the") {
      // Inside a rich-text control the citation joins the control's content.
      EXPECT_NE(python({"--dump", out.string()}).out.find("Marchetti"), std::string::npos);
    } else {
      // Here the citation lands outside the controls' content, so the dump must be the same as
      // before, character for character.
      EXPECT_EQ(python({"--dump", out.string()}).out, controls);
    }
  }
}

}  // namespace

namespace {

// What the README tells a user to run: the help lists the add-in's commands by the labels of
// their buttons, and the one it cites with runs by that label.
TEST_F(WordCommands, TheHelpListsTheAddinsCommandsByTheirLabelsAndTheFormsOfAnswers) {
  // The help is asked for before a library exists or the program runs; it needs the add-in alone.
  auto help = Word({"--help", "--addin", PENWISE_BUNDLE});
  ASSERT_EQ(help.status, 0) << help.out << help.err;
  for (const char* piece :
       {"--answers FILE", "button TITLE", "Insert Citation", "Insert Selected Citations",
        "Format Bibliography", "Unformat Citations", "Convert to Plain Text", "Insert Note"})
    EXPECT_NE(help.out.find(piece), std::string::npos) << piece << "\n" << help.out;

  MakeLibrary();
  Start();
  const fs::path paper = MakePlainPaper();
  const fs::path cited = home_.path() / "Cited.docx";
  // The caret stands directly behind "sharply", and the citation is expected there with no space
  // added.
  auto run = Word({paper.string(), "--addin", PENWISE_BUNDLE, "--caret-after", "rose sharply",
                   "--run", "Insert Citation:nitrate groundwater", "--save", cited.string()});
  ASSERT_EQ(run.status, 0) << run.out << run.err << program_->out();
  EXPECT_NE(Read(cited).body.find("rose sharply(Haddad et al., 2021) over"), std::string::npos)
      << Read(cited).body;
}

}  // namespace

namespace {

// The add-in's own windows, answered as a person would: a search, two references chosen from
// its table and inserted; the citations reordered and given a prefix; another output style
// chosen in the style browser; a reference moved into a new category, which the bibliography
// follows. Each window's steps end in a screenshot, which a display keeps in `shots` (named
// after the window) and which is left out without one.
class WordDialogs : public WordCommands {
 protected:
  // Runs four commands in a chain, each on the document the last one saved: insert, reorder,
  // restyle, categorise. A step that goes wrong therefore shows up in the later ones too. The
  // headless test and the display test share it, so the same answers and the same results must
  // hold in both.
  void AnswerTheAddinsWindows(const fs::path& shots) {
    MakeLibrary();
    Start();
    const fs::path paper = MakePlainPaper();
    // Each run: the steps, the document it saves, and what its steps showed.
    auto answer = [this](const fs::path& in, const char* command, const std::string& steps,
                         const fs::path& out) {
      // One file, rewritten for each command.
      const fs::path answers = home_.path() / "answers.txt";
      std::ofstream(answers) << steps;
      // The caret goes behind the same words each time. Once the citation is inserted, that is the
      // place where it begins.
      auto run = Word({in.string(), "--addin", PENWISE_BUNDLE, "--caret-after", "rose sharply",
                       "--run", command, "--answers", answers.string(), "--save", out.string()});
      EXPECT_EQ(run.status, 0) << run.out << run.err << program_->out();
      return run.out;
    };
    // Returns what one step printed, from its mark to the next line that starts with "step ", or
    // to the end. In "step show results: row 1\nstep ..." the mark is 19 characters and the next
    // step is at 24, so 24 - 0 - 19 = 5 characters, "row 1", come back. If a step occurs twice,
    // the first one's output is returned.
    auto shown = [](const std::string& out, const std::string& step) {
      const std::string mark = "step " + step + ": ";
      const std::size_t at = out.find(mark);
      if (at == std::string::npos) return std::string();
      const std::size_t end = out.find("\nstep ", at);
      return out.substr(at + mark.size(), end == std::string::npos ? end : end - at - mark.size());
    };

    const fs::path cited = home_.path() / "Cited.docx";
    // The results are shown before anything is selected, to see the starting selection. Row 2 is
    // then selected alone for the preview, and rows 1 and 2 together for the insertion.
    std::string out = answer(paper, "Insert Citation",
                             "dialog SearchDlg.FindCitations\n"
                             "type search in\n"
                             "show results\n"
                             "select results 2\n"
                             "show preview\n"
                             "screenshot " +
                                 (shots / "find-and-insert.png").string() +
                                 "\n"
                                 "select results 1,2\n"
                                 "click Insert\n",
                             cited);
    const std::string rows = shown(out, "show results");
    // Sorted by author, the first row selected at once.
    EXPECT_NE(rows.find("row 1*: Haddad, Rami"), std::string::npos) << out;
    EXPECT_NE(rows.find("row 2: Nguyen, Thi Lan | 2023"), std::string::npos) << out;
    // The selected reference's fields under their labels.
    const std::string preview = shown(out, "show preview");
    // With row 2 alone selected, the preview must hold that reference and nothing of row 1.
    EXPECT_NE(preview.find("Author\tNguyen, Thi Lan"), std::string::npos) << preview;
    EXPECT_EQ(preview.find("Haddad"), std::string::npos) << preview;
    EXPECT_NE(Read(cited).body.find("rose sharply(Haddad et al., 2021; Nguyen, 2023) over"),
              std::string::npos)
        << Read(cited).body;

    const fs::path edited = home_.path() / "Edited.docx";
    // Row 3 is the Nguyen citation: moved up it comes first, and the prefix goes to it because it
    // is still selected. The quotes in the type step keep the space after "see".
    out = answer(cited, "Edit Citations",
                 "dialog EditCitationDialog\n"
                 "show citations\n"
                 "select citations 3\n"
                 "click up.2\n"
                 "type prefix \"see \"\n"
                 "show citations\n"
                 "screenshot " +
                     (shots / "edit-citations.png").string() +
                     "\n"
                     "click OK\n",
                 edited);
    // This is the first of the two listings, taken before the move; the new order is checked in
    // the saved text.
    EXPECT_NE(shown(out, "show citations").find("Haddad"), std::string::npos) << out;
    EXPECT_NE(Read(edited).body.find("(see Nguyen, 2023; Haddad et al., 2021)"), std::string::npos)
        << Read(edited).body;

    const fs::path restyled = home_.path() / "Restyled.docx";
    // Steps are grouped by window and not by time. Browse opens the style browser, whose steps
    // stand in the second group, and "show style" in the first group runs after the browser has
    // closed, which is why it reports the style chosen there.
    out = answer(edited, "Bibliography Settings",
                 "dialog FormatBibliographyDialog\n"
                 "screenshot " +
                     (shots / "format-bibliography.png").string() +
                     "\n"
                     "click Browse\n"
                     "show style\n"
                     "click OK\n"
                     "dialog StyleBrowserDialog\n"
                     "show styles\n"
                     "select styles 7\n"
                     "screenshot " +
                     (shots / "style-browser.png").string() +
                     "\n"
                     "click Choose\n",
                 restyled);
    // Ties the row number used in the steps to the style's name; if the list of styles changes,
    // this check tells which row was chosen.
    EXPECT_NE(shown(out, "show styles").find("row 7: Numbered"), std::string::npos) << out;
    EXPECT_EQ(shown(out, "show style").rfind("Numbered of [", 0), 0u) << out;
    const std::vector<std::string> numbered = Paragraphs(Read(restyled).body);
    ASSERT_GE(numbered.size(), 3u) << Read(restyled).body;
    // Shows that the author and year form is gone from the sentence. What stands in its place is
    // not checked.
    EXPECT_EQ(numbered[0].find("(Haddad et al., 2021"), std::string::npos) << numbered[0];

    const fs::path categorised = home_.path() / "Categorised.docx";
    // The new category appears as row 7. Row 2 is selected first so that its references are
    // listed, and the first of them is dragged to the new row; selecting row 7 then lists what
    // arrived.
    out = answer(restyled, "Configure Categories",
                 "dialog BibliographyCategoriesConfigureDlg\n"
                 "click addCategory\n"
                 "type categoryName Methods\n"
                 "select categories 2\n"
                 "drag records 1 to categories 7\n"
                 "select categories 7\n"
                 "show records\n"
                 "screenshot " +
                     (shots / "configure-categories.png").string() +
                     "\n"
                     "click OK\n",
                 categorised);
    EXPECT_NE(shown(out, "show records").find("Haddad"), std::string::npos) << out;
    // The other reference must not have moved along with the dragged one.
    EXPECT_EQ(shown(out, "show records").find("Nguyen"), std::string::npos) << out;
    // The new category heads the bibliography with its one reference; the other follows.
    const std::vector<std::string> lines = Paragraphs(Read(categorised).body);
    // Looks for a whole paragraph equal to the category's name, so the word inside an entry would
    // not pass as the heading.
    const auto heading = std::find(lines.begin(), lines.end(), "Methods");
    ASSERT_NE(heading, lines.end()) << Read(categorised).body;
    // The two paragraphs after the heading are read next, so they must exist.
    ASSERT_LT(heading + 2, lines.end()) << Read(categorised).body;
    EXPECT_NE(heading[1].find("Haddad"), std::string::npos) << Read(categorised).body;
    EXPECT_NE(heading[2].find("Nguyen"), std::string::npos) << Read(categorised).body;
  }

  // The same file names as in the screenshot steps above; a picture added or renamed there has to
  // be changed here too, or the two tests below would not look for it.
  static constexpr const char* kShots[] = {"find-and-insert.png", "edit-citations.png",
                                           "format-bibliography.png", "style-browser.png",
                                           "configure-categories.png"};
};

// Headless, the steps answer the windows' models.
TEST_F(WordDialogs, ThePersonFindsReordersRestylesAndCategorisesThroughTheAddinsWindows) {
  pf::test::ScopedEnv env;
  env.set("DISPLAY", nullptr);
  // The folder is not created, as nothing is expected to be written into it.
  const fs::path shots = home_.path() / "shots";
  AnswerTheAddinsWindows(shots);
  for (const char* shot : kShots)
    EXPECT_FALSE(fs::exists(shots / shot)) << shot << ": nothing is drawn without a display";
}

#ifdef REFLOOM_WITH_DISPLAY
// On a display wordhost draws the add-in's windows, and the steps click and type on them.
TEST_F(WordDialogs, TheAddinsWindowsAreDrawnAndAnsweredOnTheDisplay) {
  std::string why;
  if (!pf::qt::VirtualDisplay::ensure(&why)) GTEST_SKIP() << why;
  pf::test::ScopedEnv env;
  // Set before the shared steps for the same reason: the processes started there take the display
  // from the environment.
  env.set("DISPLAY", pf::qt::VirtualDisplay::name());
  const fs::path shots = fs::path(REFLOOM_BINARY_DIR) / "test-artifacts" / "word-dialogs";
  fs::create_directories(shots);
  // The folder outlives a run, so an old picture has to go first or it would pass for a new one.
  for (const char* shot : kShots)
    fs::remove(shots / shot);
  AnswerTheAddinsWindows(shots);
  // The size of a missing file would be an exception, so it counts as 0 and fails the comparison.
  // The lower bound also fails a file that exists but holds next to nothing.
  for (const char* shot : kShots)
    EXPECT_GT(fs::exists(shots / shot) ? fs::file_size(shots / shot) : 0u, 2000u) << shot;
}
#endif

}  // namespace
