/*
 * Shows, for a chosen library, which term list serves each field, and writes the links when the
 * user confirms. Each library has two parallel vectors under its popup index: the field ids and
 * the chosen list positions, where 0 means no list and n means the list at index n - 1. A library
 * is read the first time it is shown, and edits stay in these vectors while the user switches
 * between libraries. save() then goes through the libraries and applies what was gathered.
 */
#include "app/library/Window/TermLists/OZLinkFieldsWithTermListsController.h"

#include "HVServices/IWideString.h"
#include "Refloom/ITermList.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/DialogButtons.h"
#include "app/core/Window/GUIPopupLoaders.h"
#include "app/core/Window/LibraryDocumentLookup.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/ui/Application.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"

namespace {

// Fits a 26-high popup with 2 free below and 2 above.
constexpr double kLinkRowHeight = 30;
constexpr double kLinkRowsWidth = 420;

}  // namespace

// True means that the dialog was shown, whether it ended in OK or Cancel; false means that it
// could not be loaded or filled.
bool OZLinkFieldsWithTermListsController::run() {
  auto dialog = pf::make<OZLinkFieldsWithTermListsController>();
  if (!pf::NibRegistry::shared().load(kNibName, *dialog) || !dialog->linkFieldsWindow()) {
    pf::Runtime::current().log("Error loading Nib for Link Fields with Terms List Dialog!");
    return false;
  }
  try {
    dialog->loadPopups();
  } catch (short) {
    // The lists or fields could not be read: the alert is queued and nothing is shown.
    return false;
  }
  (void)pf::Application::shared().runModalForWindow(*dialog->linkFieldsWindow());
  dialog->linkFieldsWindow()->close();
  return true;
}

// The library popup doubles as the table of documents: the item's represented object is the
// library. A negative index, a missing item or an object of another type gives null.
LibraryDocument* OZLinkFieldsWithTermListsController::libraryAt(long index) const {
  pf::PopUpButton* popup = m_dbNames.get();
  pf::MenuItem* item = popup && index >= 0 ? popup->itemAtIndex(index) : nullptr;
  return item ? dynamic_cast<LibraryDocument*>(item->representedObject().objectValue().get())
              : nullptr;
}

pf::PopUpButton* OZLinkFieldsWithTermListsController::linkPopup(std::size_t row) const {
  return row < m_rowPopups.size() ? m_rowPopups[row].get() : nullptr;
}

void OZLinkFieldsWithTermListsController::loadPopups() {
  pf::PopUpButton* popup = m_dbNames.get();
  if (popup) (void)LoadDBListIntoPopup(*popup, 0);
  m_curDBSelection = 0;
  m_numLibraries = popup ? popup->numberOfItems() : 0;
  for (long i = 0; i < m_numLibraries; ++i) {
    (void)m_dbFields[i];
    (void)m_dbFieldIDs[i];
  }
  initLinkTermsDialog();
}

void OZLinkFieldsWithTermListsController::initLinkTermsDialog() {
  // The lists must come first: initTermListFields ends by reading the links through m_pTermsList.
  setTermListsArray();
  initTermListFields();
}

void OZLinkFieldsWithTermListsController::initTermListFields() {
  m_fieldList.clear();
  HVServices::FailOnError(LoadTermsListFieldsIntoArray(m_fieldList));
  // One row per field: its name and the list that serves it.
  pf::View* rows = rowsView.get();
  m_rowPopups.clear();
  if (rows) {
    // Iterates over a copy, because removing a view from its parent changes the collection being
    // walked.
    for (const auto& sub : std::vector<pf::Ref<pf::View>>(rows->subviews()))
      sub->removeFromSuperview();
    const double height = kLinkRowHeight * double(m_fieldList.size());
    // With no fields the height would be 0, so the view keeps at least 1.
    rows->setFrameSize(pf::Size{kLinkRowsWidth, std::max(height, 1.0)});
    for (std::size_t i = 0; i < m_fieldList.size(); ++i) {
      // Places the first field at the top, y growing upwards. Three fields give a height of 90 and
      // rows at 62, 32 and 2.
      const double y = height - kLinkRowHeight * double(i + 1) + 2;
      auto name =
          pf::make<pf::TextField>(pf::Rect(4, y + 3, 180, 20),
                                  pf::String::fromWide(m_fieldList[i].name).value_or(pf::String()));
      name->setEditable(false);
      name->setSelectable(false);
      auto list = pf::make<pf::PopUpButton>(pf::Rect(190, y, 220, 26));
      list->setTarget(this);
      list->setAction(pf::Selector("onChangeLink:"));
      rows->addSubviews({name, list});
      m_rowPopups.push_back(list);
    }
  }
  setFieldAssociations();
  showAssociations();
}

void OZLinkFieldsWithTermListsController::setTermListsArray() {
  LibraryDocument* doc = libraryAt(m_curDBSelection);
  if (!doc) return;
  m_pTermsList = GetTermLists(doc);
  // A read-only library's links cannot be written: OK follows the library shown.
  if (pf::Button* ok = okButtton.get()) ok->setEnabled(!doc->IsReadOnly());
}

// Returns the position counted from 1, so that 0 is free to mean not found: a match at index 2
// gives 3. If two lists share a name, the first one wins.
std::int32_t OZLinkFieldsWithTermListsController::termListLookup(const std::wstring& name) {
  if (!m_pTermsList) return 0;
  for (std::int16_t i = 0; i < m_pTermsList->GetCount(); ++i) {
    Ovalith::CBasePtr<Refloom::ITermList> list;
    HVServices::FailOnError(m_pTermsList->GetTermList(i, list.Out()));
    Ovalith::CBasePtr<HVServices::IWideString> listName;
    HVServices::FailOnError(list->GetName(listName.Out()));
    if (listName && name == listName->c_str()) return i + 1;
  }
  return 0;
}

void OZLinkFieldsWithTermListsController::setFieldAssociations() {
  std::vector<std::int32_t>& positions = m_dbFields[m_curDBSelection];
  // A filled vector means this library was read before. Reading it again would overwrite the
  // choices the user made before switching away.
  if (!positions.empty() || !m_pTermsList) return;
  std::vector<HVServices::FieldID>& ids = m_dbFieldIDs[m_curDBSelection];
  for (const TERM_LIST& field : m_fieldList) {
    std::int32_t position = 0;
    Ovalith::CBasePtr<Refloom::ITermList> linked;
    // A failed call and a null list are both taken as a field with no link, so its position stays
    // 0.
    if (m_pTermsList->GetLinkedTermList(field.id, linked.Out()) == 0 && linked) {
      Ovalith::CBasePtr<HVServices::IWideString> name;
      HVServices::FailOnError(linked->GetName(name.Out()));
      // The linked list arrives as an object without its index, so its name is used to find where
      // it stands among the library's lists.
      if (name) position = termListLookup(name->c_str());
    }
    // The two vectors grow together in the order of m_fieldList, so one index names the same field
    // in both and in the popup rows.
    positions.push_back(position);
    ids.push_back(field.id);
  }
}

void OZLinkFieldsWithTermListsController::showAssociations() {
  const std::vector<std::int32_t>& positions = m_dbFields[m_curDBSelection];
  for (std::size_t i = 0; i < m_rowPopups.size(); ++i) {
    pf::PopUpButton& popup = *m_rowPopups[i];
    (void)LoadLinkedFieldsIntoPopup(popup, m_pTermsList.get(), 0, -1);
    // A position is used directly as an item index, which relies on item 0 standing for no list
    // and the lists following in library order. Rows without a stored position show item 0.
    popup.selectItemAtIndex(i < positions.size() ? positions[i] : 0);
  }
}

void OZLinkFieldsWithTermListsController::onChangeDbSelection(pf::Object*) {
  pf::PopUpButton* popup = m_dbNames.get();
  const long index = popup ? popup->indexOfSelectedItem() : -1;
  // Choosing the same library again changes nothing, and -1 means that no item is selected.
  if (index < 0 || index == m_curDBSelection) return;
  try {
    // Set first, since the three calls below use it to find the library and its vectors.
    m_curDBSelection = index;
    setTermListsArray();
    setFieldAssociations();
    showAssociations();
  } catch (short) {
    // The library's lists could not be read; its alert is queued and its rows stay as they
    // were read.
  }
}

// Records the choice in memory; no link is written until save(). The row is found by comparing
// popups with the sender, and a selection index of -1 is stored as 0, no list.
void OZLinkFieldsWithTermListsController::onChangeLink(pf::Object* sender) {
  std::vector<std::int32_t>& positions = m_dbFields[m_curDBSelection];
  for (std::size_t i = 0; i < m_rowPopups.size() && i < positions.size(); ++i)
    if (m_rowPopups[i].get() == sender)
      positions[i] = static_cast<std::int32_t>(std::max(0L, m_rowPopups[i]->indexOfSelectedItem()));
}

// Covers the libraries visited during the dialog, not just the one on screen. An empty vector
// means that a library was not read, so its links are left alone, and read-only libraries are
// skipped.
void OZLinkFieldsWithTermListsController::save() {
  for (long lib = 0; lib < m_numLibraries; ++lib) {
    const std::vector<std::int32_t>& positions = m_dbFields[lib];
    const std::vector<HVServices::FieldID>& ids = m_dbFieldIDs[lib];
    LibraryDocument* doc = libraryAt(lib);
    if (positions.empty() || !doc || doc->IsReadOnly()) continue;
    // Fetched again for each library, because m_pTermsList belongs to the one currently shown.
    Ovalith::CBasePtr<Refloom::ITermLists> lists = GetTermLists(doc);
    if (!lists) continue;
    for (std::size_t i = 0; i < positions.size() && i < ids.size(); ++i) {
      // Position 0 removes the link. Other positions are reduced by 1 to get the list index, so 3
      // links the field to the list at index 2.
      if (positions[i] == 0) {
        (void)lists->UnlinkField(ids[i]);
        continue;
      }
      (void)setLinkToField_fieldsArray_index_curField(lists.get(), ids, positions[i] - 1, i);
    }
  }
}

// Reports a bad field index, a list that cannot be had or a refused link as false rather than
// throwing. save() ignores the result, so one failed field does not stop those after it.
bool OZLinkFieldsWithTermListsController::setLinkToField_fieldsArray_index_curField(
    Refloom::ITermLists* lists, const std::vector<HVServices::FieldID>& ids, std::int32_t index,
    std::size_t field) {
  Ovalith::CBasePtr<Refloom::ITermList> list;
  if (!lists || field >= ids.size() ||
      lists->GetTermList(static_cast<std::int16_t>(index), list.Out()) != 0 || !list)
    return false;
  return list->LinkField(ids[field]) == 0;
}

void OZLinkFieldsWithTermListsController::finish() {
  if (pf::Window* w = window()) w->orderOut(nullptr);
  pf::Application::shared().stopModal();
}

void OZLinkFieldsWithTermListsController::onOK(pf::Object*) {
  // OK is disabled while a read-only library is shown, and this test applies the same rule to an
  // action that arrives without a click.
  if (pf::Button* ok = okButtton.get(); ok && !ok->isEnabled()) return;
  try {
    save();
  } catch (short) {
    // A library's lists could not be had; the alert is queued, the others are written.
  }
  m_userCancelled = false;
  finish();
}

// save() is called from onOK alone, so cancelling leaves the libraries' links as they were and the
// gathered choices go with the dialog.
void OZLinkFieldsWithTermListsController::onCancel(pf::Object*) {
  finish();
}

void OZLinkFieldsWithTermListsController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    using Common::localized;
    auto& owner = nib.owner<OZLinkFieldsWithTermListsController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 480, 420));
    window->setTitle(localized("Link Term Lists"));
    pf::View* content = window->contentView();
    auto label = nib.make<pf::TextField>(pf::Rect(20, 384, 80, 20), localized("Library:"));
    label->setEditable(false);
    label->setSelectable(false);
    auto popup = nib.make<pf::PopUpButton>(pf::Rect(100, 380, 360, 26));
    popup->setTarget(&owner);
    popup->setAction(pf::Selector("onChangeDbSelection:"));
    auto heading = nib.make<pf::TextField>(
        pf::Rect(24, 352, 400, 20), localized("Field                                  Term List"));
    heading->setEditable(false);
    heading->setSelectable(false);
    // The height here is provisional; initTermListFields resizes the view to fit the number of
    // fields.
    auto rows = nib.make<pf::View>(pf::Rect(0, 0, kLinkRowsWidth, 290));
    auto scroll = nib.make<pf::ScrollView>(pf::Rect(20, 56, 440, 292));
    scroll->setDocumentView(rows);
    content->addSubviews({label, popup, heading, scroll});
    const DialogButtons button(nib, owner, content);
    (void)button(pf::Rect(270, 12, 90, 28), localized("Cancel"), "onCancel:", u"\x1b");
    auto ok = button(pf::Rect(370, 12, 90, 28), localized("OK"), "onOK:", u"\r");
    // rowsView has to be connected before loadPopups runs, since the field rows are built inside
    // it at that point.
    nib.connect([&owner, window, popup, rows, ok] {
      owner.setWindow(window);
      owner.m_dbNames = popup;
      owner.rowsView = rows;
      owner.okButtton = ok;
    });
    return true;
  });
}

const pf::MethodTable& OZLinkFieldsWithTermListsController::classMethods() {
  using C = OZLinkFieldsWithTermListsController;
  // onChangeLink: is named by the row popups made in initTermListFields, not by a control of the
  // nib, and still has to be listed here to be reached.
  static const auto t = pf::MethodTable::of<C>(pf::WindowController::classMethods())
                            .action("onChangeDbSelection:", &C::onChangeDbSelection)
                            .action("onChangeLink:", &C::onChangeLink)
                            .action("onOK:", &C::onOK)
                            .action("onCancel:", &C::onCancel);
  return t;
}

const pf::MethodTable& OZLinkFieldsWithTermListsController::methods() const {
  return classMethods();
}
