/*
 * Edits a date in a cell by laying a real date picker over it. beginEdit ties the picker to the
 * table's editor and delegate and loads m_date into it; until endEditing, values set through
 * setObjectValue are ignored. Days the picker proposes go straight into m_date, and endEditing
 * reads the final day back from the picker.
 */
#include "app/core/Window/DateControlCell.h"

#include "pf/MethodTable.h"

DateControlCell::DateControlCell() {
  _createDatePicker();
}

DateControlCell::~DateControlCell() {
  if (m_datePicker && m_datePicker->superview()) m_datePicker->removeFromSuperview();
}

void DateControlCell::_createDatePicker() {
  m_datePicker = pf::make<DateControlView>(pf::Rect());
  m_datePicker->setTarget(this);
  m_datePicker->setAction(pf::Selector("datePickerAction:"));
  m_datePicker->setDelegate(this);
}

void DateControlCell::setObjectValue(const pf::Value& value) {
  if (m_isEditing) return;
  if (value.isDate())
    m_date = value.dateValue();
  else if (value.isString())
    setStringValue(pf::String::literal(value.stringValue()));
  else
    m_date.reset();
}

void DateControlCell::setStringValue(const pf::String& text) {
  std::optional<pf::CalendarDay> day = pf::CalendarDay::parseYearMonthDay(text);
  m_date = day ? std::optional<pf::Date>(day->toDate()) : std::nullopt;
}

std::optional<pf::Date> DateControlCell::interimDateValue() const {
  // The picker answers whenever there is one, editing or not; its day can differ from m_date.
  return m_datePicker ? m_datePicker->dateValue() : m_date;
}

void DateControlCell::beginEdit(pf::Rect frame, pf::View& controlView, pf::TextView& editor,
                                pf::Object* delegate) {
  // The picker may still hang in a view from an edit that was never ended.
  if (m_datePicker->superview()) m_datePicker->removeFromSuperview();
  m_datePicker->setTextStandin(&editor);
  m_datePicker->setTextDelegate(delegate);
  controlView.addSubview(m_datePicker);
  m_datePicker->setDateValue(m_date);
  m_datePicker->setFrame(frame);
  m_datePicker->setAutoresizingMask(pf::View::WidthSizable | pf::View::MaxYMargin);
  m_datePicker->setNeedsDisplay(true);
  m_isEditing = true;
}

void DateControlCell::editWithFrame_inView_editor_delegate_event(pf::Rect frame,
                                                                 pf::View& controlView,
                                                                 pf::TextView& editor,
                                                                 pf::Object* delegate,
                                                                 const pf::Event*) {
  // The frame is a copy, so a y of 50 becomes 47 for the picker alone.
  frame.origin.y -= 3.0;
  beginEdit(frame, controlView, editor, delegate);
}

void DateControlCell::selectWithFrame_inView_editor_delegate_start_length(
    pf::Rect frame, pf::View& controlView, pf::TextView& editor, pf::Object* delegate, long, long) {
  beginEdit(frame, controlView, editor, delegate);
}

void DateControlCell::endEditing(pf::TextView*) {
  if (m_datePicker->superview()) m_datePicker->removeFromSuperview();
  m_isEditing = false;
  // The picker has the last word: the day it holds now replaces m_date.
  m_date = m_datePicker->dateValue();
}

void DateControlCell::datePickerCell_validateProposedDateValue(pf::DatePicker&,
                                                               pf::Date& proposed) {
  m_date = proposed;
}

void DateControlCell::datePickerAction(pf::Object*) {
  m_datePicker->setDateValue(m_date);
}

pf::Ref<DateControlCell> DateControlCell::copy() {
  auto twin = pf::make<DateControlCell>();
  twin->m_date = m_date;
  twin->m_isEditing = m_isEditing;
  // Superview and frame must be read before the picker is removed and m_datePicker replaced, or
  // the new picker could not take the old place.
  pf::Ref<pf::View> shownIn(m_datePicker->superview());
  pf::Rect frame = m_datePicker->frame();
  if (shownIn) m_datePicker->removeFromSuperview();
  twin->m_datePicker = m_datePicker;  // still sends its action to this cell
  _createDatePicker();
  if (shownIn) {
    shownIn->addSubview(m_datePicker);
    m_datePicker->setFrame(frame);
    // The old picker now belongs to the twin, so its day is read from there.
    m_datePicker->setDateValue(twin->m_datePicker->dateValue());
  }
  return twin;
}

const pf::MethodTable& DateControlCell::methods() const {
  // Maps the selector name set in _createDatePicker to the method that handles it; built once and
  // shared by all cells.
  static const auto t = pf::MethodTable::of<DateControlCell>(pf::Object::classMethods())
                            .action("datePickerAction:", &DateControlCell::datePickerAction);
  return t;
}
