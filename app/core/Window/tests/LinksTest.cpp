/*
 * Checks the path of a link from plain text to the desktop: words are detected and marked with an
 * address, record links are rewritten to a gateway page, and opening runs through an opener that
 * accepts, asks or refuses. linksOf reduces a marked text to comparable pairs, and gatewayOf
 * builds expected addresses from the current preference. Opened addresses and files land in a
 * RecordingWorkspace, while a ScriptedUserAgent answers alerts, so an expectation must be queued
 * before the call that asks. Other tests cover the link built from a reference's fields, escaping,
 * and text fields that behave as links.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Controllers/ControllerURL.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Window/AttributedStringHyperlink.h"
#include "app/core/Window/OZAutoURLDetect.h"
#include "app/core/Window/OZLinkOpener.h"
#include "app/core/Window/OZURL.h"
#include "app/testsupport/RealEngine.h"
#include "foundation/Common/Preferences.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Color.h"
#include "pf/ui/TextField.h"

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
  // Words end at white space, so punctuation after an address stays in it, and the opening
  // parenthesis before a www name leaves a word that is not recognised. The address differs from
  // the word where a scheme is added or a character is escaped.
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
  // The range covers the five letters of "plain", a word detection would not mark itself, so the
  // pair can survive only if existing links are left in place.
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
  // The files must exist before the mode is set; 0755 makes run-me executable, which is what makes
  // it a program despite having no extension.
  for (auto& p : {inside, outside, script})
    std::ofstream(p) << "x";
  ::chmod(script.c_str(), 0755);
  auto fileURL = [](const std::filesystem::path& p) { return pf::Workspace::fileURL(p); };

  using O = OZLinkOpener::Outcome;
  EXPECT_EQ(OZLinkOpener::openLink("https://example.org/a", data), O::Opened);
  EXPECT_EQ(OZLinkOpener::openLink("mailto:ann@example.org", data), O::Opened);
  EXPECT_EQ(OZLinkOpener::openLink("ftp://ftp.example.org/f", data), O::Opened);
  // The doi is rewritten to a web address on the public resolver before it is opened, as the
  // recorded list shows.
  EXPECT_EQ(OZLinkOpener::openLink("doi:10.1000/182", data), O::Opened);
  // Refused links raise no alert: none is queued here, and the total further down is four. A file
  // address naming another host is refused as well, and so is text without a scheme.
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
  // This file was never created, so the question cannot depend on its mode bits.
  EXPECT_EQ(OZLinkOpener::openLink(fileURL(data / "Tool.desktop"), data), O::Declined);
  EXPECT_EQ(ws.openedFiles, (std::vector<std::filesystem::path>{inside, outside}));
  // Two alerts came for outside, then one for the script and one for the .desktop file, so index 2
  // is the script's.
  ASSERT_EQ(agent.asked().size(), 4u);
  EXPECT_NE(agent.asked()[2].messageText.find("program or script"), std::string::npos);
}

// The gateway address of a record in the citation index, as the preference sets its base.
std::string gatewayOf(const std::string& database, const std::string& id) {
  const std::wstring base =
      static_cast<const wchar_t*>(Common::Preferences::strLinksGatewayBaseUrl);
  return pf::String::fromWide(base).value_or(pf::String()).displayUtf8() +
         "?PageName=FullRecord&DestApp=" + database + "&KeyUT=" + id;
}

TEST_F(Links, CitationIndexRecordLinksPointAtTheGatewayOrGo) {
  ASSERT_EQ(OZURL::OrvikMarker().displayUtf8(), "ozlink:");
  struct Case {
    const char16_t* text;
    std::string address;
  };
  // The part before the colon names the database and the rest is the key; without a colon the
  // database is VTX, as for 000777.
  for (const Case& c : {Case{u"ozlink://VTX:000123", gatewayOf("VTX", "000123")},
                        Case{u"ozlink://000777", gatewayOf("VTX", "000777")},
                        Case{u"ozlink://MEDLINE:42", gatewayOf("MEDLINE", "42")},
                        // A value cannot add parameters of its own to the query.
                        Case{u"ozlink://VTX:1&DestApp=X", gatewayOf("VTX", "1%26DestApp%3DX")},
                        Case{u"no link here", "no link here"},
                        Case{u"ozlink: without slashes", "ozlink: without slashes"}}) {
    SCOPED_TRACE(pf::String(c.text).displayUtf8());
    EXPECT_EQ(OZURL::CheckForOrvikURL(pf::String(c.text)).displayUtf8(), c.address);
  }
  // Completion: the marker anywhere converts; a scheme of its own stays.
  EXPECT_EQ(OZURL::PrependSchemeToURL(pf::String(u"ozlink://VTX:9")).displayUtf8(),
            gatewayOf("VTX", "9"));
  EXPECT_EQ(OZURL::PrependSchemeToURL(pf::String(u"www.a.org")).displayUtf8(), "http://www.a.org");
  EXPECT_EQ(OZURL::PrependSchemeToURL(pf::String(u"news:www.a.org")).displayUtf8(),
            "news:www.a.org");
  // A colon after a slash belongs to the path and marks no scheme; a plus sign before the colon is
  // allowed in one.
  EXPECT_FALSE(OZURL::HasScheme(pf::String(u"www.a.org/x:y")));
  EXPECT_TRUE(OZURL::HasScheme(pf::String(u"svn+ssh://h")));

  // Detection marks the record link with its gateway address, other URLs as before.
  pf::AttributedString text{pf::String(u"Source ozlink://VTX:000123 and http://b.org")};
  OZAutoURLDetect::autoURLDetect(text);
  EXPECT_EQ(linksOf(text), (std::vector<std::pair<std::string, std::string>>{
                               {"ozlink://VTX:000123", gatewayOf("VTX", "000123")},
                               {"http://b.org", "http://b.org"}}));
  pf::AttributedString none{pf::String(u"just http://b.org")};
  EXPECT_FALSE(OZURL::KludgeOrvikUrls(none));
}

TEST_F(Links, StrippingRemovesRecordLinksWithUpToTwoLineFeeds) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  // In the first row the link goes with two of its three line feeds, leaving one besides the one
  // that follows Title. In the second both spaces around the first link stay, hence the double
  // space. The third shows that a bare marker is kept and does not stop the search for a later
  // link.
  for (const Case& c : {Case{u"Title\nozlink://VTX:1\n\n\nNext", u"Title\n\nNext"},
                        Case{u"a ozlink://VTX:1 b ozlink://2\nc", u"a  b c"},
                        Case{u"ozlink:\nozlink://VTX:3", u"ozlink:\n"},
                        Case{u"no links at all\n", u"no links at all\n"}, Case{u"", u""}}) {
    pf::AttributedString text{pf::String(c.in)};
    OZAutoURLDetect::stripOrvikUrls(text);
    EXPECT_EQ(text.string(), pf::String(c.out)) << pf::String(c.in).displayUtf8();
  }
}

TEST_F(Links, EveryLinkTheControllersLaunchGoesThroughTheOpenersChecks) {
  pf::test::RecordingWorkspace ws;
  pf::test::ScriptedUserAgent agent;
  // The launcher stays installed beyond this call, so the test takes it out again with nullptr at
  // its end.
  OZLinkOpener::installAsControllerLauncher();
  // The first link of a URL field, completed; a record link becomes its gateway page.
  GCU_LaunchURL(L"http://a.org/first\nhttp://b.org/second");
  GCU_LaunchURL(L"www.c.org");
  GCU_LaunchURL(L"ozlink://VTX:5 trailing words");
  GCU_LaunchURL(L"http://d.org/caf\u00e9");
  // Five calls give four addresses: an empty field opens nothing and raises no alert, as the count
  // of one alert below confirms.
  GCU_LaunchURL(L"");
  EXPECT_EQ(ws.openedURLs,
            (std::vector<std::string>{"http://a.org/first", "http://www.c.org",
                                      gatewayOf("VTX", "5"), "http://d.org/caf%C3%A9"}));
  // A link of any other scheme is not run; the user is told it could not be opened.
  agent.expect(Ask::alert().title("Refloom")).click("OK");
  GCU_LaunchURL(L"javascript:alert(1)");
  ASSERT_EQ(agent.asked().size(), 1u);
  EXPECT_NE(agent.asked()[0].messageText.find("javascript:alert(1)"), std::string::npos);
  EXPECT_EQ(ws.openedURLs.size(), 4u);
  SetControllerURLLauncher(nullptr);
}

// A reference's OpenURL link: the resolver, the template's leading part and its filled
// parameters in their fixed order, values escaped; opened as the user's links are.
TEST_F(Links, TheOpenURLLinkFillsTheTemplateFromTheReference) {
  ASSERT_TRUE(apptest::LoadRealEngine());
  pf::test::RecordingWorkspace ws;
  pf::test::ScriptedUserAgent agent;
  namespace P = Common::Preferences;
  using F = HVServices::Fields;
  P::strOpenURLPath = L"https://resolver.example.edu/openurl";
  // Left of the equals sign stands the resolver's name for a parameter; capitals on the right name
  // the value to fill in. au stands before first here but after it in the result, since the order
  // is not taken from the template.
  P::strOpenURLArguments =
      L"?sid=Refloom&fixed=1&au=AULAST&first=AUFIRST&sn=ISSN&bn=ISBN&at=ATITLE&jt=TITLE"
      L"&v=VOLUME&i=ISSUE&d=DATE&sp=SPAGE&ep=EPAGE";
  OZRecord r;
  r.SetReferenceType(17);
  // A carriage return separates the two authors; the link takes the first.
  r.SetField(F::kAuthor, CStyledString(L"Lindqvist, Maren\rOkafor, Tunde"));
  r.SetField(F::kTitle, CStyledString(L"Nitrate & soil"));
  r.SetField(F::kSecondaryTitle, CStyledString(L"Soil Letters"));
  r.SetField(F::kVolume, CStyledString(L"12"));
  r.SetField(F::kYear, CStyledString(L"2021"));
  r.SetField(F::kPages, CStyledString(L"101-110"));
  // The label in front is dropped and the number fills sn, while bn, which asks for an ISBN, gets
  // no parameter from this field.
  r.SetField(F::kIsbn, CStyledString(L"ISSN 1234-567x"));
  OZURL link(&r);
  link.FormatOpenURL();
  // The parameters in their fixed order, the first author's as the engine shows the name;
  // no issue: no parameter; a fixed parameter of the template is not carried over.
  const std::string made = link.link().displayUtf8();
  const std::string start = "https://resolver.example.edu/openurl?sid=Refloom&first=";
  ASSERT_EQ(made.rfind(start, 0), 0u) << made;
  // Searching for one unbroken string checks order and gaps together: nothing may stand between sn
  // and at, or between v and d, where bn and i would be. The pages 101-110 are split into sp and
  // ep.
  EXPECT_NE(made.find("&au=Lindqvist&sn=1234-567x&at=Nitrate%20%26%20soil&jt=Soil%20Letters"
                      "&v=12&d=2021&sp=101&ep=110"),
            std::string::npos)
      << made;
  EXPECT_EQ(made.find("fixed"), std::string::npos);
  EXPECT_EQ(made.find("Okafor"), std::string::npos) << "the first author only";
  link.DoOpenLink();
  ASSERT_EQ(ws.openedURLs.size(), 1u);
  EXPECT_EQ(ws.openedURLs[0], link.link().displayUtf8());

  // The parts the placeholders ask for.
  using D = pf::String;
  // A single page is a start without an end, so EPAGE comes back empty instead of repeating it.
  EXPECT_EQ(OZURL::ExtractData(D(u"55"), D(u"=SPAGE"), F::kPages), D(u"55"));
  EXPECT_EQ(OZURL::ExtractData(D(u"55"), D(u"=EPAGE"), F::kPages), D());
  // Once the leading X is gone the eight digits take positions 0 to 7, which puts the x at 8.
  EXPECT_EQ(OZURL::ExtractData(D(u"X12345678x-9"), D(u"=ISSN"), F::kIsbn), D(u"12345678x-9"))
      << "an X before position 8 goes, an x at position 8 stays";
  // Without a resolver there is no link, and nothing opens.
  P::strOpenURLPath = L"";
  OZURL(&r).DoOpenLink();
  EXPECT_EQ(ws.openedURLs.size(), 1u);
}

TEST_F(Links, EncodingEscapesWhatMayNotStandAndDecodingKeepsAmpersands) {
  // The space and the é, two bytes in UTF-8, are escaped by default, and the & because the second
  // argument names it; %41 is an escape already and is not encoded again.
  pf::String text(u"a b&c%41\u00e9");
  EXPECT_TRUE(OZURL::EncodeURL(text, pf::String(u"&")));
  EXPECT_EQ(text.displayUtf8(), "a%20b%26c%41%C3%A9");
  // Decoding works in place on the encoded text. Turning %26 back into & would let one value split
  // into two query parameters.
  EXPECT_TRUE(OZURL::DecodeURL(text));
  EXPECT_EQ(text.displayUtf8(), "a b%26cA\u00e9") << "escapes of & stay";
  pf::String empty;
  EXPECT_FALSE(OZURL::EncodeURL(empty));
  EXPECT_EQ(OZURL::ParseNextUrl(pf::String(u"http://a.org/x\nhttp://b.org")).displayUtf8(),
            "http://a.org/x");
}

TEST_F(Links, AHyperlinkTextReadsAsALinkOverItsWholeLength) {
  const pf::Url url = *pf::Url::parse("https://accounts.example.org/forgot");
  const pf::AttributedString link = AttributedStringHyperlink::hyperlinkFromString_withURL(
      pf::AttributedString(pf::String(u"Forgot your password?")), url);
  EXPECT_EQ(
      linksOf(link),
      (std::vector<std::pair<std::string, std::string>>{{"Forgot your password?", url.text()}}));
  pf::Range whole;
  EXPECT_EQ(link.attributeAt(pf::UnderlineStyleAttributeName, 0, &whole).integerValue(), 1);
  EXPECT_EQ(whole.length, link.length());
  EXPECT_EQ(link.attributeAt(pf::ForegroundColorAttributeName, 3).objectAs<pf::Color>(),
            pf::Color::named("linkColor"));
  EXPECT_EQ(
      AttributedStringHyperlink::hyperlinkFromString_withURL(pf::AttributedString(), url).length(),
      0u);
}

TEST_F(Links, AHyperlinkFieldOpensItsAddressWhenClicked) {
  pf::test::RecordingWorkspace ws;
  auto field = pf::make<pf::TextField>(pf::Rect(0, 0, 200, 22), pf::String(u"Forgot password?"));
  // Both are switched off so that the selectable state seen afterwards must come from
  // setHyperLinkTextField.
  field->setEditable(false);
  field->setSelectable(false);
  OZURL::setHyperLinkTextField(*field, pf::String(u"https://accounts.example.org/forgot"));
  EXPECT_TRUE(field->isSelectable());
  ASSERT_TRUE(field->attributedStringValue());
  EXPECT_EQ(field->stringValue().displayUtf8(), "Forgot password?");
  EXPECT_EQ(linksOf(*field->attributedStringValue()).size(), 1u);
  pf::Event click;
  click.type = pf::EventType::LeftMouseDown;
  click.x = 20;
  click.y = 10;
  click.clickCount = 1;
  field->mouseDown(click);
  EXPECT_EQ(ws.openedURLs, std::vector<std::string>{"https://accounts.example.org/forgot"});

  // Without an address the text only looks like a link.
  auto plain = pf::make<pf::TextField>(pf::Rect(0, 0, 200, 22), pf::String(u"No address"));
  plain->setEditable(false);
  // The field still gets an attributed text, which the next check dereferences, but without a link
  // attribute, so the same click adds no address.
  OZURL::setHyperLinkTextField(*plain, pf::String());
  EXPECT_TRUE(linksOf(*plain->attributedStringValue()).empty());
  plain->mouseDown(click);
  EXPECT_EQ(ws.openedURLs.size(), 1u);
}

}  // namespace
