#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pf/Event.h"
#include "pf/Runtime.h"
#include "pf/qt/Display.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Font.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/RenderHook.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"
#include "platform/qt/tests/OnScreenFixture.h"

namespace {

namespace fs = std::filesystem;

// A field and a text view on a real (virtual) display, edited with the toolkit's own mouse
// and key events; the model's text and selection are checked.
class TextEditingOnScreenTest : public pf::qt::test::OnScreenFixture {
 protected:
  TextEditingOnScreenTest() : OnScreenFixture("refloom-editing") {}

  void SetUp() override {
    OnScreenFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    window = pf::make<pf::Window>(pf::Rect{120, 220, 500, 240});
    window->setTitle(u"Editing");
    window->setContentView(pf::make<pf::View>(pf::Rect{0, 0, 500, 240}));
    field = pf::make<pf::TextField>(pf::Rect{20, 196, 300, 24});
    view = pf::make<pf::TextView>(pf::Rect{20, 20, 440, 150});
    window->contentView()->addSubviews({field, view});
    show(*window);
  }

  // Where the display draws the insertion point before character i of v's text: the middle
  // of its line, in the window's coordinates.
  pf::Point placeOf(pf::View& v, std::size_t i) {
    display->processEvents();
    pf::RenderHook* hook = pf::RenderHook::current();
    EXPECT_TRUE(hook);
    std::optional<pf::Rect> r = hook ? hook->insertionPointRect(v, i) : std::nullopt;
    EXPECT_TRUE(r) << "no layout for the view";
    if (!r) return pf::Point{};
    return v.convertPointTo(pf::Point{r->minX(), r->minY() + r->height() / 2}, nullptr);
  }
  pf::Range selectionOf(const pf::View& v) const {
    if (auto* f = dynamic_cast<const pf::TextField*>(&v)) return f->selectedRange();
    return static_cast<const pf::TextView&>(v).selectedRange();
  }
  bool waitForSelection(const pf::View& v, pf::Range range) {
    return display->runUntil([&] { return selectionOf(v) == range; }, 5);
  }
  void screenshot(const std::string& name) {
    const fs::path png = fs::path(REFLOOM_BINARY_DIR) / "test-artifacts" / name;
    fs::create_directories(png.parent_path());
    EXPECT_TRUE(display->writeScreenshot(*window, png.string()));
  }

  pf::Ref<pf::TextField> field;
  pf::Ref<pf::TextView> view;
};

TEST_F(TextEditingOnScreenTest, AClickInAWordOfAFieldPlacesTheInsertionPointThere) {
  field->setStringValue(u"Coastal erosion");
  // A click a little right of where "Coast" ends lands between "t" and "a".
  pf::Point at = placeOf(*field, 5);
  ASSERT_TRUE(display->click(*window, pf::Point{at.x + 1, at.y}));
  ASSERT_TRUE(waitForSelection(*field, pf::Range{5, 0}))
      << field->selectedRange().location << "+" << field->selectedRange().length;
  ASSERT_TRUE(display->type(*window, u"line"));
  ASSERT_TRUE(display->runUntil([&] {
    return field->stringValue() == pf::String(u"Coastlineal erosion");
  })) << field->stringValue().displayUtf8();

  // Shift with the arrow keys selects; what is typed replaces the selection, and the
  // selection is drawn in its colour.
  // The middle of the space after "al", where no glyph is drawn.
  const pf::Point a = placeOf(*field, 11), b = placeOf(*field, 12);
  const pf::Point space{(a.x + b.x) / 2, a.y};
  const auto before = display->shownColorAt(*window, space);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(display->pressKey(*window, 0xF703, pf::ShiftKeyMask));
  ASSERT_TRUE(waitForSelection(*field, pf::Range{9, 3}));
  const auto selected = display->shownColorAt(*window, space);
  ASSERT_TRUE(before && selected);
  EXPECT_NE(*before, *selected);
  screenshot("text-editing-field-selection.png");
  ASSERT_TRUE(display->type(*window, u"s and "));
  ASSERT_TRUE(display->runUntil([&] {
    return field->stringValue() == pf::String(u"Coastlines and erosion");
  })) << field->stringValue().displayUtf8();

  // Home, Shift-End and Backspace empty it; the field's copy reaches the desktop.
  ASSERT_TRUE(display->pressKey(*window, 0xF729, 0));
  ASSERT_TRUE(display->pressKey(*window, 0xF72B, pf::ShiftKeyMask));
  ASSERT_TRUE(waitForSelection(*field, pf::Range{0, 22}));
  ASSERT_TRUE(display->pressKey(*window, u'c', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil(
      [&] { return display->desktopClipboardText() == "Coastlines and erosion"; }));
  ASSERT_TRUE(display->type(*window, u"\x7f"));
  ASSERT_TRUE(display->runUntil([&] { return field->stringValue().empty(); }));
}

TEST_F(TextEditingOnScreenTest, ATextViewIsEditedAndSelectedWithTheMouseAndKeys) {
  view->setString(u"Tide pools of the northern coast\nSecond line here");
  ASSERT_TRUE(window->makeFirstResponder(view.get()));
  // A click in the middle of "pools", then typing there.
  pf::Point at = placeOf(*view, 7);
  ASSERT_TRUE(display->click(*window, pf::Point{at.x + 1, at.y}));
  ASSERT_TRUE(waitForSelection(*view, pf::Range{7, 0}));
  ASSERT_TRUE(display->type(*window, u"X"));
  ASSERT_TRUE(display->runUntil([&] {
    return view->string().units().substr(0, 11) == u"Tide poXols";
  })) << view->string().displayUtf8();

  // A drag over "Second" on the second line selects it; typing replaces it.
  const std::size_t second = view->string().units().find(u"Second");
  const pf::Point from = placeOf(*view, second);
  const pf::Point to = placeOf(*view, second + 6);
  ASSERT_TRUE(display->drag(*window, pf::Point{from.x + 1, from.y}, pf::Point{to.x + 1, to.y}));
  ASSERT_TRUE(waitForSelection(*view, pf::Range{second, 6}))
      << view->selectedRange().location << "+" << view->selectedRange().length;
  screenshot("text-editing-view-selection.png");
  ASSERT_TRUE(display->type(*window, u"Next"));
  ASSERT_TRUE(display->runUntil([&] {
    return view->string() == pf::String(u"Tide poXols of the northern coast\nNext line here");
  })) << view->string().displayUtf8();

  // Up moves to the line above; a Shift-click selects from there to the click.
  ASSERT_TRUE(display->pressKey(*window, 0xF700, 0));
  ASSERT_TRUE(display->runUntil([&] { return view->selectedRange().location < second; }));
  const std::size_t up = view->selectedRange().location;
  const pf::Point end = placeOf(*view, second + 4);
  ASSERT_TRUE(display->drag(*window, pf::Point{end.x + 1, end.y}, pf::Point{end.x + 1, end.y},
                            pf::ShiftKeyMask));
  ASSERT_TRUE(waitForSelection(*view, pf::Range{up, second + 4 - up}))
      << view->selectedRange().location << "+" << view->selectedRange().length;
  // Cut, then paste at the end: the text moves through the model's pasteboard.
  ASSERT_TRUE(display->pressKey(*window, u'x', pf::CommandKeyMask));
  ASSERT_TRUE(display->pressKey(*window, 0xF72B, 0));
  ASSERT_TRUE(display->pressKey(*window, 0xF701, 0));
  ASSERT_TRUE(display->pressKey(*window, u'v', pf::CommandKeyMask));
  const std::u16string moved = u"Tide poXols of the northern coast\nNext line here";
  const std::u16string cut = moved.substr(up, second + 4 - up);
  const std::u16string expected = moved.substr(0, up) + moved.substr(second + 4) + cut;
  ASSERT_TRUE(display->runUntil([&] { return view->string().units() == expected; }))
      << view->string().displayUtf8();
  screenshot("text-editing-view.png");
}

TEST_F(TextEditingOnScreenTest, AValueOfSeveralLinesShowsOneLinePerValue) {
  // The library's line ends (CR), and a pasted text's (CR LF): each begins a line.
  view->setString(u"Hing, N.\rSmith, M.\r\nRockloff, M.");
  const pf::Point first = placeOf(*view, 0);
  const pf::Point second = placeOf(*view, 9);
  const pf::Point third = placeOf(*view, 20);
  EXPECT_NEAR(second.x, first.x, 0.5);
  EXPECT_NEAR(third.x, first.x, 0.5);
  const double line = first.y - second.y;
  EXPECT_GT(line, 5) << "the second value is on a line of its own";
  EXPECT_NEAR(second.y - third.y, line, 0.5) << "CR LF breaks the line once";
}

TEST_F(TextEditingOnScreenTest, LinesInAFontOfTheirOwnAreDrawnAsFarApartAsTheModelLaysThemOut) {
  // Text in a font of its own (a formatted summary's), so that a view the model sizes to
  // its lines shows the last one whole.
  view->setString(u"Author: Okafor\nYear: 2019\nPages: 112-129");
  pf::Ref<pf::Font> font = pf::Font::fontWithName("Helvetica Neue", 14);
  ASSERT_TRUE(font);
  pf::AttributedString::Attributes attributes;
  attributes[pf::FontAttributeName] = pf::Value(font);
  view->textStorage().setAttributes(attributes, pf::Range{0, view->string().length()});
  const double line = placeOf(*view, 0).y - placeOf(*view, 15).y;
  EXPECT_NEAR(placeOf(*view, 15).y - placeOf(*view, 26).y, line, 0.01);
  EXPECT_NEAR(line, font->defaultLineHeight(), 0.01);
}

TEST_F(TextEditingOnScreenTest, TheArrowsMoveThroughLinesBelowWhatIsInSight) {
  // Sixty short lines in a view that shows about ten: the lines out of sight are laid out
  // only when the insertion point goes there.
  std::u16string text;
  std::vector<std::size_t> starts;
  for (int i = 0; i < 60; ++i) {
    starts.push_back(text.size());
    text += u"line " + pf::String::literal(std::to_string(i)).units() + u"\n";
  }
  view->setString(pf::String(text));
  ASSERT_TRUE(window->makeFirstResponder(view.get()));
  const pf::Point first = placeOf(*view, 0);
  ASSERT_TRUE(display->click(*window, pf::Point{first.x, first.y}));
  ASSERT_TRUE(waitForSelection(*view, pf::Range{0, 0}));
  for (int i = 0; i < 40; ++i)
    ASSERT_TRUE(display->pressKey(*window, 0xF701, 0));
  ASSERT_TRUE(waitForSelection(*view, pf::Range{starts[40], 0})) << view->selectedRange().location;
  // Shift-Up selects back over the lines it crosses; typing replaces them.
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(display->pressKey(*window, 0xF700, pf::ShiftKeyMask));
  ASSERT_TRUE(waitForSelection(*view, pf::Range{starts[38], starts[40] - starts[38]}));
  ASSERT_TRUE(display->type(*window, u"gone "));
  ASSERT_TRUE(display->runUntil([&] {
    return view->string().units().substr(starts[38], 12) == u"gone line 40";
  })) << view->string().displayUtf8().substr(0, 40);
}

}  // namespace
