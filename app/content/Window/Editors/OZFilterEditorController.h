#pragma once

#include <array>
#include <optional>
#include <vector>

#include "app/content/Window/Editors/FilterEditorPage.h"
#include "app/core/Window/ActionRerouter.h"
#include "pf/Ref.h"
#include "pf/Value.h"
#include "pf/Weak.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/TextView.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

class ContentEditorDocument;
class OZEditableTable;

// The window's field editor while a page is shown: a text view that, while it edits a cell
// of a page's table, hands Select All and a paste of that table's own rows to the table;
// it offers no other command of the menus while it edits.
class OZFilterTextView : public pf::TextView {
 public:
  void setTableView(OZEditableTable* table);
  OZEditableTable* tableView() const;

  void pasteAsPlainText(pf::Object* sender);
  void selectAll_(pf::Object* sender);
  bool validateMenuItem(pf::MenuItem& item);
  const pf::MethodTable& methods() const override;

 private:
  pf::Weak<pf::View> m_table;
};

// The editor's window: one field editor for every text control of the pages (made on first
// demand, tied to a table when it edits one), and Undo and Redo that first take the page on
// screen into the document, so that the newest changes are undone first.
class OZFilterWindow : public pf::Window {
 public:
  using pf::Window::Window;
  pf::TextView* fieldEditor_forObject(bool create, pf::Object* object) override;
  OZFilterTextView* fieldEditor() const { return myFieldEditor.get(); }

  void undo(pf::Object* sender);
  void redo(pf::Object* sender);
  bool validateMenuItem(pf::MenuItem& item);
  const pf::MethodTable& methods() const override;

 private:
  // The text view being typed into when its own undo has a step for the command; null
  // when the document's steps are meant.
  pf::TextView* typingUndoTarget(bool redo) const;

  pf::Ref<OZFilterTextView> myFieldEditor;
};

// A row of the page outline: its label and the page index it shows (-1 for a heading),
// with the rows under it.
class FilterTreeItem : public pf::AttributedString {
 public:
  explicit FilterTreeItem(const pf::String& label) : pf::AttributedString(label) {}
  long index = -1;
  std::vector<pf::Ref<FilterTreeItem>> children;
};

// The editor window of an import filter (kind 0) or a connection file (kind 1): the
// outline of its pages at the side, the selected page in the box beside it. A page is
// stored into the document when another page is selected and before every write, and
// loaded when it is shown and after a reload; loading never marks the window edited,
// every user change of a control of the page on screen does.
class OZFilterEditorController : public pf::WindowController,
                                 public pf::OutlineViewDataSource,
                                 public pf::WindowDelegate {
 public:
  static constexpr const char* kNibName = "FilterEditorDialog";
  static constexpr long kPageCount = 12;
  static constexpr int kFilterKind = 0;
  static constexpr int kConnectionKind = 1;

  explicit OZFilterEditorController(int type);
  ~OZFilterEditorController() override;
  static pf::Ref<OZFilterEditorController> initWithType(int type) {
    return pf::make<OZFilterEditorController>(type);
  }

  // Shows the document's first page and brings the window to the front.
  void showWindow(pf::Object* sender = nullptr) override;
  // The page on screen into the document (editing in the window ends first).
  void updateWindow(ContentEditorDocument* document);
  // The page on screen from the document again; the window is then unedited.
  void refreshWindow(ContentEditorDocument* document);
  // The page on screen from the document again after an undo; the window stays edited.
  void showChangedSettings(ContentEditorDocument* document);
  void controlChanged(pf::Object* sender);

  long outlineView_numberOfChildrenOfItem(pf::OutlineView& outline, pf::Object* item) override;
  pf::Ref<pf::Object> outlineView_child_ofItem(pf::OutlineView& outline, long index,
                                               pf::Object* item) override;
  bool outlineView_isItemExpandable(pf::OutlineView& outline, pf::Object* item) override;
  pf::Value outlineView_objectValueForTableColumn_byItem(pf::Object* item) const;
  void outlineViewSelectionDidChange(pf::Object* sender);
  // Selects the outline row of a page index; false when no row shows it.
  bool selectPage(long index);

  std::optional<bool> windowShouldClose(pf::Window& window) override;
  void windowWillClose(const pf::Notification& n) override;
  void windowDidBecomeMain(const pf::Notification& n) override;
  void windowDidResignMain(const pf::Notification& n) override;
  // The help topic: "Filter " and the label of the page shown, else the window title.
  pf::String secretIdentity() const;

  // The page tree of a kind: the array under "Filter Editor" or "Connection Editor" of the
  // resource, or the built-in tree when the resource is missing or cannot be read.
  static pf::Value filterProps(int type);
  static std::vector<pf::Ref<FilterTreeItem>> parseTree(const pf::Value& array);

  int type() const { return m_type; }
  FilterEditorPage* page(long index) const;
  FilterEditorPage* currentPanel() const { return m_currentPanel.get(); }
  long currentIndex() const { return m_currentIndex; }
  pf::OutlineView* filterEditOutlineView() const { return m_outline.get(); }
  ContentEditorDocument* filterEditorDoc() const { return m_filterEditorDoc.get(); }
  ActionRerouter* actionRerouter() const { return m_actionRerouter.get(); }

  const pf::MethodTable& methods() const override;

 private:
  void switchToPage(long index);
  void loadPanel();
  void storePanel(ContentEditorDocument* document);
  const char* frameName() const;

  int m_type;
  pf::Ref<pf::OutlineView> m_outline;
  pf::Ref<pf::View> m_panelBox;
  pf::Value m_filterProps;
  std::vector<pf::Ref<FilterTreeItem>> m_filterArray;
  // The document owns this controller; the controller only points back.
  pf::Weak<ContentEditorDocument> m_filterEditorDoc;
  pf::Weak<FilterEditorPage> m_currentPanel;
  long m_currentIndex = -1;
  pf::Ref<ActionRerouter> m_actionRerouter;
  // The page of each index (its view is the page's), made when first shown.
  std::array<pf::Ref<FilterEditorPage>, kPageCount> m_controllerArray;
};
