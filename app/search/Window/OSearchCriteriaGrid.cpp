#include "app/search/Window/OSearchCriteriaGrid.h"

#include <algorithm>

#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/ControllerResources.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Window/OZImageExtensions.h"
#include "app/search/CCreateFromGroupsController.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Window.h"

namespace {

std::map<std::string, OSearchCriteriaGrid::RowClassFactory>& rowClasses() {
  static std::map<std::string, OSearchCriteriaGrid::RowClassFactory> classes;
  return classes;
}

pf::String gridText(const std::wstring& wide) {
  return pf::String::fromWide(wide).value_or(pf::String());
}

}  // namespace

// --- one row

void OSearchCriteriaDlgRow::SetDelegate(SearchCriteriaRowProtocol* describer,
                                        pf::Ref<pf::Object> keep) {
  m_oRowDelegate = describer;
  m_keep = std::move(keep);
}

void OSearchCriteriaDlgRow::Initialize_initiallyAt_controller(
    std::int64_t rowID, std::int64_t row, CSearchCriteriaController* controller) {
  m_rowID = rowID;
  if (!controller || !m_oRowDelegate) return;
  m_oRowDelegate->setController(controller);
  // One settings object serves every position, released at the end.
  Controller::ISettings* settings = nullptr;
  const std::int64_t count = m_oRowDelegate->getItemCount();
  for (std::int64_t p = 0; p < count; ++p) {
    const std::int64_t part = m_oRowDelegate->getPartCode(p);
    if (part == CSearchCriteriaController::kAddPart ||
        part == CSearchCriteriaController::kRemovePart)
      continue;
    if (controller->GetSettings(part, row, &settings))
      m_oRowDelegate->populateControlAt_with(p, settings);
  }
  if (settings) settings->Release();
  m_oRowDelegate->finalizeSetup_initiallyAt(rowID, row);
}

// --- the grid

void OSearchCriteriaGrid::RegisterRowClass(const std::string& name, RowClassFactory factory) {
  rowClasses()[name] = std::move(factory);
}

OSearchCriteriaGrid::OSearchCriteriaGrid(pf::Rect frame) : pf::View(frame) {}

OSearchCriteriaGrid::~OSearchCriteriaGrid() {
  m_pController = nullptr;
  RemoveAllRows();
}

OSearchCriteriaDlgRow* OSearchCriteriaGrid::GetRowAt(std::int64_t row) const {
  return is_valid_row(row) ? GetRowByID(m_aIDs[static_cast<std::size_t>(row)]) : nullptr;
}

OSearchCriteriaDlgRow* OSearchCriteriaGrid::GetRowByID(std::int64_t id) const {
  auto found = m_aRows.find(id);
  return found == m_aRows.end() ? nullptr : found->second.get();
}

pf::View* OSearchCriteriaGrid::GetViewAt(std::int64_t row) const {
  OSearchCriteriaDlgRow* r = GetRowAt(row);
  return r && r->isViewLoaded() ? r->view() : nullptr;
}

pf::View* OSearchCriteriaGrid::GetViewByID(std::int64_t id) const {
  OSearchCriteriaDlgRow* r = GetRowByID(id);
  return r && r->isViewLoaded() ? r->view() : nullptr;
}

std::int64_t OSearchCriteriaGrid::IDFromRow(std::int64_t row) const {
  return is_valid_row(row) ? m_aIDs[static_cast<std::size_t>(row)] : 0;
}

std::int64_t OSearchCriteriaGrid::RowFromID(std::int64_t id) const {
  auto found = std::find(m_aIDs.begin(), m_aIDs.end(), id);
  return found == m_aIDs.end() ? -1 : static_cast<std::int64_t>(found - m_aIDs.begin());
}

std::int64_t OSearchCriteriaGrid::RowFromControlID(std::int64_t tag) const {
  return RowFromID(((tag - 1) / kRowIDStep) * kRowIDStep + 1);
}

std::int64_t OSearchCriteriaGrid::PartsToControlID_andSubpart(std::int64_t part,
                                                              std::int64_t row) const {
  OSearchCriteriaDlgRow* r = GetRowAt(row);
  if (!r) return 0;
  if (part == CSearchCriteriaController::kRowPart) return r->rowID();
  const std::int64_t position = r->GetPositionOfPart(part);
  return position < 0 ? 0 : r->rowID() + position + 1;
}

bool OSearchCriteriaGrid::ControlIDToParts_part_andSubpart(std::int64_t tag, std::int64_t& part,
                                                           std::int64_t& row) const {
  row = RowFromControlID(tag);
  const std::int64_t position = ((tag - 1) % kRowIDStep) - 1;
  OSearchCriteriaDlgRow* r = GetRowAt(row);
  if (!r)
    part = -2;
  else if (position == -1)
    part = CSearchCriteriaController::kRowPart;
  else
    part = r->GetPartCodeAtPosition(position);
  return part != -2;
}

pf::Ref<OSearchCriteriaDlgRow> OSearchCriteriaGrid::create_row(std::int64_t row, std::int64_t id,
                                                               const std::string& type) {
  if (type.empty() || !m_pController) {
    m_nextID -= kRowIDStep;
    return {};
  }
  auto made = pf::make<OSearchCriteriaDlgRow>(type);
  pf::View* view = pf::NibRegistry::shared().contains(type) ? made->view() : nullptr;
  if (auto* describer = dynamic_cast<SearchCriteriaRowProtocol*>(view)) {
    made->SetDelegate(describer);
  } else {
    auto factory = rowClasses().find(type);
    pf::Ref<pf::Object> instance = factory != rowClasses().end() ? factory->second() : nullptr;
    if (auto* instanceDescriber = dynamic_cast<SearchCriteriaRowProtocol*>(instance.get()))
      made->SetDelegate(instanceDescriber, instance);
    else if (factory != rowClasses().end() || !view)
      pf::Runtime::current().log("Error creating row object '" + type + "'.");
  }
  if (made->delegate()) {
    for (std::int64_t p = 0; p < made->GetItemCount(); ++p) {
      pf::Control* control = made->GetItemAtPosition(p);
      if (!control) continue;
      control->setTag(static_cast<long>(id + p + 1));
      control->setTarget(this);
      control->setAction("handleRowControl:");
    }
  }
  made->Initialize_initiallyAt_controller(id, row, m_pController);
  return made;
}

double OSearchCriteriaGrid::insert_row(std::int64_t index, const std::string& type) {
  const std::int64_t id = m_nextID;
  m_nextID += kRowIDStep;
  pf::Ref<OSearchCriteriaDlgRow> row = create_row(index, id, type);
  if (!row) return -1;
  m_aRows[id] = row;
  m_aIDs.insert(m_aIDs.begin() + index, id);
  if (row->isViewLoaded()) row->view()->setHidden(false);
  return row->GetHeight();
}

bool OSearchCriteriaGrid::AddRowAt_ofType(std::int64_t row, const std::string& type) {
  if (!is_valid_row_forAdding(row, true)) return false;
  // An empty grid's own height is room the first rows fill before the window grows.
  const double reserved = m_aIDs.empty() ? frame().height() : 0;
  const double added = insert_row(row, type);
  if (added <= 0) return false;
  position_rows_count(row, 1);
  fix_row_positions_byOffset(row + 1, added);
  if (added > reserved) adjust_scrollbar_byOffset(added - reserved);
  return true;
}

bool OSearchCriteriaGrid::AddRowsAt_count_ofType(std::int64_t row, std::int64_t count,
                                                 const std::string& type) {
  return AddRowsAt_ofTypes(row, std::vector<std::string>(static_cast<std::size_t>(count), type));
}

bool OSearchCriteriaGrid::AddRowsAt_ofTypes(std::int64_t row,
                                            const std::vector<std::string>& types) {
  if (!is_valid_row_forAdding(row, true) || types.empty()) return false;
  const double reserved = m_aIDs.empty() ? frame().height() : 0;
  double sum = 0;
  std::int64_t made = 0;
  for (const std::string& type : types) {
    const double height = insert_row(row + made, type);
    if (height < 0) break;
    sum += height;
    ++made;
  }
  // Rows that fit in the empty grid's room are there as well: only the excess grows the
  // window.
  if (made == static_cast<std::int64_t>(types.size())) {
    position_rows_count(row, made);
    fix_row_positions_byOffset(row + made, sum);
    if (sum > reserved) adjust_scrollbar_byOffset(sum - reserved);
    return true;
  }
  (void)_clean_up_rows_count(row, made);
  return false;
}

void OSearchCriteriaGrid::position_rows_count(std::int64_t first, std::int64_t count) {
  double top = 0;
  if (first > 0) {
    if (pf::View* v = GetViewAt(0)) top = v->frame().minY();
    for (std::int64_t i = 0; i < first; ++i)
      if (pf::View* v = GetViewAt(i)) top += v->frame().height();
  }
  for (std::int64_t i = first; i < first + count; ++i) {
    pf::View* v = GetViewAt(i);
    if (!v) continue;
    addSubview(pf::Ref<pf::View>(v));
    v->setFrame(pf::Rect(0, top, frame().width(), v->frame().height()));
    top += v->frame().height();
  }
}

void OSearchCriteriaGrid::fix_row_positions_byOffset(std::int64_t first, double offset) {
  if (!is_valid_row(first)) return;
  for (std::int64_t i = first; i < GetRowCount(); ++i)
    if (pf::View* v = GetViewAt(i))
      v->setFrameOrigin(pf::Point{v->frame().minX(), v->frame().minY() + offset});
  setNeedsDisplay(true);
}

void OSearchCriteriaGrid::adjust_scrollbar_byOffset(double offset) {
  if (pf::Window* w = window()) {
    const pf::Rect f = w->frame();
    // The top edge stays; the window grows or shrinks downwards.
    w->setFrame(pf::Rect(f.minX(), f.minY() - offset, f.width(), f.height() + offset));
    if (autoresizingMask() & HeightSizable) return;
  }
  setFrame(pf::Rect(frame().minX(), frame().minY(), frame().width(), frame().height() + offset));
}

double OSearchCriteriaGrid::_clean_up_rows_count(std::int64_t first, std::int64_t count) {
  double sum = 0;
  for (std::int64_t n = 0; n < count && is_valid_row(first); ++n) {
    const std::int64_t id = m_aIDs[static_cast<std::size_t>(first)];
    if (pf::View* v = GetViewByID(id)) {
      v->setHidden(true);
      sum += v->frame().height();
    } else if (OSearchCriteriaDlgRow* r = GetRowByID(id)) {
      sum += r->GetHeight();
    }
    m_aRows.erase(id);
    m_aIDs.erase(m_aIDs.begin() + first);
  }
  return sum;
}

bool OSearchCriteriaGrid::RemoveRowAt(std::int64_t row) {
  if (!is_valid_row(row)) return false;
  const double height = _clean_up_rows_count(row, 1);
  if (height <= 0) return false;
  fix_row_positions_byOffset(row, -height);
  adjust_scrollbar_byOffset(-height);
  return true;
}

bool OSearchCriteriaGrid::RemoveRowByID(std::int64_t id) {
  return RemoveRowAt(RowFromID(id));
}

void OSearchCriteriaGrid::RemoveAllRows() {
  m_aIDs.clear();
  for (auto& [id, row] : m_aRows)
    if (row->isViewLoaded()) row->view()->removeFromSuperview();
  m_aRows.clear();
}

void OSearchCriteriaGrid::SetRowDelegate_forRow(SearchCriteriaRowProtocol* describer,
                                                std::int64_t row) {
  OSearchCriteriaDlgRow* r = GetRowAt(row);
  if (!r) return;
  r->SetDelegate(describer);
  r->Initialize_initiallyAt_controller(r->rowID(), row, m_pController);
}

void OSearchCriteriaGrid::handleRowControl(pf::Object* sender) {
  auto* view = dynamic_cast<pf::View*>(sender);
  if (!m_pController || !view) return;
  const std::int64_t tag = view->tag();
  const std::int64_t row = RowFromControlID(tag);
  OSearchCriteriaDlgRow* r = GetRowAt(row);
  if (!r) return;
  const std::int64_t part = r->GetPartCodeAtPosition(((tag - 1) % kRowIDStep) - 1);
  (void)m_pController->Click(part, row, false);
}

pf::Control* OSearchCriteriaGrid::_get_control_andSubpart(std::int64_t part, std::int64_t row) {
  if (part < 1 || part > CSearchCriteriaController::kLastRowPart) return nullptr;
  OSearchCriteriaDlgRow* r = GetRowAt(row);
  return r ? r->GetItemAtPosition(r->GetPositionOfPart(part)) : nullptr;
}

const pf::MethodTable& OSearchCriteriaGrid::methods() const {
  static const auto table =
      pf::MethodTable::of<OSearchCriteriaGrid>(pf::View::classMethods())
          .action("handleRowControl:", &OSearchCriteriaGrid::handleRowControl);
  return table;
}

// --- the grid of a dialog

pf::Control* OSearchCriteriaView::_get_control_andSubpart(std::int64_t part, std::int64_t row) {
  if (part >= 1 && part <= CSearchCriteriaController::kLastRowPart)
    return OSearchCriteriaGrid::_get_control_andSubpart(part, row);
  if (!m_oDelegate) return nullptr;
  if (part == CCreateFromGroupsController::kButtonsPart) {
    if (row == 0) return m_oDelegate->get_ok_button();
    if (row == 1) return m_oDelegate->get_cancel_button();
    return nullptr;
  }
  if (part > CSearchCriteriaController::kLastRowPart)
    return m_oDelegate->controlFromPart_andSubpart(part, row);
  return nullptr;
}

std::vector<pf::Control*> OSearchCriteriaView::addressed(std::int64_t part, std::int64_t row) {
  std::vector<pf::Control*> out;
  if (row == CSearchCriteriaController::kAllRows) {
    for (std::int64_t r = 0; r < GetRowCount(); ++r)
      if (pf::Control* c = _get_control_andSubpart(part, r)) out.push_back(c);
  } else if (pf::Control* c = _get_control_andSubpart(part, row)) {
    out.push_back(c);
  }
  return out;
}

std::int64_t OSearchCriteriaView::handleMessage_args(std::int64_t code,
                                                     Controller::ParameterVector* args) {
  namespace GridMsg = Controller::GridMsg;
  switch (code) {
    case GridMsg::kFocusRow:
      return OnCriteriaRequestFocusRow_args(code, args);
    case GridMsg::kAddRow:
      return OnCriteriaAddRow_args(code, args);
    case GridMsg::kAddRows:
      return OnCriteriaAddRows_args(code, args);
    case GridMsg::kRemoveRow:
      return OnCriteriaRemoveRow_args(code, args);
    case GridMsg::kEnableControl:
      return OnCriteriaEnableControl_args(code, args);
    case GridMsg::kRowFromId:
      return OnCriteriaGetRowFromID_args(code, args);
    case GridMsg::kShowControl:
      return OnCriteriaShowControl_args(code, args);
    case GridMsg::kRemoveAllRows:
      return OnCriteriaRemoveAllRows_args(code, args);
    default:
      return 0;
  }
}

std::int64_t OSearchCriteriaView::OnCriteriaRequestFocusRow_args(std::int64_t,
                                                                 Controller::ParameterVector*) {
  pf::Window* w = window();
  auto* focused = w ? dynamic_cast<pf::View*>(w->firstResponder()) : nullptr;
  if (!focused || focused == this || !focused->isDescendantOf(*this)) return 0;
  return RowFromControlID(focused->tag());
}

std::int64_t OSearchCriteriaView::OnCriteriaAddRow_args(std::int64_t,
                                                        Controller::ParameterVector* a) {
  if (a && a->size() >= 2 && m_oDelegate)
    (void)AddRowAt_ofType((*a)[0], m_oDelegate->getRowType((*a)[1]));
  return 1;
}

std::int64_t OSearchCriteriaView::OnCriteriaAddRows_args(std::int64_t,
                                                         Controller::ParameterVector* a) {
  if (!a || a->size() < 4 || !m_oDelegate) return 0;
  const std::int64_t at = (*a)[0], count = (*a)[1];
  if ((*a)[2] != 0) return AddRowsAt_count_ofType(at, count, m_oDelegate->getRowType((*a)[3]));
  std::vector<std::string> types;
  for (std::size_t i = 3; i < a->size(); ++i)
    types.push_back(m_oDelegate->getRowType((*a)[i]));
  return AddRowsAt_ofTypes(at, types) ? 1 : 0;
}

std::int64_t OSearchCriteriaView::OnCriteriaRemoveRow_args(std::int64_t,
                                                           Controller::ParameterVector* a) {
  if (!a || a->empty()) return 0;
  return RemoveRowAt((*a)[0]) ? 1 : 0;
}

std::int64_t OSearchCriteriaView::OnCriteriaEnableControl_args(std::int64_t,
                                                               Controller::ParameterVector* a) {
  if (!a || a->size() < 3 || !m_oDelegate) return 0;
  for (pf::Control* c : addressed((*a)[0], (*a)[1]))
    c->setEnabled((*a)[2] != 0);
  return 0;
}

std::int64_t OSearchCriteriaView::OnCriteriaGetRowFromID_args(std::int64_t,
                                                              Controller::ParameterVector* a) {
  return a && !a->empty() ? RowFromID((*a)[0]) : -1;
}

std::int64_t OSearchCriteriaView::OnCriteriaShowControl_args(std::int64_t,
                                                             Controller::ParameterVector* a) {
  if (!a || a->size() < 3) return 0;
  for (pf::Control* c : addressed((*a)[0], (*a)[1]))
    c->setHidden((*a)[2] == 0);
  return 0;
}

std::int64_t OSearchCriteriaView::OnCriteriaRemoveAllRows_args(std::int64_t,
                                                               Controller::ParameterVector*) {
  RemoveAllRows();
  return 1;
}

// --- the groups pop-up

OGroupsPopupMenu::OGroupsPopupMenu(pf::Rect frame) : pf::PopUpButton(frame) {}

OGroupsPopupMenu::~OGroupsPopupMenu() {
  if (m_pSettings) m_pSettings->Release();
}

void OGroupsPopupMenu::awakeFromNib() {
  pf::PopUpButton::awakeFromNib();
  m_pController = nullptr;
  if (m_pSettings) m_pSettings->Release();
  m_pSettings = nullptr;
  // The headings and the cue stay disabled.
  setAutoenablesItems(false);
}

void OGroupsPopupMenu::setComboSettings(Controller::IGroupsComboSettings* settings) {
  if (settings) settings->AddRef();
  if (m_pSettings) m_pSettings->Release();
  m_pSettings = settings;
  if (!menu() || !m_pSettings) return;
  setAutoenablesItems(false);
  removeAllItems();
  auto add = [&](const std::wstring& title, long tag, bool enabled) {
    auto item = pf::make<pf::MenuItem>(gridText(title), pf::Selector(), u"");
    item->setTag(tag);
    item->setEnabled(enabled);
    menu()->addItem(item);
    return item;
  };
  std::wstring name;
  if (m_pSettings->IsCueText(-1)) {
    if (!m_pSettings->GetName(-1, name)) name.clear();
    add(name, kCueTag, false);
  }
  const std::int64_t count = m_pSettings->GetCount();
  for (std::int64_t i = 0; i < count; ++i) {
    if (m_pSettings->HasGroupSet(i)) {
      std::wstring set;
      if (!m_pSettings->GetSet(i, set)) set.clear();
      add(set, kHeadingTag, false);
    }
    if (!m_pSettings->GetName(i, name)) name.clear();
    auto item = add(name, static_cast<long>(i), true);
    if (m_pSettings->GetIndent(i) != 0) item->setIndentationLevel(1);
    const std::wstring icon = GCU_GetPlatformResourceID(m_pSettings->GetIcon(i));
    if (!icon.empty())
      if (auto image = OZImageExtensions::imageNamed(pf::wideToUtf8Replacing(icon)))
        item->setImage(image);
  }
  (void)selectItemWithTag(static_cast<long>(m_pSettings->GetSelection()));
}
