/*
 * Checks the warning shown for a retracted publication, from its text to its place in a window.
 * The first two tests build attributed text, from reasons plus a link and from bracket markup, and
 * compare the plain string and the links that LinksOf reads back. The last test drives a split
 * view controller through hiding, showing twice and hiding again, and looks at its items after the
 * steps. The pf objects in a test are made after its TestRuntime, so they are destroyed before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/references/Window/Panel/RetractionWatchWarning.h"
#include "app/references/Window/Panel/RetractionWatchWarningViewController.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/TextView.h"

namespace {

// The links of a text as "label->address", in order.
std::vector<std::string> LinksOf(const pf::AttributedString& text) {
  std::vector<std::string> links;
  text.enumerateAttribute(
      pf::LinkAttributeName, pf::Range{0, text.length()},
      [&](const pf::Value& value, pf::Range range, bool&) {
        // A run whose link value is not a string adds nothing to the list, so the tests compare
        // string addresses only.
        if (const std::string* address = value.ifString())
          links.push_back(text.substring(range).string().displayUtf8() + "->" + *address);
      });
  return links;
}

TEST(RetractionWarningText, ReasonsAndLinksMakeTheHeaderTheListAndReadMore) {
  pf::test::TestRuntime runtime;
  const std::string site = RetractionWatchWarning::kSiteAddress;
  const std::string longHeader =
      "This publication is indexed by Retraction Watch and has been retracted for the "
      "following reasons:";
  const std::string shortHeader = "This publication is indexed by Retraction Watch.";
  struct Case {
    const char16_t* reasons;
    const char16_t* link;
    std::string text;
    std::vector<std::string> links;
  } cases[] = {
      {u"Plagiarism\rFabrication",
       u"https://notices.example/42",
       longHeader + "\n\n - Plagiarism\n - Fabrication\n\nRead more",
       {"Read more->https://notices.example/42"}},
      // An empty piece between two carriage returns is dropped.
      {u"Plagiarism\r\rFabrication\r",
       u"https://notices.example/42",
       longHeader + "\n\n - Plagiarism\n - Fabrication\n\nRead more",
       {"Read more->https://notices.example/42"}},
      // Without a link of its own the header links the name to the site.
      {u"Plagiarism", u"", longHeader + "\n\n - Plagiarism", {"Retraction Watch->" + site}},
      {u"",
       u"https://notices.example/7",
       shortHeader + "\n\nRead more",
       {"Read more->https://notices.example/7"}},
      {u"", u"", shortHeader, {"Retraction Watch->" + site}},
  };
  for (const Case& c : cases) {
    pf::Ref<pf::AttributedString> warning =
        RetractionWatchWarning::formattedRetractionWarning_readMoreLink(pf::String(c.reasons),
                                                                        pf::String(c.link));
    EXPECT_EQ(warning->string().displayUtf8(), c.text);
    EXPECT_EQ(LinksOf(*warning), c.links) << c.text;
  }
}

TEST(RetractionWarningText, EveryMarkupBecomesItsLinkAndTheTextBetweenStays) {
  pf::test::TestRuntime runtime;
  struct Case {
    const char16_t* text;
    std::string plain;
    std::vector<std::string> links;
  } cases[] = {
      {u"See [one|https://a.example] and [two|https://b.example]!",
       "See one and two!",
       {"one->https://a.example", "two->https://b.example"}},
      {u"[x|y][z|w]", "xz", {"x->y", "z->w"}},
      // Not markup: no bar, an empty label or address, an unclosed bracket.
      {u"[plain] [|https://c.example] [label|] [open|https://d.example",
       "[plain] [|https://c.example] [label|] [open|https://d.example",
       {}},
      {u"[a] then [b|https://e.example]", "[a] then b", {"b->https://e.example"}},
  };
  for (const Case& c : cases) {
    pf::Ref<pf::AttributedString> out = RetractionWatchWarning::encodeURL(pf::String(c.text));
    EXPECT_EQ(out->string().displayUtf8(), c.plain);
    EXPECT_EQ(LinksOf(*out), c.links) << c.plain;
  }
}

TEST(RetractionWarningBand, IsInsertedOnceAboveTheContentAndItsDividerStays) {
  pf::test::TestRuntime runtime;
  auto split = pf::make<RetractionWatchWarningSplitViewController>();
  auto content = pf::make<pf::ViewController>();
  content->setView(pf::make<pf::View>(pf::Rect(0, 0, 300, 200)));
  split->addSplitViewItem(pf::make<pf::SplitViewItem>(content));
  (void)split->view();
  // Hiding before anything was shown must leave the content item alone.
  split->hideRetractionWatchWarning();
  EXPECT_EQ(split->splitViewItems().size(), 1u);
  split->showRetractionWatchWarning_readMoreLink(pf::String(u"Error"), pf::String());
  // The second call must reuse the band: the count stays at two and the message now holds the new
  // reason.
  split->showRetractionWatchWarning_readMoreLink(pf::String(u"Misconduct"), pf::String());
  ASSERT_EQ(split->splitViewItems().size(), 2u);
  EXPECT_EQ(split->splitViewItems().front()->viewController(),
            split->retractionWatchWarningViewController());
  EXPECT_NE(split->retractionWatchWarningViewController()
                ->retractionMessage()
                ->string()
                .displayUtf8()
                .find(" - Misconduct"),
            std::string::npos);
  // With the band in front, divider 0 lies between it and the content, and no effective rectangle
  // comes back for it. Another index still gets one.
  EXPECT_FALSE(split->splitView_effectiveRect_forDrawnRect_ofDividerAtIndex(0));
  EXPECT_TRUE(split->splitView_effectiveRect_forDrawnRect_ofDividerAtIndex(1));
  split->hideRetractionWatchWarning();
  EXPECT_EQ(split->splitViewItems().size(), 1u);
  EXPECT_FALSE(split->isShowingWarning());
}

}  // namespace
