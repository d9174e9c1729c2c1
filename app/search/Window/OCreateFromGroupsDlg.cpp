/*
 * Runs a modal dialog that builds a set query from rows, each holding a join and a group.
 * initWithSpec_name_isNew_database_sort stores the caller's pointers, makes the controller and
 * loads the window; awakeFromNib then ties the grid to the controller and starts it. The
 * controller talks back through handleControllerMessage, which answers questions about selections
 * and the name itself and passes the rest to the grid. OnOK has the controller fill the caller's
 * query and name, while OnCancel leaves both alone, and runModal tells the two apart by the code
 * that ended the loop.
 */
#include "app/search/Window/OCreateFromGroupsDlg.h"

#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Window/DialogButtons.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/ui/Application.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Window.h"

namespace {

// Text that cannot be converted becomes an empty string.
pf::String dialogText(const std::wstring& wide) {
  return pf::String::fromWide(wide).value_or(pf::String());
}

}  // namespace

// --- one row

CreateFromGroupsCriteria::CreateFromGroupsCriteria(pf::Rect frame) : pf::View(frame) {}

bool CreateFromGroupsCriteria::buildView(pf::NibContext& nib) {
  auto& owner = nib.owner<pf::ViewController>();
  auto row = nib.make<CreateFromGroupsCriteria>(pf::Rect(0, 0, 460, kHeight));
  row->setAutoresizingMask(pf::View::WidthSizable);
  auto boolean = nib.make<pf::PopUpButton>(pf::Rect(8, 2, 80, 26));
  auto groups = nib.make<OGroupsPopupMenu>(pf::Rect(94, 2, 290, 26));
  // The groups pop-up takes up the extra width, and the two buttons below move with the right
  // edge.
  groups->setAutoresizingMask(pf::View::WidthSizable);
  auto add = nib.make<pf::Button>(pf::Rect(392, 2, 28, 26), pf::String(u"+"));
  auto remove = nib.make<pf::Button>(pf::Rect(424, 2, 28, 26), pf::String(u"-"));
  add->setAutoresizingMask(pf::View::MinXMargin);
  remove->setAutoresizingMask(pf::View::MinXMargin);
  row->addSubviews({boolean, groups, add, remove});
  // Weak, because the row's list of subviews is what keeps the controls.
  row->m_oBoolean = pf::Weak<pf::PopUpButton>(boolean.get());
  row->m_oGroups = pf::Weak<OGroupsPopupMenu>(groups.get());
  row->m_oAdd = pf::Weak<pf::Button>(add.get());
  row->m_oRemove = pf::Weak<pf::Button>(remove.get());
  nib.connect([&owner, row] { owner.setView(row); });
  return true;
}

// Positions count the controls from left to right, as getItem does, while parts are the
// controller's codes. Position 1, the groups pop-up, gives part 4; a position outside 0 to 3 gives
// -2.
std::int64_t CreateFromGroupsCriteria::getPartCode(std::int64_t position) {
  static constexpr std::int64_t kParts[] = {3, 4, 1, 2};
  return position >= 0 && position < 4 ? kParts[position] : -2;
}

// The inverse of getPartCode, so the two tables must change together: part 4 reads entry 3 and
// gives position 1 again. Parts outside 1 to 4 give -1.
std::int64_t CreateFromGroupsCriteria::getPartPosition(std::int64_t part) {
  static constexpr std::int64_t kPositions[] = {2, 3, 0, 1};
  return part >= 1 && part <= 4 ? kPositions[part - 1] : -1;
}

pf::Control* CreateFromGroupsCriteria::getItem(std::int64_t position) {
  switch (position) {
    case 0:
      return m_oBoolean.get();
    case 1:
      return m_oGroups.get();
    case 2:
      return m_oAdd.get();
    case 3:
      return m_oRemove.get();
    default:
      return nullptr;
  }
}

void CreateFromGroupsCriteria::setController(CSearchCriteriaController* controller) {
  // A controller of another kind leaves the field null.
  m_pController = dynamic_cast<CCreateFromGroupsController*>(controller);
}

void CreateFromGroupsCriteria::populateControlAt_with(std::int64_t position,
                                                      Controller::ISettings* settings) {
  if (position == 0) {
    // Settings of the wrong kind, or a control that has gone, leave the row as it was.
    auto* combo = dynamic_cast<Controller::IComboSettings*>(settings);
    pf::PopUpButton* popUp = m_oBoolean.get();
    if (!combo || !popUp) return;
    popUp->removeAllItems();
    for (std::int64_t i = 0; i < combo->GetCount(); ++i) {
      std::wstring name;
      if (combo->GetName(i, name)) popUp->addItemWithTitle(dialogText(name));
    }
    // The selection is an index here, whereas the groups pop-up below takes it as an item's tag.
    // OnCFGRequestSelection_args answers in the same two ways.
    popUp->selectItemAtIndex(static_cast<long>(combo->GetSelection()));
  } else if (position == 1) {
    auto* groups = dynamic_cast<Controller::IGroupsComboSettings*>(settings);
    OGroupsPopupMenu* popUp = m_oGroups.get();
    if (!groups || !popUp) return;
    popUp->setController(m_pController);
    popUp->setComboSettings(groups);
    (void)popUp->selectItemWithTag(static_cast<long>(groups->GetSelection()));
  }
}

// --- the dialog

struct CreateFromGroupsNib {
  static bool build(pf::NibContext& nib) {
    auto& owner = nib.owner<OCreateFromGroupsDlg>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 480, 170));
    window->setTitle(pf::String(u"Create from Groups"));
    pf::View* content = window->contentView();
    auto label = nib.make<pf::TextField>(pf::Rect(12, 134, 90, 20), pf::String(u"Group name:"));
    label->setEditable(false);
    auto name = nib.make<pf::TextField>(pf::Rect(104, 132, 364, 22));
    name->setIdentifier("groupName");
    name->setAutoresizingMask(pf::View::WidthSizable | pf::View::MinYMargin);
    label->setAutoresizingMask(pf::View::MinYMargin);
    // Room for the first rows; the window grows from there.
    auto grid = nib.make<OSearchCriteriaView>(pf::Rect(0, 60, 480, 64));
    grid->setIdentifier("criteria");
    grid->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
    // Placed with the others below, in their order.
    const DialogButtons button = DialogButtons(nib, owner, nullptr)
                                     .inRow(14, 28, 96)
                                     .resizing(pf::View::MinXMargin | pf::View::MaxYMargin);
    // Escape presses Cancel and Return presses Create. The action names must match those listed in
    // methods().
    auto cancel = button(268, pf::String(u"Cancel"), "OnCancel:", u"\x1b");
    auto create = button(372, pf::String(u"Create"), "OnOK:", u"\r");
    content->addSubviews({label, name, grid, cancel, create});
    // The window is held through setWindow, and the controls only weakly, since the window's
    // content keeps them. Code that uses a control must therefore test it for null.
    nib.connect([&owner, window, name, grid, cancel, create] {
      owner.setWindow(window);
      owner.m_oNameCtrl = pf::Weak<pf::TextField>(name.get());
      owner.m_oCriteriaView = pf::Weak<OSearchCriteriaView>(grid.get());
      owner.m_oCancelCtrl = pf::Weak<pf::Button>(cancel.get());
      owner.m_oCreateCtrl = pf::Weak<pf::Button>(create.get());
    });
    return true;
  }
};

// Both must be registered before a dialog is loaded: the grid's rows are named by getRowType,
// which answers with the second one.
void OCreateFromGroupsDlg::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, &CreateFromGroupsNib::build);
  nibs.add(CreateFromGroupsCriteria::kNibName, &CreateFromGroupsCriteria::buildView);
}

OCreateFromGroupsDlg::OCreateFromGroupsDlg() = default;

OCreateFromGroupsDlg::~OCreateFromGroupsDlg() {
  // The grid forgets the controller before the controller goes.
  if (OSearchCriteriaView* grid = m_oCriteriaView.get()) {
    grid->setController(nullptr);
    grid->setCriteriaDelegate(nullptr);
  }
  // Done here and not left to the members' own destruction, so that the controller goes while the
  // dialog it was built with is still whole.
  m_pController.reset();
}

bool OCreateFromGroupsDlg::initWithSpec_name_isNew_database_sort(Common::CSetSearchQuery* spec,
                                                                 std::wstring* name, bool isNew,
                                                                 HVServices::IDatabase* database,
                                                                 std::int64_t order) {
  m_pDB = Ovalith::CBasePtr<HVServices::IDatabase>(database);
  m_bNew = isNew;
  m_order = order;
  // Both stay bare pointers to the caller's objects, which must live until the dialog has ended,
  // because OnOK writes through them.
  m_pName = name;
  m_pSpec = spec;
  // Must come before the load, which leads to awakeFromNib; without a controller that method would
  // skip all of its setup.
  m_pController = std::make_unique<TMacGeneralControllerImp<CCreateFromGroupsController>>(this);
  return pf::NibRegistry::shared().load(kNibName, *this) && isWindowLoaded();
}

void OCreateFromGroupsDlg::awakeFromNib() {
  if (m_pController) {
    if (OSearchCriteriaView* grid = m_oCriteriaView.get()) {
      // The grid is wired before Initialize, so a message the controller sends while it starts up
      // already finds a grid that can handle it.
      grid->setCriteriaDelegate(this);
      grid->setController(m_pController.get());
    }
    m_pController->Initialize(m_bNew, m_pDB.get(), m_pName, m_pSpec, m_order, 2);
    std::wstring label;
    // When the controller has no label for a part, the text from the window's layout stays.
    if (m_pController->GetLabel(CCreateFromGroupsController::kNamePart, 0, label))
      _set_group_name(label);
    // Emptied so that the group name cannot end up on the button.
    label.clear();
    if (m_pController->GetLabel(CCreateFromGroupsController::kButtonsPart, 0, label))
      _set_button_name(label);
  }
  pf::WindowController::awakeFromNib();
}

long OCreateFromGroupsDlg::runModal() {
  pf::Window* w = window();
  if (!w) return 0;
  w->center();
  const long code = pf::Application::shared().runModalForWindow(*w);
  // Only the code that OnOK passes counts as success; any other end of the loop is reported as 0,
  // as is a missing window.
  return code == 1 ? 1 : 0;
}

void OCreateFromGroupsDlg::OnOK(pf::Object*) {
  // The controller can refuse the click. The dialog then stays open with nothing written to the
  // caller's objects.
  if (!m_pController || !m_pController->Click(CCreateFromGroupsController::kButtonsPart, 0, false))
    return;
  // The query is emptied first, so nothing from an earlier search mixes with what the controller
  // fills in. The message carries the query's address as a parameter word, and the name is
  // replaced only if the controller gives one.
  if (m_pSpec && m_pName) {
    *m_pSpec = Common::CSetSearchQuery();
    Controller::ParameterVector p{Controller::Wire::Word(m_pSpec)};
    (void)m_pController->AcceptMessage(Controller::CreateFromGroupsMsg::kFillQuery, &p);
    std::wstring name;
    if (m_pController->GetLabel(CCreateFromGroupsController::kNamePart, 0, name)) *m_pName = name;
  }
  close();
  // The 1 is what runModal reports to its caller as "created".
  pf::Application::shared().stopModalWithCode(1);
}

void OCreateFromGroupsDlg::OnCancel(pf::Object*) {
  close();
  pf::Application::shared().stopModal();
}

std::int64_t OCreateFromGroupsDlg::handleControllerMessage(const pf::Value& message) {
  // A value without a message code is no controller message and is answered with 0.
  if (!message.find(ControllerMessage::kMessageCode)) return 0;
  const std::int64_t code = ControllerMessage::Code(message);
  Controller::ParameterVector* params = ControllerMessage::Parameters(message);
  if (code == Controller::CreateFromGroupsMsg::kRequestSelection)
    return OnCFGRequestSelection_args(code, params);
  if (code == Controller::CreateFromGroupsMsg::kRequestName)
    return OnCFGRequestName_args(code, params);
  OSearchCriteriaView* grid = m_oCriteriaView.get();
  // Whatever the dialog does not answer itself belongs to the rows. With the grid gone the answer
  // is 0.
  return grid ? grid->handleMessage_args(code, params) : 0;
}

// The arguments are the part and then the row: {3, r} asks for the join's index in row r and {4,
// r} for the tag of its group. Missing arguments, an unknown row or another part give -1.
std::int64_t OCreateFromGroupsDlg::OnCFGRequestSelection_args(std::int64_t,
                                                              Controller::ParameterVector* args) {
  OSearchCriteriaView* grid = m_oCriteriaView.get();
  if (!args || args->size() < 2 || !grid) return -1;
  OSearchCriteriaDlgRow* row = grid->GetRowAt((*args)[1]);
  auto* criteria = row ? dynamic_cast<CreateFromGroupsCriteria*>(row->delegate()) : nullptr;
  if (!criteria) return -1;
  // 3 and 4 are the part codes that getPartCode gives for the first two controls, so a change
  // there must be made here too.
  if ((*args)[0] == 3) {
    pf::PopUpButton* popUp = criteria->booleanPopUp();
    return popUp ? popUp->indexOfSelectedItem() : -1;
  }
  if ((*args)[0] == 4) {
    OGroupsPopupMenu* popUp = criteria->groupsPopUp();
    // The item is tested first so that an empty selection gives -1 and not some tag.
    return popUp && popUp->selectedItem() ? popUp->selectedTag() : -1;
  }
  return -1;
}

std::int64_t OCreateFromGroupsDlg::OnCFGRequestName_args(std::int64_t,
                                                         Controller::ParameterVector* args) {
  // The first argument carries the address of a string owned by the sender, and the name is
  // returned through it. The result is 0 whether or not there was one.
  auto* name =
      args && !args->empty() ? Controller::Wire::Pointer<std::wstring>(args->front()) : nullptr;
  if (name) *name = _get_group_name();
  return 0;
}

// Each row is built from the same view, so the row's number plays no part.
std::string OCreateFromGroupsDlg::getRowType(std::int64_t) {
  return CreateFromGroupsCriteria::kNibName;
}

// The name field is the only control offered by part. Other parts, the buttons among them, give
// null.
pf::Control* OCreateFromGroupsDlg::controlFromPart_andSubpart(std::int64_t part, std::int64_t) {
  return part == CCreateFromGroupsController::kNamePart ? m_oNameCtrl.get() : nullptr;
}

// Reads what the user has typed at this moment, or gives an empty name when the field has gone.
std::wstring OCreateFromGroupsDlg::_get_group_name() const {
  pf::TextField* field = m_oNameCtrl.get();
  return field ? Common::WideText(field->stringValue()) : std::wstring();
}

void OCreateFromGroupsDlg::_set_group_name(const std::wstring& name) {
  if (pf::TextField* field = m_oNameCtrl.get()) field->setStringValue(dialogText(name));
}

std::wstring OCreateFromGroupsDlg::_get_button_name() const {
  pf::Button* button = m_oCreateCtrl.get();
  return button ? Common::WideText(button->title()) : std::wstring();
}

void OCreateFromGroupsDlg::_set_button_name(const std::wstring& name) {
  if (pf::Button* button = m_oCreateCtrl.get()) button->setTitle(dialogText(name));
}

const pf::MethodTable& OCreateFromGroupsDlg::methods() const {
  // Built once, on the first call. The buttons name their actions as text, so an entry missing
  // here would leave a button without its method.
  static const auto table =
      pf::MethodTable::of<OCreateFromGroupsDlg>(pf::WindowController::classMethods())
          .action("OnOK:", &OCreateFromGroupsDlg::OnOK)
          .action("OnCancel:", &OCreateFromGroupsDlg::OnCancel)
          .method(ControllerMessage::kHandleControllerMessage,
                  &OCreateFromGroupsDlg::handleControllerMessage);
  return table;
}
