/*
 * Supplies what the pages of the style editor share: a view built on demand, helpers that stack
 * controls down it, text conversions and the marking of edits. A page's buildView calls the
 * helpers in the order the controls should appear, and m_y carries the top of the next line from
 * one call to the next. Controls passed to dependsOn send their action back to the page by name,
 * through the method table.
 */
#include "app/styles/Window/StyleEditorPage.h"

#include <string>

#include "app/styles/Window/StyleEditorDocument.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/Value.h"
#include "pf/Weak.h"
#include "pf/ui/Document.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

namespace {

// The page's view: controls are laid out from the top.
class StylePageView : public pf::View {
 public:
  using pf::View::View;
  // Flipped, y grows downward, so adding to m_y moves down the page. Unflipped, the first control
  // would land at the bottom.
  bool isFlipped() const override { return true; }
};

constexpr double kLineHeight = 22;
// A labelled control without indent starts at 16 + 190 + 6 = 212.
constexpr double kLabelWidth = 190;

}  // namespace

// --- StyleEditorPage

StyleEditorPage::StyleEditorPage() = default;
StyleEditorPage::~StyleEditorPage() = default;

pf::View* StyleEditorPage::view() {
  if (!m_view) {
    // m_view must be set before buildView runs: the helpers call view() themselves and would
    // otherwise start building again without end. Building here and not in the constructor also
    // lets the derived page's buildView be called.
    m_view = pf::make<StylePageView>(pf::Rect(0, 0, kWidth, kHeight));
    buildView();
  }
  return m_view.get();
}

// Does nothing by default, so a page without dependent controls need not override it.
void StyleEditorPage::UpdateControlStates(pf::Object*) {}

const pf::MethodTable& StyleEditorPage::classMethods() {
  // Built once, on first use, on top of the base class's table. The names must match the selectors
  // that controls send, such as the one in dependsOn.
  static const auto t = pf::MethodTable::of<StyleEditorPage>(pf::Object::classMethods())
                            .action("UpdateControlStates:", &StyleEditorPage::UpdateControlStates)
                            .action("refresh:", &StyleEditorPage::refresh)
                            .action("OnPrefsChange:", &StyleEditorPage::OnPrefsChange);
  return t;
}

const pf::MethodTable& StyleEditorPage::methods() const {
  return classMethods();
}

pf::String StyleEditorPage::Text(const std::wstring& s) {
  // Text that cannot be converted is shown as empty.
  return pf::String::fromWide(s).value_or(pf::String());
}

std::wstring StyleEditorPage::Wide(const pf::String& s) {
  return Common::WideText(s);
}

pf::String StyleEditorPage::PlainText(const CStyledString& s) {
  return Text(s.text);
}

CStyledString StyleEditorPage::PlainStyled(const pf::String& s) {
  const std::wstring text = Wide(s);
  if (text.empty()) return CStyledString();
  return CStyledString(text.c_str(), static_cast<int>(text.size()));
}

void StyleEditorPage::MarkEdited(pf::View& v) {
  pf::Window* w = v.window();
  // A view not yet placed in a window has nothing to mark.
  if (!w) return;
  pf::WindowController* controller = w->windowController();
  if (pf::Document* document = controller ? controller->document() : nullptr)
    document->setDocumentEdited(true);
  else
    w->setDocumentEdited(true);
}

Ovalith::BibStyleRec* StyleEditorPage::StyleOf(StyleEditorDocument* document) {
  return document ? document->style() : nullptr;
}

pf::Ref<pf::TextField> StyleEditorPage::addLabel(const pf::String& text, double indent) {
  (void)view();
  // The width leaves a margin of 16 on both sides: with an indent of 20 the label starts at 36, is
  // 508 wide and ends at 544 of 560.
  auto label = pf::make<pf::TextField>(pf::Rect(16 + indent, m_y, kWidth - 32 - indent, 20), text);
  label->setEditable(false);
  label->setSelectable(false);
  m_view->addSubview(label);
  newLine(kLineHeight);
  return label;
}

pf::Ref<pf::Button> StyleEditorPage::addCheckBox(const pf::String& title, double indent) {
  (void)view();
  auto box = pf::make<pf::Button>(pf::Rect(16 + indent, m_y, kWidth - 32 - indent, 20), title);
  box->setButtonType(pf::ButtonType::Switch);
  m_view->addSubview(box);
  newLine(kLineHeight + 2);
  return box;
}

pf::Ref<StyleRadioMatrix> StyleEditorPage::addMatrix(const std::vector<pf::String>& rows,
                                                     double indent) {
  (void)view();
  // Three rows give a height of 66, and the next control starts 72 further down.
  const double height = kLineHeight * static_cast<double>(rows.size());
  auto matrix =
      pf::make<StyleRadioMatrix>(pf::Rect(16 + indent, m_y, kWidth - 32 - indent, height));
  matrix->setRows(rows);
  m_view->addSubview(matrix);
  newLine(height + 6);
  return matrix;
}

pf::Ref<pf::PopUpButton> StyleEditorPage::addPopUp(const pf::String& label,
                                                   const std::vector<pf::String>& items,
                                                   double indent) {
  (void)view();
  double x = 16 + indent;
  if (!label.empty()) {
    // Two units lower and 20 high, the label is centred on the 24 high pop-up beside it.
    auto text = pf::make<pf::TextField>(pf::Rect(x, m_y + 2, kLabelWidth, 20), label);
    text->setEditable(false);
    text->setSelectable(false);
    m_view->addSubview(text);
    x += kLabelWidth + 6;
  }
  // The width is cut to keep the right margin: at x = 212 the full 260 fits, at x = 312 only 560 -
  // 312 - 16 = 232 is left.
  auto popup = pf::make<pf::PopUpButton>(pf::Rect(x, m_y, std::min(260.0, kWidth - x - 16), 24));
  popup->addItemsWithTitles(items);
  m_view->addSubview(popup);
  newLine(kLineHeight + 6);
  return popup;
}

pf::Ref<pf::TextField> StyleEditorPage::addField(const pf::String& label, double indent,
                                                 double width) {
  auto field = addFieldAt(label, 16 + indent, width);
  newLine(kLineHeight + 6);
  return field;
}

// Does not advance m_y, so several fields can share a line. The caller ends the line with newLine,
// as addField does.
pf::Ref<pf::TextField> StyleEditorPage::addFieldAt(const pf::String& label, double x,
                                                   double width) {
  (void)view();
  if (!label.empty()) {
    auto text = pf::make<pf::TextField>(pf::Rect(x, m_y + 2, kLabelWidth, 20), label);
    text->setEditable(false);
    text->setSelectable(false);
    m_view->addSubview(text);
    x += kLabelWidth + 6;
  }
  auto field = pf::make<pf::TextField>(pf::Rect(x, m_y, std::min(width, kWidth - x - 16), 22));
  m_view->addSubview(field);
  return field;
}

pf::Ref<pf::TextView> StyleEditorPage::addTextView(double height, double indent) {
  (void)view();
  auto text = pf::make<pf::TextView>(pf::Rect(16 + indent, m_y, kWidth - 32 - indent, height));
  text->setEditable(true);
  m_view->addSubview(text);
  newLine(height + 8);
  return text;
}

// The method table holds a pointer to a virtual method, so the action reaches the derived page's
// UpdateControlStates. This takes over the control's target and action, replacing those set
// before.
void StyleEditorPage::dependsOn(pf::Control& control) {
  control.setTarget(this);
  control.setAction(pf::Selector("UpdateControlStates:"));
}

// Sets the text first, then registers the field with the limits 0 and 1000 and the shown value to
// fall back on. Call reset() before showing a page's fields again, so that the earlier
// registrations are dropped.
void StyleNumberFields::show(pf::TextField& field, long value) {
  field.setStringValue(pf::String::fromUtf8(std::to_string(value)).value_or(pf::String()));
  m_links.add(field, 0, 1000, static_cast<std::int32_t>(value), false);
}
