/*
 * Shows the figure of a reference and lets the user focus, open or delete it. Every change of
 * figure goes through setImageKey, which logs the old key for undo, tells the helper, and then
 * fits the view's height to the new image. Edits by the user and undo steps also call setChanged,
 * which passes the news on through the handler; a plain setImageKey does not.
 */
#include "app/references/Window/OZImageItemView.h"

#include "app/library/SharedRecords/CImageFieldHelper.h"
#include "app/references/Window/OZRefAutoCompleteText.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Weak.h"
#include "pf/ui/Image.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/UndoManager.h"
#include "pf/ui/Window.h"

// The starting height is remembered as the one to return to when there is no image.
OZImageItemView::OZImageItemView(pf::Rect frame)
    : pf::View(frame), m_defaultHeight(frame.height()), m_cachedHeight(frame.height()) {}

void OZImageItemView::postNotice(const char* name) {
  pf::NotificationCenter::defaultCenter().post(name, pf::Value(pf::Ref<pf::Object>(this)));
}

bool OZImageItemView::becomeFirstResponder() {
  if (!pf::View::becomeFirstResponder()) return false;
  postNotice(kBecameFirstResponder);
  return true;
}

bool OZImageItemView::resignFirstResponder() {
  if (!pf::View::resignFirstResponder()) return false;
  postNotice(kResignedFirstResponder);
  return true;
}

void OZImageItemView::setImageKey(const std::wstring& key, bool undoable) {
  // Has to come before m_strKey is replaced, as logUndoState records the key held at that moment.
  if (undoable) logUndoState();
  if (!m_strKey.empty() && m_pImageHelper) m_pImageHelper->KeyDeleted();
  m_strKey = key;
  cacheImageHeight();
  sizeToFit();
  setNeedsDisplay(true);
}

// Another helper may map the same key to another file, so the height is worked out again.
void OZImageItemView::setFieldHelper(CImageFieldHelper* helper) {
  m_pImageHelper = helper;
  cacheImageHeight();
  sizeToFit();
}

void OZImageItemView::setChanged(bool changed) {
  m_changed = changed;
  // The handler runs on each call with true, even if the view was already marked; clearing the
  // mark is silent.
  if (changed && m_onChanged) m_onChanged();
}

void OZImageItemView::delete_(pf::Object*) {
  if (m_strKey.empty()) return;
  setImageKey(std::wstring(), true);
  if (pf::UndoManager* undo = undoManagerOfView())
    if (!undo->isUndoing() && !undo->isRedoing())
      undo->setActionName(pf::String(std::u16string(kDeleteActionName)));
  setChanged(true);
}

pf::UndoManager* OZImageItemView::undoManagerOfView() const {
  pf::Window* w = window();
  return w ? w->undoManager() : nullptr;
}

void OZImageItemView::keyDown(const pf::Event& e) {
  using Key = OZRefAutoCompleteText;
  switch (e.keyCode) {
    case Key::kTabKey:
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
  // The first click takes the focus; the second click of a double click opens the image.
  if (e.clickCount < 2) {
    if (pf::Window* w = window()) (void)w->makeFirstResponder(this);
  } else {
    openImage();
  }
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
  // The weak reference keeps the undo action from holding the view alive; once the view is gone,
  // the action does nothing.
  pf::Weak<OZImageItemView> self(this);
  (void)undo->registerUndoWithTarget(this, [self, key] {
    if (pf::Ref<OZImageItemView> view = self.lock()) view->applyUndoState(key);
  });
}

void OZImageItemView::applyUndoState(const pf::String& key) {
  // Undoable again, so the key being replaced is logged in turn; registered while undoing, that
  // entry becomes the redo step.
  setImageKey(key.wide().value_or(std::wstring()), true);
  // The figure differs from what the row held: it counts as an edit.
  setChanged(true);
}

void OZImageItemView::removeAllUndoActions() {
  if (pf::UndoManager* undo = undoManagerOfView()) undo->removeAllActionsWithTarget(this);
}

// --- size

void OZImageItemView::cacheImageHeight() {
  // Set first, so that each way out below leaves a usable height. Example: a view made 60 high
  // grows to 200 for an image 200 high, and goes back to 60 when the key is emptied or its file
  // cannot be read.
  m_cachedHeight = m_defaultHeight;
  std::wstring path;
  if (!m_pImageHelper || m_strKey.empty() || !m_pImageHelper->KeyToPath(m_strKey, path)) return;
  const pf::Ref<pf::Image> image = pf::Image::byReferencingFile(
      pf::String::fromWide(path).value_or(pf::String()).utf8().value_or(std::string()));
  if (image && image->isValid() && image->size().height > 0) m_cachedHeight = image->size().height;
}

void OZImageItemView::sizeToFit() {
  setFrameSize(pf::Size{frame().width(), m_cachedHeight});
}

// Delete is on offer only while there is a figure; any other item sent here is refused.
bool OZImageItemView::validateMenuItem(pf::MenuItem& item) {
  if (item.action() == pf::Selector("delete:")) return !m_strKey.empty();
  return false;
}

const pf::MethodTable& OZImageItemView::methods() const {
  static const auto t = pf::MethodTable::of<OZImageItemView>(pf::Object::classMethods())
                            .action("delete:", &OZImageItemView::delete_)
                            .method("validateMenuItem:", &OZImageItemView::validateMenuItem);
  return t;
}
