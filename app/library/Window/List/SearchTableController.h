#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Window/OZNotifyingWindow.h"
#include "app/core/Window/TermListFieldHelper.h"
#include "app/search/SearchCriteriaTableModel.h"
#include "pf/Event.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Range.h"
#include "pf/ui/Responder.h"
#include "pf/ui/TextField.h"

class CSearchController;
class LibraryDocument;
class LibraryRecordList;
class OZSearchControllerVendor;
struct DisplayGroupParams;
namespace pf {
class Button;
class MenuItem;
class PopUpButton;
class View;
}  // namespace pf

// Fills a pop-up from parallel id and name lists: ids 0x5000 and 0x5200 to 0x5300 are
// separators, every other item carries its id as its represented object.
void loadIndexedItemList_withNameList(pf::PopUpButton& popUp, const std::vector<std::int64_t>& ids,
                                      const std::vector<std::wstring>& names);
// Selects the item whose represented object is the id, or the first item.
void selectItemWithIdentifier(pf::PopUpButton& popUp, std::int64_t id);

// The criteria table of a search panel: a row of controls for each criterion (join,
// field, operator, term, "+" and "-") and the panel's commands (search options, Search,
// Clear, Save and Open). The rows show the criteria model; every control reports its
// change to the model, which writes it into the search; the rows are built again when
// rows come or go or a field's kind changes. The search, saved criteria and defaults go
// through the tab's search controller vendor.
class SearchTableBaseController : public pf::Responder,
                                  public pf::TextFieldDelegate,
                                  public OZWindowEventFilter,
                                  public OZFirstResponderChangedObserver {
 public:
  static constexpr const char* kIdentifier = "searchCriteriaTable";
  static constexpr double kRowHeight = 28;
  static constexpr double kCommandsHeight = 30;
  static constexpr std::uint16_t kReturnKeyCode = 36;
  static constexpr std::uint16_t kTabKeyCode = 48;

  SearchTableBaseController(LibraryDocument* document, LibraryRecordList& list,
                            CSearchController& controller);
  ~SearchTableBaseController() override;

  // The bridge the table hands its criteria to.
  OZSearchControllerVendor* searchControllerVendor() const { return m_vendor.get(); }
  void setSearchControllerVendor(OZSearchControllerVendor* vendor);

  // Puts the rows into the grid view and the commands into the panel around it.
  void installIn(pf::View& grid, pf::View& panel);
  // Takes the rows and the commands out again, for another tab's table to show there; the
  // criteria stay in the model.
  void uninstall();
  bool rowsShown() const { return m_rowsShown; }
  SearchCriteriaTableModel& model() { return *m_model; }
  const Common::SearchSpec& searchSpec() const { return m_model->searchSpec(); }
  // Loads a whole search into the rows, keeping the focus in the table.
  void refreshSearchTable(const Common::SearchSpec& spec);
  // Builds every row again from the model.
  void reloadData();
  // Builds the rows the first time the panel shows: until then the engine is not asked
  // for its fields.
  void showRows();
  // The views of a row: join, field, operator, term, "+", "-".
  struct RowViews {
    pf::Ref<pf::PopUpButton> joins, fields, operators;
    pf::Ref<pf::TextField> term;
    pf::Ref<pf::Button> add, remove;
  };
  const std::vector<RowViews>& rows() const { return m_rows; }
  long numberOfRowsInTableView() const { return static_cast<long>(m_model->numberOfRows()); }
  // Makes and fills the views of one row, placed in the grid.
  RowViews tableView_viewForTableColumn_row(long row);
  std::int32_t rowTypeForRow(long row) const {
    return row < 0 ? 0 : m_model->rowTypeForRow(static_cast<std::size_t>(row));
  }
  pf::Button* searchButton() const { return m_search.get(); }
  pf::Button* clearButton() const { return m_clear.get(); }

  bool canAddTerm() const { return m_model->canAddTerm(); }
  bool canRemoveTerm() const { return m_model->canRemoveTerm(); }
  bool isValidSearch() const { return m_model->isValidSearch(); }

  // --- editing: the selected row is the row being edited
  long selectedRow() const { return m_selectedRow; }
  // The term field of the selected row; null when none or hidden.
  pf::TextField* currentTextField() const;
  // The field being edited: the current text field while it edits.
  pf::TextField* currentEditor() const;

  // --- actions of the row controls (the control's tag is its row) and of the commands
  void operatorChanged(pf::Object* sender);
  void fieldChanged(pf::Object* sender);
  void qualifierChanged(pf::Object* sender);
  void termChanged(pf::Object* sender);
  void addRow(pf::Object* sender);
  void removeRow(pf::Object* sender);
  void search(pf::Object* sender);
  void clearSearch(pf::Object* sender);
  void saveQuery(pf::Object* sender);
  void loadQuery(pf::Object* sender);
  void saveDefaults(pf::Object* sender);
  void loadDefaults(pf::Object* sender);
  // A line break or a tab into the term being edited, at its selection.
  void insertReturn(pf::Object* sender);
  void insertTab(pf::Object* sender);
  void searchOptionChanged(pf::Object* sender);
  void updateButtons();
  virtual bool validateMenuItem(pf::MenuItem& item);

  void controlTextDidChange(const pf::Notification& n) override;

  // --- keyboard and focus
  // Chains the next-key views: the panel, the header views, every row's views in order,
  // the footer views, and back to the panel.
  void recalculateKeyViewLoop();
  void loadAllRows();
  virtual std::vector<pf::View*> headerViews() const { return {}; }
  std::vector<pf::View*> footerViews() const;
  void keyViewsForRow_viewHandler(long row, const std::function<void(pf::View*)>& handler) const;
  // The focus to the first visible term field.
  void makeFirstResponder();
  // Ends an edit in the table (its text is kept) and remembers to put the focus back.
  void resetFirstResponder();
  void restoreFirstResponder();
  bool filterWindowEvent(const pf::Event& event) override;
  void firstResponderChanged(pf::Responder* responder) override;

  const pf::MethodTable& methods() const override;

 protected:
  void insertText(const pf::String& text);
  pf::View* rootView() const { return m_panel.get(); }

  pf::Weak<LibraryDocument> m_document;
  LibraryRecordList& m_list;
  CSearchController& m_controller;
  pf::Ref<OZSearchControllerVendor> m_vendor;

 private:
  static long rowOf(pf::Object* sender);

  std::unique_ptr<SearchCriteriaTableModel> m_model;
  pf::Weak<pf::View> m_grid;
  pf::Weak<pf::View> m_panel;
  std::vector<RowViews> m_rows;
  bool m_rowsShown = false;
  long m_selectedRow = -1;
  bool m_focusWasInTable = false;
  pf::Ref<pf::PopUpButton> m_options;
  pf::Ref<pf::Button> m_search, m_clear, m_save, m_open;
};

// The criteria table of a library tab: it follows the group the tab shows and the tab's
// activation, and offers the row being edited to the term lists.
class SearchTableController : public SearchTableBaseController {
 public:
  SearchTableController(LibraryDocument* document, LibraryRecordList& list,
                        CSearchController& controller);

  // Takes the list's vendor as the table's own.
  void initialize(LibraryRecordList& list);
  // The tab shows another group: the criteria go to the controller before it takes the
  // group up, and come back when the group's search differs.
  void onGroupDisplayed(const std::string& groupID, const std::wstring& name,
                        bool restoreSearchState);
  void tabWillBeDeactivated();
  void tabDidBecomeActive();
  void onOnlineSearchFinished() { updateButtons(); }
  void convertToSmartGroup(pf::Object* sender);
  bool validateMenuItem(pf::MenuItem& item) override;

  // --- what the term lists ask of the row being edited
  class TermSRC : public ::TermSRC {
   public:
    virtual ~TermSRC() = default;
  };
  class TermSource;
  TermSRC& termSource();

  // The term lists' commands go to the row's term-list helper.
  void OnGroupSelectTerm(pf::Object*) {}
  void OnTermsSubmenuUpdate(pf::Object*) {}
  void OnToolsTermslistsSubmenuDefaultAction(pf::Object* sender);
  void OnToolsTermslistsSubmenuAction(pf::Object* sender);
  void OnToolsDefineTermlists(pf::Object* sender);
  void OnToolsLinkTermLists(pf::Object* sender);
  TermListFieldHelper& termListFieldHelper() { return *m_termListFieldHelper; }

  const pf::MethodTable& methods() const override;

 private:
  std::unique_ptr<TermSRC> m_termSource;
  std::unique_ptr<TermListFieldHelper> m_termListFieldHelper;
};

// The criteria table of the smart-group editor: the base table as it is.
class SGTableController : public SearchTableBaseController {
 public:
  using SearchTableBaseController::SearchTableBaseController;
};
