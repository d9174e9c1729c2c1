#pragma once

#include <string>
#include <vector>

#include "HVServices/Types.h"
#include "pf/NotificationObservation.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/TableView.h"
#include "pf/ui/WindowController.h"

namespace pf {
class NibRegistry;
}

// The fields a subject bibliography takes its terms from: "Reference Type", then every
// field of the generic reference type, by name.
class OZSubjectFieldsDataSource : public pf::Object, public pf::TableViewDataSource {
 public:
  // An engine failure (reported) passes on as its code.
  OZSubjectFieldsDataSource();

  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  // 0 outside the rows.
  HVServices::FieldID fieldAtIndex(long row) const;
  long indexOfField(HVServices::FieldID field) const;

 private:
  std::vector<HVServices::FieldID> m_fieldVector;
  std::vector<std::string> m_nameVector;  // UTF-8
};

// The first dialog of a subject bibliography: which fields give the terms, and whether
// names and other fields' contents are taken apart into single terms. OK needs a field.
class OZSubjectFieldsController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "SubjectFieldsDialog";

  // Runs the dialog; true when it was cancelled or could not be shown, false after OK.
  static bool DoSubjectFieldsDialog();

  void loadDialogData();
  // The dialog into the settings; always true.
  bool storeDialogData();
  void enableButtons();
  void onOKButton(pf::Object* sender);
  void onCancelButton(pf::Object* sender);
  void onSelectAll(pf::Object* sender);
  void onClearSelection(pf::Object* sender);
  void onHelpButtton(pf::Object* sender);
  std::string secretIdentity() const { return "Subject Fields"; }

  pf::Weak<pf::Button> listAuthorCheckbox, otherFieldsCheckbox, okButton;
  pf::Weak<pf::TableView> subjectFieldsTableView;
  pf::Ref<OZSubjectFieldsDataSource> subjectFieldsDataSource;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  pf::Ref<pf::NotificationObservation> m_selectionObserver;
};
