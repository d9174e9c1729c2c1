#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/Controllers/BusWire.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/OutlineView.h"

namespace Controller {
class CGeneralController;
}
class GroupsView;
class LibraryDocument;

// The groups pane's side of the group controller: it shows the controller's rows in the
// window's groups outline, one line per row (the set's heading, its groups with their
// counts, the end of the set), answers the controller's pane messages (selection, redraws,
// row changes) and turns a selection the user makes into the controller's click.
class GroupsPaneController : public pf::Object, public pf::OutlineViewDataSource {
 public:
  GroupsPaneController(GroupsView& view, LibraryDocument& library);
  ~GroupsPaneController() override;

  // A pane message of the group controller (its codes for the pane); 0 when not one.
  std::int64_t handleMessage(std::int64_t code, Controller::ParameterVector* params);
  // Rows again from the controller, the selection kept on the shown group.
  void reload();
  // The rows as text: "part sub-part label [count]", one line each, for reports.
  std::string dumpRows();
  std::int64_t rowCount() const { return static_cast<std::int64_t>(m_rows.size()); }
  // The row's text as shown, and its part codes.
  std::wstring rowText(long row) const;
  bool rowCodes(long row, std::int64_t& part, std::int64_t& subPart) const;
  // Selects the row as a click of the user does: the controller is told.
  void userSelectsRow(long row);

  long outlineView_numberOfChildrenOfItem(pf::OutlineView& outline, pf::Object* item) override;
  pf::Ref<pf::Object> outlineView_child_ofItem(pf::OutlineView& outline, long index,
                                               pf::Object* item) override;
  bool outlineView_isItemExpandable(pf::OutlineView& outline, pf::Object* item) override;

 private:
  struct Row {
    std::int64_t part = 0;
    std::int64_t subPart = 0;
    std::wstring label;
    std::int32_t count = -1;
    pf::Ref<pf::Object> item;
  };
  Controller::CGeneralController* controller() const;
  static void readRow(Controller::CGeneralController* groups, Row& r);
  static std::wstring rowText(const Row& r);
  // Reads the rows a redraw names again in place; false when the whole pane must reload.
  bool refreshRows(Controller::ParameterVector* params);
  void selectRow(long row);
  void selectionChanged();
  void selectShownGroup();

  pf::Weak<GroupsView> m_view;
  pf::Weak<LibraryDocument> m_library;
  std::vector<Row> m_rows;
  int m_lockMessages = 0;  // programmatic selection changes are not the user's clicks
};
