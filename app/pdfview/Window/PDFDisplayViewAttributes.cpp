// The note attribute commands of the PDF view: colour, fill, line width, line style and
// line ends, applied to the active note or, without one, stored as the current tool's
// default for its next note; and which of them may act now.
#include <cmath>
#include <optional>
#include <string>

#include "app/pdfview/Window/OZNoteExtensions.h"
#include "app/pdfview/Window/OZPageExtensions.h"
#include "app/pdfview/Window/PDFDisplayView.h"
#include "pf/MethodTable.h"
#include "pf/UserDefaults.h"
#include "pf/ui/ValidatedItem.h"

namespace Refloom {

namespace {

using Kind = pf::pdf::Annotation::Kind;

// A sender that is not a validated item, null included, reads as tag 0. The colour, fill and line
// style commands ignore that tag, while the width command then takes 1 and the line ends command
// takes no arrows.
long tagOf(pf::Object* sender) {
  auto* item = dynamic_cast<pf::ValidatedItem*>(sender);
  return item ? item->tag() : 0;
}

// The colour items, tags 1 to 8: the stored colour, and a free-text note's font colour.
struct ColorItem {
  // Given to every kind of note except free text, and also what onAnnoColor stores as a tool's
  // default, the free-text tool's "FontColor" included.
  pf::pdf::Rgba stored;
  // Given to an active free-text note and compared with its font colour when the menu is
  // validated. Orange, purple and grey differ from the stored column, so the two are not
  // interchangeable.
  pf::pdf::Rgba font;
};
// Tags start at 1, so tag 2 reads items[1], orange. Tag 9 (the other-colour item) and tag 0 give
// nullopt, which makes onAnnoColor stop and validateMenuItem leave the item unmarked.
std::optional<ColorItem> colorForTag(long tag) {
  static const ColorItem items[] = {
      {{1, 0, 0, 1}, {1, 0, 0, 1}},              // red
      {{1, 0.5, 0, 1}, {1, 0.501, 0, 1}},        // orange
      {{1, 1, 0, 1}, {1, 1, 0, 1}},              // yellow
      {{0, 1, 0, 1}, {0, 1, 0, 1}},              // green
      {{0, 0, 1, 1}, {0, 0, 1, 1}},              // blue
      {{0.5, 0, 0.5, 1}, {0.501, 0, 0.501, 1}},  // purple
      {{0.5, 0.5, 0.5, 1}, {0.4, 0.4, 0.4, 1}},  // grey
      {{0, 0, 0, 1}, {0, 0, 0, 1}},              // black
  };
  if (tag < 1 || tag > 8) return std::nullopt;
  return items[tag - 1];
}

// Tag 5 gives 5 points, tag 6 gives 10 and tag 7 gives 15. A tag outside 1 to 7 also gives 1, so a
// caller that must tell the two apart checks the range itself, as validateMenuItem does.
double widthForTag(long tag) {
  static const double widths[] = {1, 2, 3, 4, 5, 10, 15};
  return tag >= 1 && tag <= 7 ? widths[tag - 1] : 1;
}

// The key prefix of a tool's defaults ("SquareNote" + "Color", ...); empty for none.
std::string toolKey(int mode) {
  // Callers pass -1 when the note tool is not current and take an empty result to mean that there
  // is no default to read or write. These prefixes are part of the stored keys, so changing one
  // would orphan the values saved under it.
  switch (mode) {
    case HighlightAnnotationMode:
      return "HighlightNote";
    case UnderlineAnnotationMode:
      return "UnderlineNote";
    case StrikeOutAnnotationMode:
      return "StrikeOutNote";
    case StickyNoteAnnotationMode:
      return "StickyNote";
    case SquareAnnotationMode:
      return "SquareNote";
    case CircleAnnotationMode:
      return "CircleNote";
    case LineAnnotationMode:
      return "LineNote";
    case FreeTextAnnotationMode:
      return "FreeTextNote";
    default:
      return {};
  }
}

// Only these tools keep a fill, a line width and a line style among their defaults; the commands
// for those store nothing in any other mode.
bool isShapeMode(int mode) {
  return mode == SquareAnnotationMode || mode == CircleAnnotationMode || mode == LineAnnotationMode;
}

// Null is accepted and gives false, so the result of selectedAnnotation() can be passed without a
// check.
bool isShape(const pf::pdf::Annotation* note) {
  return note && (note->kind() == Kind::Square || note->kind() == Kind::Circle ||
                  note->kind() == Kind::Line);
}

// The defaults hold a colour as four numbers in the order red, green, blue, alpha. Another order
// would change the meaning of colours already stored.
pf::Value colorValue(const pf::pdf::Rgba& c) {
  return pf::Value::array({c.red, c.green, c.blue, c.alpha});
}

bool nearlyEqual(const pf::pdf::Rgba& a, const pf::pdf::Rgba& b) {
  // Colours read back from a file carry a few digits only.
  return std::abs(a.red - b.red) < 0.002 && std::abs(a.green - b.green) < 0.002 &&
         std::abs(a.blue - b.blue) < 0.002 && std::abs(a.alpha - b.alpha) < 0.002;
}

// Alpha is passed on, so a colour of four zeros gives a swatch with a clear inside, not the
// gradient.
pf::Ref<pf::Image> swatchOf(const pf::pdf::Rgba& c) {
  return pf::make<PDFColorSwatch>(pf::Color::rgb(c.red, c.green, c.blue, c.alpha));
}

// The titles contain characters outside ASCII, such as the ellipsis, so they are decoded as UTF-8.
// Text that does not decode gives an empty title instead of stopping the menu from being built.
pf::String menuTitle(const char* text) {
  return pf::String::fromUtf8(text).value_or(pf::String());
}

// The colour items: title, tag and the platform colour their swatch shows.
struct ColorMenuEntry {
  const char* title;
  // Used for the swatch alone. The colour a note receives comes from colorForTag, found through
  // the item's tag.
  const char* colorName;
};
// The position decides the tag: Green is entry 3, gets tag 4 and so applies items[3] of
// colorForTag. Reordering one table without the other would pair a title with a different colour.
constexpr ColorMenuEntry kColorMenuEntries[] = {
    {"Red", "redColor"},     {"Orange", "orangeColor"}, {"Yellow", "yellowColor"},
    {"Green", "greenColor"}, {"Blue", "blueColor"},     {"Purple", "purpleColor"},
    {"Gray", "grayColor"},   {"Black", "blackColor"},
};

// Synchronizes after each value, so a command that stores two keys does it twice. Both results are
// discarded; the calling command carries on whatever they are.
void store(const std::string& key, const pf::Value& value) {
  pf::UserDefaults& defaults = pf::UserDefaults::standard();
  (void)defaults.setObject(key, value);
  (void)defaults.synchronize();
}

}  // namespace

PDFColorSwatch::PDFColorSwatch(pf::Ref<pf::Color> fill)
    : pf::Image(pf::Size{ColorSwatchWidth, ColorSwatchHeight}), m_fill(std::move(fill)) {
  const pf::Rect all(0, 0, ColorSwatchWidth, ColorSwatchHeight);
  // A clear colour is still a fill and takes this branch; only a null reference asks for the
  // gradient.
  if (m_fill) {
    m_drawing.fillRect(all, m_fill);
  } else {
    m_drawing.fillLinearGradient(
        all,
        {pf::Color::redColor(), pf::Color::named("orangeColor"), pf::Color::named("yellowColor"),
         pf::Color::named("greenColor"), pf::Color::blueColor(), pf::Color::named("purpleColor"),
         pf::Color::named("grayColor"), pf::Color::blackColor()},
        0);
  }
  // Stroked last so that the outline lies over the fill; it is also what keeps a clear swatch
  // visible as a box.
  m_drawing.strokeRect(all, pf::Color::blackColor());
}

// Builds the menu and keeps references to the items that are updated later, so it has to run
// before initColorMenu, which otherwise finds no items. Tags are unique only within one action: 9
// is the other-colour item for onAnnoColor but the solid style for onAnnoLineStyle, so a command
// must read a tag in its own numbering.
void PDFDisplayView::makeDisplayMenu() {
  // Aims the item at this view and returns it, so that the colour loop can keep it for its swatch;
  // the other callers drop the reference.
  const auto add = [this](pf::Menu& menu, const char* title, const char* action, long tag) {
    auto item = pf::make<pf::MenuItem>(menuTitle(title), pf::Selector(action));
    item->setTag(tag);
    item->setTarget(this);
    menu.addItem(item);
    return item;
  };
  // The new menu is attached to its parent while still empty; the caller fills it through the
  // returned reference.
  const auto submenu = [](pf::Menu& parent, const char* title) {
    auto menu = pf::make<pf::Menu>(menuTitle(title));
    auto holder = pf::make<pf::MenuItem>(menuTitle(title));
    holder->setSubmenu(menu);
    parent.addItem(holder);
    return menu;
  };
  m_displayMenu = pf::make<pf::Menu>(menuTitle("PDF"));
  (void)add(*m_displayMenu, "Copy", "copy:", 0);
  (void)add(*m_displayMenu, "Print PDF…", "print:", 0);
  m_displayMenu->addItem(pf::MenuItem::separatorItem());

  // The colour menu: its title item, the eight colours, another colour, then from index
  // 10 on the fill items under their own title item.
  pf::Ref<pf::Menu> colors = submenu(*m_displayMenu, "Color");
  // Made without add, so it has no action, tag or target: it only carries the swatch that
  // updateColorMenuTitles sets.
  m_currentAnnoColor = pf::make<pf::MenuItem>(menuTitle("Color"));
  colors->addItem(m_currentAnnoColor);
  // initColorMenu pairs items with table entries by position. Without this, building the menu a
  // second time would append behind the old items and the swatches would go to those.
  m_colorMenuItems.clear();
  for (std::size_t i = 0; i < std::size(kColorMenuEntries); ++i)
    m_colorMenuItems.push_back(
        add(*colors, kColorMenuEntries[i].title, "onAnnoColor:", static_cast<long>(i) + 1));
  (void)add(*colors, "Other Color…", "onAnnoColor:", 9);
  // The title item has index 0, the colours 1 to 8 and the other colour 9, so this separator is
  // index 10, where onAnnoFillColor starts clearing marks. An item added above it shifts that
  // number.
  colors->addItem(pf::MenuItem::separatorItem());
  m_fillMenuItem = pf::make<pf::MenuItem>(menuTitle("Fill"));
  colors->addItem(m_fillMenuItem);
  (void)add(*colors, "No Fill", "onAnnoFillColor:", 11);
  (void)add(*colors, "Fill Color…", "onAnnoFillColor:", 12);

  pf::Ref<pf::Menu> widths = submenu(*m_displayMenu, "Line Width");
  // The order has to follow the table in widthForTag: "10 pt" is the sixth title, gets tag 6 and
  // is applied as widths[5], which is 10.
  static const char* const widthTitles[] = {"1 pt", "2 pt",  "3 pt", "4 pt",
                                            "5 pt", "10 pt", "15 pt"};
  for (std::size_t i = 0; i < std::size(widthTitles); ++i)
    (void)add(*widths, widthTitles[i], "onAnnoLineWidth:", static_cast<long>(i) + 1);
  // onAnnoLineStyle accepts exactly these two tags, 9 and 10, and ignores the rest.
  pf::Ref<pf::Menu> styles = submenu(*m_displayMenu, "Line Style");
  (void)add(*styles, "Solid", "onAnnoLineStyle:", 9);
  (void)add(*styles, "Dashed", "onAnnoLineStyle:", 10);
  // The command tests for 13 and 14 only; 12 removes the arrows by being neither.
  pf::Ref<pf::Menu> ends = submenu(*m_displayMenu, "Line Ends");
  (void)add(*ends, "No Arrows", "onAnnoLineStartEndStyle:", 12);
  (void)add(*ends, "Arrow at End", "onAnnoLineStartEndStyle:", 13);
  (void)add(*ends, "Arrows at Both Ends", "onAnnoLineStartEndStyle:", 14);
}

// Both bounds are checked, so with no menu built yet the loop does nothing and no entry is read
// past the end of the table.
void PDFDisplayView::initColorMenu() {
  for (std::size_t i = 0; i < m_colorMenuItems.size() && i < std::size(kColorMenuEntries); ++i)
    m_colorMenuItems[i]->setImage(
        pf::make<PDFColorSwatch>(pf::Color::named(kColorMenuEntries[i].colorName)));
}

// Recomputes the swatches of the two title items from the active note or, without one, the current
// tool's defaults. It runs before the menu is handed out, while colour and fill items are
// validated, and after onAnnoColor stores a default. Before the menu exists it returns at once.
void PDFDisplayView::updateColorMenuTitles() {
  if (!m_currentAnnoColor || !m_fillMenuItem) return;
  const pf::pdf::Annotation* note = selectedAnnotation();
  // m_annotationMode counts only while the note tool is current; -1 keeps a mode left from earlier
  // use from being taken for the current tool.
  const int tool = m_toolMode == NoteToolMode ? m_annotationMode : -1;
  const std::string key = toolKey(tool);
  // No colour (a read-only document, or a note without one): a clear swatch; no tool: the
  // gradient.
  const pf::pdf::Rgba none{0, 0, 0, 0};
  // Tested first, so a document that does not allow editing shows the clear swatch even when a
  // coloured note is active.
  if (!m_document || !m_document->allowsEditing())
    m_currentAnnoColor->setImage(swatchOf(none));
  else if (note)
    m_currentAnnoColor->setImage(swatchOf(
        (note->kind() == Kind::FreeText ? note->fontColor() : note->color()).value_or(none)));
  else if (!key.empty())
    m_currentAnnoColor->setImage(swatchOf(
        OZNoteColorDefault(key + (tool == FreeTextAnnotationMode ? "FontColor" : "Color"))));
  else
    m_currentAnnoColor->setImage(pf::make<PDFColorSwatch>(nullptr));
  // An active note decides alone: a kind without a fill, or a shape with no interior colour, shows
  // clear and the tool's default is not consulted. For a tool the "Fill" flag comes before the
  // colour, so a stored "InteriorColor" shows only while the flag is true.
  if (note)
    m_fillMenuItem->setImage(swatchOf(isShape(note) ? note->interiorColor().value_or(none) : none));
  else if (const pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
           isShapeMode(tool) && defaults && defaults->boolForKey(key + "Fill"))
    m_fillMenuItem->setImage(swatchOf(OZNoteColorDefault(key + "InteriorColor")));
  else
    m_fillMenuItem->setImage(swatchOf(none));
}

pf::Ref<pf::Menu> PDFDisplayView::menuForEvent(const pf::Event& e) {
  // Has to come before the swatches are refreshed, because they are read from the note that is
  // active after this click. Under other tools the selection stays as it was.
  if (m_toolMode == TextSelectToolMode || m_toolMode == NoteToolMode)
    (void)selectAnnotationWithEvent(e);
  updateColorMenuTitles();
  return m_displayMenu;
}

// An active note ends the command, so recolouring a note leaves the tool's default for new notes
// untouched.
void PDFDisplayView::onAnnoColor(pf::Object* sender) {
  if (tagOf(sender) == 9) {
    // Other colour: the colour panel's choice comes back through borderColorChanged.
    m_colorPanelShown = true;
    // The text has to match an entry in methods(), colon included, since that table ties the name
    // to borderColorChanged.
    m_colorPanelAction = "borderColorChanged:";
    return;
  }
  const std::optional<ColorItem> color = colorForTag(tagOf(sender));
  if (!color) return;
  if (pf::pdf::Annotation* note = selectedAnnotation()) {
    // The colour command changes the text of a free-text note. Its color() is the background, with
    // which drawAnnotationThrough fills the box.
    if (note->kind() == Kind::FreeText)
      note->setFontColor(color->font);
    else
      note->setColor(color->stored);
    annotationsChangedOnPage(note->page());
    return;
  }
  const std::string key = m_toolMode == NoteToolMode ? toolKey(m_annotationMode) : std::string();
  if (key.empty()) return;
  // The stored column is used for free text too, and validateMenuItem compares this default with
  // the same column. Orange therefore goes in with green 0.5 and is checked against 0.5, not
  // 0.501.
  store(key + (m_annotationMode == FreeTextAnnotationMode ? "FontColor" : "Color"),
        colorValue(color->stored));
  updateColorMenuTitles();
}

void PDFDisplayView::onAnnoFillColor(pf::Object* sender) {
  // The fill items (from index 10 of their menu on) show which one was chosen last.
  if (auto* chosen = dynamic_cast<pf::MenuItem*>(sender); chosen && chosen->menu()) {
    const pf::Menu& menu = *chosen->menu();
    // Starting at 10 clears the marks of the fill items and leaves those of the colour items above
    // them alone.
    for (long i = 10; i < menu.numberOfItems(); ++i)
      menu.itemAtIndex(i)->setState(0);
    chosen->setState(1);
  }
  // "No fill" acts here; a fill colour is chosen in the colour panel.
  if (tagOf(sender) == 12) {
    m_colorPanelShown = true;
    m_colorPanelAction = "fillColorChanged:";
    return;
  }
  if (tagOf(sender) != 11) return;
  if (pf::pdf::Annotation* note = selectedAnnotation()) {
    // An active note that cannot be filled still ends the command here; the tool's default is not
    // changed in its place.
    if (!isShape(note)) return;
    // Zero alpha is the form that means "no fill": validateMenuItem counts a note as filled only
    // when its alpha is above 0.
    note->setInteriorColor(pf::pdf::Rgba{0, 0, 0, 0});
    annotationsChangedOnPage(note->page());
    return;
  }
  if (m_toolMode != NoteToolMode || !isShapeMode(m_annotationMode)) return;
  const std::string key = toolKey(m_annotationMode);
  store(key + "InteriorColor", colorValue({0, 0, 0, 0}));
  // The menu reads this flag, not the colour, to decide whether the tool fills, so the two keys
  // are written together here and in fillColorChanged.
  store(key + "Fill", pf::Value(false));
}

void PDFDisplayView::onAnnoLineWidth(pf::Object* sender) {
  const double width = widthForTag(tagOf(sender));
  if (pf::pdf::Annotation* note = selectedAnnotation()) {
    // Starting from the note's present border keeps its style and dash pattern; a note without one
    // starts from a default border.
    pf::pdf::Border border = note->border().value_or(pf::pdf::Border{});
    border.lineWidth = width;
    note->setBorder(border);
    annotationsChangedOnPage(note->page());
    return;
  }
  if (m_toolMode != NoteToolMode || !isShapeMode(m_annotationMode)) return;
  // The widths in the table are whole numbers, so the cast loses nothing, and validateMenuItem can
  // compare whole numbers when it reads the value back.
  store(toolKey(m_annotationMode) + "LineWidth", pf::Value(static_cast<std::int64_t>(width)));
}

void PDFDisplayView::onAnnoLineStyle(pf::Object* sender) {
  const long tag = tagOf(sender);
  if (tag != 9 && tag != 10) return;
  const bool dashed = tag == 10;
  if (pf::pdf::Annotation* note = selectedAnnotation()) {
    pf::pdf::Border border = note->border().value_or(pf::pdf::Border{});
    // A dash pattern only shows on a dashed border, so the style goes with it.
    border.style = dashed ? 1 : 0;
    const double w = border.lineWidth;
    // The dash and the gap grow with the line: width 1 gives 10 on and 5 off, width 2 gives 12 and
    // 6. A solid line empties the pattern, so none is left behind from an earlier dashed style.
    border.dashPattern = dashed ? std::vector<double>{2 * (w + 4), w + 4} : std::vector<double>{};
    note->setBorder(border);
    annotationsChangedOnPage(note->page());
    return;
  }
  if (m_toolMode != NoteToolMode || !isShapeMode(m_annotationMode)) return;
  // Only the style number is stored, in the same numbering as Border::style; the defaults hold no
  // dash pattern.
  store(toolKey(m_annotationMode) + "LineStyle", pf::Value(dashed ? 1 : 0));
}

void PDFDisplayView::onAnnoLineStartEndStyle(pf::Object* sender) {
  using pf::pdf::LineStyle;
  const long tag = tagOf(sender);
  // Tag 13 leaves the start plain and puts an arrow on the end, 14 sets both, and any other tag
  // clears both.
  const LineStyle start = tag == 14 ? LineStyle::ClosedArrow : LineStyle::None;
  const LineStyle end = tag == 13 || tag == 14 ? LineStyle::ClosedArrow : LineStyle::None;
  pf::pdf::Annotation* note = selectedAnnotation();
  // Line ends belong to lines: any other active note is left alone.
  if (note && note->kind() == Kind::Line) {
    note->setStartLineStyle(start);
    note->setEndLineStyle(end);
    annotationsChangedOnPage(note->page());
    return;
  }
  if (m_toolMode != NoteToolMode || m_annotationMode != LineAnnotationMode) return;
  // Stored as plain numbers. validateMenuItem reads them back and compares with 0 for no arrow and
  // 5 for a closed one, so the values of these enumerators must not shift.
  store("LineNoteStartLineStyle", pf::Value(static_cast<int>(start)));
  store("LineNoteEndLineStyle", pf::Value(static_cast<int>(end)));
}

// The active note is looked up when the panel reports, not when it was opened, so the colour goes
// to whatever is active by then. A sender of another type is ignored.
void PDFDisplayView::borderColorChanged(pf::Object* sender) {
  auto* panel = dynamic_cast<PDFColorPanelSender*>(sender);
  if (!panel) return;
  const pf::pdf::Rgba color = panel->panelColor();
  if (pf::pdf::Annotation* note = selectedAnnotation()) {
    if (note->kind() == Kind::FreeText)
      note->setFontColor(color);
    else
      note->setColor(color);
    annotationsChangedOnPage(note->page());
    return;
  }
  const std::string key = m_toolMode == NoteToolMode ? toolKey(m_annotationMode) : std::string();
  if (key.empty()) return;
  store(key + (m_annotationMode == FreeTextAnnotationMode ? "FontColor" : "Color"),
        colorValue(color));
}

void PDFDisplayView::fillColorChanged(pf::Object* sender) {
  auto* panel = dynamic_cast<PDFColorPanelSender*>(sender);
  if (!panel) return;
  const pf::pdf::Rgba color = panel->panelColor();
  if (pf::pdf::Annotation* note = selectedAnnotation()) {
    if (isShape(note)) note->setInteriorColor(color);
    annotationsChangedOnPage(note->page());
    return;
  }
  if (m_toolMode != NoteToolMode || !isShapeMode(m_annotationMode)) return;
  const std::string key = toolKey(m_annotationMode);
  store(key + "InteriorColor", colorValue(color));
  // Without the flag the new colour would be stored but both the swatch and the menu marks would
  // go on showing the tool as unfilled.
  store(key + "Fill", pf::Value(true));
}

// The fonts of all tools share one dictionary, keyed by tool, with a name and a size in each
// entry. Null passes from step to step, so a missing dictionary, entry or field ends as nullopt
// and never as half a font.
std::optional<PDFNoteFont> PDFDisplayView::storedNoteFont(const std::string& key) {
  pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
  const std::optional<pf::Value> fonts =
      defaults ? defaults->objectForKey("OZPDFAnnotationFonts") : std::nullopt;
  const pf::Value* entry = fonts ? fonts->find(key) : nullptr;
  const pf::Value* name = entry ? entry->find("OZNoteFontName") : nullptr;
  const pf::Value* size = entry ? entry->find("OZNoteFontSize") : nullptr;
  if (!name || !name->isString() || name->stringValue().empty() || !size) return std::nullopt;
  // The fallback of 0 fails the range test that follows. That test is written as a negated range
  // so that NaN, which fails both comparisons, is refused as well.
  const double points = size->realValue(0);
  // A size no font has is not applied.
  if (!(points > 0 && points < 1000)) return std::nullopt;
  return PDFNoteFont{name->stringValue(), points};
}

void PDFDisplayView::storeNoteFont(const std::string& key, const PDFNoteFont& font) {
  pf::UserDefaults& defaults = pf::UserDefaults::standard();
  // The whole dictionary is read, one entry replaced and everything written back, which is what
  // keeps the other tool's font.
  pf::Value fonts = defaults.objectForKey("OZPDFAnnotationFonts").value_or(pf::Value());
  // A value of another type under this key is replaced by an empty dictionary, since the
  // assignment by key needs one.
  if (!fonts.isDictionary()) fonts = pf::Value(pf::Value::Dictionary{});
  fonts[key] = pf::Value::dictionary(
      {{"OZNoteFontName", pf::Value(font.name)}, {"OZNoteFontSize", pf::Value(font.size)}});
  store("OZPDFAnnotationFonts", fonts);
}

void PDFDisplayView::onAnnoFont(pf::Object*) {
  // Has to be set before reflectFont runs, because reflectFont does nothing while the panel is not
  // shown.
  m_fontPanelShown = true;
  if (selectedAnnotation()) {
    // The two action names separate the targets: changeFont: alters the active note, fontChanged:
    // the stored default of the current tool.
    m_fontPanelAction = "changeFont:";
    reflectFont();
    return;
  }
  m_fontPanelAction = "fontChanged:";
  // Cleared first, so a tool with no stored font does not leave the font of a previously active
  // note in the panel.
  m_panelFont = std::nullopt;
  if (m_toolMode == NoteToolMode && m_annotationMode == FreeTextAnnotationMode)
    m_panelFont = storedNoteFont("FreeTextNoteFont");
  else if (m_toolMode == NoteToolMode && m_annotationMode == StickyNoteAnnotationMode)
    m_panelFont = storedNoteFont("StickyNoteFont");
}

void PDFDisplayView::changeFont(pf::Object* sender) {
  auto* panel = dynamic_cast<PDFFontPanelSender*>(sender);
  pf::pdf::Annotation* note = selectedAnnotation();
  if (!panel || !note) return;
  if (note->kind() == Kind::FreeText) {
    const PDFNoteFont font = panel->convertFont({note->fontName(), note->fontSize()});
    // An empty name or a size of zero or less from the panel leaves the note's font as it was.
    if (!font.name.empty() && font.size > 0) note->setFont(font.name, font.size);
  }
  annotationsChangedOnPage(note->page());
}

void PDFDisplayView::fontChanged(pf::Object* sender) {
  auto* panel = dynamic_cast<PDFFontPanelSender*>(sender);
  if (!panel || m_toolMode != NoteToolMode) return;
  const char* key = m_annotationMode == FreeTextAnnotationMode     ? "FreeTextNoteFont"
                    : m_annotationMode == StickyNoteAnnotationMode ? "StickyNoteFont"
                                                                   : nullptr;
  // Only the free-text and sticky note tools have a font default; for the others the change is
  // dropped.
  if (!key) return;
  // With nothing stored yet, the change applies to the font new notes get.
  const PDFNoteFont from = storedNoteFont(key).value_or(PDFNoteFont{"Helvetica", 12});
  const PDFNoteFont font = panel->convertFont(from);
  if (!font.name.empty() && font.size > 0) storeNoteFont(key, font);
}

// Takes over the font of an active free-text note. For another kind, or with the panel closed,
// m_panelFont keeps its value.
void PDFDisplayView::reflectFont() {
  const pf::pdf::Annotation* note = selectedAnnotation();
  if (m_fontPanelShown && note && note->kind() == Kind::FreeText)
    m_panelFont = PDFNoteFont{note->fontName(), note->fontSize()};
}

// Does two separate things: it sets the item's mark from the active note or the current tool's
// defaults, and returns whether the item is enabled, which it leaves to validateAction apart from
// the two panel items.
bool PDFDisplayView::validateMenuItem(pf::MenuItem& item) {
  // Removes the mark of an earlier validation or of onAnnoFillColor. The branches below only ever
  // turn the mark on, so without this, old marks would stay.
  item.setState(0);
  const std::string& name = item.action().text();
  const long tag = item.tag();
  if (name == "onAnnoColor:" || name == "onAnnoFillColor:") updateColorMenuTitles();
  const auto mark = [&item](bool on) {
    if (on) item.setState(1);
  };
  if (const pf::pdf::Annotation* note = selectedAnnotation()) {
    // The active note's own values.
    const std::optional<pf::pdf::Border>& border = note->border();
    if (name == "onAnnoColor:") {
      const std::optional<ColorItem> c = colorForTag(tag);
      const std::optional<pf::pdf::Rgba> own =
          note->kind() == Kind::FreeText ? note->fontColor() : note->color();
      // c is empty for tag 9, so the other-colour item gets no mark. A colour close to none of the
      // eight leaves them all unmarked.
      mark(c && own && nearlyEqual(*own, note->kind() == Kind::FreeText ? c->font : c->stored));
    } else if (name == "onAnnoFillColor:" && isShape(note)) {
      const bool filled = note->interiorColor() && note->interiorColor()->alpha > 0;
      mark((tag == 11 && !filled) || (tag == 12 && filled));
    } else if (name == "onAnnoLineWidth:" && isShape(note)) {
      // The range is tested first because widthForTag answers 1 for unknown tags too. A width
      // between the choices, such as 2.5, marks nothing, and neither does a note without a border.
      mark(tag >= 1 && tag <= 7 && border && border->lineWidth == widthForTag(tag));
    } else if (name == "onAnnoLineStyle:" && isShape(note)) {
      // A note without a border, or with any style other than 1, counts as solid.
      const bool dashed = border && border->style == 1;
      mark((tag == 9 && !dashed) || (tag == 10 && dashed));
    } else if (name == "onAnnoLineStartEndStyle:" && note->kind() == Kind::Line) {
      const auto start = static_cast<int>(note->startLineStyle());
      const auto end = static_cast<int>(note->endLineStyle());
      // An arrow at the start alone fits none of the three items, so all stay unmarked.
      mark((tag == 12 && start == 0 && end == 0) || (tag == 13 && start == 0 && end == 5) ||
           (tag == 14 && start == 5 && end == 5));
    }
  } else if (const int tool = m_toolMode == NoteToolMode ? m_annotationMode : -1;
             !toolKey(tool).empty()) {
    // The current tool's defaults, which its next note gets.
    const std::string key = toolKey(tool);
    const pf::UserDefaults* defaults = pf::UserDefaults::standardIfAny();
    if (name == "onAnnoColor:") {
      const std::optional<ColorItem> c = colorForTag(tag);
      mark(c && nearlyEqual(OZNoteColorDefault(
                                key + (tool == FreeTextAnnotationMode ? "FontColor" : "Color")),
                            c->stored));
    } else if (name == "onAnnoFillColor:" && isShapeMode(tool)) {
      const bool filled = defaults && defaults->boolForKey(key + "Fill");
      mark((tag == 11 && !filled) || (tag == 12 && filled));
    } else if (name == "onAnnoLineWidth:" && isShapeMode(tool)) {
      // The fraction is cut off before comparing, so a stored 2.7 marks "2 pt".
      const auto stored = static_cast<long>(std::trunc(OZNoteNumberDefault(key + "LineWidth")));
      mark(tag >= 1 && tag <= 7 && stored == static_cast<long>(widthForTag(tag)));
    } else if (name == "onAnnoLineStyle:" && isShapeMode(tool)) {
      const auto style = static_cast<long>(std::trunc(OZNoteNumberDefault(key + "LineStyle")));
      mark((tag == 9 && style == 0) || (tag == 10 && style == 1));
    } else if (name == "onAnnoLineStartEndStyle:" && tool == LineAnnotationMode) {
      const auto start = static_cast<long>(OZNoteNumberDefault("LineNoteStartLineStyle"));
      const auto end = static_cast<long>(OZNoteNumberDefault("LineNoteEndLineStyle"));
      mark((tag == 12 && start == 0 && end == 0) || (tag == 13 && start == 0 && end == 5) ||
           (tag == 14 && start == 5 && end == 5));
    }
  }
  // The colour panel is not part of this viewer: its items stay disabled.
  if ((name == "onAnnoColor:" && tag == 9) || (name == "onAnnoFillColor:" && tag == 12))
    return false;
  // The mark set above stays even when this disables the item.
  return validateAction(item.action());
}

bool PDFDisplayView::validateAction(const pf::Selector& action) const {
  if (!m_document) return false;
  const std::string& name = action.text();
  const pf::pdf::Annotation* active = selectedAnnotation();
  const bool noteTool = m_toolMode == NoteToolMode;
  const int mode = noteTool ? m_annotationMode : -1;
  auto activeIs = [&](Kind k) { return active && active->kind() == k; };
  // The attribute commands turn to the active note before the tool. With the square tool current
  // and a sticky note active, a line width has nothing fitting to act on, so these kinds switch
  // the shape commands off.
  const bool markupFreeOrSticky =
      activeIs(Kind::Markup) || activeIs(Kind::FreeText) || activeIs(Kind::Text);
  // Available for any open document, including one that does not allow editing.
  if (name == "onTextSelectTool:" || name == "onSelectTool:") return true;
  if (name == "onHighlightTool:" || name == "onUnderlineTool:" || name == "onStrikeoutTool:" ||
      name == "onStickyNoteTool:" || name == "onSquareTool:" || name == "onCircleTool:" ||
      name == "onLineTool:" || name == "onFreeTextTool:")
    return m_document->allowsEditing() && !m_hideNotes;
  // One source is enough: a non-empty rectangle under the select tool with a page to take it from,
  // a text selection containing characters, or a note that can be copied.
  if (name == "copy:")
    return (m_toolMode == SelectToolMode && !m_selectionRect.isEmpty() && currentSelectionPage()) ||
           (m_selection && hasCharacters(*m_selection)) || copyableAnnotation();
  if (name == "paste:") return canPasteAnnotation();
  if (name == "print:") return true;
  // With the text tool a colour needs an active note; with the note tool it is enough that the
  // current mode has defaults.
  if (name == "onAnnoColor:")
    return (m_toolMode == TextSelectToolMode && active) || !toolKey(mode).empty();
  if (name == "onAnnoFillColor:" || name == "onAnnoLineWidth:" || name == "onAnnoLineStyle:")
    return isShape(active) || (isShapeMode(mode) && !markupFreeOrSticky);
  if (name == "onAnnoLineStartEndStyle:")
    return activeIs(Kind::Line) || (mode == LineAnnotationMode && !markupFreeOrSticky &&
                                    !activeIs(Kind::Circle) && !activeIs(Kind::Square));
  if (name == "onAnnoFont:")
    return mode == FreeTextAnnotationMode ||
           (m_toolMode == TextSelectToolMode && activeIs(Kind::FreeText));
  // An action not named above is disabled, so a new command needs a branch here as well as an
  // entry in methods().
  return false;
}

const pf::MethodTable& PDFDisplayView::methods() const {
  // Built on the first call and then shared by all views of this class. The names must equal,
  // colon included, those given to the menu items and to the panel actions.
  static const auto t =
      pf::MethodTable::of<PDFDisplayView>(pf::Object::classMethods())
          .action("onAnnoColor:", &PDFDisplayView::onAnnoColor)
          .action("onAnnoFillColor:", &PDFDisplayView::onAnnoFillColor)
          .action("onAnnoLineWidth:", &PDFDisplayView::onAnnoLineWidth)
          .action("onAnnoLineStyle:", &PDFDisplayView::onAnnoLineStyle)
          .action("onAnnoLineStartEndStyle:", &PDFDisplayView::onAnnoLineStartEndStyle)
          .action("borderColorChanged:", &PDFDisplayView::borderColorChanged)
          .action("fillColorChanged:", &PDFDisplayView::fillColorChanged)
          .action("onAnnoFont:", &PDFDisplayView::onAnnoFont)
          .action("changeFont:", &PDFDisplayView::changeFont)
          .action("fontChanged:", &PDFDisplayView::fontChanged)
          .action("onTextSelectTool:", &PDFDisplayView::onTextSelectTool)
          .action("onSelectTool:", &PDFDisplayView::onSelectTool)
          .action("onHighlightTool:", &PDFDisplayView::onHighlightTool)
          .action("onUnderlineTool:", &PDFDisplayView::onUnderlineTool)
          .action("onStrikeoutTool:", &PDFDisplayView::onStrikeoutTool)
          .action("onStickyNoteTool:", &PDFDisplayView::onStickyNoteTool)
          .action("onSquareTool:", &PDFDisplayView::onSquareTool)
          .action("onCircleTool:", &PDFDisplayView::onCircleTool)
          .action("onLineTool:", &PDFDisplayView::onLineTool)
          .action("onFreeTextTool:", &PDFDisplayView::onFreeTextTool)
          .action("copy:", &PDFDisplayView::copy)
          .action("paste:", &PDFDisplayView::paste)
          .action("print:", &PDFDisplayView::print)
          .method("validateMenuItem:", &PDFDisplayView::validateMenuItem)
          .method("validateUserInterfaceItem:", &PDFDisplayView::validateUserInterfaceItem);
  return t;
}

}  // namespace Refloom
