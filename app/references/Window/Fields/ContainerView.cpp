/*
 * Keeps a container row as tall as its text and draws the frame round its field. The row makes its
 * own controller, whose template view becomes the contents and whose text view reports back
 * through subviewResized, subviewBecameFR and subviewResignedFR. A size notice refits the row, and
 * a focus notice redraws it. Since refitting moves the text view and so can raise further size
 * notices, one flag shared by all rows stops the loop.
 */
#include "app/references/Window/Fields/ContainerView.h"

#include <array>
#include <utility>

#include "app/references/Window/Fields/ContainerController.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/ui/Color.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"

namespace {
// Set while any container row fits itself to its field: the frame notices that causes end
// there.
bool gContainerRowResizing = false;

enum class BezelEdge { kTop, kLeft, kRight, kBottom };

// Draws one-point edges in order, each cut off what is left of the rectangle.
void DrawTiledEdges(pf::GraphicsContext& context, pf::Rect rect,
                    const std::array<std::pair<BezelEdge, pf::Ref<pf::Color>>, 7>& edges) {
  for (const auto& [edge, color] : edges) {
    // Edges left over once the rectangle is used up are not drawn.
    if (rect.isEmpty()) return;
    pf::Rect slice = rect;
    switch (edge) {
      case BezelEdge::kTop:
        slice.size.height = 1;
        rect = pf::Rect(rect.minX(), rect.minY() + 1, rect.width(), rect.height() - 1);
        break;
      case BezelEdge::kBottom:
        slice = pf::Rect(rect.minX(), rect.maxY() - 1, rect.width(), 1);
        rect.size.height -= 1;
        break;
      case BezelEdge::kLeft:
        slice.size.width = 1;
        rect = pf::Rect(rect.minX() + 1, rect.minY(), rect.width() - 1, rect.height());
        break;
      case BezelEdge::kRight:
        slice = pf::Rect(rect.maxX() - 1, rect.minY(), 1, rect.height());
        rect.size.width -= 1;
        break;
    }
    context.fillRect(slice, color);
  }
}
}  // namespace

void ContainerView::initWithFrame() {
  // The fit comes second because it measures the contents view and returns at once when there is
  // none.
  TitledTextView::initWithFrame();
  adjustContentsFrame();
}

pf::Ref<pf::View> ContainerView::makeContentViewWithFrame(pf::Rect) {
  m_controller = pf::make<ContainerController>();
  pf::View* view = m_controller->view();
  if (!view) {
    pf::Runtime::current().log(kNibError);
    return nullptr;
  }
  // This must follow the view() call above: the controller swaps the text field inside the loaded
  // view and does nothing while there is none.
  m_controller->setContainer(this);
  return pf::Ref<pf::View>(view);
}

void ContainerView::setInset() {
  setInsetPoint(pf::Point{kInset, kInset});
}

pf::View* ContainerView::field() const {
  return m_controller ? m_controller->leftMostTextField() : nullptr;
}

void ContainerView::adjustContentsFrame() {
  pf::View* contents = contentsView();
  if (!contents) return;
  const pf::Point in = inset();
  const pf::Rect f = frame();
  double height = f.height();
  if (pf::View* text = field()) {
    // With an inset of 1 and a text 16 high the row becomes 28 high and its contents 26. The text
    // then has 5 points above it, from kFieldTop, and 5 below.
    height = 2 * in.y + text->frame().height() + 10;
    const pf::Rect t = text->frame();
    text->setFrame(pf::Rect(t.minX(), kFieldTop, t.width(), t.height()));
  }
  setFrame(pf::Rect(f.origin, pf::Size{f.width(), height}));
  contents->setFrame(pf::Rect(in.x, in.y, f.width() - 2 * in.x, height - 2 * in.y));
}

void ContainerView::subviewResized() {
  // Notices raised by setting the frames below arrive while the flag is set and are dropped;
  // handling them would start the same fit again from within itself.
  if (gContainerRowResizing) return;
  gContainerRowResizing = true;
  adjustContentsFrame();
  gContainerRowResizing = false;
}

void ContainerView::subviewBecameFR() {
  setSubviewIsFirstResponder(true);
  setNeedsDisplay(true);
  // The notice carries the row, not the text view, as its object. Losing the focus posts nothing
  // from here.
  pf::NotificationCenter::defaultCenter().post(kFieldBecameFirstResponder,
                                               pf::Value(pf::Ref<pf::Object>(this)));
}

void ContainerView::subviewResignedFR() {
  setSubviewIsFirstResponder(false);
  setNeedsDisplay(true);
}

void ContainerView::select() {
  pf::Window* w = window();
  pf::View* text = field();
  if (!w || !text) return;
  w->makeFirstResponder(text);
  // Focus is taken before the caret goes to the start, so a selection made on becoming first
  // responder does not remain. A field that is not a text view is asked by selector, and only if
  // it answers to it.
  if (auto* tv = dynamic_cast<pf::TextView*>(text))
    tv->setSelectedRange(pf::Range{0, 0});
  else if (text->respondsTo(pf::Selector("ttvDeselectAll")))
    text->performAction(pf::Selector("ttvDeselectAll"), {});
}

void ContainerView::selectAndHighlight() {
  // This brings the focus; the caret it sets is then widened to the whole text.
  select();
  pf::View* text = field();
  if (!text) return;
  if (auto* tv = dynamic_cast<pf::TextView*>(text))
    tv->setSelectedRange(pf::Range{0, tv->string().length()});
  else if (text->respondsTo(pf::Selector("ttvSelectAll")))
    text->performAction(pf::Selector("ttvSelectAll"), {});
}

pf::Rect ContainerView::fieldFrameInRow() const {
  pf::View* text = field();
  pf::View* contents = contentsView();
  if (!text || !contents) return {};
  const pf::Rect t = text->frame();
  const pf::Point at = contents->frame().origin;
  // With the contents at (1, 1) and the text at (221, 5), 114 by 16, the result is (219, 3), 120
  // by 22: the text view's inset is given back, so the ring has the size of the template's field.
  return pf::Rect(at.x + t.minX() - kBezelOutset, at.y + t.minY() - kBezelOutset,
                  t.width() + 2 * kBezelOutset, t.height() + 2 * kBezelOutset);
}

void ContainerView::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  const pf::Rect ring = fieldFrameInRow();
  // Without a field or contents the rectangle is empty and nothing is drawn.
  if (ring.isEmpty()) return;
  pf::Window* w = window();
  pf::View* text = field();
  if (w && text && w->firstResponder() == text) {
    context.strokeRect(ring, pf::Color::named("keyboardFocusIndicatorColor"));
    return;
  }
  const pf::Ref<pf::Color> dark = pf::Color::named("darkGrayColor");
  const pf::Ref<pf::Color> light = pf::Color::named("lightGrayColor");
  const pf::Ref<pf::Color> pale = pf::Color::white(static_cast<float>(8.0 / 9.0));
  // The order shapes the bezel, as each edge shortens the later ones. In a ring of 120 by 22 the
  // dark top is 120 wide, the outer sides 21 high, the light second top 118 wide, the pale sides
  // 20 high and the bottom 116 wide.
  DrawTiledEdges(context, ring,
                 {{{BezelEdge::kTop, dark},
                   {BezelEdge::kLeft, light},
                   {BezelEdge::kRight, light},
                   {BezelEdge::kTop, light},
                   {BezelEdge::kLeft, pale},
                   {BezelEdge::kRight, pale},
                   {BezelEdge::kBottom, light}}});
}
