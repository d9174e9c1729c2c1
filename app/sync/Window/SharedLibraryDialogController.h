#pragma once

#include <cstdint>
#include <vector>

#include "formats/transfer/SharedItem.h"
#include "pf/NotificationObservation.h"
#include "pf/Ref.h"
#include "pf/ui/Button.h"
#include "pf/ui/TableView.h"
#include "pf/ui/WindowController.h"

namespace Controller {
class CBaseController;
}

// The chooser of the libraries others share with the account, listed by owner. It asks
// its controller (the application controller) for the list once, at creation, and tells
// it which library to open. Built in code; its window's nib name is
// "SharedLibraryChooser".
class SharedLibraryDialogController : public pf::WindowController, public pf::TableViewDataSource {
 public:
  static constexpr const char* kNibName = "SharedLibraryChooser";

  explicit SharedLibraryDialogController(Controller::CBaseController* controller);
  ~SharedLibraryDialogController() override;

  void updateLibraryList();
  // Runs the chooser: true for OK (the chosen library, if any, sent to the controller).
  bool showDialog();

  void ok(pf::Object* sender);
  void cancel(pf::Object* sender);
  void tableViewSelectionDidChange(const pf::Notification& notification);
  // The table's sort order changed: by owner, ascending or not.
  void tableView_sortDescriptorsDidChange(pf::TableView& table, bool ascending);
  void sortLibraryList(bool ascending);

  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;

  const std::vector<SharedItem>& libraryList() const { return m_libraryList; }

  pf::Ref<pf::TableView> table;
  pf::Ref<pf::Button> OK, cancelButton;

  const pf::MethodTable& methods() const override;

 private:
  Controller::CBaseController* m_pController;
  std::vector<SharedItem> m_libraryList;
  pf::Ref<pf::NotificationObservation> m_selectionObserver;
};
