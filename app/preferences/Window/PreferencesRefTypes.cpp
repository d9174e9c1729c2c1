// The reference types panel: the type new references get, the reference type editor over
// a working copy of the engine's table, and that table imported from and exported to XML.
#include <string>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/GUIPopupLoaders.h"
#include "app/preferences/Window/PreferencesController.h"
#include "app/preferences/Window/RefTypeEditorController.h"
#include "pf/Url.h"
#include "pf/UserAgent.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/SavePanel.h"

namespace {

constexpr const char* kDefRefTypeKey = "DefRefType";

// An engine failure of the table: its message, then the code thrown on as the panel's
// failure (the working map as far as it got).
void RefTypesFailure(short code) {
  HVServices::FailOnError(code);
}

// The same message for a button's action, which ends there.
void ReportRefTypesFailure(short code) {
  try {
    HVServices::FailOnError(code);
  } catch (short) {
    // The message is queued; the working map is left as it was.
  }
}

}  // namespace

void PreferencesController::updateRefTypesPrefsPanel() {
  if (pf::PopUpButton* popup = refTypesPopUp.get())
    (void)LoadRefTypesIntoPopup(*popup, m_defaultRefType, &_refTypesMap);
  setPanelDirty(kReferenceTypesPanel);
}

void PreferencesController::setDefaultRefTypesPrefs() {
  m_defaultRefType = kDefaultRefType;
  try {
    Refloom::LoadRefTypesMapWithDefaults(_refTypesMap, _orderedFieldIDs);
  } catch (short code) {
    RefTypesFailure(code);
  }
  if (pf::PopUpButton* popup = refTypesPopUp.get())
    (void)LoadRefTypesIntoPopup(*popup, m_defaultRefType, &_refTypesMap);
}

void PreferencesController::getCurrentRefTypesPrefs() {
  // The working copy is always the table the engine keeps: a type never chosen only shows
  // the default type, and nothing is marked changed until the user changes something.
  const std::int64_t stored =
      GetPreferenceValue(kDefRefTypeKey)
          ? std::atoll(GetPreferenceValue(kDefRefTypeKey)->utf8().value_or("0").c_str())
          : 0;
  m_defaultRefType = stored != 0 ? static_cast<std::int32_t>(stored) : kDefaultRefType;
  Refloom::RefTypesMap map;
  Refloom::RefTypeFieldList fields;
  try {
    Refloom::LoadRefTypesMap(map, fields);
  } catch (short code) {
    RefTypesFailure(code);
  }
  _refTypesMap = std::move(map);
  _orderedFieldIDs = std::move(fields);
  if (pf::PopUpButton* popup = refTypesPopUp.get())
    (void)LoadRefTypesIntoPopup(*popup, m_defaultRefType, &_refTypesMap);
}

bool PreferencesController::saveRefTypesPrefs() {
  if (pf::PopUpButton* popup = refTypesPopUp.get())
    if (pf::MenuItem* item = popup->selectedItem(); item && item->representedObject().isInteger())
      SetPreferenceValue_value(
          kDefRefTypeKey,
          pf::Value(static_cast<std::int64_t>(item->representedObject().integerValue())));
  try {
    Refloom::SaveRefTypesMap(_refTypesMap, std::nullopt);
  } catch (short code) {
    RefTypesFailure(code);
  }
  getCurrentRefTypesPrefs();
  return true;
}

void PreferencesController::onPopupButton(pf::Object*) {
  pf::PopUpButton* popup = refTypesPopUp.get();
  pf::MenuItem* item = popup ? popup->selectedItem() : nullptr;
  if (item && item->representedObject().isInteger())
    m_defaultRefType = static_cast<std::int32_t>(item->representedObject().integerValue());
}

void PreferencesController::showRefEditor(pf::Object*) {
  auto editor = pf::make<RefTypeEditorController>();
  editor->setRefTypesMap_withFieldIDs_defaultRefType(_refTypesMap, _orderedFieldIDs,
                                                     m_defaultRefType);
  if (editor->runModal() != 1) return;
  _refTypesMap = editor->refTypesMap();
  updateRefTypesPrefsPanel();
}

void PreferencesController::onBnClickedExport(pf::Object*) {
  auto panel = pf::make<pf::SavePanel>();
  panel->setMessage(Common::localized("Export Reference Types"));
  panel->setAllowedFileTypes({"xml"});
  if (panel->runModal() != pf::PanelOK) return;
  std::optional<pf::Url> url = panel->URL();
  std::optional<std::string> path = url ? url->filePath() : std::nullopt;
  if (!path) return;
  // The file holds the table as the panel shows it, saved or not.
  try {
    Refloom::ExportRefTypesMap(_refTypesMap, *path);
  } catch (short code) {
    ReportRefTypesFailure(code);
  }
}

void PreferencesController::onBnClickedImport(pf::Object*) {
  auto panel = pf::make<pf::OpenPanel>();
  panel->setMessage(Common::localized("Import Reference Types"));
  panel->setCanChooseFiles(true);
  panel->setCanChooseDirectories(false);
  panel->setAllowsMultipleSelection(false);
  panel->setAllowedFileTypes({"xml"});
  if (panel->runModal() != pf::PanelOK || panel->URLs().empty()) return;
  std::optional<std::string> path = panel->URLs().front().filePath();
  if (!path) return;
  Refloom::RefTypesMap map;
  Refloom::RefTypeFieldList fields;
  try {
    Refloom::LoadRefTypesMapFromFile(map, fields, *path);
  } catch (short code) {
    ReportRefTypesFailure(code);
    return;
  }
  _refTypesMap = std::move(map);
  _orderedFieldIDs = std::move(fields);
  updateRefTypesPrefsPanel();
}
