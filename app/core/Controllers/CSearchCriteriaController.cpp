/*
 * Keeps a bounded list of owned row controllers in step with the rows the window side shows.
 * Adding extends the list first and undoes that when the window answers 0, while removing asks the
 * window first and deletes afterwards. Clicks, keys and drags reach the row named by the sub-part,
 * but menus and higher message codes reach the row the window reports as focused. The settings
 * objects at the end are counted by reference and call back through a plain controller pointer, so
 * the controller must outlive their use.
 */
#include "app/core/Controllers/CSearchCriteriaController.h"

#include <algorithm>

#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/MessageCodes.h"
#include "foundation/Common/CaughtFailure.h"

using Controller::ParameterVector;

CSearchCriteriaController::CSearchCriteriaController() {
  // Ten is also the initial m_maxRows, so the list does not reallocate before Initialize sets a
  // higher limit.
  m_rows.reserve(10);
}

CSearchCriteriaController::~CSearchCriteriaController() {
  // The rows are owned here through plain pointers; whoever erases one from m_rows must also
  // delete it or hand it back.
  for (CSearchCriteriaRow* row : m_rows)
    delete row;
}

std::int64_t CSearchCriteriaController::PartCodesToRow(std::int64_t part, std::int64_t subPart) {
  // The grid's own parts 0 to 2 count as well as the row parts. With three rows, part 1 and
  // sub-part 2 give row 2, while sub-part 3 or part 104 gives -1.
  return part >= kRowPart && part <= kLastRowPart && IsRow(subPart) ? subPart : -1;
}

bool CSearchCriteriaController::RowToPartCodes(std::int64_t row, std::int64_t& part,
                                               std::int64_t& subPart) {
  // On false both outputs keep the values they came in with.
  if (!IsRow(row)) return false;
  part = kRowPart;
  subPart = row;
  return true;
}

void CSearchCriteriaController::RemoveAllRows() {
  // The message goes out while the list is still full, so a call back from the window during it
  // still finds its row. The answer is ignored and the minimum row count does not apply here.
  ParameterVector none;
  (void)Message(Controller::GridMsg::kRemoveAllRows, &none, false);
  for (CSearchCriteriaRow* row : m_rows)
    delete row;
  m_rows.clear();
}

bool CSearchCriteriaController::Initialize(HVServices::IDatabase* database,
                                           std::vector<CSearchCriteriaRow*> rows, bool sameType) {
  if (database != m_database.get()) m_database = Ovalith::CBasePtr<HVServices::IDatabase>(database);
  // Counted now because AddRows empties the vector on success, and the comparisons with the limits
  // below need the original number.
  const std::size_t given = rows.size();
  const bool added = AddRows(rows, sameType);
  // Rows the window refused stay the caller's; here the caller is this call.
  if (!added)
    for (CSearchCriteriaRow* row : rows)
      delete row;
  // The locals start from the current limits, so a get_row_limits that answers false changes
  // neither member.
  std::int32_t least = m_minRows, most = m_maxRows;
  if (get_row_limits(least, most)) {
    m_minRows = least;
    m_maxRows = most;
    if (m_maxRows > 10) m_rows.reserve(static_cast<std::size_t>(m_maxRows));
  }
  // With limits 1 and 10, starting with one row disables "-" on all rows, and starting with ten
  // disables "+".
  if (given == static_cast<std::size_t>(m_minRows))
    send_enable_control(kRemovePart, kAllRows, false);
  else if (given == static_cast<std::size_t>(m_maxRows))
    send_enable_control(kAddPart, kAllRows, false);
  return added;
}

bool CSearchCriteriaController::AddRows(std::vector<CSearchCriteriaRow*>& rows, bool sameType) {
  // All rows go in or none do: with a maximum of 10 and 8 rows present, a request for 3 more is
  // refused whole.
  if (rows.empty() || m_rows.size() + rows.size() > static_cast<std::size_t>(m_maxRows))
    return false;
  const std::size_t before = m_rows.size();
  // The rows join the list before the message, so whatever the window asks about them while it
  // handles kAddRows can be answered.
  m_rows.insert(m_rows.end(), rows.begin(), rows.end());
  // The layout is first index, number of rows, same-type flag, then the type codes. Two rows added
  // behind three existing ones send 3, 2, 1 and one shared code, or 3, 2, 0 and one code for each
  // row.
  ParameterVector params{static_cast<std::int64_t>(before), static_cast<std::int64_t>(rows.size()),
                         sameType ? 1 : 0};
  if (sameType) {
    // This index is valid because the new rows are already in the list.
    params.push_back(part_code_for_row(static_cast<std::int64_t>(before)));
  } else {
    for (CSearchCriteriaRow* row : rows)
      params.push_back(row->GetPartCode());
  }
  if (Message(Controller::GridMsg::kAddRows, &params, false) != 0) {
    rows.clear();  // the grid holds them now
    validate_control_states(kRowPart, static_cast<std::int64_t>(before));
    return true;
  }
  // Cutting the list back drops the pointers without deleting the rows; the caller's vector still
  // holds them.
  m_rows.resize(before);
  return false;
}

bool CSearchCriteriaController::AddRowAfter(std::int64_t row, bool testOnly) {
  if (row < 0 || m_rows.size() >= static_cast<std::size_t>(m_maxRows)) return false;
  // The limit was tested above, so a test run only has to say whether the row exists.
  if (!IsRow(row) || testOnly) return IsRow(row);
  // The new row takes the type of the row it is added below.
  const std::int64_t type = part_code_for_row(row);
  CSearchCriteriaRow* made = make_new_row(type);
  if (!made) return false;
  // Adding below row 2 puts the new row at index 3 and moves the later rows down by one.
  const std::int64_t at = row + 1;
  m_rows.insert(m_rows.begin() + at, made);
  ParameterVector params{at, type};
  if (Message(Controller::GridMsg::kAddRow, &params, false) == 0) {
    // The window has no such row: the grid keeps none either.
    m_rows.erase(m_rows.begin() + at);
    // Unlike in AddRows, the row was made in this call, so no caller could free it.
    delete made;
    return false;
  }
  validate_control_states(kRowPart, at);
  return true;
}

bool CSearchCriteriaController::RemoveRow(std::int64_t row, bool testOnly) {
  // At the minimum no row may go: with m_minRows at 1, a single remaining row stays.
  if (row < 0 || m_rows.size() <= static_cast<std::size_t>(m_minRows)) return false;
  if (!IsRow(row) || testOnly) return IsRow(row);
  ParameterVector params{row};
  // The window is asked while the row still exists, and an answer of 0 leaves the list unchanged.
  if (Message(Controller::GridMsg::kRemoveRow, &params, false) == 0) return false;
  delete m_rows[static_cast<std::size_t>(row)];
  m_rows.erase(m_rows.begin() + row);
  // The index now names the row that moved up, or one past the end when the last row went.
  // Removing row 2 of three passes 2 while only rows 0 and 1 remain, so an override must check it
  // before using it.
  validate_control_states(kRowPart, row);
  return true;
}

void CSearchCriteriaController::send_enable_control(std::int64_t part, std::int64_t row,
                                                    bool enable) {
  ParameterVector params{part, row, enable ? 1 : 0};
  (void)Message(Controller::GridMsg::kEnableControl, &params, false);
}

void CSearchCriteriaController::send_show_control(std::int64_t part, std::int64_t row, bool show) {
  ParameterVector params{part, row, show ? 1 : 0};
  (void)Message(Controller::GridMsg::kShowControl, &params, false);
}

bool CSearchCriteriaController::GetLabel(std::int64_t part, std::int64_t subPart,
                                         std::wstring& label) {
  // The grid's own labels do not depend on the sub-part; a row part needs an existing row, which
  // supplies the label itself.
  switch (part) {
    case kRowPart:
      label = L"Search Row";
      return true;
    case kAddPart:
      label = L"+";
      return true;
    case kRemovePart:
      label = L"-";
      return true;
    default:
      break;
  }
  if (IsRowPart(part))
    return IsRow(subPart) &&
           m_rows[static_cast<std::size_t>(subPart)]->GetLabel(part, subPart, label);
  return true;
}

bool CSearchCriteriaController::GetSettings(std::int64_t part, std::int64_t subPart,
                                            Controller::ISettings** io) {
  if (!io) return false;
  if (part >= kRowPart && part <= kRemovePart) {
    Controller::ISettings* made =
        Controller::PrivateToControllerImplementations::ISearchCriteriaSettingsImp::CreateInstance(
            part, subPart, this);
    if (made == *io) return true;
    // CreateInstance returns the object with a count of 0, so this reference is the one the caller
    // receives and must release.
    made->AddRef();
    // The old object loses the reference held through *io, so *io must be null or a counted object
    // on entry, never an uninitialised pointer.
    if (*io) (*io)->Release();
    *io = made;
    return true;
  }
  if (IsRowPart(part) && IsRow(subPart))
    return m_rows[static_cast<std::size_t>(subPart)]->GetSettings(part, subPart, io);
  return false;
}

bool CSearchCriteriaController::Click(std::int64_t part, std::int64_t subPart, bool testOnly) {
  if (part == kAddPart) {
    (void)AddRowAfter(subPart, testOnly);
    // Runs after a refusal or a test too. A successful add is thus checked twice: for the new row
    // inside AddRowAfter, and here for the row that was clicked.
    validate_control_states(kAddPart, subPart);
    return false;
  }
  if (part == kRemovePart) {
    (void)RemoveRow(subPart, testOnly);
    validate_control_states(kRemovePart, subPart);
    // False even when a row was removed, because the grid has already done its own check; true is
    // kept for changes reported by a row.
    return false;
  }
  if (!IsRowPart(part) || !IsRow(subPart)) return false;
  const bool changed = m_rows[static_cast<std::size_t>(subPart)]->Click(part, subPart, testOnly);
  if (changed) validate_control_states(part, subPart);
  return changed;
}

// The row's own answer is dropped and the result is false in every case, as in RightClick, Drag,
// Drop and KeyDown below.
bool CSearchCriteriaController::DoubleClick(std::int64_t part, std::int64_t subPart, bool flag) {
  if (IsRowPart(part) && IsRow(subPart))
    (void)m_rows[static_cast<std::size_t>(subPart)]->DoubleClick(part, subPart, flag);
  return false;
}

bool CSearchCriteriaController::RightClick(std::int64_t part, std::int64_t subPart, bool flag) {
  if (IsRowPart(part) && IsRow(subPart))
    (void)m_rows[static_cast<std::size_t>(subPart)]->RightClick(part, subPart, flag);
  return false;
}

bool CSearchCriteriaController::Drag(std::int64_t part, std::int64_t subPart,
                                     Controller::IClipSource* source, bool flag) {
  if (IsRowPart(part) && IsRow(subPart))
    (void)m_rows[static_cast<std::size_t>(subPart)]->Drag(part, subPart, source, flag);
  return false;
}

bool CSearchCriteriaController::Drop(std::int64_t part, std::int64_t subPart,
                                     Controller::IClipSource* source, bool flag) {
  if (IsRowPart(part) && IsRow(subPart))
    (void)m_rows[static_cast<std::size_t>(subPart)]->Drop(part, subPart, source, flag);
  return false;
}

bool CSearchCriteriaController::KeyDown(std::int64_t part, std::int64_t subPart, std::int64_t key) {
  if (IsRowPart(part) && IsRow(subPart))
    (void)m_rows[static_cast<std::size_t>(subPart)]->KeyDown(part, subPart, key);
  return false;
}

CSearchCriteriaRow* CSearchCriteriaController::FocusedRow() {
  ParameterVector none;
  // The focus is asked for on each call and not stored, so it cannot go stale when rows are added
  // or removed.
  const std::int64_t row = Message(Controller::GridMsg::kFocusRow, &none, false);
  // An answer outside the list, such as -1, becomes null; 0 names the first row.
  return IsRow(row) ? m_rows[static_cast<std::size_t>(row)] : nullptr;
}

void CSearchCriteriaController::Menu(std::int64_t menuId, bool focus) {
  if (CSearchCriteriaRow* row = FocusedRow()) row->Menu(menuId, focus);
}

bool CSearchCriteriaController::IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                                              std::int64_t& state) {
  CSearchCriteriaRow* row = FocusedRow();
  // Without a focused row the answer is false, and title and state are left untouched.
  return row && row->IsMenuEnabled(menuId, focus, title, state);
}

bool CSearchCriteriaController::IsMenuHandled(std::int64_t menuId) {
  CSearchCriteriaRow* row = FocusedRow();
  return row && row->IsMenuHandled(menuId);
}

bool CSearchCriteriaController::DynamicMenu(std::int64_t part, std::int64_t subPart,
                                            std::vector<Controller::dynamic_menu_item>& items) {
  // The focused row is used even though a sub-part is given; both codes are passed on to it
  // unchanged.
  CSearchCriteriaRow* row = FocusedRow();
  return row && row->DynamicMenu(part, subPart, items);
}

std::int64_t CSearchCriteriaController::AcceptMessage(std::int64_t code, ParameterVector* params) {
  // Codes up to and including kLastGridCode end here with 0, before the window is asked for its
  // focused row.
  if (code <= Controller::GridMsg::kLastGridCode) return 0;
  CSearchCriteriaRow* row = FocusedRow();
  return row ? row->AcceptMessage(code, params) : 0;
}

namespace Controller::PrivateToControllerImplementations {

ISearchCriteriaSettingsImp* ISearchCriteriaSettingsImp::CreateInstance(
    std::int64_t part, std::int64_t subPart, CSearchCriteriaController* controller) {
  return controller ? new ISearchCriteriaSettingsImp(part, subPart, controller) : nullptr;
}

std::int64_t ISearchCriteriaSettingsImp::Release() noexcept {
  // The copy is needed because the member is gone after the delete. An object that was never given
  // a reference drops from 0 to -1 and is deleted as well.
  const std::int64_t count = --m_count;
  if (count <= 0) delete this;
  return count;
}

bool ISearchCriteriaSettingsImp::GetLabel(std::wstring& label) noexcept {
  try {
    // The text comes from the controller at the time of the call, so part 1 gives "+". The catch
    // is needed because an exception leaving a noexcept method would end the program.
    return m_controller->GetLabel(m_part, m_subPart, label);
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}

bool ISearchCriteriaSettingsImp::GetDimensions(std::int64_t& width, std::int64_t& height) noexcept {
  width = -10;
  height = -9;
  return true;
}

bool ISearchCriteriaSettingsImp::GetPartCodes(std::int64_t& part, std::int64_t& subPart) noexcept {
  part = m_part;
  subPart = m_subPart;
  return true;
}

IComboSettingsImp* IComboSettingsImp::CreateInstance(std::int64_t part, std::int64_t subPart,
                                                     Controller::CGeneralController* controller) {
  return controller ? new IComboSettingsImp(part, subPart, controller) : nullptr;
}

std::int64_t IComboSettingsImp::Release() noexcept {
  const std::int64_t count = --m_count;
  if (count <= 0) delete this;
  return count;
}

// Puts one question about the pop-up to the controller. The fallback is returned when there is no
// controller or the call throws; an ordinary answer, 0 included, passes through as it is.
std::int64_t IComboSettingsImp::Ask(std::int64_t code, std::int64_t index, std::int64_t fallback,
                                    std::wstring* name) noexcept {
  if (!m_controller) return fallback;
  try {
    // Each question gets its own vector, so a receiver that changes it cannot disturb m_args. For
    // part 12, GetIndent(4) sends 12 and 4, and GetCount sends 12 and -1.
    ParameterVector args{m_args[0], index};
    // Only GetName passes a string; its pointer travels as a third value so that the controller
    // can fill it.
    if (name) args.push_back(Wire::Word(name));
    return m_controller->AcceptMessage(code, &args);
  } catch (...) {
    Common::LogCaughtOnce();
    return fallback;
  }
}

bool IComboSettingsImp::GetLabel(std::wstring& label) noexcept {
  try {
    // The sub-part is used here and in GetPartCodes, but the combo messages sent by Ask carry only
    // the part.
    return m_controller && m_controller->GetLabel(m_args[0], m_subPart, label);
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}

bool IComboSettingsImp::GetDimensions(std::int64_t& width, std::int64_t& height) noexcept {
  width = -10;
  height = -9;
  return true;
}

bool IComboSettingsImp::GetPartCodes(std::int64_t& part, std::int64_t& subPart) noexcept {
  part = m_args[0];
  subPart = m_subPart;
  return true;
}

std::int64_t IComboSettingsImp::GetResourceID(std::int64_t flag, std::int64_t) noexcept {
  // A zero flag asks for the icon of index -1, the index that IsCueText accepts; another flag
  // gives -1 without asking the controller.
  return flag ? -1 : GetIcon(-1);
}

std::int64_t IComboSettingsImp::GetCount() noexcept {
  // The fallback of 0 makes a failed question look like an empty list, so a caller looping over
  // the count asks for no items.
  return Ask(Controller::GridMsg::kComboCount, -1, 0);
}

std::int64_t IComboSettingsImp::GetIndent(std::int64_t index) noexcept {
  return Ask(Controller::GridMsg::kComboIndent, index, 0);
}

bool IComboSettingsImp::GetName(std::int64_t index, std::wstring& name) noexcept {
  return Ask(Controller::GridMsg::kComboName, index, 0, &name) != 0;
}

std::int64_t IComboSettingsImp::GetIcon(std::int64_t index) noexcept {
  return Ask(Controller::GridMsg::kComboIcon, index, -1);
}

bool IComboSettingsImp::IsBolded(std::int64_t index) noexcept {
  return Ask(Controller::GridMsg::kComboBold, index, 0) != 0;
}

std::int64_t IComboSettingsImp::GetSelection() noexcept {
  // The fallback is -1 because 0 could be taken for the first item.
  return Ask(Controller::GridMsg::kComboSelection, -1, -1);
}

}  // namespace Controller::PrivateToControllerImplementations
