#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Window/ActionRerouter.h"
#include "app/styles/Window/StyleEditorPage.h"
#include "pf/Ref.h"
#include "pf/Value.h"
#include "pf/Weak.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

class StyleEditorDocument;

// A row of the page outline: a page (its label and slot) or a group of rows. The outline
// shows its text, the label.
class StyleTreeItem : public pf::AttributedString {
 public:
  explicit StyleTreeItem(const pf::String& label) : pf::AttributedString(label) {}
  long slot = -1;  // -1 for a group
  std::vector<pf::Ref<StyleTreeItem>> children;
};

// The style editor window: on the left an outline of the editor's pages grouped by topic,
// on the right the view of the selected page. Exactly one page is current once a style is
// shown; it is stored into the document's style when the user selects another page and
// when the document writes, and loaded when it is shown and after a revert. Every change of
// a control of the page on screen marks the window edited; loading never does.
class OZStyleEditorController : public pf::WindowController,
                                public pf::OutlineViewDataSource,
                                public pf::WindowDelegate {
 public:
  static constexpr const char* kNibName = "StyleEditorDialog";
  static constexpr const char* kFrameAutosaveName = "StyleEditorWindow";
  static constexpr long kSlotCount = 33;

  OZStyleEditorController();
  ~OZStyleEditorController() override;

  // Attaches the document, shows its first page with every group expanded, and brings the
  // window to the front.
  void showWindow(pf::Object* sender = nullptr) override;
  void expandAllItems();
  // The current page into the style (before a write); nothing without a page.
  void updateWindow(StyleEditorDocument* document);
  // The current page from the style again (after a revert); the window is then unedited.
  void refreshWindow(StyleEditorDocument* document);
  void controlChanged(pf::Object* sender);
  pf::TextView* windowWillReturnFieldEditor_toObject(pf::Window& window,
                                                     pf::Object* object) override;
  // The help topic of the page shown.
  pf::String secretIdentity() const;
  bool validateMenuItem(pf::MenuItem& item) const;

  // Selects the page of a slot (the outline row that shows it); false when no row does.
  bool selectSlot(long slot);
  void outlineViewSelectionDidChange(pf::Object* sender);
  bool outlineView_shouldSelectItem(pf::OutlineView& outline, pf::Object* item);
  pf::Value outlineView_objectValueForTableColumn_byItem(pf::Object* item) const;

  long outlineView_numberOfChildrenOfItem(pf::OutlineView& outline, pf::Object* item) override;
  pf::Ref<pf::Object> outlineView_child_ofItem(pf::OutlineView& outline, long index,
                                               pf::Object* item) override;
  bool outlineView_isItemExpandable(pf::OutlineView& outline, pf::Object* item) override;

  void windowWillClose(const pf::Notification& n) override;
  void windowDidBecomeMain(const pf::Notification& n) override;
  void windowDidResignMain(const pf::Notification& n) override;

  // The page tree: the "Style Editor" array of the tree resource (the built-in tree when
  // the resource is missing), parsed into rows.
  static pf::Value defaultStyleProps();
  static std::vector<pf::Ref<StyleTreeItem>> parseTree(const pf::Value& styleArray);

  StyleEditorPage* page(long slot) const;
  StyleEditorPage* currentPanel() const { return m_currentPanel.get(); }
  long currentSlot() const { return m_currentSlot; }
  pf::OutlineView* styleEditOutlineView() const { return m_outline.get(); }
  StyleEditorDocument* styleEditorDoc() const { return m_styleEditorDoc.get(); }

  const pf::MethodTable& methods() const override;

 private:
  void switchToSlot(long slot);
  void loadPanel();

  pf::Ref<pf::OutlineView> m_outline;
  pf::Ref<pf::View> m_panelBox;
  pf::Value styleProps;
  std::vector<pf::Ref<StyleTreeItem>> styleArray;
  // The document owns this controller; the controller only points back.
  pf::Weak<StyleEditorDocument> m_styleEditorDoc;
  pf::Weak<StyleEditorPage> m_currentPanel;
  long m_currentSlot = -1;
  pf::Ref<ActionRerouter> actionRerouter;
  pf::Ref<pf::TextView> fieldEditor;
  // panelArray: each slot's view comes from its page in controllerArray.
  std::array<pf::Ref<StyleEditorPage>, kSlotCount> controllerArray;
};
