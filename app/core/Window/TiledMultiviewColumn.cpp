/*
 * Stacks titled text rows in one column, each at the column's full width and its own height.
 * m_items gives the order; adding, deleting and resizing all lead to reshuffleViews, which places
 * the rows again and makes the column higher when they need it. A flag shared by all columns keeps
 * one layout from starting inside another, and a one-shot timer runs the postponed one. Focus
 * notices from the rows decide which row is shown as inactively selected.
 */
#include "app/core/Window/TiledMultiviewColumn.h"

#include <algorithm>

#include "app/core/Common/Text/LocalString.h"
#include "pf/NotificationCenter.h"
#include "pf/Weak.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"
#include "pf/ui/FontManager.h"
#include "pf/ui/ScrollView.h"

namespace {
// Set while any column re-tiles: re-tilings its notices cause are deferred, never nested.
bool gColumnRetileInProgress = false;
}  // namespace

TiledMultiviewColumn::TiledMultiviewColumn(pf::Rect frame) : pf::View(frame) {
  setAutoresizingMask(WidthSizable | HeightSizable);
}

TiledMultiviewColumn::~TiledMultiviewColumn() {
  // The row handlers capture this as a plain pointer, so they must be gone before the column is.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  if (m_reshuffleTimer) m_reshuffleTimer->invalidate();
}

pf::Ref<TitledTextView> TiledMultiviewColumn::createCellViewWithFrame(pf::Rect frame) {
  return TitledTextView::create<TitledTextView>(frame);
}

void TiledMultiviewColumn::setSubviewResizingMask(pf::View& row) {
  // Only the width follows the column; a change in the column's height does not stretch a row.
  row.setAutoresizingMask(WidthSizable | MinYMargin);
}

void TiledMultiviewColumn::addRowWithAttributedTitle_attributedContents(
    const pf::AttributedString* title, const pf::AttributedString* contents) {
  double y = 0;
  // The new row starts below the sum of the others: after rows of 40 and 60 it is placed at y 100.
  for (auto& r : m_items)
    y += r->frame().height();
  pf::Ref<TitledTextView> row =
      createCellViewWithFrame(pf::Rect(0, y, frame().width(), kNewRowHeight));
  if (!row) return;
  if (title) row->setAttributedTitle(*title);
  if (contents) row->setAttributedContents(*contents);
  addSubview(row);
  m_items.push_back(row);
  row->setPostsFrameChangedNotifications(true);
  setSubviewResizingMask(*row);
  // Observing starts before the first layout, so the frame changes that layout makes already reach
  // subviewResized.
  observeRow(*row);
  reshuffleViews();
  setNeedsDisplay(true);
}

void TiledMultiviewColumn::observeRow(TitledTextView& row) {
  auto& nc = pf::NotificationCenter::defaultCenter();
  // All three observers are tied to this row as sender, which lets deleteRow drop them together
  // without touching those of other rows.
  pf::Value object{pf::Ref<pf::Object>(&row)};
  nc.addObserver(this, pf::View::FrameDidChangeNotification, object,
                 [this](const pf::Notification&) { subviewResized(); });
  // A weak reference keeps the handlers from holding a deleted row in memory.
  pf::Weak<TitledTextView> weakRow(&row);
  nc.addObserver(this, TitledTextView::kFieldBecameFirstResponder, object,
                 [this, weakRow](const pf::Notification&) {
                   if (auto r = weakRow.lock()) fieldBecameFirstResponder(*r);
                 });
  nc.addObserver(this, TitledTextView::kFieldResignedFirstResponder, object,
                 [this, weakRow](const pf::Notification&) {
                   if (auto r = weakRow.lock()) fieldResignedFirstResponder(*r);
                 });
}

void TiledMultiviewColumn::addRowWithTitle_attributedContents(
    const std::optional<pf::String>& title, const pf::AttributedString* contents) {
  // Without a title no row is added at all, and the contents are dropped; missing contents only
  // leave the new row's contents unset.
  if (!title) return;
  pf::Ref<pf::AttributedString> formatted = formatUnformattedTitle(*title);
  addRowWithAttributedTitle_attributedContents(formatted.get(), contents);
}

void TiledMultiviewColumn::addRowWithTitle_contents(const std::optional<pf::String>& title,
                                                    const std::optional<pf::String>& contents) {
  if (!contents) {
    addRowWithTitle_attributedContents(title, nullptr);
    return;
  }
  pf::AttributedString plain(*contents);
  addRowWithTitle_attributedContents(title, &plain);
}

void TiledMultiviewColumn::addRow() {
  addRowWithTitle(pf::String::format(Common::localized("Row %d"), countRows()));
}

pf::Ref<pf::AttributedString> TiledMultiviewColumn::formatUnformattedTitle(
    const pf::String& title) const {
  auto& fm = pf::FontManager::shared();
  pf::Ref<pf::Font> font = pf::Font::userFontOfSize(12.0);
  if (font) {
    // Each trait is either added or taken away, so a user font that is bold already does not make
    // the title bold when the flag is off.
    font = m_unAttributedTitleBold ? fm.convertFont_toHaveTrait(font, pf::BoldFontMask)
                                   : fm.convertFont_toNotHaveTrait(font, pf::BoldFontMask);
    font = m_unAttributedTitleItalic ? fm.convertFont_toHaveTrait(font, pf::ItalicFontMask)
                                     : fm.convertFont_toNotHaveTrait(font, pf::ItalicFontMask);
  }
  pf::AttributedString::Attributes a;
  if (font) a[pf::FontAttributeName] = pf::Value(font);
  // Every title is underlined once; nothing sets the underline flag, which stays unused.
  a[pf::UnderlineStyleAttributeName] = pf::Value(1);
  if (auto label = pf::Color::named("labelColor"))
    a[pf::ForegroundColorAttributeName] = pf::Value(label);
  return pf::make<pf::AttributedString>(title, a);
}

TitledTextView* TiledMultiviewColumn::rowAt(std::int32_t row) const {
  // The getters and setters for a row share this rule: an index out of range changes nothing and
  // answers null or no value.
  return inRange(row) ? m_items[std::size_t(row)].get() : nullptr;
}

void TiledMultiviewColumn::setTitle_forRow(const pf::String& title, std::int32_t row) {
  if (!inRange(row)) return;
  rowAt(row)->setAttributedTitle(*formatUnformattedTitle(title));
}

void TiledMultiviewColumn::setAttributedTitle_forRow(const pf::AttributedString& title,
                                                     std::int32_t row) {
  if (inRange(row)) rowAt(row)->setAttributedTitle(title);
}

void TiledMultiviewColumn::setAttributedContents_forRow(const pf::AttributedString& contents,
                                                        std::int32_t row) {
  if (inRange(row)) rowAt(row)->setAttributedContents(contents);
}

std::optional<pf::String> TiledMultiviewColumn::getTitleForRow(std::int32_t row) const {
  if (!inRange(row)) return std::nullopt;
  return rowAt(row)->getTitle();
}

pf::AttributedString* TiledMultiviewColumn::getAttributedTitleForRow(std::int32_t row) const {
  return inRange(row) ? rowAt(row)->getAttributedTitle().get() : nullptr;
}

pf::AttributedString* TiledMultiviewColumn::getAttributedContentsForRow(std::int32_t row) const {
  return inRange(row) ? rowAt(row)->getAttributedContents() : nullptr;
}

pf::TextView* TiledMultiviewColumn::getTextViewForRow(std::int32_t row) const {
  return inRange(row) ? rowAt(row)->textContents() : nullptr;
}

void TiledMultiviewColumn::selectRow_highlight(std::int32_t row, bool highlight) {
  if (!inRange(row)) return;
  TitledTextView* r = rowAt(row);
  if (highlight)
    r->selectAndHighlight();
  else
    r->select();
  // Scrolling applies only to a column inside a scroll view; the second call brings the scrollers
  // in line with the new position.
  if (auto* scroll = enclosing<pf::ScrollView>()) {
    scroll->contentView()->scrollRectToVisible(r->frame());
    scroll->reflectScrolledClipView(scroll->contentView());
  }
}

std::int64_t TiledMultiviewColumn::selectedRow() const {
  for (std::size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i]->isSelected()) return std::int64_t(i);
  return -1;
}

void TiledMultiviewColumn::deleteRow(std::int32_t row) {
  if (!inRange(row)) return;
  // This reference keeps the row alive after the superview and m_items have let go of it.
  pf::Ref<TitledTextView> gone = m_items[std::size_t(row)];
  // The empty name removes every observer this column has on the row. It comes before the row
  // leaves its superview, so notices raised by that step no longer arrive.
  pf::NotificationCenter::defaultCenter().removeObserver(this, {}, pf::Value(gone));
  gone->removeFromSuperview();
  m_items.erase(m_items.begin() + row);
  reshuffleViews();
  setNeedsDisplay(true);
}

void TiledMultiviewColumn::deleteAllRows() {
  for (auto& r : m_items) {
    pf::NotificationCenter::defaultCenter().removeObserver(this, {}, pf::Value(r));
    r->removeFromSuperview();
  }
  m_items.clear();
  reshuffleViews();
  setNeedsDisplay(true);
  // No index can name a row any more, so the remembered one is cleared.
  m_lastSelectedRow = -1;
}

void TiledMultiviewColumn::fieldBecameFirstResponder(TitledTextView&) {
  // Whichever row gains the focus, the row that lost it earlier gives up its inactive highlight.
  // With -1 remembered, rowAt finds none.
  if (TitledTextView* last = rowAt(m_lastSelectedRow)) {
    last->inactiveSelect(false);
    last->setNeedsDisplay(true);
  }
  m_lastSelectedRow = -1;
}

void TiledMultiviewColumn::fieldResignedFirstResponder(TitledTextView& row) {
  // The notice brings the row itself, so its index is looked up by identity; a row no longer in
  // the list is ignored.
  auto it = std::find_if(m_items.begin(), m_items.end(),
                         [&](const pf::Ref<TitledTextView>& r) { return r.get() == &row; });
  if (it != m_items.end()) inactiveSelectRow(std::int32_t(it - m_items.begin()));
}

void TiledMultiviewColumn::inactiveSelectRow(std::int32_t row) {
  if (!inRange(row)) return;
  m_lastSelectedRow = row;
  rowAt(row)->inactiveSelect(true);
  rowAt(row)->setNeedsDisplay(true);
}

void TiledMultiviewColumn::reshuffleViews() {
  if (gColumnRetileInProgress) {
    // Rows moved by a layout post frame notices that come back here through subviewResized. One
    // pending timer stands for all of them, and the weak reference lets the column go before it
    // fires.
    if (!m_reshuffleTimer) {
      pf::Weak<TiledMultiviewColumn> self(this);
      m_reshuffleTimer = pf::Timer::scheduled(kDeferredRetile, false, [self](pf::Timer&) {
        if (auto column = self.lock()) column->reshuffleTimerFired();
      });
    }
    return;
  }
  gColumnRetileInProgress = true;
  pf::Rect f = frame();
  float y = 0;
  auto rows = m_items;  // a row's notices may change the list
  for (auto& r : rows) {
    // The contents are fitted before the height is read, so a height changed by the fitting counts
    // in this pass.
    r->adjustContentsFrame();
    double h = r->frame().height();
    r->setFrame(pf::Rect(0, y, f.width(), h));
    // Rows of 40, 60 and 25 are placed at 0, 40 and 100 and leave y at 125.
    y = static_cast<float>(y + h);
  }
  // A column 100 high grows to 125 for those rows; one 300 high stays as it is, since this step
  // never shrinks it.
  if (y > f.height()) {
    bool autoresizes = autoresizesSubviews();
    // Autoresizing is off while the column grows, so that the rows just placed are not resized by
    // it; the earlier setting is put back afterwards.
    setAutoresizesSubviews(false);
    setFrame(pf::Rect(f.origin, pf::Size{f.width(), y}));
    setAutoresizesSubviews(autoresizes);
  }
  gColumnRetileInProgress = false;
}

void TiledMultiviewColumn::reshuffleTimerFired() {
  // Cleared before the layout: if another one is still running, reshuffleViews must be able to
  // schedule a new timer.
  m_reshuffleTimer = nullptr;
  reshuffleViews();
  setNeedsDisplay(true);
}

void TiledMultiviewColumn::subviewResized() {
  // While the whole column is resized, each row's notice is ignored, because
  // resizeWithOldSuperviewSize lays out all rows once at its end.
  if (m_resizingEntireColumn) return;
  reshuffleViews();
  setNeedsDisplay(true);
}

float TiledMultiviewColumn::calcMinHeight() const {
  float h = 0;
  for (auto& r : m_items)
    h = static_cast<float>(h + r->frame().height());
  return h;
}

void TiledMultiviewColumn::resizeWithOldSuperviewSize(pf::Size) {
  pf::View* parent = superview();
  if (!parent) return;
  m_resizingEntireColumn = true;
  pf::Size s = parent->bounds().size;
  pf::Rect f = frame();
  // A container higher than the column gives it its whole size. Otherwise the column may shrink,
  // but not below its rows: container 200, column 300 and rows of 250 in all give 250.
  if (s.height > f.height()) {
    setFrame(pf::Rect(f.origin, s));
  } else {
    setFrame(pf::Rect(f.origin, pf::Size{s.width, f.height()}));
    // The width was set in the line above, so calcMinHeight adds up the row heights as they stand
    // at the new width.
    setFrameSize(pf::Size{s.width, std::max<double>(s.height, calcMinHeight())});
  }
  reshuffleViews();
  m_resizingEntireColumn = false;
}

void TiledMultiviewColumn::viewDidEndLiveResize() {
  pf::View::viewDidEndLiveResize();
  reshuffleViews();
  setNeedsDisplay(true);
}

void TiledMultiviewColumn::viewDidMoveToSuperview() {
  if (auto* scroll = enclosing<pf::ScrollView>()) {
    pf::Size content = scroll->contentSize();
    pf::Rect f = frame();
    // The column takes the visible width and at least the visible height: in an area of 400 by
    // 300, a column 250 high becomes 300 high and one 500 high keeps its height.
    setFrame(pf::Rect(f.origin, pf::Size{content.width, std::max(f.height(), content.height)}));
    reshuffleViews();
  }
  setAutoresizingMask(WidthSizable | HeightSizable);
}
