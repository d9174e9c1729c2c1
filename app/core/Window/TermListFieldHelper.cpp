/*
 * Fills the term-list submenu from the document's library and turns the chosen items into calls on
 * the installed window functions. Validation drives it: validateMenuItem rebuilds the submenu,
 * each item carries the index of its list, and choosing one passes that index to displayTermList.
 * The list linked to the editor's field is recognised by comparing names. Term lists are fetched
 * again at each use rather than kept, while the window functions sit in one static shared by all
 * helpers.
 */
#include "app/core/Window/TermListFieldHelper.h"

#include <cwctype>

#include "HVServices/IWideString.h"
#include "Refloom/ITermList.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/LibraryDocumentLookup.h"
#include "pf/ui/Document.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"

namespace {

// Any step that fails gives an empty name, so callers take an empty result as a list that cannot
// be read.
std::wstring listName(Refloom::ITermLists* lists, std::int32_t index) {
  Ovalith::CBasePtr<Refloom::ITermList> list;
  Ovalith::CBasePtr<HVServices::IWideString> name;
  if (!lists || lists->GetTermList(static_cast<std::int16_t>(index), list.Out()) != 0 || !list ||
      list->GetName(name.Out()) != 0 || !name)
    return {};
  return name->c_str();
}

// Compares one UTF-16 unit with one, so texts of different length are never equal, even where a
// longer spelling stands for the same letter.
bool sameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
      return false;
  return true;
}

}  // namespace

TermListFieldHelper::Windows& TermListFieldHelper::windows() {
  static Windows installed;
  return installed;
}

void TermListFieldHelper::setController_document(TermSRC* controller, pf::Document* document) {
  // The editor is kept as a plain pointer: it must outlive its use here or be replaced by null.
  // The document is held weakly and may go first.
  m_controller = controller;
  m_parentDocument = document;
}

TermSRC* TermListFieldHelper::validatedController() const {
  return m_controller && m_controller->isEditableTermListField() ? m_controller : nullptr;
}

Ovalith::CBasePtr<Refloom::ITermLists> TermListFieldHelper::termLists() const {
  pf::Document* document = m_parentDocument.get();
  if (!document) return {};
  try {
    // Only a thrown short is handled here; other exceptions go on to the caller.
    return GetTermLists(document);
  } catch (short) {
    // A library that is closing or refuses its term lists offers none.
    return {};
  }
}

bool TermListFieldHelper::updateTermListSubmenu(pf::Menu& submenu) {
  Ovalith::CBasePtr<Refloom::ITermLists> lists = termLists();
  if (!lists) {
    (void)updateSubmenus_termList(submenu, nullptr);
    return false;
  }
  return updateSubmenus_termList(submenu, lists.get(), defaultTermListIndex());
}

bool TermListFieldHelper::updateSubmenus_termList(pf::Menu& submenu, Refloom::ITermLists* lists,
                                                  std::int32_t defaultIndex) {
  // Removing from the end keeps the indexes still to be visited valid.
  for (long i = submenu.numberOfItems() - 1; i >= 0; --i)
    submenu.removeItemAtIndex(i);
  const std::int32_t count = lists ? lists->GetCount() : 0;
  if (count <= 0) {
    auto none = pf::make<pf::MenuItem>(Common::localized("No Term Lists Available"));
    none->setEnabled(false);
    submenu.addItem(none);
    return true;
  }
  // The limit counts lists, not items: with 40 lists and one of the first 31 unreadable, 30 items
  // appear.
  for (std::int32_t i = 0; i < count && i < kMaxListed; ++i) {
    const std::wstring name = listName(lists, i);
    // A list that cannot be read is left out; the next one takes its place.
    if (name.empty()) continue;
    // In untranslated text, a list named Journals gives "Journals Term List " with a space at the
    // end.
    const pf::String title = pf::String::fromWide(name).value_or(pf::String()) + pf::String(u" ") +
                             Common::localized("Term List") + pf::String(u" ");
    auto entry =
        pf::make<pf::MenuItem>(title, pf::Selector(kSubmenuAction), i == defaultIndex ? u"1" : u"");
    // Position and list index can differ: if list 1 of 0, 1 and 2 cannot be read, the item at
    // position 1 carries index 2.
    entry->setRepresentedObject(pf::Value(static_cast<std::int64_t>(i)));
    entry->setTag(kTermListItemTag);
    entry->setEnabled(true);
    submenu.addItem(entry);
  }
  return submenu.numberOfItems() > 0;
}

std::wstring TermListFieldHelper::linkedListName(Refloom::ITermLists* lists) const {
  if (!lists || !m_controller) return {};
  Ovalith::CBasePtr<Refloom::ITermList> linked;
  Ovalith::CBasePtr<HVServices::IWideString> name;
  if (lists->GetLinkedTermList(m_controller->termListFieldID(), linked.Out()) != 0 || !linked ||
      linked->GetName(name.Out()) != 0 || !name)
    return {};
  return name->c_str();
}

std::int32_t TermListFieldHelper::defaultTermListIndex() {
  Ovalith::CBasePtr<Refloom::ITermLists> lists = termLists();
  const std::wstring linked = linkedListName(lists.get());
  // This also covers missing term lists, for which linkedListName answers empty, so lists is not
  // null in the loop below.
  if (linked.empty()) return -1;
  // Searches past kMaxListed too, so the default command can open a linked list that has no item
  // in the submenu.
  for (std::int32_t i = 0; i < lists->GetCount(); ++i)
    if (listName(lists.get(), i) == linked) return i;
  return -1;
}

bool TermListFieldHelper::preflightTermListsSubMenu_name(Refloom::ITermLists* lists,
                                                         const std::wstring& name) {
  const std::wstring linked = linkedListName(lists);
  // Without the test for empty, an unreadable list would match a field that has no linked list.
  return !linked.empty() && linked == name;
}

std::int32_t TermListFieldHelper::indexTermsMenuBasedUponField() {
  Ovalith::CBasePtr<Refloom::ITermLists> lists = termLists();
  if (!lists || !m_controller) return 0;
  for (std::int32_t i = 0; i < lists->GetCount() && i < kMaxListed; ++i)
    if (preflightTermListsSubMenu_name(lists.get(), listName(lists.get(), i))) return i;
  // With no linked list the first one is opened, unlike defaultTermListIndex, whose -1 means that
  // nothing opens.
  return 0;
}

void TermListFieldHelper::displayTermList(std::int32_t index) {
  // Does nothing until the window function is installed. The editor passed may be null when its
  // field does not take terms.
  if (const auto& open = windows().open) open(index, validatedController(), 0);
}

void TermListFieldHelper::OnToolsTermslistsSubmenuAction(pf::Object* sender) {
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  if (!item) return;
  // This item is told apart by its title alone, so the menu must show the same localized text,
  // though case may differ.
  if (sameIgnoringCase(item->title().units(), Common::localized("Open Term List").units())) {
    displayTermList(indexTermsMenuBasedUponField());
    return;
  }
  // The list the item stands for: a list left out of the menu moves the ones after it up.
  if (item->representedObject().isInteger()) {
    displayTermList(static_cast<std::int32_t>(item->representedObject().integerValue()));
    return;
  }
  // An item without a stored index falls back on its position in the menu.
  pf::Menu* menu = item->menu();
  const long index = menu ? menu->indexOfItem(item) : -1;
  if (index >= 0) displayTermList(static_cast<std::int32_t>(index));
}

void TermListFieldHelper::OnToolsTermslistsSubmenuDefaultAction(pf::Object*) {
  if (const std::int32_t index = defaultTermListIndex(); index >= 0) displayTermList(index);
}

void TermListFieldHelper::OnToolsDefineTermlists(pf::Object*) {
  if (const auto& open = windows().open) open(0, validatedController(), 1);
}

void TermListFieldHelper::OnToolsLinkTermLists(pf::Object*) {
  if (const auto& link = windows().link) link();
}

bool TermListFieldHelper::isTermListAction(const std::string& action) {
  return action == kUpdateAction || action == kSubmenuAction ||
         action == "OnToolsTermslistsSubmenuDefaultAction:" ||
         action == "OnToolsDefineTermlists:" || action == "OnToolsLinkTermLists:" ||
         action == "OnGroupSelectTerm:";
}

std::optional<bool> TermListFieldHelper::validateMenuItem(pf::MenuItem& item) {
  const std::string& action = item.action().text();
  // An action not listed in isTermListAction gets no answer here, which differs from false, the
  // answer that disables an item.
  if (!isTermListAction(action)) return std::nullopt;
  // Select Term's item carries the same submenu: the lists, each opening the window that
  // inserts its terms into the field.
  if (action == kUpdateAction || action == "OnGroupSelectTerm:") {
    pf::Menu* submenu = item.submenu();
    // The rebuild comes before the window test, so Select Term's lists are refreshed even while no
    // window can be opened.
    return submenu && updateTermListSubmenu(*submenu) &&
           (action == kUpdateAction || canOpenWindows());
  }
  if (action == "OnToolsLinkTermLists:") return static_cast<bool>(windows().link);
  if (action == "OnToolsTermslistsSubmenuDefaultAction:")
    return canOpenWindows() && defaultTermListIndex() >= 0;
  return canOpenWindows();
}
