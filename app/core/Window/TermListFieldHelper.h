#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Ovalith/CBasePtr.h"
#include "Refloom/ITermLists.h"
#include "app/core/Controllers/ControllerCommands.h"
#include "pf/Object.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Range.h"

namespace pf {
class Document;
class Menu;
class MenuItem;
}  // namespace pf

// What the term lists ask of an editor whose field text can take terms.
class TermSRC {
 public:
  // The field that receives terms; 0 when none.
  virtual std::int32_t termListFieldID() const = 0;
  virtual bool isEditableTermListField() const = 0;
  // The field's whole text (none without a field), its selection (location NotFound for
  // none) and length in UTF-16 units; the window that inserts terms reads them.
  virtual std::optional<pf::String> termListFieldString() const = 0;
  virtual pf::Range termListFieldSelectedRange() const = 0;
  virtual std::size_t termListFieldLength() const = 0;
  // Replaces the field's selection by text, then selects range.
  virtual void insertTerms_selectedRange(const pf::String& text, pf::Range range) = 0;

 protected:
  ~TermSRC() = default;
};

// Carries out the term-list menu commands for one editor and keeps the Term Lists submenu
// up to date with its library. The editor owns it, forwards the menu actions to it and asks
// it to rebuild the submenu when the menu is validated.
class TermListFieldHelper {
 public:
  // Lists past this many are not offered in a submenu.
  static constexpr std::int32_t kMaxListed = 31;
  // The tag of a submenu item that names a term list.
  static constexpr long kTermListItemTag = 1954;
  static constexpr const char* kSubmenuAction = Controller::kTermListSubmenuAction;
  // The action of the item that carries the submenu: validating it rebuilds the submenu.
  static constexpr const char* kUpdateAction = Controller::kTermListsUpdateAction;

  // The term-list windows, which their own subsystem opens; until one installs them every
  // command that would open a window is disabled.
  struct Windows {
    // The term lists window on a list (index), for the editor that receives terms (may be
    // null), on a tab (0 the list's terms, 1 the lists).
    std::function<void(std::int32_t index, TermSRC* editor, std::int32_t tab)> open;
    // The dialog that links fields with term lists.
    std::function<void()> link;
  };
  static Windows& windows();
  static bool canOpenWindows() { return static_cast<bool>(windows().open); }

  void setController_document(TermSRC* controller, pf::Document* document);
  // The editor when its field takes terms, else null.
  TermSRC* validatedController() const;

  // Rebuilds a submenu from the library's term lists; false without a library or its term
  // lists.
  bool updateTermListSubmenu(pf::Menu& submenu);
  // Rebuilds a submenu from term lists (null: the placeholder); the item of the list at
  // defaultIndex gets the key equivalent "1". Answers whether the submenu has items.
  static bool updateSubmenus_termList(pf::Menu& submenu, Refloom::ITermLists* lists,
                                      std::int32_t defaultIndex = -1);

  // The first list, in list order, named as the list linked to the editor's field; -1 none.
  std::int32_t defaultTermListIndex();
  // Whether the list linked to the editor's field has exactly that name.
  bool preflightTermListsSubMenu_name(Refloom::ITermLists* lists, const std::wstring& name);
  // Among the first lists offered, the one named as the list linked to the editor's field;
  // 0 when none.
  std::int32_t indexTermsMenuBasedUponField();
  // Opens the term lists window on its terms tab for that list.
  void displayTermList(std::int32_t index);

  void OnToolsTermslistsSubmenuAction(pf::Object* sender);
  void OnToolsTermslistsSubmenuDefaultAction(pf::Object* sender);
  void OnToolsDefineTermlists(pf::Object* sender);
  void OnToolsLinkTermLists(pf::Object* sender);
  void OnGroupSelectTerm(pf::Object*) {}

  // The term-list commands' validation: the update item rebuilds its submenu; the items
  // that open a window wait for the term-list windows. Nothing when the action is not one
  // of them.
  std::optional<bool> validateMenuItem(pf::MenuItem& item);
  static bool isTermListAction(const std::string& action);

 private:
  Ovalith::CBasePtr<Refloom::ITermLists> termLists() const;
  // The name of the list linked to the editor's field; empty when none.
  std::wstring linkedListName(Refloom::ITermLists* lists) const;

  TermSRC* m_controller = nullptr;
  pf::Weak<pf::Document> m_parentDocument;
};
