#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/references/IAttachmentFieldHelper.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/DraggingDestination.h"
#include "pf/ui/DraggingInfo.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Menu.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/View.h"

class OZLinkToPdfItemView;

// What the grid asks of the row that holds it: the changes of the field and the opening
// of a file are the row's business.
class OZLinkToPdfItemViewDelegate {
 public:
  virtual ~OZLinkToPdfItemViewDelegate() = default;
  virtual void linkItemViewOpen(OZLinkToPdfItemView& view, std::size_t index) = 0;
  // Removes the links at those indexes (ascending); true when one went.
  virtual bool linkItemViewRemove(OZLinkToPdfItemView& view,
                                  const std::vector<std::size_t>& indexes) = 0;
  // Attaches the files the pasteboard names; true when one was attached.
  virtual bool linkItemViewAppend(OZLinkToPdfItemView& view, pf::Pasteboard& pasteboard) = 0;
};

// The attachments of a reference as a grid of icons, each with its file's name below it, in
// the order of the field. Items are selected by clicks (Shift or Command adds or takes one
// out), by the arrow keys and by Select All; a double click opens its item, Return the selected
// ones; the Delete keys remove the selected ones; files dropped or pasted on the grid are attached;
// the selected files can be dragged or copied out as file names. A read-only grid selects,
// opens and gives files out, and changes nothing.
//
// Each item is a bordered push button (its name, pressed while selected) so that a renderer
// shows the grid from the generic controls; drawRect records the icons and the selection.
class OZLinkToPdfItemView : public pf::View, public pf::DraggingDestination {
 public:
  using LinkInfo = IAttachmentFieldHelper::LinkInfoRec;
  // Posted with the grid as object when its selection changed.
  static constexpr const char* kSelectionDidChange = "OZLinkToPdfItemViewSelectionDidChange";
  static constexpr double kItemWidth = 104;
  static constexpr double kItemHeight = 64;
  static constexpr double kIconSize = 32;
  static constexpr double kLabelHeight = 20;
  static constexpr double kSpacing = 4;

  explicit OZLinkToPdfItemView(pf::Rect frame = {});
  ~OZLinkToPdfItemView() override;

  bool isFlipped() const override { return true; }
  // The delegate is a pf::Object that implements OZLinkToPdfItemViewDelegate; held weakly.
  void setDelegate(pf::Object* delegate) { m_delegate = pf::Weak<pf::Object>(delegate); }
  OZLinkToPdfItemViewDelegate* delegate() const;

  // The links shown; the selection keeps the items whose files are still there.
  void setItems(std::vector<LinkInfo> links);
  const std::vector<LinkInfo>& items() const { return m_items; }
  std::size_t count() const { return m_items.size(); }
  // The name shown under an item: the file's name, else the link's own text.
  pf::String titleOfItem(std::size_t index) const;
  // The button that shows an item.
  pf::Button* buttonOfItem(std::size_t index) const;

  // --- selection (indexes ascending)
  const std::vector<std::size_t>& selectedIndexes() const { return m_selection; }
  std::optional<std::size_t> selectedIndex() const;
  bool isSelected(std::size_t index) const;
  // Selects the item; with extend the item is added to the selection, or taken out of it.
  void selectItem(std::size_t index, bool extend = false);
  void deselectAll();
  void selectAll(pf::Object* sender);
  std::vector<std::int64_t> getSelectedItems() const;
  // The selected indexes; false when none.
  bool getSelectedItems(std::vector<std::int64_t>& indexes) const;
  bool hasSelectedItems() const { return !m_selection.empty(); }
  // The one selected file; -1 and false with none or several selected (a command on one
  // file never guesses which).
  bool getSingleSelectedItem(std::int64_t& index) const;
  // The file a Save As copies: the one selected; -1 and false otherwise.
  bool getPdfToSave(std::int32_t& index) const;

  // --- icons: a file that is gone shows the broken-link icon; web links the file icon
  static pf::Ref<pf::Image> getIconForFilePath(const std::wstring& path);
  static pf::Ref<pf::Image> getPdfIcon();
  static pf::Ref<pf::Image> getBadLinkIcon();
  // The buttons' tool tips are registered again for their new places.
  void forceTooltipSync();
  // Drops the undo steps of the attachments' edits (the host saved or reverted them).
  void removeAllUndoActions();

  // --- geometry: items flow left to right, then down
  std::size_t columns() const;
  pf::Rect frameOfItem(std::size_t index) const;
  // The item under a point of the view; none between items.
  std::optional<std::size_t> itemAt(pf::Point p) const;
  // The height the items need at the view's width (one row when empty, for drops).
  double neededHeight() const;
  void sizeToFit() override;
  void resizeWithOldSuperviewSize(pf::Size oldSize) override;

  bool readOnly() const { return m_readOnly; }
  void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

  // --- events and commands
  bool acceptsFirstResponder() const override { return true; }
  pf::View* hitTest(pf::Point p) override;
  void mouseDown(const pf::Event& e) override;
  void keyDown(const pf::Event& e) override;
  // Dragging from a press on an item drags the selection out.
  void mouseDragged(const pf::Event& e) override;
  // A release without a drag on an item of a larger selection selects that item alone.
  void mouseUp(const pf::Event& e) override;
  pf::Ref<pf::Menu> menuForEvent(const pf::Event& e) override;
  // The context menu: the attachment commands, whose actions go up the responder chain.
  pf::Ref<pf::Menu> contextMenu() const;
  void openSelection();
  // Return and Enter: the selected files, the first without a selection.
  void launchSelectedItems();
  bool removeSelection();
  void delete_(pf::Object* sender) { (void)removeSelection(); }
  void copy(pf::Object* sender);
  void paste(pf::Object* sender);
  bool validateMenuItem(pf::MenuItem& item);

  // --- drag and drop: files come in from outside the program, the selection goes out
  pf::DragOperation draggingEntered(const pf::DraggingInfo& info) override;
  pf::DragOperation draggingUpdated(const pf::DraggingInfo& info) override {
    return draggingEntered(info);
  }
  bool performDragOperation(const pf::DraggingInfo& info) override;
  // The selected items' files (those of this computer) as file names; false when none.
  bool writeSelectionToPasteboard(pf::Pasteboard& pasteboard) const;
  // A drag of the selection from a press on an item: the drag pasteboard filled, or false.
  bool beginDragOfSelection();

  // Records the selection marks and the icons.
  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;

  const pf::MethodTable& methods() const override;

 private:
  void setGrid();
  void adjustGridLayout();
  void selectionChanged();
  pf::Ref<pf::Image> iconOfItem(std::size_t index) const;

  std::vector<LinkInfo> m_items;
  std::vector<std::size_t> m_selection;
  std::vector<pf::Ref<pf::Button>> m_buttons;
  pf::Weak<pf::Object> m_delegate;
  bool m_readOnly = false;
  bool m_dragArmed = false;
  std::optional<std::size_t> m_pressedItem;
};
