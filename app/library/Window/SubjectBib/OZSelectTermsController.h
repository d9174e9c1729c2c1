#pragma once

#include <string>

#include "app/content/SubjectBib/TermCriteria.h"
#include "pf/NotificationObservation.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/WindowController.h"

namespace pf {
class NibRegistry;
}

// The gathered terms as the terms dialog shows them: column "0" the term, "1" the number of
// its references. It shows the controller's own list, so it is regenerated after each
// gathering.
class OZSelectedTermsDataSource : public pf::Object, public pf::TableViewDataSource {
 public:
  OZSelectedTermsDataSource() { regenerate(); }
  void regenerate();
  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  bool itemShouldBeSelectedAtIndex(long row) const;

 private:
  const TermVector* m_terms = nullptr;
};

// The terms dialog: the gathered terms with their counts; the terms picked go into the
// subject bibliography. A click on a column's title orders the terms by it (again: the
// other way). Shown again from the window's Terms button, with the last choice selected.
class OZSelectTermsController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "SubjectTermsDialog";

  ~OZSelectTermsController() override;

  void showDialog(pf::Object* sender);
  void onOK(pf::Object* sender);
  void onCancel(pf::Object* sender);
  void onSelectAll(pf::Object* sender);
  void onClearSelection(pf::Object* sender);
  void onHelp(pf::Object* sender);
  void tableView_didClickTableColumn(pf::TableView& table, pf::TableColumn& column);
  bool enableButtons();
  bool restoreSelections();
  bool doNext() const { return continueSB; }
  std::string secretIdentity() const { return "Subject Terms"; }

  pf::Weak<pf::TextField> termCountTextView;
  pf::Weak<pf::TableView> termsTableView;
  pf::Weak<pf::Button> okButton;
  pf::Ref<OZSelectedTermsDataSource> termsDataSource;
  bool continueSB = false;

  pf::Window* selectTermsWindow() { return window(); }
  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  // The selection as the terms' flags, so that a new order keeps it.
  void keepSelection();
  pf::Ref<pf::NotificationObservation> m_selectionObserver;
};
