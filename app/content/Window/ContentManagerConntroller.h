#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/content/Window/ContentFileInfo.h"
#include "app/content/Window/StyleTableDataSource.h"
#include "app/core/Application/ContentFavoritesTaker.h"
#include "app/core/Window/OZKeyFriendlyTable.h"
#include "app/core/Window/OZTableSelectionBehavior.h"
#include "pf/MethodTable.h"
#include "pf/Ref.h"
#include "pf/ui/Toolbar.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

namespace pf {
class Box;
class Button;
class Menu;
class MenuItem;
class Notification;
class NotificationObservation;
class PopUpButton;
class SearchField;
class SplitView;
class TableView;
class TextField;
class TextView;
class View;
}  // namespace pf

class AutomaticSplitterDelegate;
class ContentToolbarView;
class OZCustomPrintView;
class OZOSDropDownLoader;
class StyleInfoController;

// The window of the content managers: print: goes to the controller, which prints the list.
class ContentManagerWindow : public pf::Window {
 public:
  using pf::Window::Window;
  void print(pf::Object* sender);
  const pf::MethodTable& methods() const override;
};

// The window of a content manager (a window that lists a kind's files: marks favourites,
// creates, edits and deletes them, narrows the list and fetches more) or of a picker (a
// modal window that hands one file's name back: the kind's "…SelectionChanged" with the
// name, or with nothing on Cancel, before showWindow returns). The data mode is the kind,
// the window mode the use. The information panel below the list shows the selected file's
// information (for styles: or its preview); the toolbar, the search, the finds, the keys
// and the tool tips are in ContentManagerToolbar.cpp.
class ContentManagerConntroller : public pf::WindowController,
                                  public pf::WindowDelegate,
                                  public pf::ToolbarDelegate,
                                  public pf::TableViewToolTipDelegate,
                                  public OZKeyFriendlyTableDelegate,
                                  public OZTypeSelectDelegate,
                                  public ContentFavoritesTaker {
 public:
  static constexpr const char* kNibName = "ContentManagers";
  static constexpr const char* kToolbarIdentifier = "contentToolX1";
  static constexpr const char* kQuickSearchItem = "Quick Search";
  static constexpr const char* kCategoriesItem = "Categories";
  static constexpr const char* kButtonsItem = "Buttons";
  // The find pop-up's items kept when its categories are rebuilt: its title, Show All and
  // Show Favorites.
  static constexpr long kFindFixedItems = 3;
  // At most this many files open for editing at once.
  static constexpr int kMostEdited = 10;
  // The reveal of the search field widens the window by this much at a time.
  static constexpr double kWidenStep = 40;

  ContentManagerConntroller();
  ~ContentManagerConntroller() override;

  void setWindowMode(ContentWindowMode mode) { m_windowMode = mode; }
  void setDataMode(ContentDataMode mode) { m_dataMode = mode; }
  ContentWindowMode windowMode() const { return m_windowMode; }
  ContentDataMode dataMode() const { return m_dataMode; }
  void setSelectButtonLabel(const pf::String& label) { m_strSelectButtonLabel = label; }

  // Sets the window up from the folder again and shows it; a picker runs modally here.
  void showWindow(pf::Object* sender) override;
  void setWindowFrame();
  void reloadTableData();
  void updateFilesLabel();
  // The owner of the kind's files: the style menus, or the filter or connection factory.
  pf::Object* documentFactory() const;

  // --- commands
  // The list's double click and the Edit and choose buttons.
  void OnEditOrChoseButton(pf::Object* sender);
  void OnEditOrChose(pf::Object* sender);
  void OnCancelButton(pf::Object* sender);
  void OnNewItem(pf::Object* sender);
  void deleteSelectedItems();
  void delete_(pf::Object* sender) { deleteSelectedItems(); }
  // 1 Cancel (the default button), 0 OK.
  void OnEndDeleteSelectedItems_returnCode_contextInfo(long returnCode);
  void OnMarkAllButton(pf::Object* sender);
  void OnUnmarkAllButton(pf::Object* sender);
  void OnGetMore(pf::Object* sender);
  void OnToggleInfo(pf::Object* sender);
  void OnSelChanged(pf::Object* sender);
  void print(pf::Object* sender);
  void slowClose();
  // The toolbar shown or hidden (the list's context menu).
  void toggleToolbarShown(pf::Object* sender);

  // --- selection and favourites
  void selectItem(const std::wstring& name);
  // Selects the rows of the names listed (the selection is replaced) and scrolls to them.
  void selectItems(const std::vector<std::wstring>& names);
  // Whether a key of the owner's favourites, its extension removed, is the name.
  bool isFavorite(const std::wstring& name) const;
  void setFavorites(std::map<pf::String, pf::String> favorites) override;

  // --- what the window hears
  void OnDocumentDidSave(const pf::Notification& n);
  void OnAddFavCopy(const pf::Notification& n);
  bool validateMenuItem(pf::MenuItem& item);
  void customizeContextMenu_editItemName_deleteItemName(const pf::String& newName,
                                                        const pf::String& editName,
                                                        const pf::String& deleteName);
  void tableViewSelectionDidChange(const pf::Notification& n);
  void windowWillClose(const pf::Notification& n) override;
  void windowDidBecomeMain(const pf::Notification& n) override;
  void windowDidResignMain(const pf::Notification& n) override;
  pf::TextView* windowWillReturnFieldEditor_toObject(pf::Window& window,
                                                     pf::Object* object) override;

  // --- the toolbar, the search, the finds and the keys (ContentManagerToolbar.cpp)
  std::vector<std::string> toolbarAllowedItemIdentifiers(pf::Toolbar& toolbar) override;
  std::vector<std::string> toolbarDefaultItemIdentifiers(pf::Toolbar& toolbar) override;
  pf::Ref<pf::ToolbarItem> toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
      pf::Toolbar& toolbar, const std::string& identifier, bool willBeInserted) override;
  // The search field's text, or (any other sender) the field revealed and focused.
  void searchHit(pf::Object* sender);
  void gotToSearchField(pf::Object* sender);
  void OnFindAll(pf::Object* sender);
  void OnFindFavorites(pf::Object* sender);
  void OnFindCategory(pf::Object* sender);
  void OnShowAllItems(pf::Object* sender);
  void OnShowSelectedItems(pf::Object* sender);
  void OnHideSelectedItems(pf::Object* sender);
  void tableView_didClickTableColumn(pf::TableView& table, pf::TableColumn& column);
  std::optional<bool> tableView_shouldHandleKeyDown(pf::TableView& table,
                                                    const pf::Event& e) override;
  void tableView_didHandleKeyDown(pf::TableView& table, const pf::Event& e) override;
  void tableView_didHandleKeyUp(pf::TableView& table, const pf::Event& e) override {}
  std::optional<pf::String> tableView_typeSelectStringForTableColumn_row(pf::TableView& table,
                                                                         pf::TableColumn& column,
                                                                         long row) override;
  std::optional<pf::String> tableView_toolTipForCell_rect_tableColumn_row_mouseLocation(
      pf::TableView& table, pf::Rect& rect, pf::TableColumn* column, long row,
      pf::Point mouseLocation) override;
  // The column type-to-select reads: the sort column's, else the default.
  std::int32_t typeAheadColumn_defCol(pf::TableView& table, std::int32_t defaultColumn) const;

  // --- what tests and the pickers' callers look at
  StyleTableDataSource& dataSource() { return *m_dataSource; }
  pf::TableView* contentTableView() const { return m_contentTableView.get(); }
  pf::SearchField* searchField() const { return m_libSearchField.get(); }
  pf::PopUpButton* findPopup() const { return m_findPopup.get(); }
  pf::PopUpButton* checkMarkPopup() const { return m_checkMarkPopup.get(); }
  pf::Button* selectButton() const { return m_selectButton.get(); }
  pf::Button* editButton() const { return m_editButton.get(); }
  pf::Button* getMoreButton() const { return m_getMoreButton.get(); }
  pf::Button* lessMoreButton() const { return m_lessMoreButton.get(); }
  pf::Button* styleInfoToggle() const;
  pf::TextField* statusLine() const { return m_numFilesLabel.get(); }
  pf::TextField* fileNameField() const { return m_fileName.get(); }
  pf::TextField* categoryField() const { return m_category.get(); }
  pf::TextField* basedOnField() const { return m_basedOn.get(); }
  pf::TextField* modifiedDateField() const { return m_modifiedDate.get(); }
  pf::TextField* createdDateField() const { return m_createdDate.get(); }
  pf::TextView* commentsView() const { return m_comments.get(); }
  pf::TextView* stylePreviewText() const { return m_stylePreviewText.get(); }
  pf::Menu* contextMenu() const;
  pf::Toolbar* toolbar() const { return m_toolbar.get(); }
  ContentToolbarView* toolbarView() const { return m_toolbarView.get(); }
  bool infoPanelOpen() const;
  // The kind's name for choices (picker) or edits (manager).
  const std::string& notification() const { return m_notification; }

  const pf::MethodTable& methods() const override;

 private:
  friend class ContentManagerWindowBuilder;

  void rebuildFindPopup();
  void installToolbar();
  void loadSearchField();
  void layoutContent();
  void revealSearchField();
  void putBackAfterSearch();
  void applyWindowMode();
  bool canMakeNewItem() const;
  // The preview of the selected style, made while it is in view.
  void updateStylePreview();
  bool canEdit() const;

  ContentDataMode m_dataMode = ContentDataMode::kConnections;
  ContentWindowMode m_windowMode = ContentWindowMode::kManager;
  pf::Ref<StyleTableDataSource> m_dataSource;
  pf::Ref<pf::TableView> m_contentTableView;
  pf::Ref<pf::TextField> m_numFilesLabel;
  pf::Ref<pf::Button> m_lessMoreButton;
  pf::Ref<pf::PopUpButton> m_findPopup;
  pf::Ref<pf::Button> m_editButton;
  pf::Ref<pf::Button> m_getMoreButton;
  pf::Ref<pf::TextField> m_basedOn, m_category;
  pf::Ref<pf::TextView> m_comments;
  pf::Ref<pf::TextField> m_createdDate, m_fileName, m_modifiedDate;
  pf::Ref<pf::Button> m_cancelButton;
  pf::Ref<pf::Box> m_includeView;
  pf::Ref<pf::View> m_pickerButtons, m_managerButtons;
  pf::Ref<pf::Button> m_selectButton;
  pf::Ref<pf::View> m_drawer;
  pf::Ref<pf::View> m_infoView;
  pf::Ref<pf::Button> m_styleInfoPickerButton, m_styleInfoManagerButton;
  pf::Ref<pf::TextView> m_stylePreviewText;
  // The two views of the style panel, one of them shown at a time.
  pf::Ref<pf::View> m_styleInfoView, m_stylePreviewView;
  pf::Ref<StyleInfoController> m_styleController;
  pf::Ref<pf::View> m_libSearchFieldView;
  pf::Ref<pf::SearchField> m_libSearchField;
  pf::Ref<OZOSDropDownLoader> m_searchLoader;
  pf::Ref<pf::View> m_findPopupView;
  pf::Ref<pf::PopUpButton> m_checkMarkPopup;
  pf::Ref<pf::View> m_pickerToolView, m_managerToolView;
  pf::Ref<AutomaticSplitterDelegate> m_listAndInfoDelegate;
  pf::Ref<pf::SplitView> m_split;
  pf::Ref<pf::Menu> m_managerContextMenu, m_pickerContextMenu;
  pf::Ref<pf::Toolbar> m_toolbar;
  pf::Ref<ContentToolbarView> m_toolbarView;
  std::string m_notification;
  pf::Ref<OZCustomPrintView> m_myFieldEditor;
  OZTableSelectionBehavior m_selectionBehavior;
  pf::String m_strSelectButtonLabel;
  std::string m_strStatusTextFormat;
  std::map<pf::String, pf::String> m_Favs;
  pf::Rect m_savedWindowFrame;
  pf::ToolbarDisplayMode m_savedDisplayMode = pf::ToolbarDisplayMode::Default;
  bool m_restoreSavedFrameAfterSearch = false;
  bool m_restoreSavedModeAfterSearch = false;
  bool m_restoreSavedVisibilityAfterSearch = false;
  bool m_savedVisibility = true;
  bool m_setUp = false;
  pf::Ref<pf::NotificationObservation> m_selectionObserver, m_saveObserver, m_favCopyObserver;
};
