/*
 * Asks which field feeds each part of a journal entry and returns the choice without changing the
 * list. Setup reads the fields already linked to the list and loads one popup per part from them;
 * a popup change then updates m_parts, the array the result is built from. The checkbox is not
 * mirrored in a member but read from the control when the result is made. As in the other dialogs,
 * the cancelled flag stays true unless OK clears it.
 */
#include "app/library/Window/TermLists/OZJournalListUpdateController.h"

#include <algorithm>
#include <vector>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/DialogButtons.h"
#include "app/core/Window/GUIPopupLoaders.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/ui/Application.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

std::optional<OZAddTermsFromFieldsController::Choice> OZJournalListUpdateController::run(
    std::int32_t listIndex, Refloom::ITermLists* lists, LibraryDocument* document) {
  auto dialog = pf::make<OZJournalListUpdateController>();
  if (!pf::NibRegistry::shared().load(kNibName, *dialog) || !dialog->journalListUpdateWindow()) {
    pf::Runtime::current().log("Load of Journal List Terms Dialog NIB failed");
    return std::nullopt;
  }
  dialog->initJournalDialog_termslist_doc(listIndex, lists, document);
  (void)pf::Application::shared().runModalForWindow(*dialog->journalListUpdateWindow());
  dialog->journalListUpdateWindow()->close();
  if (dialog->userCancelled()) return std::nullopt;
  // The dialog object is still held here, so its parts and checkbox can be read after the window
  // has closed.
  return OZAddTermsFromFieldsController::Choice{dialog->fieldsIDs(),
                                                dialog->useSelectedRecordList()};
}

void OZJournalListUpdateController::initJournalDialog_termslist_doc(std::int32_t listIndex,
                                                                    Refloom::ITermLists* lists,
                                                                    LibraryDocument* document) {
  m_pTermsList = lists;
  m_pLibDoc = document;
  // No document counts as read-only, which leaves Update disabled.
  m_isReadOnly = !document || document->IsReadOnly();
  std::vector<std::int32_t> linked;
  // If the list cannot be had, linked stays empty and the four popups start with no field.
  if (lists && lists->GetTermList(static_cast<std::int16_t>(listIndex), m_pTermList.Out()) == 0 &&
      m_pTermList) {
    // Room for at least the four parts, whatever the engine names.
    linked.assign(std::max<std::size_t>(
                      kParts, std::size_t(std::max<std::int16_t>(lists->GetMaxLinkedFields(), 0))),
                  0);
    std::int16_t count = 0;
    HVServices::FailOnError(m_pTermList->GetLinkedFields(&count, linked.data()));
    // The count is held to the four parts: 6 becomes 4, and a negative count becomes 0 instead of
    // turning into a huge size.
    linked.resize(static_cast<std::size_t>(std::clamp<std::int16_t>(count, 0, kParts)));
  }
  initPopups(linked);
  if (pf::Button* check = m_useSelRecListCheck.get()) {
    Ovalith::CBasePtr<HVServices::IRecordList> selected;
    if (document) selected = document->GetSelectedRecordList();
    const std::int64_t n = selected ? selected->GetCount() : 0;
    // Several selected references suggest the update is meant for them, so the box starts checked
    // from 2 up. With 1 it starts unchecked but can be turned on; with 0, or no document, it is
    // disabled.
    check->setState(n > 1 ? 1 : 0);
    if (n == 0) check->setEnabled(false);
  }
  if (pf::Button* ok = m_okButton.get()) ok->setEnabled(!m_isReadOnly);
}

// Position decides the part. With linked holding 12, 0, 7, the first three parts get those values
// as field ids, the 0 included, and the fourth is loaded with no field.
void OZJournalListUpdateController::initPopups(const std::vector<std::int32_t>& linked) {
  for (std::size_t part = 0; part < kParts; ++part)
    loadPopups_selected_indexType(part, part < linked.size() ? linked[part] : 0,
                                  part < linked.size());
}

void OZJournalListUpdateController::loadPopups_selected_indexType(std::size_t part,
                                                                  std::int32_t value,
                                                                  bool isFieldId) {
  if (part >= kParts) return;
  // Stored before the popup is looked up or filled, so the part keeps its linked field in the
  // result even when its popup is missing or its fields cannot be loaded.
  m_parts[part] = isFieldId ? value : 0;
  pf::PopUpButton* popup = popups[part].get();
  if (!popup) return;
  const pf::String none(u"<none>");
  try {
    (void)LoadTermListFieldsIntoPopupExt(*popup, &none, isFieldId ? value : 0, isFieldId);
  } catch (short) {
    // No field list: the part offers only "<none>"; the alert is queued.
  }
}

void OZJournalListUpdateController::onChangePart(pf::Object* sender) {
  for (std::size_t part = 0; part < kParts; ++part) {
    pf::PopUpButton* popup = popups[part].get();
    // The four popups share this action, so the sender is matched by identity to find the part it
    // belongs to.
    if (!popup || popup != sender) continue;
    pf::MenuItem* item = popup->selectedItem();
    // An item that carries no integer stores 0, the value fieldsIDs treats as no field.
    m_parts[part] = item && item->representedObject().isInteger()
                        ? static_cast<std::int32_t>(item->representedObject().integerValue())
                        : 0;
  }
}

// Zeros are trimmed from the end alone, because one in the middle holds a place: 12, 0, 7, 0 gives
// 12, 0, 7. Four zeros give an empty vector.
std::vector<std::int32_t> OZJournalListUpdateController::fieldsIDs() const {
  std::vector<std::int32_t> ids(m_parts.begin(), m_parts.end());
  while (!ids.empty() && ids.back() == 0)
    ids.pop_back();
  return ids;
}

bool OZJournalListUpdateController::useSelectedRecordList() const {
  pf::Button* check = m_useSelRecListCheck.get();
  // A missing checkbox reads as unchecked, which means the references shown are used rather than
  // the selected ones.
  return check && check->state() != 0;
}

void OZJournalListUpdateController::finish() {
  if (pf::Window* w = window()) w->orderOut(nullptr);
  pf::Application::shared().stopModal();
}

void OZJournalListUpdateController::onOK(pf::Object*) {
  // Repeats the read-only test behind the disabled button, so an action that arrives some other
  // way cannot confirm the dialog.
  if (m_isReadOnly) return;
  m_userCancelled = false;
  finish();
}

void OZJournalListUpdateController::onCancel(pf::Object*) {
  // The cancelled flag still has its initial true, so run() returns nothing and the changed parts
  // are dropped with the dialog.
  finish();
}

void OZJournalListUpdateController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    using Common::localized;
    auto& owner = nib.owner<OZJournalListUpdateController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 440, 250));
    window->setTitle(localized("Update Journal List"));
    pf::View* content = window->contentView();
    const char* labels[] = {
        "Full Journal:", "Abbreviation 1:", "Abbreviation 2:", "Abbreviation 3:"};
    std::array<pf::Ref<pf::PopUpButton>, kParts> parts;
    for (std::size_t i = 0; i < kParts; ++i) {
      // Rows step down by 36: 204, 168, 132 and 96, which leaves the checkbox at 56 and the
      // buttons at 12 clear.
      const double y = 204 - 36 * double(i);
      auto label = nib.make<pf::TextField>(pf::Rect(20, y + 3, 130, 20), localized(labels[i]));
      label->setEditable(false);
      label->setSelectable(false);
      parts[i] = nib.make<pf::PopUpButton>(pf::Rect(150, y, 270, 26));
      parts[i]->setTarget(&owner);
      parts[i]->setAction(pf::Selector("onChangePart:"));
      content->addSubviews({label, parts[i]});
    }
    const DialogButtons button(nib, owner, content);
    auto selected = button.ofType(pf::ButtonType::Switch)(
        pf::Rect(20, 56, 400, 20), localized("Use selected references only"), "");
    (void)button(pf::Rect(230, 12, 90, 28), localized("Cancel"), "onCancel:", u"\x1b");
    auto ok = button(pf::Rect(330, 12, 90, 28), localized("Update"), "onOK:", u"\r");
    // The popups are stored in label order, so index 0 is the full name. The rest of the class
    // relies on that order to tell the parts apart.
    nib.connect([&owner, window, parts, selected, ok] {
      owner.setWindow(window);
      for (std::size_t i = 0; i < kParts; ++i)
        owner.popups[i] = parts[i];
      owner.m_useSelRecListCheck = selected;
      owner.m_okButton = ok;
    });
    return true;
  });
}

const pf::MethodTable& OZJournalListUpdateController::classMethods() {
  using C = OZJournalListUpdateController;
  // onChangePart: has to be listed here because the popups name it as their action; without it
  // their changes would not reach m_parts.
  static const auto t = pf::MethodTable::of<C>(pf::WindowController::classMethods())
                            .action("onChangePart:", &C::onChangePart)
                            .action("onOK:", &C::onOK)
                            .action("onCancel:", &C::onCancel);
  return t;
}

const pf::MethodTable& OZJournalListUpdateController::methods() const {
  return classMethods();
}
