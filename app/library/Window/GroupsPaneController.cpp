/*
 * Keeps a copy of the group controller's rows in m_rows and serves it to the outline as a flat
 * list. A row is known to the outline by its index and to the controller by its part and sub-part
 * codes; kPartConversion translates between the two. Control runs both ways: handleMessage brings
 * redraws and selection changes in from the controller, and selectionChanged sends the user's
 * selection out as clicks. m_lockMessages separates the two, so that a selection made by the code
 * is not sent back as a click.
 */
#include "app/library/Window/GroupsPaneController.h"

#include <sstream>

#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Controllers/IGroupSettings.h"
#include "app/library/Window/GroupsView.h"
#include "app/library/Window/LibraryDocument.h"
#include "app/library/Window/LibraryRecordList.h"
#include "pf/NotificationCenter.h"
#include "pf/TextConversion.h"
#include "pf/ui/AttributedString.h"

using Controller::ParameterVector;
namespace WindowMsg = Controller::WindowMsg;

namespace {

constexpr const char* kGroupsColumn = "groups";

}  // namespace

// The order matters: the data source is set before reload makes the outline ask for rows, and the
// rows are read before selectShownGroup, which checks its row against m_rows.
GroupsPaneController::GroupsPaneController(GroupsView& view, LibraryDocument& library)
    : m_view(&view), m_library(&library) {
  if (view.tableColumns().empty()) {
    auto column = pf::make<pf::TableColumn>(kGroupsColumn, view.frame().width());
    view.addTableColumn(column);
  }
  view.setOutlineDataSource(this);
  if (Controller::CGeneralController* groups = controller())
    view.setGroupController(groups->AsBaseController());
  // The notice is filtered by this view, so other tables do not trigger it. The handler captures
  // this, which is why the destructor must remove the observer.
  pf::NotificationCenter::defaultCenter().addObserver(
      this, pf::TableView::SelectionDidChangeNotification, pf::Value(pf::Ref<pf::Object>(&view)),
      [this](const pf::Notification&) { selectionChanged(); });
  reload();
  selectShownGroup();
}

GroupsPaneController::~GroupsPaneController() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  // The outline may outlive the controller it asked.
  if (pf::Ref<GroupsView> view = m_view.lock()) view->setGroupController(nullptr);
}

// Looked up anew on each call, because the library is held weakly and may be gone. Callers have to
// handle null.
Controller::CGeneralController* GroupsPaneController::controller() const {
  pf::Ref<LibraryDocument> library = m_library.lock();
  return library ? library->getGroupController() : nullptr;
}

// The caller sets part and subPart first. Label and count are reset before the calls, so a row
// that cannot be read ends with an empty label and a count of -1 instead of old values.
void GroupsPaneController::readRow(Controller::CGeneralController* groups, Row& r) {
  r.label.clear();
  r.count = -1;
  (void)groups->GetLabel(r.part, r.subPart, r.label);
  Controller::ISettings* settings = nullptr;
  if (groups->GetSettings(r.part, r.subPart, &settings) && settings) {
    // Settings of another type leave the count at -1, which shows no number. Release is called
    // either way, since GetSettings handed the object over.
    if (auto* row = dynamic_cast<Controller::IGroupSettings*>(settings)) r.count = row->GetCount();
    settings->Release();
  }
}

void GroupsPaneController::reload() {
  Controller::CGeneralController* groups = controller();
  std::vector<Row> rows;
  if (groups) {
    const std::int64_t count = groups->AcceptMessage(WindowMsg::kGroupRowCount, nullptr);
    for (std::int64_t row = 0; row < count; ++row) {
      // A leading 1 asks for the codes of a row, and the answer is appended: {1, 4} comes back as
      // {1, 4, part, subPart}. A leading 0, used elsewhere in this class, asks for the row of a
      // pair of codes.
      ParameterVector v{1, row};
      Row r;
      if (groups->AcceptMessage(WindowMsg::kPartConversion, &v) != 0 || v.size() < 4) continue;
      r.part = v[2];
      r.subPart = v[3];
      readRow(groups, r);
      r.item =
          pf::make<pf::AttributedString>(pf::String::fromWide(rowText(r)).value_or(pf::String()));
      rows.push_back(std::move(r));
    }
  }
  // The new list goes in before the view reloads, because the outline reads m_rows through the
  // data source methods. Without a controller the list becomes empty.
  m_rows = std::move(rows);
  pf::Ref<GroupsView> view = m_view.lock();
  if (!view) return;
  // Reloading may change the selection, and the raised counter keeps that from reaching the
  // controller as a click. A counter, unlike a flag, also holds when such sections nest.
  ++m_lockMessages;
  view->reloadItems();
  --m_lockMessages;
}

// A null item stands for the root, which is the one place with children.
long GroupsPaneController::outlineView_numberOfChildrenOfItem(pf::OutlineView&, pf::Object* item) {
  return item ? 0 : static_cast<long>(m_rows.size());
}

pf::Ref<pf::Object> GroupsPaneController::outlineView_child_ofItem(pf::OutlineView&, long index,
                                                                   pf::Object* item) {
  if (item || index < 0 || index >= static_cast<long>(m_rows.size())) return nullptr;
  // The same object is returned for a row until the next reload; refreshRows changes its text in
  // place.
  return m_rows[static_cast<std::size_t>(index)].item;
}

bool GroupsPaneController::outlineView_isItemExpandable(pf::OutlineView&, pf::Object*) {
  return false;
}

std::wstring GroupsPaneController::rowText(const Row& r) {
  std::wstring text = r.label;
  // "Papers" with a count of 12 gives "Papers (12)", and a count of 0 gives "(0)". A count of -1
  // or a sub-part of -6 gives the label alone.
  if (r.count >= 0 && r.subPart != -6) text += L" (" + std::to_wstring(r.count) + L")";
  return text;
}

std::wstring GroupsPaneController::rowText(long row) const {
  if (row < 0 || row >= static_cast<long>(m_rows.size())) return {};
  return rowText(m_rows[static_cast<std::size_t>(row)]);
}

// False tells the caller to reload the whole pane. Some rows may have been read again by then,
// which does no harm because the reload replaces them. True is also returned when no text changed.
bool GroupsPaneController::refreshRows(ParameterVector* params) {
  // {part, whole, n, sub-parts...} or {part, 0, -1, first, last}: the rows named are read
  // again in place. A redraw that may have moved rows, or a whole set, reloads everything.
  Controller::CGeneralController* groups = controller();
  if (!groups || !params || params->size() < 3 || (*params)[1] != 0) return false;
  const ParameterVector& v = *params;
  // A different number of rows means that some were added or removed, so the stored indexes no
  // longer fit.
  if (groups->AcceptMessage(WindowMsg::kGroupRowCount, nullptr) !=
      static_cast<std::int64_t>(m_rows.size()))
    return false;
  std::vector<std::int64_t> subParts;
  if (v[2] == -1) {
    // The span is limited to the number of rows, which bounds the loop below. For example, {5, 0,
    // -1, 2, 4} names sub-parts 2, 3 and 4.
    if (v.size() < 5 || v[4] - v[3] > static_cast<std::int64_t>(m_rows.size())) return false;
    for (std::int64_t sub = v[3]; sub <= v[4]; ++sub)
      subParts.push_back(sub);
  } else {
    // The vector must hold as many sub-parts as it announces: {5, 0, 2, 7, 9} has a count of 2 and
    // names 7 and 9.
    if (v[2] < 0 || v.size() < 3 + static_cast<std::size_t>(v[2])) return false;
    subParts.assign(v.begin() + 3, v.begin() + 3 + static_cast<std::ptrdiff_t>(v[2]));
  }
  bool changed = false;
  for (const std::int64_t subPart : subParts) {
    ParameterVector convert{0, v[0], subPart};
    const std::int64_t row = groups->AcceptMessage(WindowMsg::kPartConversion, &convert);
    // A sub-part without a row in the pane is skipped and does not force a reload.
    if (row < 0 || row >= static_cast<std::int64_t>(m_rows.size())) continue;
    Row& r = m_rows[static_cast<std::size_t>(row)];
    // The row must still be the one named; anything else means the rows moved.
    if (r.part != v[0] || r.subPart != subPart) return false;
    const std::wstring before = rowText(r);
    readRow(groups, r);
    const std::wstring after = rowText(r);
    if (after == before) continue;
    // The text is replaced inside the existing item, so the outline keeps the object it already
    // holds and needs a redraw, not a reload.
    if (auto* text = dynamic_cast<pf::AttributedString*>(r.item.get()))
      text->replaceCharacters({0, text->length()},
                              pf::String::fromWide(after).value_or(pf::String()));
    changed = true;
  }
  if (changed)
    if (pf::Ref<GroupsView> view = m_view.lock()) view->setNeedsDisplay(true);
  return true;
}

// A selected row of -1 is refused like any other index out of range, and the two outputs are then
// left as they were.
bool GroupsPaneController::rowCodes(long row, std::int64_t& part, std::int64_t& subPart) const {
  if (row < 0 || row >= static_cast<long>(m_rows.size())) return false;
  part = m_rows[static_cast<std::size_t>(row)].part;
  subPart = m_rows[static_cast<std::size_t>(row)].subPart;
  return true;
}

// A line looks like: group 3 2 "Papers" 12. The count is written even where the pane hides it, and
// left out when it is negative.
std::string GroupsPaneController::dumpRows() {
  std::ostringstream out;
  for (const Row& r : m_rows) {
    // Headings without a label (the automatic set's) and the ends of sets are spacing.
    if (r.label.empty()) continue;
    out << "  group " << r.part << " " << r.subPart << " \"" << pf::wideToUtf8Replacing(r.label)
        << "\"";
    if (r.count >= 0) out << " " << r.count;
    out << "\n";
  }
  return out.str();
}

void GroupsPaneController::selectRow(long row) {
  pf::Ref<GroupsView> view = m_view.lock();
  if (!view) return;
  ++m_lockMessages;
  // An index out of range, such as the -1 of a failed conversion, clears the selection.
  if (row < 0 || row >= static_cast<long>(m_rows.size()))
    view->deselectAll();
  else
    view->selectRowIndexes_byExtendingSelection({row}, false);
  --m_lockMessages;
}

// Asks the controller which group belongs to the list's current tab and selects its row. The
// answer is written into parts through the pointer packed in the message, and a result of 0 clears
// the selection.
void GroupsPaneController::selectShownGroup() {
  pf::Ref<LibraryDocument> library = m_library.lock();
  LibraryRecordList* list = library ? library->libraryRecordList() : nullptr;
  Controller::CGeneralController* groups = controller();
  if (!list || !groups) return;
  std::pair<std::int64_t, std::int64_t> parts{0, 0};
  ParameterVector v = Controller::GroupPartCodesMsg{list->tabInfo().strID.c_str(), &parts}.Pack();
  if (groups->AcceptMessage(Controller::GroupPartCodesMsg::kCode, &v) == 0) {
    selectRow(-1);
    return;
  }
  ParameterVector convert{0, parts.first, parts.second};
  selectRow(static_cast<long>(groups->AcceptMessage(WindowMsg::kPartConversion, &convert)));
}

void GroupsPaneController::userSelectsRow(long row) {
  pf::Ref<GroupsView> view = m_view.lock();
  if (!view || row < 0 || row >= static_cast<long>(m_rows.size())) return;
  // The table's selection notice carries the click to the controller.
  view->selectRowIndexes_byExtendingSelection({row}, false);
}

// Turns a selection by the user into a click. It does nothing while the lock is up or when no
// valid row is selected.
void GroupsPaneController::selectionChanged() {
  if (m_lockMessages != 0) return;
  pf::Ref<GroupsView> view = m_view.lock();
  Controller::CGeneralController* groups = controller();
  if (!view || !groups) return;
  std::int64_t part = 0, subPart = 0;
  if (!rowCodes(view->selectedRow(), part, subPart)) return;
  // The click may lead to this pane being released, so a reference is held until the method ends.
  pf::Ref<pf::Object> keep(this);
  // The first call, with true, can refuse the click; the selection then goes back to the shown
  // group. Otherwise the second call, with false, follows.
  if (!groups->Click(part, subPart, true)) {
    selectShownGroup();
    return;
  }
  (void)groups->Click(part, subPart, false);
}

std::int64_t GroupsPaneController::handleMessage(std::int64_t code, ParameterVector* params) {
  pf::Ref<GroupsView> view = m_view.lock();
  switch (code) {
    case WindowMsg::kSelectedGroupRow:
      return view ? view->selectedRow() : -1;
    case WindowMsg::kReorientSelectedRow:
      if (params && !params->empty()) selectRow(static_cast<long>((*params)[0]));
      return 0;
    case WindowMsg::kChangeActiveGroup: {
      Controller::CGeneralController* groups = controller();
      if (!params || params->size() < 2 || !groups) return 0;
      ParameterVector convert{0, (*params)[0], (*params)[1]};
      // The row may be new: the rows are read again first.
      reload();
      selectRow(static_cast<long>(groups->AcceptMessage(WindowMsg::kPartConversion, &convert)));
      return 0;
    }
    case WindowMsg::kRedrawPart:
      // A group's count changed (a recomputed group, say): only its rows are read again.
      if (refreshRows(params)) return 0;
      [[fallthrough]];
    case WindowMsg::kPartSizeChanged:
    case WindowMsg::kReloadGroups:
    case WindowMsg::kMoveGroupRows: {
      // The rows are few: the pane reads them all again and keeps the selected row's group.
      std::int64_t part = 0, subPart = 0;
      // The codes are taken before the reload, because the same index may stand for another group
      // afterwards.
      const bool had = view && rowCodes(view->selectedRow(), part, subPart);
      reload();
      if (had) {
        Controller::CGeneralController* groups = controller();
        ParameterVector convert{0, part, subPart};
        // kReloadGroups does not put the selection back here. For the other messages the group is
        // found by its codes, at whatever row it now has.
        if (groups && code != WindowMsg::kReloadGroups)
          selectRow(static_cast<long>(groups->AcceptMessage(WindowMsg::kPartConversion, &convert)));
      }
      return 0;
    }
    case WindowMsg::kIsEditingGroupName:
    case WindowMsg::kGetEditedGroupName:
      return 0;
    default:
      return 0;
  }
}
