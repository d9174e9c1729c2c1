/*
 * Lays out attached files as a grid of icon tiles with title buttons, and handles selecting,
 * opening, dragging, pasting and removing them. m_items, m_buttons and m_selection belong
 * together: setItems replaces the items, carries the selection over by path, then rebuilds the
 * buttons. m_selection holds ascending, unique indexes into m_items, which the binary searches
 * rely on, and its changes pass through selectionChanged to update the buttons and notify
 * listeners. The grid does not open, add or remove files itself but asks its delegate. A mouse
 * press may start a drag, so part of its effect on the selection waits for the release.
 */
#include "app/references/Window/Fields/OZLinkToPdfItemView.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZImageExtensions.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "pf/Event.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Color.h"
#include "pf/ui/DropDispatch.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/UndoManager.h"
#include "pf/ui/Window.h"

namespace {

using Key = OZRefAutoCompleteText::Key;

// The context menu's items: key of the title, action.
struct LinkGridMenuEntry {
  // A null key marks a separator, as contextMenu reads the table.
  const char* key;
  const char* action;
};
constexpr LinkGridMenuEntry kLinkGridMenu[] = {
    {"Open File", "OnOpenLinkPDF:"},
    {"Save As...", "OnSaveAttachmentAs:"},
    {"Rename Attachment...", "OnRenameAttachment:"},
    {"Remove Attachment", "delete:"},
    {nullptr, nullptr},
    {"Attach File...", "OnLinkToPDF:"},
    {"Convert to Relative Links", "OnConvertPDFLinks:"},
};

bool linkGridIsPdf(const std::wstring& path) {
  std::wstring ext = std::filesystem::path(path).extension().wstring();
  // Lower-cased first, so "Paper.PDF" counts as a PDF as well as "paper.pdf".
  std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return std::towlower(c); });
  return ext == L".pdf";
}

// A link to a file of this computer whose file is gone (web links are never missing).
bool linkGridIsMissingFile(const std::wstring& path) {
  // Anything containing "://" is taken as a web link and is not looked up on the disk.
  if (path.empty() || path.find(L"://") != std::wstring::npos) return false;
  std::error_code error;
  return !std::filesystem::exists(std::filesystem::path(path), error);
}

// A file of this computer that can be handed out by name.
bool linkGridIsLocalFile(const std::wstring& path) {
  std::error_code error;
  // A relative path would mean another file to a receiver with another working directory, so only
  // absolute ones qualify.
  return !path.empty() && std::filesystem::path(path).is_absolute() &&
         std::filesystem::exists(std::filesystem::path(path), error);
}

}  // namespace

OZLinkToPdfItemView::OZLinkToPdfItemView(pf::Rect frame) : pf::View(frame) {}

OZLinkToPdfItemView::~OZLinkToPdfItemView() = default;

OZLinkToPdfItemViewDelegate* OZLinkToPdfItemView::delegate() const {
  // The delegate is held weakly. The result is null when it is gone or does not implement the
  // interface, so callers test it before use.
  return dynamic_cast<OZLinkToPdfItemViewDelegate*>(m_delegate.get());
}

void OZLinkToPdfItemView::setItems(std::vector<LinkInfo> links) {
  // Items whose files are still shown stay selected.
  std::vector<std::wstring> kept;
  // Paths are remembered rather than indexes, because the same file may stand at another index in
  // the new list.
  for (std::size_t i : m_selection)
    if (i < m_items.size()) kept.push_back(m_items[i].path);
  m_items = std::move(links);
  const std::vector<std::size_t> before = std::exchange(m_selection, {});
  // With c.pdf selected at index 2 of a, b, c, a new list of a, c selects index 1. Walking upwards
  // keeps the selection sorted, and a path listed twice is selected twice.
  for (std::size_t i = 0; i < m_items.size(); ++i)
    if (std::find(kept.begin(), kept.end(), m_items[i].path) != kept.end())
      m_selection.push_back(i);
  // The new buttons take their on or off state from m_selection, so the selection has to be
  // rebuilt before this call.
  setGrid();
  sizeToFit();
  // Indexes are compared, not files: a selected file that moved from 2 to 1 is announced, since
  // listeners working with indexes would otherwise hold the old one.
  if (m_selection != before)
    selectionChanged();
  else
    setNeedsDisplay(true);
}

pf::String OZLinkToPdfItemView::titleOfItem(std::size_t index) const {
  if (index >= m_items.size()) return {};
  const LinkInfo& link = m_items[index];
  std::wstring name = std::filesystem::path(link.path).filename().wstring();
  // For a link that is not an absolute path, such as a web address, the last path part says
  // little, so the link's own text is preferred. The whole path is the last resort.
  if (name.empty() || !std::filesystem::path(link.path).is_absolute()) name = link.text;
  if (name.empty()) name = link.path;
  return pf::String::fromWide(name).value_or(pf::String());
}

pf::Button* OZLinkToPdfItemView::buttonOfItem(std::size_t index) const {
  return index < m_buttons.size() ? m_buttons[index].get() : nullptr;
}

// --- selection

std::optional<std::size_t> OZLinkToPdfItemView::selectedIndex() const {
  if (m_selection.empty()) return std::nullopt;
  // The selection is sorted, so this is the lowest selected index, not the one clicked last.
  return m_selection.front();
}

std::vector<std::int64_t> OZLinkToPdfItemView::getSelectedItems() const {
  std::vector<std::int64_t> out;
  for (std::size_t i : m_selection)
    if (i < m_items.size()) out.push_back(static_cast<std::int64_t>(i));
  return out;
}

bool OZLinkToPdfItemView::getSelectedItems(std::vector<std::int64_t>& indexes) const {
  indexes = getSelectedItems();
  return !indexes.empty();
}

bool OZLinkToPdfItemView::getSingleSelectedItem(std::int64_t& index) const {
  const std::vector<std::int64_t> selected = getSelectedItems();
  // None and several selected both give -1 and false; the caller cannot tell them apart here.
  index = selected.size() == 1 ? selected.front() : -1;
  return index >= 0;
}

bool OZLinkToPdfItemView::getPdfToSave(std::int32_t& index) const {
  std::int64_t single = -1;
  index = getSingleSelectedItem(single) ? static_cast<std::int32_t>(single) : -1;
  return index >= 0;
}

bool OZLinkToPdfItemView::isSelected(std::size_t index) const {
  // Correct only while m_selection is ascending, which selectItem, selectAll and setItems each
  // keep up.
  return std::binary_search(m_selection.begin(), m_selection.end(), index);
}

void OZLinkToPdfItemView::selectItem(std::size_t index, bool extend) {
  if (index >= m_items.size()) return;
  // Without extend the item becomes the whole selection. With it the item is toggled at its sorted
  // place: {1, 3} becomes {1, 2, 3} for 2, and {1} for 3.
  if (!extend) {
    m_selection = {index};
  } else if (auto at = std::lower_bound(m_selection.begin(), m_selection.end(), index);
             at != m_selection.end() && *at == index) {
    m_selection.erase(at);
  } else {
    m_selection.insert(at, index);
  }
  selectionChanged();
}

void OZLinkToPdfItemView::deselectAll() {
  // Nothing selected means nothing changes, so no notice is posted for a click on empty ground.
  if (m_selection.empty()) return;
  m_selection.clear();
  selectionChanged();
}

void OZLinkToPdfItemView::selectAll(pf::Object*) {
  m_selection.clear();
  for (std::size_t i = 0; i < m_items.size(); ++i)
    m_selection.push_back(i);
  selectionChanged();
}

void OZLinkToPdfItemView::selectionChanged() {
  // The buttons and the redraw request come before the notice, so a listener finds the grid
  // already up to date.
  for (std::size_t i = 0; i < m_buttons.size(); ++i)
    m_buttons[i]->setState(isSelected(i) ? pf::OnState : pf::OffState);
  setNeedsDisplay(true);
  pf::NotificationCenter::defaultCenter().post(kSelectionDidChange,
                                               pf::Value(pf::Ref<pf::Object>(this)));
}

// --- geometry

std::size_t OZLinkToPdfItemView::columns() const {
  // One spacing is taken off for the left margin, since each column then brings its own spacing on
  // the right. With items 100 wide and a spacing of 10, a width of 340 leaves 330 and gives 3
  // columns.
  const double usable = bounds().width() - kSpacing;
  const auto n = static_cast<std::size_t>(std::floor(usable / (kItemWidth + kSpacing)));
  // At least one column, because frameOfItem and neededHeight divide by this number.
  return std::max<std::size_t>(n, 1);
}

pf::Rect OZLinkToPdfItemView::frameOfItem(std::size_t index) const {
  // Items fill a row before starting the next: with 3 columns, index 4 lands in column 1 of row 1,
  // both counted from 0.
  const std::size_t n = columns();
  const double x = kSpacing + static_cast<double>(index % n) * (kItemWidth + kSpacing);
  const double y = kSpacing + static_cast<double>(index / n) * (kItemHeight + kSpacing);
  return pf::Rect(x, y, kItemWidth, kItemHeight);
}

std::optional<std::size_t> OZLinkToPdfItemView::itemAt(pf::Point p) const {
  // The spacing between tiles belongs to no item, so a point there gives nothing.
  for (std::size_t i = 0; i < m_items.size(); ++i)
    if (frameOfItem(i).contains(p)) return i;
  return std::nullopt;
}

double OZLinkToPdfItemView::neededHeight() const {
  const std::size_t n = columns();
  // Rounded up, so 7 items in 3 columns need (7 + 2) / 3 = 3 rows. An empty grid keeps the height
  // of one row, which leaves room to drop files.
  const std::size_t rows = std::max<std::size_t>((m_items.size() + n - 1) / n, 1);
  return kSpacing + static_cast<double>(rows) * (kItemHeight + kSpacing);
}

void OZLinkToPdfItemView::sizeToFit() {
  // The width stays as it is because the number of columns, and so the height, derives from it.
  if (frame().height() != neededHeight()) setFrameSize(pf::Size{frame().width(), neededHeight()});
  adjustGridLayout();
}

void OZLinkToPdfItemView::resizeWithOldSuperviewSize(pf::Size oldSize) {
  // The base class resizes first, since the columns are counted from the new bounds.
  pf::View::resizeWithOldSuperviewSize(oldSize);
  adjustGridLayout();
}

void OZLinkToPdfItemView::setGrid() {
  // Clearing the vector alone would leave the old buttons in the view as its subviews.
  for (const pf::Ref<pf::Button>& b : m_buttons)
    b->removeFromSuperview();
  m_buttons.clear();
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    auto button = pf::make<pf::Button>(pf::Rect{}, titleOfItem(i));
    button->setButtonType(pf::ButtonType::PushOnPushOff);
    button->setBordered(true);
    button->setState(isSelected(i) ? pf::OnState : pf::OffState);
    button->setTag(static_cast<long>(i));
    addSubview(button);
    m_buttons.push_back(button);
  }
  // The buttons were made with an empty frame and get their places only here.
  adjustGridLayout();
}

void OZLinkToPdfItemView::adjustGridLayout() {
  for (std::size_t i = 0; i < m_buttons.size(); ++i) {
    const pf::Rect item = frameOfItem(i);
    // A button covers just the title strip at the tile's maxY edge; the icon near the minY edge is
    // painted by drawRect.
    m_buttons[i]->setFrame(
        pf::Rect(item.minX(), item.maxY() - kLabelHeight, item.width(), kLabelHeight));
  }
}

// --- events and commands

pf::View* OZLinkToPdfItemView::hitTest(pf::Point p) {
  // The buttons only show the items: every click inside is the grid's.
  pf::View* hit = pf::View::hitTest(p);
  return hit ? this : nullptr;
}

void OZLinkToPdfItemView::mouseDown(const pf::Event& e) {
  if (pf::Window* w = window()) (void)w->makeFirstResponder(this);
  const std::optional<std::size_t> item = itemAt(convertPointFrom(pf::Point{e.x, e.y}, nullptr));
  const bool extend = (e.modifierFlags & (pf::ShiftKeyMask | pf::CommandKeyMask)) != 0;
  // What an earlier press left behind is cleared before the early returns below, so it cannot
  // affect this press's drag or release.
  m_dragArmed = false;
  m_pressedItem.reset();
  if (!item) {
    if (!extend) deselectAll();
    return;
  }
  if (e.clickCount >= 2) {
    // The file double-clicked opens, whatever else is selected.
    if (!isSelected(*item)) selectItem(*item);
    if (OZLinkToPdfItemViewDelegate* d = delegate()) d->linkItemViewOpen(*this, *item);
    return;
  }
  // Taken before the selection changes, as the decisions below depend on how the item stood when
  // it was pressed.
  const bool wasSelected = isSelected(*item);
  // A plain press on an item already selected changes nothing yet, so that several selected items
  // can be dragged together.
  if (extend || !wasSelected) selectItem(*item, extend);
  // An item that an extending click has just switched off does not start a drag.
  m_dragArmed = isSelected(*item);
  // Remembered for mouseUp, which narrows the selection to this item if no drag came in between.
  if (!extend && wasSelected) m_pressedItem = item;
}

void OZLinkToPdfItemView::mouseUp(const pf::Event&) {
  const std::optional<std::size_t> pressed = std::exchange(m_pressedItem, std::nullopt);
  // mouseDragged disarms the drag when it starts one, so a disarmed state at release means the
  // press became a drag. With 1, 2 and 3 selected, a plain click on 2 leaves only 2, while
  // dragging from 2 keeps all three.
  const bool dragged = !m_dragArmed;
  m_dragArmed = false;
  if (pressed && !dragged && m_selection.size() > 1) selectItem(*pressed);
}

void OZLinkToPdfItemView::mouseDragged(const pf::Event& e) {
  if (!m_dragArmed) return;
  // Disarmed at once, so that further movement in the same press does not start a second drag.
  m_dragArmed = false;
  // A display carries the files out (to a file manager, say); headless they stay on the
  // drag pasteboard.
  if (beginDragOfSelection()) (void)pf::beginDraggingSession(*this, *pf::Pasteboard::drag(), e);
}

void OZLinkToPdfItemView::keyDown(const pf::Event& e) {
  switch (e.keyCode) {
    case Key::kDeleteKey:
    case Key::kForwardDeleteKey:
      (void)removeSelection();
      return;
    case Key::kReturnKey:
    case Key::kEnterKey:
      launchSelectedItems();
      return;
    case Key::kLeftArrowKey:
    case Key::kRightArrowKey: {
      if (m_items.empty()) return;
      const bool left = e.keyCode == Key::kLeftArrowKey;
      // With nothing selected either arrow picks the first item. Otherwise left steps from the
      // lowest selected index and right from the highest, stopping at the ends: in a grid of six,
      // {1, 3} becomes 0 or 4.
      std::size_t at = 0;
      if (!m_selection.empty()) {
        at = left ? m_selection.front() : m_selection.back();
        if (left && at > 0) --at;
        if (!left && at + 1 < m_items.size()) ++at;
      }
      selectItem(at);
      return;
    }
    default:
      pf::View::keyDown(e);
  }
}

void OZLinkToPdfItemView::openSelection() {
  OZLinkToPdfItemViewDelegate* d = delegate();
  if (!d) return;
  // Copied: opening may rebuild the grid.
  const std::vector<std::size_t> selection = m_selection;
  for (std::size_t i : selection)
    d->linkItemViewOpen(*this, i);
}

void OZLinkToPdfItemView::launchSelectedItems() {
  // Without a selection the first item opens, so Return works on a grid nobody has clicked yet.
  if (!m_selection.empty()) return openSelection();
  if (OZLinkToPdfItemViewDelegate* d = delegate(); d && !m_items.empty())
    d->linkItemViewOpen(*this, 0);
}

bool OZLinkToPdfItemView::removeSelection() {
  OZLinkToPdfItemViewDelegate* d = delegate();
  if (m_readOnly || m_selection.empty() || !d) return false;
  // A copy is passed because the delegate may call setItems while it removes, and that replaces
  // m_selection. The grid's own items are not touched here.
  const std::vector<std::size_t> selection = m_selection;
  return d->linkItemViewRemove(*this, selection);
}

void OZLinkToPdfItemView::copy(pf::Object*) {
  (void)writeSelectionToPasteboard(*pf::Pasteboard::general());
}

void OZLinkToPdfItemView::paste(pf::Object*) {
  OZLinkToPdfItemViewDelegate* d = delegate();
  pf::Ref<pf::Pasteboard> board = pf::Pasteboard::general();
  if (m_readOnly || !d || !board->hasType(pf::Pasteboard::kFileNamesType)) return;
  (void)d->linkItemViewAppend(*this, *board);
}

bool OZLinkToPdfItemView::validateMenuItem(pf::MenuItem& item) {
  const std::string& action = item.action().text();
  if (action == "delete:" || action == "cut:") return !m_readOnly && !m_selection.empty();
  if (action == "copy:") {
    // One file on this disk is enough, as writeSelectionToPasteboard skips the links it cannot
    // hand out.
    for (std::size_t i : m_selection)
      if (linkGridIsLocalFile(m_items[i].path)) return true;
    return false;
  }
  if (action == "paste:")
    return !m_readOnly && pf::Pasteboard::general()->hasType(pf::Pasteboard::kFileNamesType);
  if (action == "selectAll:") return !m_items.empty();
  // Actions not named above are left enabled by this view, so its checks cover only what depends
  // on the selection, the items or the pasteboard.
  return true;
}

pf::Ref<pf::Menu> OZLinkToPdfItemView::menuForEvent(const pf::Event& e) {
  // A right click on an item that is not selected selects it first, as a click would.
  if (const std::optional<std::size_t> item =
          itemAt(convertPointFrom(pf::Point{e.x, e.y}, nullptr));
      item && !isSelected(*item))
    selectItem(*item);
  return contextMenu();
}

pf::Ref<pf::Menu> OZLinkToPdfItemView::contextMenu() const {
  // Built anew for each call, so changes a caller makes to one menu do not show up in the next.
  auto menu = pf::make<pf::Menu>(Common::localized("File Attachments"));
  for (const LinkGridMenuEntry& entry : kLinkGridMenu) {
    if (!entry.key) {
      menu->addItem(pf::MenuItem::separatorItem());
      continue;
    }
    (void)menu->addItemWithTitle(Common::localized(entry.key), pf::Selector(entry.action));
  }
  return menu;
}

// --- drag and drop

pf::DragOperation OZLinkToPdfItemView::draggingEntered(const pf::DraggingInfo& info) {
  // Files from this grid (or any view of the program) are not attached again.
  if (m_readOnly || !info.pasteboard || info.source.get() ||
      !info.pasteboard->hasType(pf::Pasteboard::kFileNamesType))
    return pf::DragOperation::None;
  return pf::DragOperation::Copy;
}

bool OZLinkToPdfItemView::performDragOperation(const pf::DraggingInfo& info) {
  OZLinkToPdfItemViewDelegate* d = delegate();
  // The same test as on entering is applied again, so a drop is refused if the grid has become
  // read-only in the meantime.
  if (!d || draggingEntered(info) != pf::DragOperation::Copy) return false;
  return d->linkItemViewAppend(*this, *info.pasteboard);
}

bool OZLinkToPdfItemView::writeSelectionToPasteboard(pf::Pasteboard& pasteboard) const {
  pf::Value::Array files;
  for (std::size_t i : m_selection)
    if (i < m_items.size() && linkGridIsLocalFile(m_items[i].path))
      if (std::optional<pf::String> path = pf::String::fromWide(m_items[i].path))
        files.emplace_back(path->utf8().value_or(""));
  // Checked before the types are declared, so a selection of web links or missing files leaves the
  // pasteboard's earlier contents alone.
  if (files.empty()) return false;
  (void)pasteboard.declareTypes({pf::Pasteboard::kFileNamesType}, nullptr);
  return pasteboard.setPropertyList(pf::Value(std::move(files)), pf::Pasteboard::kFileNamesType);
}

bool OZLinkToPdfItemView::beginDragOfSelection() {
  return writeSelectionToPasteboard(*pf::Pasteboard::drag());
}

// --- drawing

pf::Ref<pf::Image> OZLinkToPdfItemView::iconOfItem(std::size_t index) const {
  if (index >= m_items.size()) return nullptr;
  return getIconForFilePath(m_items[index].path);
}

namespace {

// Kept once found; a missing resource is looked for again, as images may be registered late.
pf::Ref<pf::Image> linkGridKeptIcon(pf::Ref<pf::Image>& kept,
                                    std::initializer_list<std::string_view> names) {
  // The reference is the caller's static variable, so a found image serves all grids from then on.
  if (kept) return kept;
  // Names are tried in order and the first image found wins, so later names are fallbacks.
  for (std::string_view name : names)
    if ((kept = OZImageExtensions::imageNamed(name))) break;
  return kept;
}

}  // namespace

pf::Ref<pf::Image> OZLinkToPdfItemView::getPdfIcon() {
  static pf::Ref<pf::Image> icon;
  return linkGridKeptIcon(icon, {"PdfIcon_32", "AttachmentPDF"});
}

pf::Ref<pf::Image> OZLinkToPdfItemView::getBadLinkIcon() {
  static pf::Ref<pf::Image> icon;
  return linkGridKeptIcon(icon, {"32x32_bad_link"});
}

pf::Ref<pf::Image> OZLinkToPdfItemView::getIconForFilePath(const std::wstring& path) {
  // Tested before the file type, so a PDF that is gone shows the bad-link icon rather than the PDF
  // one.
  if (linkGridIsMissingFile(path)) return getBadLinkIcon();
  if (linkGridIsPdf(path)) return getPdfIcon();
  return OZImageExtensions::imageNamed("AttachmentFile");
}

void OZLinkToPdfItemView::forceTooltipSync() {
  pf::Rect f = frame();
  // The frame is made one wider and then set back. It ends as it began, but two real frame changes
  // have taken place, where setting the same frame would be none.
  f.size.width += 1;
  setFrame(f);
  f.size.width -= 1;
  setFrame(f);
}

void OZLinkToPdfItemView::removeAllUndoActions() {
  if (pf::Window* w = window())
    if (pf::UndoManager* undo = w->undoManager()) undo->removeAllActionsWithTarget(this);
}

void OZLinkToPdfItemView::drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) {
  context.fillRect(dirty, pf::Color::textBackgroundColor());
  // Colours the platform names: one it lacks would fill the tile under the icon black. The
  // selected item stands on a light tile, the others on the grid's own background.
  const pf::Ref<pf::Color> selected =
      pf::Color::named("unemphasizedSelectedContentBackgroundColor");
  const pf::Ref<pf::Color> outline = pf::Color::named("secondaryLabelColor");
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    const pf::Rect item = frameOfItem(i);
    // Tiles wholly outside the area to redraw are skipped, which also saves the file lookup behind
    // each icon. A tile that merely touches its edge counts as outside.
    if (item.maxX() <= dirty.minX() || item.minX() >= dirty.maxX() || item.maxY() <= dirty.minY() ||
        item.minY() >= dirty.maxY())
      continue;
    if (isSelected(i)) context.fillRect(item, selected);
    // Centred across the tile: for a tile from 10 to 110 and an icon of 32, the icon starts at (10
    // + 110 - 32) / 2 = 44, leaving 34 on either side.
    const pf::Rect icon((item.minX() + item.maxX() - kIconSize) / 2, item.minY() + kSpacing,
                        kIconSize, kIconSize);
    if (pf::Ref<pf::Image> image = iconOfItem(i)) {
      image->drawInRect(context, icon);
    } else {
      // Without the icon resources: a page with a folded corner.
      const double fold = kIconSize / 4;
      // The page is 4 narrower than the icon square on each side, and its corner at maxX and minY
      // is cut off by a quarter of the icon size.
      context.fillPolygon({{icon.minX() + 4, icon.minY()},
                           {icon.maxX() - 4 - fold, icon.minY()},
                           {icon.maxX() - 4, icon.minY() + fold},
                           {icon.maxX() - 4, icon.maxY()},
                           {icon.minX() + 4, icon.maxY()}},
                          pf::Color::whiteColor());
      context.strokeRect(pf::Rect(icon.minX() + 4, icon.minY(), kIconSize - 8, kIconSize), outline);
    }
  }
}

const pf::MethodTable& OZLinkToPdfItemView::methods() const {
  // Built once on the first call and shared by all grids. The "delete:", "copy:" and "paste:"
  // names here are the ones validateMenuItem compares, so they must change together.
  static const auto t =
      pf::MethodTable::of<OZLinkToPdfItemView>(pf::Object::classMethods())
          .action("delete:", &OZLinkToPdfItemView::delete_)
          .action("copy:", &OZLinkToPdfItemView::copy)
          .action("paste:", &OZLinkToPdfItemView::paste)
          .action("selectAll:", &OZLinkToPdfItemView::selectAll)
          .action("removeAllUndoActions", &OZLinkToPdfItemView::removeAllUndoActions)
          .method("validateMenuItem:", &OZLinkToPdfItemView::validateMenuItem);
  return t;
}
