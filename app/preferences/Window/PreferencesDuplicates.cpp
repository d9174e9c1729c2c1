// The duplicates panel: which fields Find Duplicates and the import compare, and whether
// spacing and punctuation count, through the preferences service the engine reads too.
#include <string>
#include <vector>

#include "Refloom/FindDuplicatesSpec.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/IPrefsServiceImp.h"
#include "app/preferences/Window/CompareFieldsDataSource.h"
#include "app/preferences/Window/PreferencesController.h"
#include "app/preferences/Window/PrefsEngineCalls.h"
#include "app/preferences/Window/PrefsTableView.h"

namespace {

// A missing service is reported here, before the pointer is dereferenced, so callers get a
// reference and need no null check of their own.
Refloom::IPrefsService& DuplicatesService() {
  Refloom::IPrefsService* service = GetPrefsService();
  if (!service) PrefsFailOnError(HVServices::kErrNotImplemented);
  return *service;
}

// Row 1 of the matrix means that match is set and row 0 that it is not; saveDuplicatesPrefs reads
// the rows the same way.
void ShowDuplicateSettings(PreferencesController& prefs, const Refloom::FindDuplicatesSpec& spec) {
  if (RadioMatrix* match = prefs.dup_MatchSpace.get()) match->selectCellAtRow(spec.match ? 1 : 0);
  if (CompareFieldsDataSource* source = prefs.duplicatesDataSource.get())
    source->setCheckBoxArray(Refloom::GetCheckBoxValues(spec));
}

}  // namespace

// The defaults are fetched and shown but not stored; that waits for saveDuplicatesPrefs.
void PreferencesController::setDefaultDuplicatesPrefs() {
  Refloom::FindDuplicatesSpec spec;
  PrefsFailOnError(DuplicatesService().raw_GetDefaultFindDuplicates(&spec));
  ShowDuplicateSettings(*this, spec);
}

void PreferencesController::getCurrentDuplicatesPrefs() {
  Refloom::FindDuplicatesSpec spec;
  PrefsFailOnError(DuplicatesService().raw_GetFindDuplicates(&spec));
  ShowDuplicateSettings(*this, spec);
}

// Builds a new spec from the controls and hands it to the service in one call. Without the matrix,
// match is false.
bool PreferencesController::saveDuplicatesPrefs() {
  Refloom::FindDuplicatesSpec spec;
  RadioMatrix* match = dup_MatchSpace.get();
  spec.match = match && match->selectedRow() == 1;
  if (CompareFieldsDataSource* source = duplicatesDataSource.get())
    Refloom::SetCheckBoxValues(source->checkBoxValues(), spec);
  PrefsFailOnError(DuplicatesService().raw_SetFindDuplicates(&spec));
  return true;
}

// Reacts to clicks in column 0 on an existing row. values is a reference into the data source, so
// the change is made in place and reloadData shows it. "1" turns into "0", and anything else into
// "1".
void PreferencesController::dupsTableViewAction(pf::Object*) {
  PrefsTableView* table = dup_fieldsAndChecksTable.get();
  CompareFieldsDataSource* source = duplicatesDataSource.get();
  if (!table || !source || table->clickedColumn() != 0) return;
  const long row = table->clickedRow();
  std::vector<std::string>& values = source->checkBoxValues();
  if (row < 0 || row >= static_cast<long>(values.size())) return;
  std::string& value = values[static_cast<std::size_t>(row)];
  value = value == "1" ? "0" : "1";
  table->reloadData();
  setPanelDirty(kDuplicatesPanel);
}
