#include "app/preferences/Window/OZSortOptionsDialogController.h"

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/GUIPopupLoaders.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/ui/Application.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Panel.h"
#include "pf/ui/View.h"

namespace {

pf::Ref<pf::Button> sortDialogButton(pf::Object* target, const char* title, const char* action,
                                     double x) {
  auto button = pf::make<pf::Button>(pf::Rect(x, 10, 90, 30), Common::localized(title));
  button->setTarget(target);
  button->setAction(action);
  return button;
}

}  // namespace

pf::Ref<OZSortOptionsDialogController>
OZSortOptionsDialogController::sortOptionsDialogController_permitDefaultLocale(
    const SortSpec& spec, bool permitDefaultLocale) {
  return pf::make<OZSortOptionsDialogController>(spec, permitDefaultLocale);
}

pf::Ref<OZSortOptionsDialogController> OZSortOptionsDialogController::sortOptionsDialogController(
    const SortSpec& spec) {
  return sortOptionsDialogController_permitDefaultLocale(spec, false);
}

OZSortOptionsDialogController::OZSortOptionsDialogController(const SortSpec& spec,
                                                             bool permitDefaultLocale)
    : m_bUseDefaultLocale(permitDefaultLocale), m_inputSortSpec(spec) {
  m_outputSortSpec.maxKeys = SortSpec::kDefaultMaxKeys;
  auto panel = pf::make<pf::Panel>(pf::Rect(0, 0, 420, 260));
  panel->setNibName(kNibName);
  panel->setTitle(Common::localized("Sort References"));
  languagePopup = pf::make<pf::PopUpButton>(pf::Rect(120, 220, 280, 24));
  languagePopup->setIdentifier("languagePopup");
  panel->contentView()->addSubview(languagePopup);
  for (int level = 0; level < kLevels; ++level) {
    const double y = 180 - 30.0 * level;
    sortFields[level] = pf::make<pf::PopUpButton>(pf::Rect(20, y, 240, 24));
    sortFields[level]->setIdentifier("sortField" + std::to_string(level + 1));
    sortOrders[level] = pf::make<pf::PopUpButton>(pf::Rect(270, y, 130, 24));
    sortOrders[level]->setIdentifier("sortOrder" + std::to_string(level + 1));
    sortOrders[level]->addItemsWithTitles(
        {Common::localized("Ascending"), Common::localized("Descending")});
    panel->contentView()->addSubviews({sortFields[level], sortOrders[level]});
  }
  auto ok = sortDialogButton(this, "OK", "onOKButton:", 310);
  ok->setKeyEquivalent(u"\r");
  auto cancel = sortDialogButton(this, "Cancel", "onCancelButton:", 210);
  cancel->setKeyEquivalent(u"\x1b");
  panel->contentView()->addSubviews({ok, cancel});
  setWindow(panel);
  loadPopups();
  reloadData();
}

OZSortOptionsDialogController::~OZSortOptionsDialogController() = default;

void OZSortOptionsDialogController::loadPopups() {
  languagePopup->removeAllItems();
  if (m_bUseDefaultLocale) {
    languagePopup->addItemWithTitle(Common::localized("System Default"));
    languagePopup->lastItem()->setRepresentedObject(pf::Value(std::string()));
  }
  // The order's own locale stays choosable.
  if (!m_inputSortSpec.locale.empty()) {
    const pf::String locale = pf::String::fromWide(m_inputSortSpec.locale).value_or(pf::String());
    languagePopup->addItemWithTitle(locale);
    languagePopup->lastItem()->setRepresentedObject(pf::Value(locale.utf8().value_or("")));
  }
  if (languagePopup->numberOfItems() > 0) languagePopup->selectItemAtIndex(0);
  for (const auto& popup : sortFields)
    (void)LoadSortFieldsIntoPopup(*popup, 0);
}

void OZSortOptionsDialogController::reloadData() {
  for (int level = 0; level < kLevels; ++level) {
    HVServices::FieldID field = 0;
    bool ascending = true;
    m_inputSortSpec.GetFieldSpec(level, field, ascending);
    setLevel(level, field, ascending);
  }
  const pf::Value locale(
      pf::String::fromWide(m_inputSortSpec.locale).value_or(pf::String()).utf8().value_or(""));
  const long at = languagePopup->indexOfItemWithRepresentedObject(locale);
  if (at >= 0) languagePopup->selectItemAtIndex(at);
}

void OZSortOptionsDialogController::setLevel(int level, HVServices::FieldID field, bool ascending) {
  if (level < 0 || level >= kLevels) return;
  const long at = sortFields[level]->indexOfItemWithRepresentedObject(
      pf::Value(static_cast<std::int64_t>(field)));
  sortFields[level]->selectItemAtIndex(field != 0 && at >= 0 ? at : 0);
  sortOrders[level]->selectItemAtIndex(ascending ? 0 : 1);
}

HVServices::FieldID OZSortOptionsDialogController::fieldAtLevel(int level, bool& ascending) const {
  ascending = true;
  if (level < 0 || level >= kLevels) return 0;
  pf::MenuItem* item = sortFields[level]->selectedItem();
  if (!item || !item->representedObject().isInteger()) return 0;
  ascending = sortOrders[level]->indexOfSelectedItem() != 1;
  return static_cast<HVServices::FieldID>(item->representedObject().integerValue());
}

long OZSortOptionsDialogController::runSheet(pf::Window* parent) {
  (void)parent;
  pf::Window* w = window();
  if (!w) return 0;
  const long answer = pf::Application::shared().runModalForWindow(*w);
  w->orderOut();
  return answer;
}

void OZSortOptionsDialogController::onOKButton(pf::Object*) {
  m_outputSortSpec.locale.clear();
  m_outputSortSpec.keys.clear();
  for (int level = 0; level < kLevels; ++level) {
    bool ascending = true;
    const HVServices::FieldID field = fieldAtLevel(level, ascending);
    if (field != 0) m_outputSortSpec.AppendField(field, ascending);
  }
  if (pf::MenuItem* locale = languagePopup->selectedItem())
    if (const std::string* id = locale->representedObject().ifString())
      m_outputSortSpec.locale = Common::WideText(*id);
  pf::Application::shared().stopModalWithCode(1);
}

void OZSortOptionsDialogController::onCancelButton(pf::Object*) {
  pf::Application::shared().stopModalWithCode(0);
}

const pf::MethodTable& OZSortOptionsDialogController::methods() const {
  static const auto table =
      pf::MethodTable::of<OZSortOptionsDialogController>(pf::WindowController::classMethods())
          .action("onOKButton:", &OZSortOptionsDialogController::onOKButton)
          .action("onCancelButton:", &OZSortOptionsDialogController::onCancelButton);
  return table;
}
