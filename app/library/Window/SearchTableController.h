#pragma once

#include <memory>
#include <vector>

#include "app/search/SearchCriteriaTableModel.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Responder.h"
#include "pf/ui/TextField.h"

class CSearchController;
class LibraryDocument;
class LibraryRecordList;
namespace pf {
class Button;
class PopUpButton;
class View;
}  // namespace pf

// The search panel of a library tab: a row of controls for each criterion (join, field,
// operator, term, "+" and "-") in the advanced search bar, and the panel's commands
// (search options, Search, Clear, Save and Open) beside them. The rows show the criteria
// model; every control reports its change to the model, which writes it into the search;
// the rows are built again when rows come or go or a field's kind changes.
class SearchTableController : public pf::Responder, public pf::TextFieldDelegate {
 public:
  static constexpr const char* kIdentifier = "searchCriteriaTable";
  static constexpr double kRowHeight = 28;
  static constexpr double kCommandsHeight = 30;

  SearchTableController(LibraryDocument* document, LibraryRecordList& list,
                        CSearchController& controller);
  ~SearchTableController() override;

  // Puts the rows into the grid view and the commands into the panel around it.
  void installIn(pf::View& grid, pf::View& panel);
  SearchCriteriaTableModel& model() { return *m_model; }
  // Builds every row again from the model.
  void reloadData();
  // Builds the rows the first time the panel shows: until then the engine is not asked
  // for its fields.
  void showRows();
  // The views of a row, for the window and its tests: join, field, operator, term, "+", "-".
  struct RowViews {
    pf::Ref<pf::PopUpButton> joins, fields, operators;
    pf::Ref<pf::TextField> term;
    pf::Ref<pf::Button> add, remove;
  };
  const std::vector<RowViews>& rows() const { return m_rows; }
  pf::Button* searchButton() const { return m_search.get(); }
  pf::Button* clearButton() const { return m_clear.get(); }

  // Actions of the row controls (the control's tag is its row) and of the commands.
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
  void searchOptionChanged(pf::Object* sender);
  void updateButtons();

  void controlTextDidChange(const pf::Notification& n) override;

  const pf::MethodTable& methods() const override;

 private:
  static long rowOf(pf::Object* sender);

  pf::Weak<LibraryDocument> m_document;
  LibraryRecordList& m_list;
  CSearchController& m_controller;
  std::unique_ptr<SearchCriteriaTableModel> m_model;
  pf::Weak<pf::View> m_grid;
  std::vector<RowViews> m_rows;
  bool m_rowsShown = false;
  pf::Ref<pf::PopUpButton> m_options;
  pf::Ref<pf::Button> m_search, m_clear, m_save, m_open;
};
