/*
 * Runs the style editor window: an outline of topics on the left and one page of controls on the
 * right. The tree, read from a resource or built in, gives each leaf a slot number, and
 * switchToSlot uses it to find the page, making it on first use. Leaving a page stores its
 * controls into the document, and showing one loads them from it, with the rerouter paused so that
 * loading does not count as editing. Code that needs the document complete must call updateWindow
 * first, because the page on screen has not been stored yet.
 */
#include "app/styles/Window/OZStyleEditorController.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/MainMenuNib.h"
#include "app/styles/Window/MoVisibleLayoutManager.h"
#include "app/styles/Window/StyleEditorDocument.h"
#include "app/styles/Window/StyleEditorPages.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/Bundle.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/PlistCodec.h"
#include "pf/Runtime.h"
#include "pf/UserDefaults.h"
#include "pf/ui/Application.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableView.h"

namespace {

using Common::localized;

constexpr double kOutlineWidth = 200;

// The page of each slot, in slot order.
pf::Ref<StyleEditorPage> MakePage(long slot) {
  using Maker = std::function<pf::Ref<StyleEditorPage>()>;
  // The position in this table is the number after the slash in the outline rows: "Punctuation/1"
  // opens the second entry although its row comes last among the single rows. Moving an entry
  // makes rows open the wrong page. The table holds makers, so no page is built until its slot is
  // opened.
  static const Maker kPages[OZStyleEditorController::kSlotCount] = {
      [] { return pf::make<StyleAboutPage>(); },
      [] { return pf::make<StylePunctuationPage>(); },
      [] { return pf::make<StyleAnonymousPage>(); },
      [] { return pf::make<StylePageNumbersPage>(); },
      [] { return pf::make<StyleJournalPage>(); },
      [] { return pf::make<StyleSectionsPage>(); },
      [] { return pf::make<StyleCiteTemplatePage>(); },
      [] { return pf::make<StyleCiteAmbiguousPage>(); },
      [] { return pf::make<StyleCiteAuthListPage>(); },
      [] { return pf::make<StyleCiteAuthNamesPage>(); },
      [] { return pf::make<StyleCiteNumbersPage>(); },
      [] { return pf::make<StyleCiteSortPage>(); },
      [] { return pf::make<StyleRefTemplatePage>(); },
      [] { return pf::make<StyleRefCommonPage>(); },
      [] { return pf::make<StyleRefSortPage>(); },
      [] { return pf::make<StyleRefCategoriesPage>(); },
      [] { return pf::make<StyleRefAuthListPage>(); },
      [] { return pf::make<StyleRefAuthNamesPage>(); },
      [] { return pf::make<StyleRefEditorListPage>(); },
      [] { return pf::make<StyleRefEditorNamesPage>(); },
      [] { return pf::make<StyleRefFieldSubstitutionPage>(); },
      [] { return pf::make<StyleRefTitlePage>(); },
      [] { return pf::make<StyleFootnoteTemplatePage>(); },
      [] { return pf::make<StyleFootnoteAuthListPage>(); },
      [] { return pf::make<StyleFootnoteAuthNamesPage>(); },
      [] { return pf::make<StyleFootnoteEditorListPage>(); },
      [] { return pf::make<StyleFootnoteEditorNamesPage>(); },
      [] { return pf::make<StyleFootFieldSubstitutionPage>(); },
      [] { return pf::make<StyleFootnoteRepeatedPage>(); },
      [] { return pf::make<StyleFootnoteTitlePage>(); },
      [] { return pf::make<StyleFiguresPage>(); },
      [] { return pf::make<StyleTablesPage>(); },
      [] { return pf::make<StyleSeparationPage>(); },
  };
  // A slot outside the table, such as the -1 of a group, gives a null page.
  return slot >= 0 && slot < OZStyleEditorController::kSlotCount ? kPages[slot]() : nullptr;
}

// The label of an outline string (the text before its first "/") and its slot (-1 when
// it names none).
std::pair<pf::String, long> SplitRow(const std::string& row) {
  // "Templates/6" gives the label "Templates" and slot 6; "Citations" has no slash and gives -1.
  const std::size_t slash = row.find('/');
  const pf::String label =
      pf::String::fromUtf8(row.substr(0, slash == std::string::npos ? row.size() : slash))
          .value_or(pf::String());
  if (slash == std::string::npos) return {label, -1};
  try {
    // std::stol throws invalid_argument or out_of_range, and both are logic errors, so a bad
    // number in the resource costs the row its page but not the whole tree.
    return {label, std::stol(row.substr(slash + 1))};
  } catch (const std::logic_error&) {
    // No number after the slash: the row names no item.
    return {label, -1};
  }
}

// The first row is the group's heading and the others are its children, which is the shape
// parseTree expects of a nested array.
pf::Value TreeGroup(std::initializer_list<const char*> rows) {
  pf::Value::Array group;
  for (const char* row : rows)
    group.emplace_back(row);
  return pf::Value(std::move(group));
}

// The constructor reads the window frame under this key and windowWillClose writes it, so both
// must build it here.
std::string FrameKey() {
  return std::string("NSWindow Frame ") + OZStyleEditorController::kFrameAutosaveName;
}

}  // namespace

pf::Value OZStyleEditorController::defaultStyleProps() {
  if (pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle()) {
    const std::filesystem::path file = bundle->resourcePath() / "English.lproj" / "StyleEditorTree";
    std::ifstream in(file, std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      // A file that does not decode, or that lacks the "Style Editor" entry, is treated like an
      // absent one and the tree below is used.
      if (std::optional<pf::Value> parsed = pf::PlistCodec::decode(text.str()))
        if (parsed->find("Style Editor")) return *parsed;
    }
  }
  // The built-in tree, the same as the resource the application ships.
  pf::Value::Array tree;
  for (const char* row : {"About this Style/0", "Anonymous Works/2", "Page Numbers/3",
                          "Journal Names/4", "Sections/5", "Punctuation/1"})
    tree.emplace_back(row);
  tree.push_back(TreeGroup({"Citations", "Templates/6", "Ambiguous Citations/7", "Author Lists/8",
                            "Author Name/9", "Numbering/10", "Sort Order/11"}));
  tree.push_back(TreeGroup({"Bibliography", "Templates/12", "Field Substitutions/20", "Layout/13",
                            "Sort Order/14", "Categories/15", "Author Lists/16", "Author Name/17",
                            "Editor Lists/18", "Editor Name/19", "Title Capitalization/21"}));
  tree.push_back(TreeGroup({"Footnotes", "Templates/22", "Field Substitutions/27",
                            "Repeated Citations/28", "Author Lists/23", "Author Name/24",
                            "Editor Lists/25", "Editor Name/26", "Title Capitalization/29"}));
  tree.push_back(
      TreeGroup({"Figures & Tables", "Figures/30", "Tables/31", "Separation & Punctuation/32"}));
  return pf::Value::dictionary({{"Style Editor", pf::Value(std::move(tree))}});
}

std::vector<pf::Ref<StyleTreeItem>> OZStyleEditorController::parseTree(const pf::Value& array) {
  std::vector<pf::Ref<StyleTreeItem>> items;
  const pf::Value::Array* rows = array.ifArray();
  // Anything but an array gives an empty tree, which leaves the outline without rows instead of
  // failing.
  if (!rows) return items;
  for (const pf::Value& row : *rows) {
    // A plain string is a leaf. Its label is localized for display, while the slot comes from the
    // number and so does not depend on the language.
    if (const std::string* text = row.ifString()) {
      auto [label, slot] = SplitRow(*text);
      auto item = pf::make<StyleTreeItem>(localized(label.displayUtf8().c_str()));
      item->slot = slot;
      items.push_back(item);
    } else if (const pf::Value::Array* group = row.ifArray()) {
      // A group needs a string as its heading; without one it is dropped together with its
      // children.
      if (group->empty() || !(*group)[0].ifString()) continue;
      auto [label, slot] = SplitRow(*(*group)[0].ifString());
      auto item = pf::make<StyleTreeItem>(localized(label.displayUtf8().c_str()));
      // A group that has children opens no page, whatever number its heading carries. An array
      // with a heading alone acts as a leaf: ["Sections/5"] gives slot 5.
      item->slot = group->size() > 1 ? -1 : slot;
      pf::Value::Array children(group->begin() + 1, group->end());
      // The children go through the same parsing, so groups may be nested.
      item->children = parseTree(pf::Value(std::move(children)));
      items.push_back(item);
    }
  }
  return items;
}

OZStyleEditorController::OZStyleEditorController() {
  styleProps = defaultStyleProps();
  // The tree is parsed before the outline exists, because the outline takes its rows from
  // styleArray once it is reloaded.
  if (const pf::Value* tree = styleProps.find("Style Editor")) styleArray = parseTree(*tree);

  // The extra 24 is three gaps of 8: the outline spans 8 to 208, the page starts at 216, and 8
  // remain to its right. Vertically it is 12 above and 12 below.
  const double width = kOutlineWidth + StyleEditorPage::kWidth + 24;
  const double height = StyleEditorPage::kHeight + 24;
  auto window = pf::make<pf::Window>(pf::Rect(0, 0, width, height));
  window->setNibName(kNibName);
  window->setTitle(localized("Style Editor"));
  auto outlineScroll = pf::make<pf::ScrollView>(pf::Rect(8, 12, kOutlineWidth, height - 24));
  m_outline = pf::make<pf::OutlineView>(pf::Rect(0, 0, kOutlineWidth, height - 24));
  m_outline->setIdentifier("styleEditOutlineView");
  m_outline->addTableColumn(pf::make<pf::TableColumn>("label", kOutlineWidth - 4));
  // This controller supplies the rows, so the data source is set before reloadItems is called
  // further down.
  m_outline->setOutlineDataSource(this);
  m_outline->setTarget(this);
  m_outline->setAction(pf::Selector("outlineViewSelectionDidChange:"));
  outlineScroll->setDocumentView(m_outline);
  m_panelBox = pf::make<pf::View>(
      pf::Rect(kOutlineWidth + 16, 12, StyleEditorPage::kWidth, StyleEditorPage::kHeight));
  m_panelBox->setIdentifier("panelBox");
  window->contentView()->addSubviews({outlineScroll, m_panelBox});
  window->setDelegate(this);
  // The window reopens where it was last closed.
  if (std::optional<pf::Value::Array> frame =
          Refloom::ApplicationUserDefaults().arrayForKey(FrameKey());
      frame && frame->size() == 4)
    window->setFrame(pf::Rect((*frame)[0].realValue(), (*frame)[1].realValue(),
                              (*frame)[2].realValue(), (*frame)[3].realValue()));
  else
    window->center();
  setWindow(window);
  m_outline->reloadItems();
  // A click selects a row without an action: the selection's notice switches the page.
  pf::Weak<OZStyleEditorController> self(this);
  // The notice is tied to this outline, so selections in other tables do not arrive here. The weak
  // reference keeps the observer from holding the controller alive or from reaching it once it is
  // gone.
  pf::NotificationCenter::defaultCenter().addObserver(
      this, pf::TableView::SelectionDidChangeNotification,
      pf::Value(pf::Ref<pf::Object>(m_outline)), [self](const pf::Notification&) {
        if (auto controller = self.lock()) controller->outlineViewSelectionDidChange(nullptr);
      });

  // Sends changes in the controls of the page on screen to controlChanged, which marks the
  // document as edited.
  actionRerouter = pf::make<ActionRerouter>();
  actionRerouter->setTarget(this);
  actionRerouter->setAction(pf::Selector("controlChanged:"));
  // One text view serves as field editor for the whole window, which is how the marks for tabs,
  // spaces and line ends appear in the text fields while they are edited.
  fieldEditor = pf::make<pf::TextView>();
  fieldEditor->replaceLayoutManager(pf::make<MoVisibleLayoutManager>());
  fieldEditor->setFieldEditor(true);
}

OZStyleEditorController::~OZStyleEditorController() {
  // The notification centre and the rerouter were both given this object, so both let go of it
  // before it is destroyed.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  if (actionRerouter) actionRerouter->detachView();
}

// Gives null for a slot that has not been opened yet as well as for one out of range, since pages
// are made by switchToSlot.
StyleEditorPage* OZStyleEditorController::page(long slot) const {
  return slot >= 0 && slot < kSlotCount ? controllerArray[static_cast<std::size_t>(slot)].get()
                                        : nullptr;
}

void OZStyleEditorController::showWindow(pf::Object* sender) {
  pf::Window* w = window();
  if (!w) {
    pf::Runtime::current().log("Load of Style Editor NIB failed");
    return;
  }
  // Another sender just brings the window forward and leaves the document and the page as they
  // are.
  if (auto* document = dynamic_cast<StyleEditorDocument*>(sender)) {
    m_styleEditorDoc = pf::Weak<StyleEditorDocument>(document);
    // Forgetting the page keeps switchToSlot from storing the former document's fields into the
    // new one. It also lets the first page load again when it is the one already showing.
    m_currentPanel.reset();
    m_currentSlot = -1;
    expandAllItems();
    m_outline->selectRowIndexes_byExtendingSelection({0}, false);
    // Called directly so that the page loads even if row 0 was selected before and no notice
    // comes. If the notice has already switched the page, this call finds the same slot and
    // changes nothing.
    outlineViewSelectionDidChange(m_outline.get());
  }
  w->makeKeyAndOrderFront();
}

void OZStyleEditorController::expandAllItems() {
  // Opens the top level only; a group nested inside another keeps its state.
  for (const auto& item : styleArray)
    m_outline->expandItem_expandChildren(item.get(), false);
}

long OZStyleEditorController::outlineView_numberOfChildrenOfItem(pf::OutlineView&,
                                                                 pf::Object* item) {
  // The outline asks with a null item for its top level.
  if (!item) return static_cast<long>(styleArray.size());
  auto* row = dynamic_cast<StyleTreeItem*>(item);
  return row ? static_cast<long>(row->children.size()) : 0;
}

pf::Ref<pf::Object> OZStyleEditorController::outlineView_child_ofItem(pf::OutlineView&, long index,
                                                                      pf::Object* item) {
  const std::vector<pf::Ref<StyleTreeItem>>* rows = &styleArray;
  if (auto* row = dynamic_cast<StyleTreeItem*>(item)) rows = &row->children;
  // An index outside the rows gives null instead of reading past the vector.
  if (index < 0 || index >= static_cast<long>(rows->size())) return nullptr;
  return (*rows)[static_cast<std::size_t>(index)];
}

bool OZStyleEditorController::outlineView_isItemExpandable(pf::OutlineView&, pf::Object* item) {
  auto* row = dynamic_cast<StyleTreeItem*>(item);
  return row && !row->children.empty();
}

bool OZStyleEditorController::outlineView_shouldSelectItem(pf::OutlineView& outline,
                                                           pf::Object* item) {
  // Headings with children cannot be selected, since they have no page to show.
  return !outlineView_isItemExpandable(outline, item);
}

pf::Value OZStyleEditorController::outlineView_objectValueForTableColumn_byItem(
    pf::Object* item) const {
  auto* row = dynamic_cast<StyleTreeItem*>(item);
  return row ? pf::Value(row->string().displayUtf8()) : pf::Value();
}

bool OZStyleEditorController::selectSlot(long slot) {
  // The search below walks the outline's rows, so the groups are opened first to give their
  // children rows. They stay open even when the slot is not found.
  expandAllItems();
  for (long row = 0; row < m_outline->numberOfRows(); ++row) {
    auto* item = dynamic_cast<StyleTreeItem*>(m_outline->itemAtRow(row));
    // Only a leaf matches. If there is none for this slot, the answer is false and the selection
    // and the page stay as they were.
    if (item && item->slot == slot && item->children.empty()) {
      m_outline->selectRowIndexes_byExtendingSelection({row}, false);
      outlineViewSelectionDidChange(m_outline.get());
      return true;
    }
  }
  return false;
}

void OZStyleEditorController::outlineViewSelectionDidChange(pf::Object*) {
  // The action, the selection notice and direct calls all end up here, so the row is read from the
  // outline and the argument is ignored.
  const long row = m_outline->selectedRow();
  if (row < 0) return;
  auto* item = dynamic_cast<StyleTreeItem*>(m_outline->itemAtRow(row));
  if (!item) return;
  if (!item->children.empty() || item->slot < 0) {
    // A group is not a page: the page on screen stays, and so does its row.
    for (long r = 0; r < m_outline->numberOfRows(); ++r) {
      auto* shown = dynamic_cast<StyleTreeItem*>(m_outline->itemAtRow(r));
      if (shown && shown->children.empty() && shown->slot == m_currentSlot) {
        // Selecting the row may lead back here through the notice; it then names the slot on
        // screen and switchToSlot returns at once.
        m_outline->selectRowIndexes_byExtendingSelection({r}, false);
        break;
      }
    }
    return;
  }
  switchToSlot(item->slot);
}

void OZStyleEditorController::switchToSlot(long slot) {
  if (slot < 0 || slot >= kSlotCount) return;
  StyleEditorDocument* document = m_styleEditorDoc.get();
  if (StyleEditorPage* current = m_currentPanel.get()) {
    // Choosing the row of the page on screen must not reload it, or values typed but not yet
    // stored would be replaced by those of the document.
    if (slot == m_currentSlot) return;
    // Stores first, while the page's controls still hold the user's values. The rerouter is then
    // taken off the old view before the view leaves the window.
    current->StoreData(document);
    actionRerouter->detachView();
    if (current->view()) current->view()->removeFromSuperview();
  }
  // A reference into the array, so a page made here is kept and found again on the next visit. The
  // array owns the pages; m_currentPanel only watches one.
  pf::Ref<StyleEditorPage>& next = controllerArray[static_cast<std::size_t>(slot)];
  if (!next) next = MakePage(slot);
  m_currentPanel = pf::Weak<StyleEditorPage>(next.get());
  m_currentSlot = slot;
  if (!next) return;
  pf::View* v = next->view();
  v->setFrame(m_panelBox->bounds());
  m_panelBox->addSubview(pf::Ref<pf::View>(v));
  actionRerouter->attachView(*v);
  // Loads even a page that was made earlier, because the document may have changed since it was
  // last shown.
  loadPanel();
}

void OZStyleEditorController::loadPanel() {
  StyleEditorPage* current = m_currentPanel.get();
  if (!current) return;
  // Filling the controls must not look like the user's editing, so rerouting stops for the load.
  actionRerouter->endRerouting();
  try {
    current->LoadData(m_styleEditorDoc.get());
  } catch (...) {
    // An engine failure while a template is shown ends the load where it stood.
    Common::LogCaught();
  }
  // Reached after a failed load too, because the catch above swallows every exception. Otherwise
  // later edits on the page would no longer mark the document as edited.
  actionRerouter->beginRerouting();
}

void OZStyleEditorController::updateWindow(StyleEditorDocument* document) {
  // Puts the values on screen into the document without leaving the page. A null argument means
  // the document the window was opened for.
  if (StyleEditorPage* current = m_currentPanel.get())
    current->StoreData(document ? document : m_styleEditorDoc.get());
}

void OZStyleEditorController::refreshWindow(StyleEditorDocument*) {
  // Reloads from the document, so values on the page that were not stored are lost, and then
  // clears the window's edited mark. The window's own document is used, not the argument.
  loadPanel();
  if (pf::Window* w = window()) w->setDocumentEdited(false);
}

void OZStyleEditorController::controlChanged(pf::Object*) {
  // The document keeps the edited state; the window is marked directly only when there is no
  // document.
  if (StyleEditorDocument* document = m_styleEditorDoc.get())
    document->setDocumentEdited(true);
  else if (pf::Window* w = window())
    w->setDocumentEdited(true);
}

pf::TextView* OZStyleEditorController::windowWillReturnFieldEditor_toObject(pf::Window&,
                                                                            pf::Object*) {
  // The same editor for whatever object asks, so no field falls back to one without marks.
  return fieldEditor.get();
}

pf::String OZStyleEditorController::secretIdentity() const {
  const long row = m_outline->selectedRow();
  auto* item = row >= 0 ? dynamic_cast<StyleTreeItem*>(m_outline->itemAtRow(row)) : nullptr;
  // With no row selected, or a row that opens no page, the window's title stands in for the topic.
  if (!item || item->slot < 0 || !item->children.empty())
    return m_outline->window() ? m_outline->window()->title() : pf::String();
  const char* topic = item->slot >= 6 && item->slot <= 11    ? "Style Citations %@"
                      : item->slot >= 12 && item->slot <= 20 ? "Style Bibliography %@"
                      : item->slot >= 21 && item->slot <= 28 ? "Style Footnotes %@"
                                                             : "Style %@";
  return pf::String::format(pf::String::fromUtf8(topic).value_or(pf::String()), item->string());
}

bool OZStyleEditorController::validateMenuItem(pf::MenuItem&) const {
  return true;
}

void OZStyleEditorController::windowWillClose(const pf::Notification&) {
  pf::Window* w = window();
  if (!w) return;
  // Saved as x, y, width, height, the order in which the constructor reads them back. The
  // constructor ignores an array that does not have exactly four elements and centres the window.
  const pf::Rect f = w->frame();
  (void)Refloom::ApplicationUserDefaults().setObject(
      FrameKey(), pf::Value(pf::Value::Array{pf::Value(f.origin.x), pf::Value(f.origin.y),
                                             pf::Value(f.size.width), pf::Value(f.size.height)}));
}

namespace {

// The close item of the main menu's second menu.
pf::MenuItem* CloseItem() {
  pf::Menu* bar = pf::Application::shared().mainMenu();
  if (!bar || bar->numberOfItems() < 2) return nullptr;
  pf::MenuItem* file = bar->itemAtIndex(1);
  pf::Menu* menu = file ? file->submenu() : nullptr;
  if (!menu) return nullptr;
  // Found by its tag and not by its title, because the two methods below change the title between
  // "Close Style" and "Close". Without a main menu or such an item the result is null and the
  // title is left alone.
  for (const auto& item : menu->items())
    if (item->tag() == Refloom::CoreWindow::kFileCloseItemTag) return item.get();
  return nullptr;
}

}  // namespace

void OZStyleEditorController::windowDidBecomeMain(const pf::Notification&) {
  // The menu is shared by the whole application, so the wording holds only while this window is
  // the main one.
  if (pf::MenuItem* item = CloseItem()) item->setTitle(localized("Close Style"));
}

void OZStyleEditorController::windowDidResignMain(const pf::Notification&) {
  // Puts the general title back; otherwise the item would still say "Close Style" for the next
  // main window.
  if (pf::MenuItem* item = CloseItem()) item->setTitle(localized("Close"));
}

const pf::MethodTable& OZStyleEditorController::methods() const {
  // Built once and added to the table of the base class. The action names must match the selectors
  // the constructor gives to the outline and the rerouter.
  static const auto t =
      pf::MethodTable::of<OZStyleEditorController>(pf::WindowController::classMethods())
          .action("outlineViewSelectionDidChange:",
                  &OZStyleEditorController::outlineViewSelectionDidChange)
          .action("controlChanged:", &OZStyleEditorController::controlChanged)
          .method("validateMenuItem:", &OZStyleEditorController::validateMenuItem);
  return t;
}
