#pragma once

#include <optional>

#include "app/core/Window/DateControlView.h"
#include "pf/Date.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Value.h"
#include "pf/ui/View.h"

// A date cell of a table column or form, edited in place: while the table edits it, a real
// date picker lies over the cell and takes the input; the picker's end of focus commits the
// day through the table's field editor as text.
class DateControlCell : public pf::Object, public pf::DatePickerDelegate {
 public:
  DateControlCell();
  ~DateControlCell() override;

  std::optional<pf::Date> dateValue() const { return m_date; }
  void setDateValue(std::optional<pf::Date> d) { m_date = d; }
  // Ignored while editing, so redraws of the table keep the day being chosen.
  void setObjectValue(const pf::Value& value);
  // "%Y-%m-%d" only: another form (day first, slashes) leaves the cell without a date.
  void setStringValue(const pf::String& text);
  std::optional<pf::Date> interimDateValue() const;
  bool isEditing() const { return m_isEditing; }
  DateControlView* datePicker() const { return m_datePicker.get(); }

  // Start an in-place edit; the first lays the picker 3 points above the cell frame.
  void editWithFrame_inView_editor_delegate_event(pf::Rect frame, pf::View& controlView,
                                                  pf::TextView& editor, pf::Object* delegate,
                                                  const pf::Event* event);
  void selectWithFrame_inView_editor_delegate_start_length(pf::Rect frame, pf::View& controlView,
                                                           pf::TextView& editor,
                                                           pf::Object* delegate, long start,
                                                           long length);
  void endEditing(pf::TextView* editor);

  // The picker proposes a day: it becomes the cell's at once, unchanged.
  void datePickerCell_validateProposedDateValue(pf::DatePicker& picker,
                                                pf::Date& proposed) override;
  // The picker's action: it shows the cell's day again.
  void datePickerAction(pf::Object* sender);

  // The copy a table makes to draw or edit: it takes this cell's picker and this cell
  // makes itself a new one, in the same place when the old one was shown.
  pf::Ref<DateControlCell> copy();

  const pf::MethodTable& methods() const override;

 private:
  void _createDatePicker();
  void beginEdit(pf::Rect frame, pf::View& controlView, pf::TextView& editor, pf::Object* delegate);

  pf::Ref<DateControlView> m_datePicker;
  std::optional<pf::Date> m_date;
  bool m_isEditing = false;
};
