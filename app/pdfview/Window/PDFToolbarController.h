#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"

namespace Refloom {

// What a toolbar asks of the pane that owns it.
class PDFToolbarParent {
 public:
  // The tab's list of files: show the file at that position.
  virtual void selectPDFItem(int position) {}
  // The shown file's name, compared with the paperclip menu's titles; empty for none.
  virtual pf::String currentDoc() const { return {}; }
  // Its position in the list; negative when the pane keeps no list.
  virtual int currentDocIdx() const { return -1; }
  virtual void hideThumbView() {}

 protected:
  ~PDFToolbarParent() = default;
};

// What both toolbars show of a pane: the page field and the page count, the zoom as a
// percentage and the find text. Zoom values here are percentages (100 = actual size).
// The controls send their actions to the target given at construction (the pane).
class PDFToolbarCommon : public pf::Object {
 public:
  static constexpr double kHeight = 34;
  // The find field's width, and the least it shrinks to before it leaves the strip.
  static constexpr double kFindWidth = 150;
  static constexpr double kLeastFindWidth = 80;

  // The strip the controls sit in, as wide as the pane.
  pf::View* strip() const { return m_strip.get(); }
  void setParent(PDFToolbarParent* parent) { m_parent = parent; }

  void setFindTermStringValue(const pf::String& text) { m_findTerm->setStringValue(text); }
  // The steps of the zoom control, smallest first.
  virtual void setZoomVector();
  const std::vector<int>& zoomSteps() const { return m_vZoom; }
  // Shows "n%" of the integer part.
  virtual void setZoom(double percent);
  // As setZoom, but never while the user types into the zoom control.
  void setAutoZoom(double percent);
  void setCurrentPage(int page) { m_jumpPage->setIntegerValue(page); }
  // As setCurrentPage, but never while the user types a page.
  void setAutoCurrentPage(int page);
  void setEndPage(int count);
  // The first step above the zoom (the last step when none is), and the first step below
  // it by more than a point (the first step when none is).
  int nextZoom(double percent) const;
  int prevZoom(double percent) const;

  pf::TextField* jumpPageField() const { return m_jumpPage.get(); }
  pf::TextField* endPageField() const { return m_endPage.get(); }
  pf::SearchField* findTermField() const { return m_findTerm.get(); }
  // The control whose title or text shows the zoom.
  virtual pf::Control* zoomControl() const = 0;
  // The control of the strip with that identifier, or null.
  pf::View* itemNamed(const std::string& identifier) const;
  // The buttons of the strip, for enabling them after the pane's state.
  std::vector<pf::Button*> buttons() const;

 protected:
  explicit PDFToolbarCommon(pf::Object* target, double width);
  ~PDFToolbarCommon() override;
  // Calls relayout after every change of the strip's frame, while the toolbar lives.
  void followStripFrame(std::function<void()> relayout);
  pf::Ref<pf::Button> addButton(pf::View& group, double& x, const char* identifier,
                                const char* title, const char* action, double width);
  pf::Ref<pf::TextField> addField(pf::View& group, double& x, const char* identifier, double width,
                                  bool editable, const char* action);
  pf::Ref<pf::SearchField> addFind(pf::View& group, double& x);

  pf::Weak<pf::Object> m_target;
  PDFToolbarParent* m_parent = nullptr;
  std::vector<int> m_vZoom;
  pf::Ref<pf::View> m_strip;
  pf::Ref<pf::TextField> m_jumpPage;
  pf::Ref<pf::TextField> m_endPage;
  pf::Ref<pf::SearchField> m_findTerm;
  pf::Ref<pf::Object> m_observer;
};

// The toolbar of the reference window's PDF tab: the zoom steps in a menu, and the
// paperclip menu of the reference's PDF files (its first three items are fixed: the title
// and the attach and remove commands).
class PDFToolbarController : public PDFToolbarCommon {
 public:
  static constexpr long kFixedPaperclipItems = 3;

  PDFToolbarController(pf::Object* target, double width);
  // The find field narrows to the room the strip has, and the items after it that still
  // do not fit are hidden from the last, the file menu kept; nothing lies past the strip.
  void fitItems();

  void loadZoomMenu();
  void setZoom(double percent) override;
  // The percentage of the selected zoom step.
  int getZoom() const;
  // The files' names as items, their paths as tool tips; the first file is ticked.
  void buildPaperclipMenu_withTips(const std::vector<std::wstring>& names,
                                   const std::vector<std::wstring>& tips);
  // Ticks the item of the parent's current file.
  void updatePaperclipMenu();
  // A file's item: the parent shows that file.
  void OnDisplayPDF(pf::Object* sender);

  pf::PopUpButton* zoomMenu() const { return m_zoomMenu.get(); }
  pf::PopUpButton* paperClip() const { return m_paperClip.get(); }
  pf::Control* zoomControl() const override { return m_zoomMenu.get(); }
  const pf::MethodTable& methods() const override;

 private:
  pf::Ref<pf::PopUpButton> m_zoomMenu;
  pf::Ref<pf::PopUpButton> m_paperClip;
};

// The toolbar of the PDF window and of the reference panel's PDF pane: toggles for the
// thumbnails, the search and the note tools, a button that opens the file in a window of
// its own, and, embedded in a pane, a layout that gives way in a narrow pane.
class PDFWindowToolbarController : public PDFToolbarCommon {
 public:
  static constexpr int kHideItemsThreshold = 655;
  static constexpr int kSnuggleUpThreshold = 458;
  // How far a snuggle slides the two left groups at most.
  static constexpr double kSnuggleLeft = 24;
  static constexpr double kSnuggleLeft2 = 48;

  PDFWindowToolbarController(pf::Object* target, double width);
  ~PDFWindowToolbarController() override;

  // A toggle is on and bordered, or off and flat.
  void setButtonToggleState_theState(pf::Button* button, bool state);
  bool getButtonToggleState(const pf::Button* button) const;
  void setThumbsToggleState(bool state);
  bool getThumbsToggleState() const;
  void setSearchToggleState(bool state);
  bool getSearchToggleState() const;
  void setAnnotationToggleState(bool state);
  bool getAnnotationToggleState() const;
  // The thumbnails toggle goes; the items right of it close the gap.
  void removeThumbsToggleButton();
  // The new-window button goes; the right-end group takes its place.
  void removeNewWindowButton();
  // In a window of its own: no new-window button.
  void setWindowToolbar() { removeNewWindowButton(); }
  // Inside a pane: follows the strip's width from now on.
  void setEmbeddedToolbar();
  static int hideItemsThreshold() { return kHideItemsThreshold; }
  static int snuggleUpThreshold() { return kSnuggleUpThreshold; }
  void adjustToEmbeddedToolbar(pf::View& view);
  // Lays the right end out in the room the left groups leave: the find field narrows, then
  // the tools that do not fit are hidden, least needed first, and the new-window button
  // last; nothing overlaps.
  void fitRightItems();
  void toolbarResized(const pf::Notification& notification);
  void snuggleUp();
  void restoreSnuggledItems();
  void hideDiscardableItems();
  void restoreHiddenItems();
  bool itemsSnuggled() const { return m_itemsSnuggled; }
  bool discardableItemsHidden() const { return m_discardableItems->isHidden(); }

  pf::TextField* zoomBox() const { return m_zoomBox.get(); }
  pf::Control* zoomControl() const override { return m_zoomBox.get(); }
  pf::Button* toggleThumbsButton() const { return m_toggleThumbsButton.get(); }
  pf::Button* newWindowButton() const { return m_newWindowButton.get(); }
  pf::View* discardableItems() const { return m_discardableItems.get(); }
  pf::View* slideOverLeftItems() const { return m_slideOverLeftItems.get(); }
  pf::View* slideOverLeftItems2() const { return m_slideOverLeftItems2.get(); }
  pf::View* slideOverRightItems() const { return m_slideOverRightItems.get(); }

 private:
  static void slide(pf::View* view, double dx);
  // The layout for the strip's width: a pane's giving way, or only the right end.
  void relayOut();

  pf::Ref<pf::View> m_discardableItems;
  pf::Ref<pf::View> m_slideOverLeftItems;
  pf::Ref<pf::View> m_slideOverLeftItems2;
  pf::Ref<pf::View> m_slideOverRightItems;
  pf::Ref<pf::TextField> m_zoomBox;
  pf::Ref<pf::Button> m_toggleThumbsButton;
  pf::Ref<pf::Button> m_toggleSearchButton;
  pf::Ref<pf::Button> m_toggleAnnotationButton;
  pf::Ref<pf::Button> m_newWindowButton;
  bool m_itemsSnuggled = false;
  bool m_embedded = false;
  // How far the last snuggle slid the two left groups.
  double m_snuggled = 0;
  double m_snuggled2 = 0;
  double m_slideOverDeltaX = 0;
};

}  // namespace Refloom
