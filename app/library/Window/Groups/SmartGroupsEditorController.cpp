/*
 * Builds and runs a modal window that names a smart group and edits its search criteria. The init
 * call stores its inputs, makes the vendor and the table controller, and then loads the nib,
 * because awakeFromNib reads all of them to fill the window. The builder hands its views to the
 * controller as weak references. While the dialog runs, typing updates the OK button, and the two
 * button handlers end the modal loop with the code that runModal returns. The caller then reads
 * groupName and searchSpec.
 */
#include "app/library/Window/Groups/SmartGroupsEditorController.h"

#include <cwctype>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/ControllerResources.h"
#include "app/core/Window/DialogButtons.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/List/OZSearchControllerVendor.h"
#include "app/library/Window/List/SearchTableController.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Application.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Window.h"

namespace {

constexpr std::int64_t kSmartGroupDefaultName = 18;

// Text that cannot be converted becomes an empty string instead of an error.
pf::String smartEditorText(const std::wstring& wide) {
  return pf::String::fromWide(wide).value_or(pf::String());
}

pf::String smartEditorLocalized(const char* english) {
  return Common::localized(english);
}

}  // namespace

struct SmartGroupEditNib {
  static bool build(pf::NibContext& nib) {
    auto& owner = nib.owner<SmartGroupsEditorController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 640, 300));
    window->setTitle(smartEditorLocalized("Smart Group"));
    pf::View* content = window->contentView();
    auto label = nib.make<pf::TextField>(pf::Rect(12, 264, 90, 20), pf::String(u"Group name:"));
    label->setEditable(false);
    // The margin below is the flexible one, so the 16 units above the label (300 - 264 - 20) stay
    // fixed when the window grows.
    label->setAutoresizingMask(pf::View::MinYMargin);
    auto name = nib.make<pf::TextField>(pf::Rect(104, 262, 524, 22));
    name->setIdentifier("groupName");
    name->setAutoresizingMask(pf::View::WidthSizable | pf::View::MinYMargin);
    // The criteria: the rows in the grid, the table's own commands in the panel around it.
    auto panel = nib.make<pf::View>(pf::Rect(0, 56, 640, 196));
    panel->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
    // The grid takes 160 of the panel's 196 units of height and leaves a strip of 36. Both views
    // stretch, so the strip keeps its height.
    auto grid = nib.make<pf::View>(pf::Rect(0, 0, 640, 160));
    grid->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
    panel->addSubview(grid);
    // Placed with the others below, in their order.
    const DialogButtons button = DialogButtons(nib, owner, nullptr)
                                     .inRow(14, 28, 96)
                                     .resizing(pf::View::MinXMargin | pf::View::MaxYMargin);
    // The action names must match the entries in methods(). Cancel starts at 428 and OK at 532, so
    // with 96-wide buttons there is a gap of 8 between them and a margin of 12 at the right edge
    // of 640. Escape and Return are passed as their keys.
    auto cancel = button(428, pf::String(u"Cancel"), "oOnBnClickedCancel:", u"\x1b");
    auto ok = button(532, pf::String(u"OK"), "oOnBnClickedOk:", u"\r");
    content->addSubviews({label, name, panel, cancel, ok});
    // The outlets are private, which is why the header makes this struct a friend. They are weak,
    // so the window's view tree has to keep the views alive.
    nib.connect([&owner, window, name, grid, panel, cancel, ok] {
      owner.setWindow(window);
      owner.m_groupNameTextField = pf::Weak<pf::TextField>(name.get());
      owner.m_grid = pf::Weak<pf::View>(grid.get());
      owner.m_panel = pf::Weak<pf::View>(panel.get());
      owner.m_cancelButton = pf::Weak<pf::Button>(cancel.get());
      owner.m_okButton = pf::Weak<pf::Button>(ok.get());
    });
    return true;
  }
};

void SmartGroupsEditorController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, &SmartGroupEditNib::build);
}

SmartGroupsEditorController::SmartGroupsEditorController() = default;

SmartGroupsEditorController::~SmartGroupsEditorController() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

// Returns false for a null document, a document without a record list, a vendor without a search
// controller, or a window that did not load. For a new group, spec and name are ignored.
bool SmartGroupsEditorController::initWithDocument_isEditDialog_searchSpec_groupName(
    LibraryDocument* document, bool isEditDialog, const Common::SearchSpec& spec,
    const std::wstring& name) {
  LibraryRecordList* list = document ? document->libraryRecordList() : nullptr;
  if (!list) return false;
  m_document = pf::Weak<LibraryDocument>(document);
  m_isEditDialog = isEditDialog;
  if (isEditDialog) {
    m_originalSearchSpec = spec;
    m_originalGroupName = name;
  }
  // The vendor is kept as a member because the table controller works with its search controller
  // and later gets a plain pointer to it. It is declared before the table controller, so it is
  // released after it.
  m_searchControllerVendor = pf::make<OZSearchControllerVendor>();
  m_searchControllerVendor->setOZDoc(document);
  m_searchControllerVendor->loadDefaults();
  CSearchController* search = m_searchControllerVendor->searchController();
  if (!search) return false;
  m_tableController = pf::make<SGTableController>(document, *list, *search);
  return pf::NibRegistry::shared().load(kNibName, *this) && isWindowLoaded();
}

void SmartGroupsEditorController::awakeFromNib() {
  pf::Ref<pf::View> grid = m_grid.lock(), panel = m_panel.lock();
  pf::TextField* name = m_groupNameTextField.get();
  if (m_tableController && grid && panel) {
    m_tableController->setSearchControllerVendor(m_searchControllerVendor.get());
    m_tableController->installIn(*grid, *panel);
    // The editor keeps the criteria; searching and saved files are the panel's.
    for (pf::Button* command :
         {m_tableController->searchButton(), m_tableController->clearButton()})
      if (command) command->setHidden(true);
    // An edited group shows the search it was opened with; a new one shows the defaults the vendor
    // loaded during init.
    m_tableController->refreshSearchTable(
        m_isEditDialog ? m_originalSearchSpec : m_searchControllerVendor->getSearchSpec());
    m_tableController->showRows();
  }
  if (name) {
    std::wstring shown = m_originalGroupName;
    // A new group gets the default name from the string table. If that string does not load, the
    // field starts empty and OK starts disabled.
    if (!m_isEditDialog && !GCU_LoadString(kSmartGroupDefaultName, shown)) shown.clear();
    name->setStringValue(smartEditorText(shown));
    name->setDelegate(this);
  }
  if (m_isEditDialog)
    if (pf::Button* ok = m_okButton.get()) ok->setTitle(smartEditorLocalized("Save"));
  // Done after the name is filled in, since the check reads the text field.
  if (pf::Button* ok = m_okButton.get()) ok->setEnabled(validateGroupName());
  pf::WindowController::awakeFromNib();
}

// Any code other than 1 counts as not confirmed, and so does a window that is missing.
long SmartGroupsEditorController::runModal() {
  pf::Window* w = window();
  if (!w) return 0;
  w->center();
  return pf::Application::shared().runModalForWindow(*w) == 1 ? 1 : 0;
}

std::wstring SmartGroupsEditorController::groupName() const {
  pf::TextField* name = m_groupNameTextField.get();
  return name ? Common::WideText(name->stringValue()) : std::wstring();
}

// One character that is not white space is enough: " a " passes, while "   " and an empty name
// fail.
bool SmartGroupsEditorController::validateGroupName() const {
  if (!m_groupNameTextField.get()) return false;
  for (wchar_t c : groupName())
    if (!std::iswspace(static_cast<wint_t>(c))) return true;
  return false;
}

Common::SearchSpec SmartGroupsEditorController::searchSpec() const {
  return m_tableController ? m_tableController->searchSpec() : Common::SearchSpec();
}

// The button follows the name alone. The criteria are checked when OK is clicked.
void SmartGroupsEditorController::controlTextDidChange(const pf::Notification&) {
  if (pf::Button* ok = m_okButton.get()) ok->setEnabled(validateGroupName());
}

void SmartGroupsEditorController::oOnBnClickedOk(pf::Object*) {
  // A refused click returns without a message and leaves the dialog open for more editing.
  if (!validateGroupName() || !m_tableController || !m_tableController->isValidSearch()) return;
  close();
  pf::Application::shared().stopModalWithCode(1);
}

void SmartGroupsEditorController::oOnBnClickedCancel(pf::Object*) {
  close();
  pf::Application::shared().stopModalWithCode(0);
}

const pf::MethodTable& SmartGroupsEditorController::methods() const {
  static const auto table =
      pf::MethodTable::of<SmartGroupsEditorController>(pf::WindowController::classMethods())
          .action("oOnBnClickedOk:", &SmartGroupsEditorController::oOnBnClickedOk)
          .action("oOnBnClickedCancel:", &SmartGroupsEditorController::oOnBnClickedCancel);
  return table;
}
