// Documents made to harm the program that opens them: nesting deep enough to exhaust the
// stack, parts that expand to far more than the archive's size, and a link planted where
// a save puts its temporary file. Each is refused with a clear error, or written around.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pf/test/Command.h"
#include "pf/test/TempDir.h"
#include "pf/word/Application.h"
#include "pf/word/ComError.h"
#include "pf/word/Document.h"
#include "pf/word/Range.h"
#include "platform/word/src/Package.h"
#include "platform/word/src/Xml.h"

namespace pf::word {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMainNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

std::string documentXml(const std::string& body) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
             "<w:document xmlns:w=\"") +
         kMainNs + "\"><w:body>" + body + "</w:body></w:document>";
}

// Tables nested in the first cell of each other, the innermost holding text.
std::string nestedTables(int depth) {
  std::string xml;
  for (int i = 0; i < depth; ++i)
    xml += "<w:tbl><w:tr><w:tc>";
  xml += "<w:p><w:r><w:t>deep</w:t></w:r></w:p>";
  for (int i = 0; i < depth; ++i)
    xml += "<w:p/></w:tc></w:tr></w:tbl>";
  return xml + "<w:p/>";
}

// A document whose main part is the given XML, written beside the others of a blank one.
fs::path writeDocx(const pf::test::TempDir& dir, const std::string& name, const std::string& xml) {
  const fs::path blank = dir / "blank.docx";
  if (!fs::exists(blank)) {
    Application app;
    app.add()->saveAs(blank);
  }
  auto pkg = detail::Package::read(blank, nullptr);
  EXPECT_TRUE(pkg);
  pkg->setBytes(pkg->mainPart(), xml);
  const fs::path out = dir / name;
  EXPECT_TRUE(pkg->write(out, nullptr));
  return out;
}

TEST(HostileDocument, WordhostRefusesDeepNestingAndPartsThatExpandTooFar) {
  pf::test::TempDir dir{"pfword-hostile"};
  struct Case {
    const char* name;
    std::string xml;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"ten thousand nested tables", documentXml(nestedTables(10000)),
       "elements nested more than 512 deep"},
      // 65 MB of empty paragraphs, a few hundred kilobytes in the archive.
      {"a main part of 65 MB", documentXml(std::string(65u << 20, ' ')),
       "part word/document.xml expands to more than 64 MB"},
  };
  using pf::test::shellQuoted;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path in = writeDocx(dir, "in.docx", c.xml);
    const fs::path out = dir / "out.docx";
    const auto r = pf::test::runCommand(std::string(WORDHOST) + " " + shellQuoted(in.string()) +
                                        " --save " + shellQuoted(out.string()) + " 2>&1");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST(HostileDocument, TablesNestedWithinTheLimitOpenSaveAndOpenAgain) {
  pf::test::TempDir dir{"pfword-hostile"};
  // Three elements a table, below the document and its body.
  const fs::path in = writeDocx(dir, "nested.docx", documentXml(nestedTables(160)));
  Application app;
  auto doc = app.open(in);
  EXPECT_NE(doc->content()->text().find(u"deep"), std::u16string::npos);
  doc->content()->insertAfter(u"Edited.");
  doc->saveAs(dir / "saved.docx");
  doc->close();
  auto again = app.open(dir / "saved.docx");
  EXPECT_NE(again->content()->text().find(u"deep"), std::u16string::npos);
  EXPECT_NE(again->content()->text().find(u"Edited."), std::u16string::npos);
}

// A story's part is written from its story, so its tree keeps nothing of the story once it
// is read; a part that its relationships name for several stories (the main part as a header
// and as the notes) keeps its tree, opens, takes an edit and saves as before.
TEST(HostileDocument, APartNamedForSeveralStoriesOpensTakesAnEditAndSaves) {
  pf::test::TempDir dir{"pfword-hostile"};
  Application app;
  const fs::path blank = dir / "blank.docx";
  app.add()->saveAs(blank);
  auto pkg = detail::Package::read(blank, nullptr);
  ASSERT_TRUE(pkg);
  const std::string main = pkg->mainPart();
  const std::string name = main.substr(main.rfind('/') + 1);
  const std::string header =
      pkg->addRelationship(main, std::string(detail::kRelBase) + "header", name);
  pkg->addRelationship(main, std::string(detail::kRelBase) + "footnotes", name);
  pkg->setBytes(main, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "<w:document xmlns:w=\"") +
                          kMainNs +
                          "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/"
                          "2006/relationships\"><w:body><w:p><w:r><w:t>Body</w:t></w:r></w:p>"
                          "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"" +
                          header + "\"/></w:sectPr></w:body></w:document>");
  const fs::path in = dir / "shared.docx", out = dir / "saved.docx";
  ASSERT_TRUE(pkg->write(in, nullptr));
  auto doc = app.open(in);
  doc->content()->insertAfter(u"Edited.");
  const std::u16string text = doc->content()->text();
  EXPECT_NE(text.find(u"BodyEdited."), std::u16string::npos);
  doc->saveAs(out);
  doc->close();
  EXPECT_EQ(app.open(out)->content()->text(), text);
}

TEST(HostileDocument, ATreeStopsAtItsLimitsWhateverTheBytesHold) {
  struct Case {
    const char* name;
    std::string xml;
    bool parsed;
    bool overLimit;
  };
  auto repeated = [](const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
      out += piece;
    return out;
  };
  // At most 8 deep and 20 nodes.
  const xml::ParseLimits limits{8, 20};
  const std::vector<Case> cases = {
      {"as deep as allowed", repeated("<a>", 8) + repeated("</a>", 8), true, false},
      {"one deeper", repeated("<a>", 9) + repeated("</a>", 9), false, true},
      {"as many nodes as allowed", "<r>" + repeated("<e/>", 19) + "</r>", true, false},
      {"attributes count as nodes", "<r a='1' b='2'>" + repeated("<e/>", 18) + "</r>", false, true},
      {"texts count as nodes", "<r>" + repeated("<e/>t", 10) + "</r>", false, true},
      {"malformed is no limit", "<r><e></r>", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    xml::ParseOutcome outcome;
    auto doc = xml::parse(c.xml, limits, outcome);
    EXPECT_EQ(doc.has_value(), c.parsed) << outcome.error;
    EXPECT_EQ(outcome.overLimit, c.overLimit) << outcome.error;
    EXPECT_EQ(outcome.error.empty(), c.parsed);
  }
}

TEST(HostileDocument, ASaveWritesNothingThroughALinkPlantedAtAForeseeableTemporaryName) {
  pf::test::TempDir dir{"pfword-hostile"};
  const fs::path victim = dir.write("victim.txt", "keep me");
  const fs::path out = dir / "out.docx";
  // Links at the names a save once used: the target's name and this process's id.
  fs::create_symlink(victim, out.string() + ".saving-" + std::to_string(::getpid()));
  fs::create_symlink(victim, out.string() + ".saving");
  Application app;
  auto doc = app.add();
  doc->content()->setText(u"Saved safely");
  doc->saveAs(out);
  EXPECT_EQ(pf::test::readFile(victim), "keep me");
  doc->close();
  EXPECT_EQ(app.open(out)->content()->text(), u"Saved safely\r");
  // Nothing of the save is left beside the document but the planted links.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 4);
  // A new file has the permissions the process's mask gives, as any file it makes.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

}  // namespace
}  // namespace pf::word
