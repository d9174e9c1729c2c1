#pragma once

#include "app/references/Window/Fields/OZImageItemView.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "pf/Ref.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/DraggingDestination.h"
#include "pf/ui/DraggingInfo.h"

class CImageFieldHelper;

// The row of the figure of a reference: its contents view shows the figure whose key the
// field holds. The figure commands of the table work on it; Delete in it empties the figure,
// an image file dragged in from another program becomes the figure, and every change of
// its key can be undone.
class OZRefImageCell : public OZRefItemCell, public pf::DraggingDestination {
 public:
  using OZRefItemCell::OZRefItemCell;

  pf::Ref<pf::View> makeContentViewWithFrame(pf::Rect frame) override;
  OZImageItemView* imageView() const { return m_imageItemView.get(); }

  // The key as text; loading it is no edit and cannot be undone.
  void setAttributedContents(const pf::AttributedString& contents) override;
  // The key in the reference text font.
  pf::AttributedString* getAttributedContents() const override;
  void adjustContentsFrame() override;
  void setReadOnly(bool readOnly) override;
  void setFieldHelper(CImageFieldHelper* helper);
  void prepareToBeCached() override;
  pf::Menu* menu() const override;

  // --- drops: file names from outside the program, onto a figure that can change
  pf::Pasteboard* getPasteboardForDrop(const pf::DraggingInfo& info) const;
  pf::DragOperation draggingEntered(const pf::DraggingInfo& info) override;
  pf::DragOperation draggingUpdated(const pf::DraggingInfo& info) override {
    return draggingEntered(info);
  }
  bool prepareForDragOperation(const pf::DraggingInfo& info) override {
    return draggingEntered(info) == pf::DragOperation::Copy;
  }
  bool performDragOperation(const pf::DraggingInfo& info) override;

 private:
  pf::Ref<OZImageItemView> m_imageItemView;
  // What getAttributedContents answers, brought up to date at each call.
  pf::Ref<pf::AttributedString> m_contents = pf::make<pf::AttributedString>();
};
