/*
 * Builds a modal panel for editing a sort order and turns the controls back into a new order when
 * the user confirms. The constructor lays out the controls, fills the popups and then selects the
 * entries that match its copy of the caller's order. The popups carry their meaning in represented
 * objects, integers for fields and strings for locales, so titles can be localized freely.
 * runSheet blocks until a button's action stops the modal loop with a code; onOKButton fills the
 * output order before it does so, and the caller reads it afterwards.
 */
#include "app/preferences/Window/OZSortOptionsDialogController.h"

#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/GUIPopupLoaders.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/TextConversion.h"
#include "pf/ui/Application.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Panel.h"
#include "pf/ui/TextField.h"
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
  // The output order gets its key limit here, once; onOKButton clears only the locale and the
  // keys, so the limit stays in force for a later OK.
  m_outputSortSpec.maxKeys = SortSpec::kDefaultMaxKeys;
  auto panel = pf::make<pf::Panel>(pf::Rect(0, 0, 420, 260));
  panel->setNibName(kNibName);
  panel->setTitle(Common::localized("Sort References"));
  languagePopup = pf::make<pf::PopUpButton>(pf::Rect(120, 220, 280, 24));
  languagePopup->setIdentifier("languagePopup");
  auto localeLabel =
      pf::make<pf::TextField>(pf::Rect(20, 222, 96, 20), Common::localized("Language:"));
  localeLabel->setEditable(false);
  localeLabel->setSelectable(false);
  panel->contentView()->addSubviews({localeLabel, languagePopup});
  for (int level = 0; level < kLevels; ++level) {
    // Rows go downwards from y 180 in steps of 30: level 0 is at 180 and level 4 at 60, which
    // leaves room above the buttons, whose tops are at 40.
    const double y = 180 - 30.0 * level;
    sortFields[level] = pf::make<pf::PopUpButton>(pf::Rect(20, y, 240, 24));
    // Identifiers count from 1 while the arrays count from 0, so sortFields[0] is "sortField1".
    sortFields[level]->setIdentifier("sortField" + std::to_string(level + 1));
    sortOrders[level] = pf::make<pf::PopUpButton>(pf::Rect(270, y, 130, 24));
    sortOrders[level]->setIdentifier("sortOrder" + std::to_string(level + 1));
    // The order of these two titles is a rule: index 0 means ascending and index 1 descending
    // wherever the popup is set or read.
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
  // The popups must hold their items before reloadData runs, because it selects fields by
  // searching those items.
  loadPopups();
  reloadData();
}

OZSortOptionsDialogController::~OZSortOptionsDialogController() = default;

void OZSortOptionsDialogController::LoadLocalesPopup() {
  languagePopup->removeAllItems();
  // Without the service no locale is listed, and initLocale then finds or adds an entry for the
  // order's own.
  if (Refloom::ISpecialTransformService* transform = GetTransformService()) {
    const std::int32_t count = transform->GetLocaleCount();
    for (std::int32_t i = 0; i < count; ++i) {
      Ovalith::CBasePtr<HVServices::IWideString> name, identifier;
      try {
        HVServices::FailOnError(transform->GetLocale(i, name.Out(), identifier.Out()));
      } catch (short) {
        // Its alert is queued; the other locales are still listed.
        languagePopup->setEnabled(false);
        continue;
      }
      const pf::String title =
          pf::String::fromWide(name && name->c_str() ? name->c_str() : L"").value_or(pf::String());
      const std::wstring id = identifier && identifier->c_str() ? identifier->c_str() : L"";
      languagePopup->addItemWithTitle(title);
      if (pf::MenuItem* item = languagePopup->itemWithTitle(title))
        item->setRepresentedObject(pf::Value(pf::wideToUtf8Replacing(id)));
    }
  }
  // Inserted after the engine's locales so that it ends up at index 0. Its empty identifier is
  // what initLocale searches for when the order names no locale, so such an order shows "System
  // Default" here and "No Locale" when the default is not permitted.
  if (m_bUseDefaultLocale) {
    languagePopup->insertItemWithTitle_atIndex(Common::localized("System Default"), 0);
    languagePopup->itemAtIndex(0)->setRepresentedObject(pf::Value(std::string()));
  }
}

void OZSortOptionsDialogController::initLocale() {
  // Text that cannot be converted becomes the empty string, and is then treated like an order
  // without a locale.
  const std::string locale =
      pf::String::fromWide(m_inputSortSpec.locale).value_or(pf::String()).utf8().value_or("");
  long at = languagePopup->indexOfItemWithRepresentedObject(pf::Value(locale));
  if (at < 0) {
    // A locale the engine does not list, or none without "System Default": shown as it is,
    // so that OK keeps it rather than the order taking another locale.
    languagePopup->insertItemWithTitle_atIndex(
        locale.empty() ? Common::localized("No Locale") : Common::PlatformText(locale), 0);
    languagePopup->itemAtIndex(0)->setRepresentedObject(pf::Value(locale));
    at = 0;
  }
  languagePopup->selectItemAtIndex(at);
}

void OZSortOptionsDialogController::loadPopups() {
  LoadLocalesPopup();
  // The locale list has to be complete first: initLocale adds an entry only when its search of the
  // list fails.
  initLocale();
  for (const auto& popup : sortFields)
    (void)LoadSortFieldsIntoPopup(*popup, 0);
}

void OZSortOptionsDialogController::reloadData() {
  for (int level = 0; level < kLevels; ++level) {
    // Field 0 and ascending are what a level shows unless GetFieldSpec sets something else.
    HVServices::FieldID field = 0;
    bool ascending = true;
    m_inputSortSpec.GetFieldSpec(level, field, ascending);
    setSortPopup_andButton_fromField_withAscending(*sortFields[level], *sortOrders[level], field,
                                                   ascending);
  }
}

void OZSortOptionsDialogController::setSortPopup_andButton_fromField_withAscending(
    pf::PopUpButton& popup, pf::PopUpButton& order, HVServices::FieldID field, bool ascending) {
  // The item is found by its represented integer, so the field is widened to the 64-bit type that
  // the popup's values are compared in.
  const long at =
      popup.indexOfItemWithRepresentedObject(pf::Value(static_cast<std::int64_t>(field)));
  // Field 0 or a field without an item leaves the popup's selection alone; the direction below is
  // set in either case.
  if (field != 0 && at >= 0) popup.selectItemAtIndex(at);
  order.selectItemAtIndex(ascending ? 0 : 1);
}

HVServices::FieldID OZSortOptionsDialogController::getSortFieldfromPopup_andButton_withAscending(
    const pf::PopUpButton& popup, const pf::PopUpButton& order, bool& ascending) {
  pf::MenuItem* item = popup.selectedItem();
  // An item without an integer counts as no field, and the caller's ascending is left as it was.
  if (!item || !item->representedObject().isInteger()) return 0;
  // Only index 1 reads as descending; another index, or no selection, gives ascending.
  ascending = order.indexOfSelectedItem() != 1;
  return static_cast<HVServices::FieldID>(item->representedObject().integerValue());
}

long OZSortOptionsDialogController::runSheet(pf::Window* parent) {
  (void)parent;
  pf::Window* w = window();
  // A missing window gives the same answer as Cancel, so callers need no third case.
  if (!w) return 0;
  const long answer = pf::Application::shared().runModalForWindow(*w);
  // Stopping the modal loop does not by itself take the panel off the screen.
  w->orderOut();
  return answer;
}

void OZSortOptionsDialogController::onOKButton(pf::Object*) {
  // Starting from an empty order keeps a second OK from adding its keys to those of the first.
  m_outputSortSpec.locale.clear();
  m_outputSortSpec.keys.clear();
  for (int level = 0; level < kLevels; ++level) {
    bool ascending = true;
    const HVServices::FieldID field = getSortFieldfromPopup_andButton_withAscending(
        *sortFields[level], *sortOrders[level], ascending);
    // Levels without a field are skipped, so gaps close up: a field at level 0, none at level 1
    // and a field at level 2 give two adjacent keys.
    if (field != 0) m_outputSortSpec.AppendField(field, ascending);
  }
  // With nothing selected the locale stays empty, as cleared above.
  if (pf::MenuItem* locale = languagePopup->selectedItem())
    if (const std::string* id = locale->representedObject().ifString())
      m_outputSortSpec.locale = Common::WideText(*id);
  // The order is complete by now; the 1 becomes the result of runModalForWindow and so of
  // runSheet.
  pf::Application::shared().stopModalWithCode(1);
}

void OZSortOptionsDialogController::onCancelButton(pf::Object*) {
  pf::Application::shared().stopModalWithCode(0);
}

const pf::MethodTable& OZSortOptionsDialogController::methods() const {
  // The selector strings must match those the constructor gives its buttons, or a click finds no
  // method.
  static const auto table =
      pf::MethodTable::of<OZSortOptionsDialogController>(pf::WindowController::classMethods())
          .action("onOKButton:", &OZSortOptionsDialogController::onOKButton)
          .action("onCancelButton:", &OZSortOptionsDialogController::onCancelButton);
  return table;
}
