/*
 * A reference row whose content is an image view, with the image's key passed in and out as the
 * row's text. Making the content view comes first: until then the setters do nothing and the
 * contents are read from an empty key. Edits in the view come back through its change handler and
 * mark the row changed. Files dropped on the row go to the same view, after one shared test.
 */
#include "app/references/Window/Fields/OZRefImageCell.h"

#include <string>

#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/DisplayFonts.h"
#include "foundation/Common/CStyledString.h"
#include "foundation/Common/TextRule.h"
#include "pf/Weak.h"

pf::Ref<pf::View> OZRefImageCell::makeContentViewWithFrame(pf::Rect frame) {
  m_imageItemView = pf::make<OZImageItemView>(frame);
  // The view keeps this handler, so it holds the row weakly: a strong reference would keep the row
  // alive through its own view.
  pf::Weak<OZRefImageCell> self(this);
  m_imageItemView->setChangeHandler([self] {
    if (pf::Ref<OZRefImageCell> cell = self.lock()) cell->setChanged(true);
  });
  relayJumpsAndPrefsOf(*m_imageItemView);
  addContextualMenuItems(m_imageItemView->menu());
  setChanged(false);
  return m_imageItemView;
}

void OZRefImageCell::setAttributedContents(const pf::AttributedString& contents) {
  // Only the characters count, as the key; attributes are dropped, and loading leaves no undo
  // step.
  if (m_imageItemView)
    m_imageItemView->setImageKey_isUndoable(Common::WideText(contents.string()), false);
}

// The result belongs to the row and is overwritten by the next call.
pf::AttributedString* OZRefImageCell::getAttributedContents() const {
  const std::wstring key = m_imageItemView ? m_imageItemView->imageKey() : std::wstring();
  pf::Ref<pf::AttributedString> text =
      attributedStringFromStyledString(CStyledString(key.c_str()), referenceTextFont());
  m_contents->setAttributedString(text ? *text : pf::AttributedString());
  return m_contents.get();
}

void OZRefImageCell::adjustContentsFrame() {
  if (!m_imageItemView) return;
  const double title = titleHeight();
  const pf::Rect f = frame();
  m_imageItemView->setFrame(pf::Rect(inset().x, title + kTitleGap + inset().y,
                                     f.width() - 2 * inset().x, m_imageItemView->cachedHeight()));
  // If title and gap take 20 and the vertical inset is 2, a view 100 high starts at 22 and the row
  // becomes 124 high.
  const double h = title + kTitleGap + m_imageItemView->frame().height() + 2 * inset().y;
  const bool autoresizes = autoresizesSubviews();
  // Otherwise resizing the row could also resize the view just placed.
  setAutoresizesSubviews(false);
  setFrame(pf::Rect(f.origin, pf::Size{f.width(), h}));
  setAutoresizesSubviews(autoresizes);
}

void OZRefImageCell::setReadOnly(bool readOnly) {
  if (m_imageItemView) m_imageItemView->setReadOnly(readOnly);
}

void OZRefImageCell::setFieldHelper(CImageFieldHelper* helper) {
  if (m_imageItemView) m_imageItemView->setFieldHelper(helper);
}

void OZRefImageCell::prepareToBeCached() {
  // A cached row keeps nothing that undo could bring back into another reference.
  if (m_imageItemView) {
    m_imageItemView->removeAllUndoActions();
    // Emptied without its helper, which would count the key as deleted.
    m_imageItemView->setFieldHelper(nullptr);
    // Not undoable, or emptying would refill the undo list just cleared.
    m_imageItemView->setImageKey_isUndoable(std::wstring(), false);
  }
  OZRefItemCell::prepareToBeCached();
}

pf::Menu* OZRefImageCell::menu() const {
  return m_imageItemView ? &m_imageItemView->menu() : nullptr;
}

pf::Pasteboard* OZRefImageCell::getPasteboardForDrop(const pf::DraggingInfo& info) const {
  // A drag from inside the program (a figure or attachment of a reference) is no new file.
  if (!m_imageItemView || m_imageItemView->getReadOnly() || info.source.get() || !info.pasteboard ||
      !info.pasteboard->hasType(pf::Pasteboard::kFileNamesType))
    return nullptr;
  return info.pasteboard.get();
}

pf::DragOperation OZRefImageCell::draggingEntered(const pf::DraggingInfo& info) {
  return getPasteboardForDrop(info) ? pf::DragOperation::Copy : pf::DragOperation::None;
}

bool OZRefImageCell::performDragOperation(const pf::DraggingInfo& info) {
  pf::Pasteboard* pasteboard = getPasteboardForDrop(info);
  // A pasteboard is returned only when the view exists, so the view needs no test here.
  return pasteboard && m_imageItemView->insertImageFromPasteboard(*pasteboard);
}
