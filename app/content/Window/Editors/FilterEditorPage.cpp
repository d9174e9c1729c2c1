/*
 * Holds what the editor pages have in common: a grid that reports the start and end of a cell
 * edit, and helpers that create controls, add them to the page's view and return them. The view is
 * made on the first call of view(), which then runs the page's buildView(). The helpers call
 * view() themselves, so they work from within buildView() as well as before it. The grid decides
 * little on its own: its optional callbacks let the page refuse, store or follow up an edit.
 */
#include "app/content/Window/Editors/FilterEditorPage.h"

#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/ui/Application.h"
#include "pf/ui/Document.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableHeaderView.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

namespace {

// The page's view: controls are placed from the top.
class FilterPageView : public pf::View {
 public:
  using pf::View::View;
  // Flipped means that y grows downwards, so pages add to y to reach the next row.
  bool isFlipped() const override { return true; }
};

constexpr double kControlHeight = 22;

}  // namespace

// --- FilterGridTable

void FilterGridTable::editColumn_row_withEvent_select(long column, long row, const pf::Event* event,
                                                      bool select) {
  // A cell outside the table, such as row -1, is dropped before any callback sees it.
  if (row < 0 || column < 0 || row >= numberOfRows() || column >= numberOfColumns()) return;
  // A refused cell still ends the edit in progress and selects its row, if the row may be
  // selected.
  if (shouldEdit && !shouldEdit(column, row)) {
    commitEditing();
    if (shouldSelectRow(row)) selectRowIndexes_byExtendingSelection({row}, false);
    return;
  }
  OZEditableTable::editColumn_row_withEvent_select(column, row, event, select);
  // The base class may have opened no editor, so the page is told only when there is one.
  if (currentEditor() && didBeginEditing) didBeginEditing(column, row);
}

void FilterGridTable::textDidEndEditing(const pf::Value& userInfo) {
  // Taken before the base call, so that didEndEditing gets the cell that was edited whatever that
  // call does to the edit state.
  const long row = editedRow(), column = editedColumn();
  if (row < 0 || column < 0) return;
  const pf::Value* movement = userInfo.find(pf::TextField::TextMovementKey);
  const int how = movement ? static_cast<int>(movement->integerValue()) : 0;
  const pf::Event* current =
      pf::Application::sharedIfAny() ? pf::Application::shared().currentEvent() : nullptr;
  const bool shift = current && (current->modifierFlags & pf::ShiftKeyMask);
  // A refusal returns before the base call, so didEndEditing does not run either.
  if (shouldEndEditing && currentEditor() &&
      !shouldEndEditing(column, row, currentEditor()->string()))
    return;
  // Stored only: what comes after is the page's.
  pf::TableView::textDidEndEditing(userInfo);
  if (didEndEditing) didEndEditing(column, row, how, shift);
}

void FilterGridTable::setGridLines() {
  setGridStyleMask(pf::TableView::GridLineSolidVertical | pf::TableView::GridLineSolidHorizontal);
}

// --- FilterEditorPage

FilterEditorPage::FilterEditorPage() = default;
FilterEditorPage::~FilterEditorPage() = default;

pf::View* FilterEditorPage::view() {
  // m_view is assigned before buildView() runs, because the helpers there call view() again. With
  // m_view still null that would recurse without end.
  if (!m_view) {
    m_view = pf::make<FilterPageView>(pf::Rect(0, 0, kWidth, kHeight));
    buildView();
  }
  return m_view.get();
}

void FilterEditorPage::UpdateControlStates(pf::Object*) {}

// Derived pages pass this table as the parent of their own. UpdateControlStates is virtual, so its
// entry reaches the override of the page at hand; the other two entries name the empty methods of
// this class.
const pf::MethodTable& FilterEditorPage::classMethods() {
  static const auto t = pf::MethodTable::of<FilterEditorPage>(pf::Object::classMethods())
                            .action("UpdateControlStates:", &FilterEditorPage::UpdateControlStates)
                            .action("refresh:", &FilterEditorPage::refresh)
                            .action("OnPrefsChange:", &FilterEditorPage::OnPrefsChange);
  return t;
}

const pf::MethodTable& FilterEditorPage::methods() const {
  return classMethods();
}

// Text that cannot be converted becomes an empty string, not an error.
pf::String FilterEditorPage::Text(const std::wstring& s) {
  return pf::String::fromWide(s).value_or(pf::String());
}

void FilterEditorPage::MarkEdited(pf::View& v) {
  pf::Window* w = v.window();
  // A view that is in no window marks nothing.
  if (!w) return;
  pf::WindowController* controller = w->windowController();
  if (pf::Document* document = controller ? controller->document() : nullptr)
    document->setDocumentEdited(true);
  else
    w->setDocumentEdited(true);
}

pf::Ref<pf::TextField> FilterEditorPage::label(const pf::String& text, double x, double y,
                                               double width) {
  (void)view();
  // The 2 extra points lower a caption against a field created with the same y.
  auto caption = pf::make<pf::TextField>(pf::Rect(x, y + 2, width, 20), text);
  caption->setEditable(false);
  caption->setSelectable(false);
  m_view->addSubview(caption);
  return caption;
}

pf::Ref<pf::TextField> FilterEditorPage::field(double x, double y, double width) {
  (void)view();
  auto typed = pf::make<pf::TextField>(pf::Rect(x, y, width, kControlHeight));
  m_view->addSubview(typed);
  return typed;
}

pf::Ref<pf::PopUpButton> FilterEditorPage::popUp(double x, double y, double width,
                                                 const std::vector<pf::String>& items) {
  (void)view();
  auto popup = pf::make<pf::PopUpButton>(pf::Rect(x, y, width, 24));
  popup->addItemsWithTitles(items);
  m_view->addSubview(popup);
  return popup;
}

pf::Ref<pf::Button> FilterEditorPage::checkBox(const pf::String& title, double x, double y,
                                               double width) {
  (void)view();
  auto box = pf::make<pf::Button>(pf::Rect(x, y, width, 20), title);
  box->setButtonType(pf::ButtonType::Switch);
  m_view->addSubview(box);
  return box;
}

pf::Ref<pf::Button> FilterEditorPage::button(const pf::String& title, double x, double y,
                                             double width, const char* action) {
  (void)view();
  auto push = pf::make<pf::Button>(pf::Rect(x, y, width, 28), title);
  // The page is the target, so the action name must be in the table its methods() returns.
  push->setTarget(this);
  push->setAction(pf::Selector(action));
  m_view->addSubview(push);
  return push;
}

pf::Ref<RadioMatrix> FilterEditorPage::matrix(const std::vector<pf::String>& rows, double x,
                                              double y, double width) {
  (void)view();
  // The height follows the number of rows: three rows of 22 give 66.
  auto choice = pf::make<RadioMatrix>(
      pf::Rect(x, y, width, kControlHeight * static_cast<double>(rows.size())));
  choice->setRows(rows);
  m_view->addSubview(choice);
  return choice;
}

pf::Ref<FilterGridTable> FilterEditorPage::grid(
    double x, double y, double width, double height,
    const std::vector<std::tuple<std::string, pf::String, double>>& columns) {
  (void)view();
  auto table = pf::make<FilterGridTable>(pf::Rect(0, 0, width - 2, height - 2));
  for (const auto& [identifier, title, columnWidth] : columns) {
    auto column = pf::make<pf::TableColumn>(identifier, columnWidth);
    column->setTitle(title);
    table->addTableColumn(column);
  }
  table->setHeaderView(pf::make<pf::TableHeaderView>());
  // The table refers back to the page, so a page that owns a grid clears this link in its
  // destructor.
  table->setDataSource(this);
  table->setGridLines();
  auto scroll = pf::make<pf::ScrollView>(pf::Rect(x, y, width, height));
  scroll->setDocumentView(table);
  m_view->addSubview(scroll);
  return table;
}

// Replaces the control's target and action, so it does not suit a control that needs an action of
// its own.
void FilterEditorPage::dependsOn(pf::Control& control) {
  control.setTarget(this);
  control.setAction(pf::Selector("UpdateControlStates:"));
}
