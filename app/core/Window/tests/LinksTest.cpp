#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/core/Window/OZAutoURLDetect.h"
#include "app/core/Window/OZLinkOpener.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/AttributedString.h"

namespace {

using pf::test::Ask;

// The links of a text: (word, address) in order.
std::vector<std::pair<std::string, std::string>> linksOf(const pf::AttributedString& text) {
  std::vector<std::pair<std::string, std::string>> out;
  text.enumerateAttribute(pf::LinkAttributeName, pf::Range{0, text.length()},
                          [&](const pf::Value& v, pf::Range r, bool&) {
                            if (const std::string* s = v.ifString())
                              out.emplace_back(
                                  text.string().substring(r.location, r.length).displayUtf8(), *s);
                          });
  return out;
}

class Links : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime;
};

TEST_F(Links, URLWordsAndFilePathsAreMarkedWithTheirAbsoluteAddress) {
  using L = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    const char16_t* text;
    L links;
  };
  const Case cases[] = {
      {"one URL between words",
       u"see https://example.org/a?b=1 now",
       {{"https://example.org/a?b=1", "https://example.org/a?b=1"}}},
      {"a file path",
       u"pdf: file:///home/ann/Papers/Smith%202001.pdf.",
       {{"file:///home/ann/Papers/Smith%202001.pdf.",
         "file:///home/ann/Papers/Smith%202001.pdf."}}},
      {"accented path is percent-encoded",
       u"file:///home/ann/Café.pdf",
       {{"file:///home/ann/Café.pdf", "file:///home/ann/Caf%C3%A9.pdf"}}},
      {"mail link",
       u"write mailto:ann@example.org",
       {{"mailto:ann@example.org", "mailto:ann@example.org"}}},
      {"bare mail address is no link", u"ann@example.org", {}},
      {"www completed with http", u"(www.example.org)", {}},
      {"www word", u"www.example.org/x", {{"www.example.org/x", "http://www.example.org/x"}}},
      {"ftp word", u"ftp.example.org", {{"ftp.example.org", "ftp://ftp.example.org"}}},
      {"attached files never", u"attached-file://1/Smith.pdf", {}},
      {"trailing punctuation stays with the word",
       u"at https://example.org/x), then",
       {{"https://example.org/x),", "https://example.org/x),"}}},
      {"two links across a line break",
       u"http://a.org\nhttp://b.org",
       {{"http://a.org", "http://a.org"}, {"http://b.org", "http://b.org"}}},
      {"empty", u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pf::AttributedString text{pf::String(c.text)};
    OZAutoURLDetect::autoURLDetect(text);
    EXPECT_EQ(linksOf(text), c.links);
  }
  // Links already in the text stay.
  pf::AttributedString text{pf::String(u"plain http://x.org")};
  text.addAttribute(pf::LinkAttributeName, pf::Value("http://kept.org"), pf::Range{0, 5});
  OZAutoURLDetect::autoURLDetect(text);
  EXPECT_EQ(linksOf(text), (L{{"plain", "http://kept.org"}, {"http://x.org", "http://x.org"}}));
}

TEST_F(Links, OnlySafeSchemesOpenAndRiskyFilesAskFirst) {
  pf::test::RecordingWorkspace ws;
  pf::test::ScriptedUserAgent agent;
  pf::test::TempDir dir{"refloom-links"};
  auto data = dir / "My Library.Data";
  std::filesystem::create_directories(data / "PDF");
  auto inside = data / "PDF" / "paper.pdf";
  auto outside = dir / "elsewhere.pdf";
  auto script = data / "PDF" / "run-me";
  for (auto& p : {inside, outside, script})
    std::ofstream(p) << "x";
  ::chmod(script.c_str(), 0755);
  auto fileURL = [](const std::filesystem::path& p) { return pf::Workspace::fileURL(p); };

  using O = OZLinkOpener::Outcome;
  EXPECT_EQ(OZLinkOpener::openLink("https://example.org/a", data), O::Opened);
  EXPECT_EQ(OZLinkOpener::openLink("mailto:ann@example.org", data), O::Opened);
  EXPECT_EQ(OZLinkOpener::openLink("ftp://ftp.example.org/f", data), O::Opened);
  EXPECT_EQ(OZLinkOpener::openLink("doi:10.1000/182", data), O::Opened);
  for (const char* refused : {"javascript:alert(1)", "smb://host/share", "x-custom:run",
                              "file://otherhost/etc/passwd", "not a link"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(OZLinkOpener::openLink(refused, data), O::Refused);
  }
  EXPECT_EQ(OZLinkOpener::openLink(fileURL(inside), data), O::Opened);  // no question
  EXPECT_EQ(ws.openedURLs,
            (std::vector<std::string>{"https://example.org/a", "mailto:ann@example.org",
                                      "ftp://ftp.example.org/f", "https://doi.org/10.1000/182"}));

  agent.expect(Ask::alert().title("Refloom")).click("Cancel");
  EXPECT_EQ(OZLinkOpener::openLink(fileURL(outside), data), O::Declined);
  agent.expect(Ask::alert().title("Refloom")).click("Open");
  EXPECT_EQ(OZLinkOpener::openLink(fileURL(outside), data), O::Opened);
  agent.expect(Ask::alert().title("Refloom")).click("Cancel");
  EXPECT_EQ(OZLinkOpener::openLink(fileURL(script), data), O::Declined);  // inside, but a program
  agent.expect(Ask::alert().title("Refloom")).click("Cancel");
  EXPECT_EQ(OZLinkOpener::openLink(fileURL(data / "Tool.desktop"), data), O::Declined);
  EXPECT_EQ(ws.openedFiles, (std::vector<std::filesystem::path>{inside, outside}));
  ASSERT_EQ(agent.asked().size(), 4u);
  EXPECT_NE(agent.asked()[2].messageText.find("program or script"), std::string::npos);
}

}  // namespace
