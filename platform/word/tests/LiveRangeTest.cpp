// Ranges follow every edit: a table of inserts and deletes before, inside and after a
// range, in the main text and in a footnote.

#include <gtest/gtest.h>

#include "pf/word/Application.h"
#include "pf/word/Document.h"
#include "pf/word/Note.h"
#include "pf/word/Range.h"

namespace pf::word {
namespace {

struct Edit {
  const char* what;
  bool insert;
  std::int32_t at;          // offset from the story start the edit begins at
  std::int32_t length;      // characters deleted; inserts add "XY"
  std::int32_t start, end;  // where [10, 15) ends up
};

// The story text before each edit: "0123456789ABCDEFGHIJ" then its paragraph mark; the range
// under test covers "ABCDE" = [10, 15).
const Edit kEdits[] = {
    {"insert before", true, 3, 0, 12, 17},
    {"insert at start", true, 10, 0, 12, 17},
    {"insert inside", true, 12, 0, 10, 17},
    {"insert at end", true, 15, 0, 10, 15},
    {"insert after", true, 18, 0, 10, 15},
    {"delete before", false, 2, 3, 7, 12},
    {"delete overlapping start", false, 8, 4, 8, 11},
    {"delete inside", false, 11, 2, 10, 13},
    {"delete overlapping end", false, 13, 4, 10, 13},
    {"delete around", false, 9, 8, 9, 9},
    {"delete after", false, 16, 2, 10, 15},
};

void check(Document& doc, const RangePtr& story, const char* where) {
  for (const Edit& e : kEdits) {
    SCOPED_TRACE(std::string(where) + ": " + e.what);
    const std::int32_t base = story->start();
    auto whole = story->duplicate();
    whole->setText(u"0123456789ABCDEFGHIJ");
    auto r = doc.range(0, 0);
    r = whole->duplicate();
    r->setRange(base + 10, base + 15);
    ASSERT_EQ(r->text(), u"ABCDE");
    auto edit = whole->duplicate();
    edit->setRange(base + e.at, base + e.at + e.length);
    if (e.insert)
      edit->setText(u"XY");
    else
      edit->remove();
    EXPECT_EQ(r->start() - base, e.start);
    EXPECT_EQ(r->end() - base, e.end);
    // A collapsed range at the edit point moves past inserted text.
    auto point = whole->duplicate();
    point->setRange(base + 5, base + 5);
    auto at = whole->duplicate();
    at->setRange(base + 5, base + 5);
    at->setText(u"Q");
    EXPECT_EQ(point->start() - base, 6);
    EXPECT_EQ(point->end() - base, 6);
  }
}

TEST(LiveRanges, FollowEditsInTheMainText) {
  Application app;
  auto doc = app.add();
  auto body = doc->content();
  body->setRange(0, 0);
  check(*doc, body, "main text");
}

TEST(LiveRanges, FollowEditsInANote) {
  Application app;
  auto doc = app.add();
  doc->content()->setText(u"Body text");
  auto note = doc->addNote(StoryType::Footnotes, *doc->range(4, 4), u"");
  auto text = note->range();
  check(*doc, text, "footnote");
  // The main text did not move.
  EXPECT_EQ(doc->content()->text(), u"Body\x02 text\r");
}

TEST(LiveRanges, EditsOfOtherStoriesLeaveARangeAlone) {
  Application app;
  auto doc = app.add();
  doc->content()->setText(u"Alpha beta");
  auto r = doc->range(6, 10);
  auto note = doc->addNote(StoryType::Footnotes, *doc->range(5, 5), u"Note text");
  EXPECT_EQ(r->text(), u"beta");  // moved one on by the reference mark
  note->range()->setText(u"Changed");
  EXPECT_EQ(r->text(), u"beta");
  note->remove();
  EXPECT_EQ(r->text(), u"beta");
  EXPECT_EQ(doc->noteCount(StoryType::Footnotes), 0);
}

}  // namespace
}  // namespace pf::word
