/*
 * Shows the image behind a key and lets the user replace, empty or open it. Pasted and chosen
 * files go through the helper, which yields a key, and setImageKey_isUndoable is where that key
 * takes effect: it logs the old key for undo, tells the helper, measures the image again and
 * resizes the view. The image itself is not stored in a member; it is looked up from the key for
 * measuring and for each draw. The view posts focus changes and row jumps as notifications and
 * leaves acting on them to the listeners. Without a helper no key leads to a file, so no image is
 * drawn and nothing can be inserted.
 */
#include "app/references/Window/Fields/OZImageItemView.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/references/SharedRecords/CImageFieldHelper.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/Window/Fields/OZInsertObjectController.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "foundation/Common/CStyledString.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Weak.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/UndoManager.h"
#include "pf/ui/Window.h"

namespace {

// The image of a file when it reads as one with a height; the header reader refuses
// sizes no figure can have.
pf::Ref<pf::Image> figureImageOfFile(const std::wstring& path) {
  if (path.empty()) return nullptr;
  pf::Ref<pf::Image> image = pf::Image::byReferencingFile(
      pf::String::fromWide(path).value_or(pf::String()).utf8().value_or(std::string()));
  // Both sides must be positive because the height becomes the row's height and imageRectInBounds
  // divides by both.
  if (!image || !image->isValid() || image->size().height <= 0 || image->size().width <= 0)
    return nullptr;
  return image;
}

}  // namespace

// The height given here stays the fallback: the view returns to it whenever its key leads to no
// readable image.
OZImageItemView::OZImageItemView(pf::Rect frame)
    : pf::View(frame), m_defaultHeight(frame.height()), m_cachedHeight(frame.height()) {}

void OZImageItemView::postNotice(const char* name) {
  pf::NotificationCenter::defaultCenter().post(name, pf::Value(pf::Ref<pf::Object>(this)));
}

bool OZImageItemView::becomeFirstResponder() {
  // The notice goes out only after the base class agrees, so listeners do not hear of a focus
  // change that was refused.
  if (!pf::View::becomeFirstResponder()) return false;
  postNotice(kBecameFirstResponder);
  return true;
}

bool OZImageItemView::resignFirstResponder() {
  if (!pf::View::resignFirstResponder()) return false;
  postNotice(kResignedFirstResponder);
  return true;
}

void OZImageItemView::setImageKey_isUndoable(const std::wstring& key, bool undoable) {
  // This must come before the key is replaced, since logUndoState records whatever m_strKey holds
  // at that moment.
  if (undoable) logUndoState();
  // The helper is told whenever there was an old key, even if the new key is the same.
  if (!m_strKey.empty() && m_pImageHelper) m_pImageHelper->KeyDeleted();
  m_strKey = key;
  // The height is cached first because sizeToFit takes the frame height from the cache.
  cacheImageHeight();
  sizeToFit();
  setNeedsDisplay(true);
}

void OZImageItemView::setFieldHelper(CImageFieldHelper* helper) {
  // A key set before the helper arrived could not be turned into a path, so the height is measured
  // again here.
  m_pImageHelper = helper;
  cacheImageHeight();
  sizeToFit();
}

void OZImageItemView::setChanged(bool changed) {
  m_changed = changed;
  // The handler runs each time true is set, even if the view was already changed; clearing the
  // mark is silent.
  if (changed && m_onChanged) m_onChanged();
}

// --- inserting from a pasteboard

std::vector<std::wstring> OZImageItemView::filesOnPasteboard(pf::Pasteboard& pasteboard) {
  std::vector<std::wstring> files;
  if (!pasteboard.hasType(pf::Pasteboard::kFileNamesType)) return files;
  const std::optional<pf::Value> list =
      pasteboard.propertyListForType(pf::Pasteboard::kFileNamesType);
  if (!list || !list->isArray()) return files;
  // Entries that are not strings or are empty are dropped, so the result can be shorter than the
  // pasteboard's list.
  for (const pf::Value& entry : list->arrayValue())
    if (const std::string* path = entry.ifString(); path && !path->empty())
      files.push_back(Common::WidePath(*path));
  return files;
}

bool OZImageItemView::canAcceptImages(std::size_t count) {
  using Common::localized;
  if (count >= 2) {
    (void)OZBasicAlert(localized("IDS_FIGURE_MULTIPLE_FILES_TITLE"),
                       localized("IDS_FIGURE_MULTIPLE_FILES_MSG"), std::nullopt, std::nullopt,
                       std::nullopt);
    return false;
  }
  // An empty figure loses nothing, so the question below is asked only when a key would be
  // replaced. An answer other than 1 keeps the figure.
  if (m_strKey.empty()) return true;
  return OZBasicAlert(localized("IDS_FIGURE_OK_TO_OVERWRITE_TITLE"),
                      localized("IDS_FIGURE_OK_TO_OVERWRITE_MSG"), localized("Yes"),
                      localized("No"), std::nullopt) == 1;
}

bool OZImageItemView::insertImageFromPasteboard(pf::Pasteboard& pasteboard) {
  if (m_bIsReadOnly || !m_pImageHelper) return false;
  const std::vector<std::wstring> files = filesOnPasteboard(pasteboard);
  if (files.empty()) return false;
  if (files.size() > 1) {
    (void)canAcceptImages(files.size());  // says why nothing happens
    return false;
  }
  // A file that is no image is refused before the user is asked to replace anything.
  const std::wstring& path = files.front();
  if (!figureImageOfFile(path) || !canAcceptImages(1)) return false;
  // The helper works on a copy. m_strKey keeps the old key until setImageKey_isUndoable has logged
  // it, and a failed insertion leaves the view as it was.
  std::wstring value = m_strKey;
  if (!m_pImageHelper->InsertImage(value, path)) return false;
  setImageKey_isUndoable(value, true);
  setChanged(true);
  return true;
}

bool OZImageItemView::PasteboardContainsSingleFile(pf::Pasteboard* pasteboard) {
  return CPdfFieldHelper::CountFiles(pasteboard) == 1;
}

void OZImageItemView::getImageKey(CStyledString& value) const {
  value = CStyledString(m_strKey.c_str());
}

bool OZImageItemView::insertImage() {
  // The question about replacing comes before the file dialog here, whereas a paste checks its
  // file first. Declining it means no dialog opens.
  if (m_bIsReadOnly || !m_pImageHelper || !canAcceptImages(1)) return false;
  const std::optional<std::wstring> path = OZInsertObjectController::chooseFile();
  if (!path || !figureImageOfFile(*path)) return false;
  std::wstring value = m_strKey;
  if (!m_pImageHelper->InsertImage(value, *path)) return false;
  setImageKey_isUndoable(value, true);
  return true;
}

void OZImageItemView::paste(pf::Object*) {
  // The action is named only after an insertion that registered an undo step, so a refused paste
  // does not rename an earlier one.
  if (!insertImageFromPasteboard(*pf::Pasteboard::general())) return;
  if (pf::UndoManager* undo = undoManagerOfView())
    undo->setActionName(pf::String(std::u16string(kPasteActionName)));
}

void OZImageItemView::pasteAsPlainText(pf::Object* sender) {
  paste(sender);
}

void OZImageItemView::delete_(pf::Object*) {
  // A read-only figure is not emptied either: nothing could store the change.
  if (m_strKey.empty() || m_bIsReadOnly) return;
  // With an empty key no image is found, so the view shrinks or grows back to its default height.
  setImageKey_isUndoable(std::wstring(), true);
  if (pf::UndoManager* undo = undoManagerOfView())
    if (!undo->isUndoing() && !undo->isRedoing())
      undo->setActionName(pf::String(std::u16string(kDeleteActionName)));
  setChanged(true);
}

pf::UndoManager* OZImageItemView::undoManagerOfView() const {
  pf::Window* w = window();
  // Outside a window there is no undo manager, and callers then make their change without
  // recording it.
  return w ? w->undoManager() : nullptr;
}

void OZImageItemView::keyDown(const pf::Event& e) {
  using Key = OZRefAutoCompleteText;
  switch (e.keyCode) {
    case Key::kTabKey:
      // The view does not move the focus itself: it posts the same notices as the text fields'
      // class names, so the listener treats both kinds of row alike.
      postNotice((e.modifierFlags & pf::ShiftKeyMask) ? Key::kJumpToPreviousRow
                                                      : Key::kJumpToNextRow);
      break;
    case Key::kDeleteKey:
    case Key::kForwardDeleteKey:
      delete_(nullptr);
      break;
    case Key::kHomeKey:
      postNotice(Key::kJumpToFirstRow);
      break;
    case Key::kEndKey:
      postNotice(Key::kJumpToLastRow);
      break;
    default:
      pf::View::keyDown(e);
  }
}

void OZImageItemView::mouseDown(const pf::Event& e) {
  // The first click of a double click has already taken the focus by the time the second one opens
  // the figure.
  if (e.clickCount < 2) {
    if (pf::Window* w = window()) (void)w->makeFirstResponder(this);
  } else {
    openImage();
  }
}

pf::View* OZImageItemView::hitTest(pf::Point p) {
  pf::View* hit = pf::View::hitTest(p);
  // The label lies on top as a subview. Without this swap it would receive the clicks, and
  // mouseDown here would neither take focus nor open the file.
  return m_nameLabel && hit == m_nameLabel.get() ? this : hit;
}

void OZImageItemView::openImage() {
  // The table opens the figure's stored file, as its menu command does.
  (void)tryToPerform(pf::Selector("OnReferencesOpenFigure:"), this);
}

// --- undo

void OZImageItemView::logUndoState() {
  pf::UndoManager* undo = undoManagerOfView();
  if (!undo) return;
  const pf::String key = pf::String::fromWide(m_strKey).value_or(pf::String());
  // The undo step holds the view weakly, so a step left in the window's undo manager does not keep
  // a removed row alive and does nothing once the view is gone.
  pf::Weak<OZImageItemView> self(this);
  (void)undo->registerUndoWithTarget(this, [self, key] {
    if (pf::Ref<OZImageItemView> view = self.lock()) view->applyUndoState(key);
  });
}

void OZImageItemView::applyUndoState(const pf::String& key) {
  // Applying a step logs the key it replaces, which is what makes redo work. After a change from A
  // to B, undo sets A and logs B, and redo sets B and logs A again.
  setImageKey_isUndoable(Common::WideText(key), true);
  // The figure differs from what the row held: it counts as an edit.
  setChanged(true);
}

void OZImageItemView::removeAllUndoActions() {
  // This matches the target given in logUndoState, so steps of other views in the same window
  // stay.
  if (pf::UndoManager* undo = undoManagerOfView()) undo->removeAllActionsWithTarget(this);
}

// --- drawing and size

pf::Ref<pf::Image> OZImageItemView::loadImage(std::wstring& path) const {
  // Cleared first, so that a failed lookup leaves an empty path, which showNameOf takes as having
  // nothing to name.
  path.clear();
  if (!m_pImageHelper || m_strKey.empty() || !m_pImageHelper->KeyToPath(m_strKey, path))
    return nullptr;
  return figureImageOfFile(path);
}

void OZImageItemView::cacheImageHeight() {
  std::wstring path;
  const pf::Ref<pf::Image> image = loadImage(path);
  // An image 300 high makes the view 300 high, whatever its width; drawing then shrinks the image
  // if the view is narrower.
  m_cachedHeight = image ? image->size().height : m_defaultHeight;
  showNameOf(path, static_cast<bool>(image));
}

void OZImageItemView::showNameOf(const std::wstring& path, bool isImage) {
  // A stored file that reads as no image (damaged, or put there by another program) is
  // still the figure: its name says so, and a double click opens it.
  std::error_code error;
  // The overload with an error code does not throw; a path that cannot be examined counts as
  // absent and shows no name.
  const bool showName = !isImage && !path.empty() && std::filesystem::exists(path, error);
  if (!showName) {
    if (m_nameLabel) m_nameLabel->setHidden(true);
    return;
  }
  // The label is made once, when first needed, and afterwards only hidden or shown with a new
  // name.
  if (!m_nameLabel) {
    m_nameLabel = pf::make<pf::TextField>();
    m_nameLabel->setEditable(false);
    m_nameLabel->setSelectable(false);
    m_nameLabel->setAutoresizingMask(pf::View::WidthSizable);
    addSubview(m_nameLabel);
  }
  m_nameLabel->setStringValue(pf::String::fromWide(std::filesystem::path(path).filename().wstring())
                                  .value_or(pf::String()));
  m_nameLabel->setFrame(pf::Rect(0, 0, frame().width(), m_defaultHeight));
  m_nameLabel->setHidden(false);
}

pf::Rect OZImageItemView::imageRectInBounds(pf::Size image, pf::Rect bounds) {
  // An empty side would mean dividing by zero or a scale of zero, so the result is an empty
  // rectangle at the bounds' origin.
  if (image.width <= 0 || image.height <= 0 || bounds.width() <= 0 || bounds.height() <= 0)
    return pf::Rect(bounds.origin, pf::Size{0, 0});
  // Never enlarged; shrunk by the tighter of the two sides, so that it fits both.
  const double scale =
      std::min({1.0, bounds.width() / image.width, bounds.height() / image.height});
  // A 400 by 300 image in bounds of 200 by 200 has the ratios 0.5 and 0.67; the smaller one wins
  // and the result is 200 by 150. Rounding down keeps it inside the bounds.
  return pf::Rect(bounds.origin,
                  pf::Size{std::floor(image.width * scale), std::floor(image.height * scale)});
}

void OZImageItemView::drawRect(pf::GraphicsContext& context, const pf::Rect&) {
  std::wstring path;
  const pf::Ref<pf::Image> image = loadImage(path);
  if (!image) return;
  context.drawImage(image, imageRectInBounds(image->size(), bounds()),
                    pf::CompositingOperation::SourceOver, 1, true);
}

void OZImageItemView::sizeToFit() {
  // Only the height follows the image; the width is left as the surroundings set it.
  setFrameSize(pf::Size{frame().width(), m_cachedHeight});
}

pf::Menu& OZImageItemView::menu() {
  if (!customMenu) customMenu = pf::make<pf::Menu>();
  return *customMenu;
}

pf::Ref<pf::Menu> OZImageItemView::menuForEvent(const pf::Event&) {
  return pf::Ref<pf::Menu>(&menu());
}

bool OZImageItemView::validateMenuItem(pf::MenuItem& item) {
  // Only Delete and Paste are the view's own; the row's items go past it to the table and
  // window.
  const pf::Selector action = item.action();
  if (action == pf::Selector("delete:")) return !m_strKey.empty() && !m_bIsReadOnly;
  if (action == pf::Selector("paste:") || action == pf::Selector("pasteAsPlainText:"))
    return m_pImageHelper && !m_bIsReadOnly &&
           CPdfFieldHelper::ContainsFiles(pf::Pasteboard::general().get());
  return false;
}

const pf::MethodTable& OZImageItemView::methods() const {
  // The table is built on the first call and shared by all instances. The selector strings must
  // match those compared in validateMenuItem, or an item would be validated under another name
  // than it runs.
  static const auto t = pf::MethodTable::of<OZImageItemView>(pf::Object::classMethods())
                            .action("delete:", &OZImageItemView::delete_)
                            .action("paste:", &OZImageItemView::paste)
                            .action("pasteAsPlainText:", &OZImageItemView::pasteAsPlainText)
                            .action("removeAllUndoActions", &OZImageItemView::removeAllUndoActions)
                            .method("validateMenuItem:", &OZImageItemView::validateMenuItem);
  return t;
}
