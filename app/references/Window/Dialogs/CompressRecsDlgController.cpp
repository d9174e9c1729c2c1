/*
 * Runs the modal dialog that collects the choices for writing a compressed library. doModal loads
 * the window built in registerNibs, fills it from the ICompressRecsSource and blocks in the modal
 * run until onOK or onCancel stops it with a code. The choices are not copied into members: the
 * accessors read the radio buttons and the pop-up when asked, so the controls are the state. A
 * radio's index in its vector is the answer, so the order in which registerNibs creates the rows
 * matters to the accessors.
 */
#include "app/references/Window/Dialogs/CompressRecsDlgController.h"

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Window/DialogButtons.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Window.h"

namespace {

pf::String compressLocalized(const char* key) {
  return Common::localized(key);
}

}  // namespace

// The source is not owned and may be null; the steps that use it check for that and leave their
// controls unfilled or disabled.
CompressRecsDlgController::CompressRecsDlgController(ICompressRecsSource* library)
    : pf::WindowController(kNibName), m_library(library) {}

// Gives the index of the first live row that is on, or -1 when there is none. The Boolean
// accessors compare with 1, so -1 reads as no e-mail and attachments kept.
std::int32_t CompressRecsDlgController::selectedRow(
    const std::vector<pf::Weak<pf::Button>>& matrix) {
  for (std::size_t i = 0; i < matrix.size(); ++i)
    if (pf::Button* b = matrix[i].get(); b && b->state() == pf::OnState) return std::int32_t(i);
  return -1;
}

// Keeps the rows exclusive: the sender goes on, the other live rows go off. A sender from another
// matrix would turn every row off, so the caller must pass the matrix that holds it.
void CompressRecsDlgController::chooseRow(const std::vector<pf::Weak<pf::Button>>& matrix,
                                          pf::Object* sender) {
  for (auto& row : matrix)
    if (pf::Button* b = row.get()) b->setState(b == sender ? pf::OnState : pf::OffState);
}

std::int64_t CompressRecsDlgController::doModal() {
  try {
    if (!pf::NibRegistry::shared().load(kNibName, *this) || !isWindowLoaded()) {
      pf::Runtime::current().log("Load of Compress Records NIB failed");
      return -1001;
    }
    // These steps need the outlets connected by the load; with empty outlets they would quietly do
    // nothing.
    initDatabaseName();
    initSelectedReferences();
    initGroups();
    long code = pf::Application::shared().runModalForWindow(*window());
    close();
    // Any stop code other than 1 becomes 0, which keeps -1001 for failures alone.
    return code == 1 ? 1 : 0;
  } catch (...) {
    // A throw from the source, such as an engine failure while reading the group sets, ends here
    // and gives the caller the same result as a failed load.
    Common::LogCaught();
    close();
    return -1001;
  }
}

void CompressRecsDlgController::onOK(pf::Object*) {
  pf::Application::shared().stopModalWithCode(1);
}

void CompressRecsDlgController::onCancel(pf::Object*) {
  pf::Application::shared().stopModalWithCode(0);
}

// Row 2 is the group choice, and the pop-up is enabled only with it. chooseRow has to run first
// because saveOption reads the new button states.
void CompressRecsDlgController::onRecsSelectMatrix(pf::Object* sender) {
  chooseRow(radioMatrix, sender);
  if (pf::PopUpButton* popup = userGroupsPopup.get()) popup->setEnabled(saveOption() == 2);
}

// One action serves both two-row matrices; the one holding the sender is found by pointer, and the
// other keeps its choice.
void CompressRecsDlgController::onMatrixRow(pf::Object* sender) {
  for (auto* matrix : {&emailMatrix, &attachmentsMatrix})
    for (auto& row : *matrix)
      if (row.get() == sender) chooseRow(*matrix, sender);
}

void CompressRecsDlgController::initDatabaseName() {
  if (pf::TextField* field = libraryName.get(); field && m_library)
    field->setStringValue(
        pf::String::fromWide(m_library->getDatabaseName()).value_or(pf::String()));
}

// Row 1 can be chosen only with a source, outside online search and the trash, and with at least
// one reference selected. A count of 3 enables it; 0 or no count disables it.
void CompressRecsDlgController::initSelectedReferences() {
  pf::Button* selected = radioMatrix.size() > 1 ? radioMatrix[1].get() : nullptr;
  if (!selected) return;
  bool enable = false;
  if (m_library) {
    auto codes = m_library->displayedGroupCodes();
    // The second code matters only for the automatic set. When the displayed-group message is not
    // answered, the selection count alone decides.
    bool special = codes && (codes->first == Controller::GroupSetPart::kOnlineSearch ||
                             (codes->first == Controller::GroupSetPart::kAutomatic &&
                              codes->second == Controller::DisplayedGroupMsg::kTrashGroup));
    // No list to take the selection from counts as an empty selection.
    if (!special) enable = m_library->selectedReferenceCount().value_or(0) > 0;
  }
  selected->setEnabled(enable);
  // A disabled row must not stay chosen, so the choice falls back to row 0. Going through the
  // action also turns row 1 off and updates the pop-up.
  if (!enable && selected->state() == pf::OnState && !radioMatrix.empty())
    if (pf::Button* all = radioMatrix[0].get()) onRecsSelectMatrix(all);
}

void CompressRecsDlgController::initGroups() {
  // The pop-up must be filled before its items are counted, since the group radio is enabled only
  // if there is something to pick.
  addGroupSets();
  pf::PopUpButton* popup = userGroupsPopup.get();
  if (radioMatrix.size() > 2)
    if (pf::Button* groups = radioMatrix[2].get())
      groups->setEnabled(popup && popup->numberOfItems() > 0);
}

// Flattens the sets into one menu, each set followed by its groups. A set S with groups A and B
// gives "S", " - A" and " - B", all of which can be picked. Items are appended without clearing
// the menu, so call this once per loaded window.
void CompressRecsDlgController::addGroupSets() {
  pf::PopUpButton* popup = userGroupsPopup.get();
  if (!popup || !m_library) return;
  for (const auto& set : m_library->groupSetsWithLibraryReferences()) {
    if (set.groups.empty()) continue;
    std::vector<pf::Ref<CompressRecsDlg_GroupMenuItem>> entries;
    entries.push_back(pf::make<CompressRecsDlg_GroupMenuItem>(
        pf::String::fromWide(set.name).value_or(pf::String()), set.id, true));
    for (const auto& g : set.groups)
      entries.push_back(pf::make<CompressRecsDlg_GroupMenuItem>(
          pf::String(u" - ") + pf::String::fromWide(g.name).value_or(pf::String()), g.id, false));
    for (auto& entry : entries) {
      auto item = pf::make<pf::MenuItem>(entry->name, pf::Selector());
      // The entry travels with its item, so selectedGroupMenuItem can recover the id and kind
      // without relying on the title, which need not be unique.
      item->setRepresentedObject(pf::Value(entry));
      popup->menu()->addItem(item);
    }
  }
  if (popup->numberOfItems() > 0 && popup->indexOfSelectedItem() < 0) popup->selectItemAtIndex(0);
}

// Null when nothing is selected or the item carries no entry of this type. The caller gets a plain
// pointer without ownership, so it must not be kept beyond the menu item.
CompressRecsDlg_GroupMenuItem* CompressRecsDlgController::selectedGroupMenuItem() const {
  pf::PopUpButton* popup = userGroupsPopup.get();
  pf::MenuItem* item = popup ? popup->selectedItem() : nullptr;
  if (!item) return nullptr;
  return dynamic_cast<CompressRecsDlg_GroupMenuItem*>(
      item->representedObject().objectValue().get());
}

// Follows the pop-up even while it is disabled, so the id is meaningful only when saveOption() is
// 2. Empty when there is no entry.
std::wstring CompressRecsDlgController::groupID() const {
  CompressRecsDlg_GroupMenuItem* entry = selectedGroupMenuItem();
  return entry ? entry->groupID : std::wstring();
}

bool CompressRecsDlgController::isGroupSet() const {
  CompressRecsDlg_GroupMenuItem* entry = selectedGroupMenuItem();
  return entry && entry->isGroupSet;
}

void CompressRecsDlgController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<CompressRecsDlgController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 460, 330));
    window->setTitle(compressLocalized("Compressed Library"));
    pf::View* content = window->contentView();
    auto name = nib.make<pf::TextField>(pf::Rect(20, 290, 420, 20));
    name->setEditable(false);
    content->addSubview(name);
    // Stacks one radio group downwards in steps of 22 and turns its first row on. Starting at 260,
    // three rows land at 260, 238 and 216, the last level with the group pop-up.
    auto radios = [&](double y, std::initializer_list<const char*> titles, const char* action,
                      std::vector<pf::Ref<pf::Button>>& out) {
      for (const char* t : titles) {
        auto b = nib.make<pf::Button>(pf::Rect(20, y, 300, 20), compressLocalized(t));
        b->setButtonType(pf::ButtonType::Radio);
        b->setTarget(&owner);
        b->setAction(pf::Selector(action));
        content->addSubview(b);
        out.push_back(b);
        y -= 22;
      }
      out.front()->setState(pf::OnState);
    };
    // The title order fixes the numbers the accessors test: row 2 here is the group choice, and
    // row 1 below means without attachments or with e-mail.
    std::vector<pf::Ref<pf::Button>> recs, attachments, email;
    radios(260, {"All references", "Selected references", "References in group:"},
           "onRecsSelectMatrix:", recs);
    auto popup = nib.make<pf::PopUpButton>(pf::Rect(220, 216, 220, 24));
    popup->setEnabled(false);
    content->addSubview(popup);
    radios(170, {"With file attachments", "Without file attachments"}, "onMatrixRow:", attachments);
    radios(110, {"Save only", "Save and e-mail"}, "onMatrixRow:", email);
    const DialogButtons button = DialogButtons(nib, owner, content).inRow(16, 28, 90);
    (void)button(250, compressLocalized("Cancel"), "onCancel:", u"\x1b");
    (void)button(350, compressLocalized("OK"), "onOK:", u"\r");
    // The lambda captures strong references, while the controller's control outlets receive weak
    // ones and do not keep the controls alive.
    nib.connect([&owner, window, name, popup, recs, attachments, email] {
      owner.setWindow(window);
      owner.libraryName = name;
      owner.userGroupsPopup = popup;
      auto weak = [](const std::vector<pf::Ref<pf::Button>>& v) {
        std::vector<pf::Weak<pf::Button>> out;
        for (auto& b : v)
          out.emplace_back(b.get());
        return out;
      };
      owner.radioMatrix = weak(recs);
      owner.attachmentsMatrix = weak(attachments);
      owner.emailMatrix = weak(email);
    });
    return true;
  });
}

const pf::MethodTable& CompressRecsDlgController::methods() const {
  // The names must match those given to the buttons in registerNibs, colon included, for a click
  // to reach its handler.
  static const auto t =
      pf::MethodTable::of<CompressRecsDlgController>(pf::Object::classMethods())
          .action("onOK:", &CompressRecsDlgController::onOK)
          .action("onCancel:", &CompressRecsDlgController::onCancel)
          .action("onRecsSelectMatrix:", &CompressRecsDlgController::onRecsSelectMatrix)
          .action("onMatrixRow:", &CompressRecsDlgController::onMatrixRow);
  return t;
}
