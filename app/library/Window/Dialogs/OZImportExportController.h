#pragma once

#include "app/library/ImportSpec.h"
#include "pf/MethodTable.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"

namespace pf {
class Button;
class Document;
class MenuItem;
class NibRegistry;
class Notification;
class PopUpButton;
class View;
}  // namespace pf

// The accessory views of the library window's file panels: in the Import panel, how to
// read the chosen file, what to do with duplicates and which text encoding to translate
// from; in the export save panel, whether only the selected references go, the file type
// and the output style. It runs the Import panel and turns the choices into an import
// request for the library document. The choices are kept in the user defaults.
class OZImportExportController : public pf::Object {
 public:
  static constexpr const char* kNibName = "ImportExportViews";
  // Tags of the two choosers in the import option pop-up, which are also their indices
  // in the views as loaded.
  static constexpr long kOtherFiltersTag = 11;
  static constexpr long kConnectionsTag = 13;
  // The last import option that is no filter or connection.
  static constexpr long kLastBuiltInOption = 9;

  // Loads the views; null when they cannot be loaded.
  static pf::Ref<OZImportExportController> create();
  OZImportExportController();
  ~OZImportExportController() override;

  // --- the views
  pf::View* exportAccessoryView() const { return m_exportAccessoryView.get(); }
  pf::Button* exportSelectedReferences() const { return m_exportSelectedReferences.get(); }
  pf::PopUpButton* saveFileAsType() const { return m_saveFileAsType.get(); }
  pf::PopUpButton* stylePopup() const { return m_stylePopup.get(); }
  pf::View* importAccessoryView() const { return m_importAccessoryView.get(); }
  pf::PopUpButton* importOptions() const { return m_importOptions.get(); }
  pf::PopUpButton* duplicates() const { return m_duplicates.get(); }
  pf::PopUpButton* textTranslation() const { return m_textTranslation.get(); }
  // The title of the selected output style.
  pf::String exportStyle() const;

  // --- import
  // Runs the Import panel for a library document; on OK hands the request to the
  // document's DoImport. Nothing else happens on Cancel.
  void doModal(pf::Document* document);
  Controller::ImportSpec getImportSpec();
  void GetDefaults();
  void SetDefaults();
  void _selectDefaultFilter();
  void onImportOptions(pf::Object* sender);
  // Only the "Other Filters" item is looked at: it refreshes the favourite filters and
  // drops a connection chosen before. Always true.
  bool validateMenuItem(pf::MenuItem& item);
  void doFilterSelectionChanged(const pf::Notification& notification);
  void doConnectionSelectionChanged(const pf::Notification& notification);

  // --- export
  void GetDefaultsForExport();
  void SetDefaultsForExport();
  void onFileTypeChanged(pf::Object* sender);
  void onExportStyleChanged(pf::Object* sender);
  void doStyleSelectionChanged(const pf::Notification& notification);

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  // Validates the "Other Filters" item, when there is one.
  void validateOtherFilters();

  pf::Weak<pf::View> m_exportAccessoryView;
  pf::Weak<pf::Button> m_exportSelectedReferences;
  pf::Weak<pf::PopUpButton> m_saveFileAsType;
  pf::Weak<pf::PopUpButton> m_stylePopup;
  pf::Weak<pf::View> m_importAccessoryView;
  pf::Weak<pf::PopUpButton> m_importOptions;
  pf::Weak<pf::PopUpButton> m_duplicates;
  pf::Weak<pf::PopUpButton> m_textTranslation;
  // The views as loaded, which the outlets above only point into.
  std::vector<pf::Ref<pf::Object>> m_nibObjects;
  bool m_needUpdateFiltersMenu = true;
  bool m_needUpdateConnectionsMenu = true;
};
