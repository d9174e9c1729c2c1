#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/content/Window/ContentFileInfo.h"
#include "app/content/Window/StyleTableDataSource.h"
#include "app/core/Application/ContentFavoritesTaker.h"
#include "pf/MethodTable.h"
#include "pf/Ref.h"
#include "pf/ui/WindowController.h"

namespace pf {
class Button;
class Notification;
class NotificationObservation;
class PopUpButton;
class SearchField;
class TableView;
class TextField;
}  // namespace pf

// The window of a content manager (a non-modal window that lists a kind's files, marks
// favourites and narrows the list) or of a picker (a modal window that hands one file's
// name back: the kind's "…SelectionChanged" with the name, or with nothing on Cancel,
// before showWindow returns). A manager's Edit and New open the editors of filters and
// connection files when the program has them (OZApplicationParts::newContentFileDocument).
class ContentManagerConntroller : public pf::WindowController, public ContentFavoritesTaker {
 public:
  static constexpr const char* kNibName = "ContentManagers";

  ContentManagerConntroller(ContentDataMode dataMode, ContentWindowMode windowMode);
  ~ContentManagerConntroller() override;

  // Sets the window up from the folder again and shows it; a picker runs modally here.
  void showWindow(pf::Object* sender) override;

  // The list's double click and the choose and Edit buttons.
  void OnEditOrChoseButton(pf::Object* sender);
  void OnEditOrChose(pf::Object* sender);
  void OnCancelButton(pf::Object* sender);
  // A new untitled file of the kind in its editor.
  void OnNewItem(pf::Object* sender);
  // The quick search field: the names holding its text; empty text lists everything.
  void searchHit(pf::Object* sender);
  // The find pop-up: all, the favourites, or one category.
  void OnFindCategory(pf::Object* sender);
  void OnMarkAllButton(pf::Object* sender);
  void OnUnmarkAllButton(pf::Object* sender);
  void tableView_didClickTableColumn(pf::TableView& table, pf::TableColumn& column);

  void setFavorites(std::map<pf::String, pf::String> favorites) override;
  // Selects the rows of the names listed (the selection is replaced) and scrolls to them.
  void selectItems(const std::vector<std::wstring>& names);

  ContentDataMode dataMode() const { return m_dataMode; }
  ContentWindowMode windowMode() const { return m_windowMode; }
  StyleTableDataSource& dataSource() { return *m_dataSource; }
  pf::TableView* contentTableView() const { return m_table.get(); }
  pf::SearchField* searchField() const { return m_search.get(); }
  pf::Button* selectButton() const { return m_select.get(); }
  pf::Button* editButton() const { return m_edit.get(); }
  pf::Button* newButton() const { return m_new.get(); }
  pf::TextField* statusLine() const { return m_status.get(); }
  pf::TextField* infoText() const { return m_info.get(); }
  pf::PopUpButton* findPopup() const { return m_find.get(); }
  // The kind's name for choices (picker) or edits (manager).
  const std::string& notification() const { return m_notification; }

  const pf::MethodTable& methods() const override;

 private:
  void OnSelChanged();
  void reloadTableData();
  void rebuildFindPopup();

  ContentDataMode m_dataMode;
  ContentWindowMode m_windowMode;
  pf::Ref<StyleTableDataSource> m_dataSource;
  pf::Ref<pf::TableView> m_table;
  pf::Ref<pf::SearchField> m_search;
  pf::Ref<pf::PopUpButton> m_find;
  pf::Ref<pf::Button> m_select, m_cancel, m_edit, m_new, m_markAll, m_unmarkAll;
  pf::Ref<pf::TextField> m_status, m_info;
  std::string m_notification;
  pf::Ref<pf::NotificationObservation> m_selectionObserver, m_saveObserver;
};
