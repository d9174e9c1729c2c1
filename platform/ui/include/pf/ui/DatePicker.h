#pragma once

#include <optional>
#include <string>

#include "pf/Date.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Control.h"

namespace pf {

// A calendar day (no time of day), as the date pickers and date cells hold it.
struct CalendarDay {
  int year = 0, month = 0, day = 0;
  bool operator==(const CalendarDay&) const = default;
  // Midnight UTC of the day.
  Date toDate() const;
  static CalendarDay fromDate(Date d);
  static bool isValid(int year, int month, int day);
  // "%Y-%m-%d": digits of year, month and day joined by "-", nothing else; nothing when the
  // text is another form or names no day.
  static std::optional<CalendarDay> parseYearMonthDay(const String& text);
  String yearMonthDayString() const;  // "2026-12-14"
};

class DatePicker;

// What a date picker asks its delegate about a day the user proposes; it may change it.
class DatePickerDelegate {
 public:
  virtual ~DatePickerDelegate() = default;
  virtual void datePickerCell_validateProposedDateValue(DatePicker& picker, Date& proposed) {}
};

// A date picker showing a text field with a stepper: the day in the locale's short form.
// Text typed into it is read in the locale's forms (short, medium, long, and year-month-day);
// anything else is refused with a beep and the date stays.
class DatePicker : public Control {
 public:
  enum Elements : unsigned { YearMonthDay = 0x00E0 };

  explicit DatePicker(Rect frame = {});

  std::optional<Date> dateValue() const { return date_; }
  void setDateValue(std::optional<Date> d);
  // The locale whose forms the picker shows and reads ("de_DE"); the process's by default.
  const std::string& localeName() const { return locale_; }
  void setLocaleName(std::string name) { locale_ = std::move(name); }

  // The day in the locale's short form; empty without a date.
  String stringValue() const override;
  void setStringValue(const String& s) override;
  // The user typed the text and left the field: true when it named a day (now the date,
  // the action sent), false when it was refused.
  bool userEnterText(const String& text);
  // The day the text names in the locale's forms, or nothing.
  std::optional<CalendarDay> parseDay(const String& text) const;

  bool acceptsFirstResponder() const override { return isEnabled(); }
  // Held weakly; a pf::Object that implements DatePickerDelegate.
  Object* delegate() const { return delegate_.get(); }
  void setDelegate(Object* d) { delegate_ = Weak<Object>(d); }

 private:
  Weak<Object> delegate_;
  std::optional<Date> date_;
  std::string locale_;
};

}  // namespace pf
