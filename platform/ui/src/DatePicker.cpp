/*
 * Converts between calendar days, dates and text, and builds a date picker on top of that. A
 * picked date is held as midnight UTC of its day, so time of day never takes part in comparisons
 * or display. Text is tried as year-month-day first and then in the ICU styles of the picker's
 * locale. Typed text also passes the delegate and sends the action, while the plain setters do
 * neither.
 */
#include "pf/ui/DatePicker.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

#include "pf/ui/Application.h"

namespace pf {

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long long daysFromCivil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before. For 2000-03-01 the era is 5 and the day within it 0, giving 5 * 146097 - 719468 =
  // 11017.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first: year -1 falls in era -1,
  // as year 399 of it.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

CalendarDay civilFromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // Takes out the leap days before dividing by 365, so the last day of a 4, 100 or 400 year cycle
  // does not spill into a next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const int d = int(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March as 0, so 9 is December and 10 is January, which also moves the year on by
  // one.
  const int m = int(mp < 10 ? mp + 3 : mp - 9);
  return CalendarDay{int(y + (m <= 2)), m, d};
}

constexpr double kSecondsPerDay = 86400;

icu::Locale localeOf(const std::string& name) {
  return name.empty() ? icu::Locale::getDefault() : icu::Locale(name.c_str());
}

std::unique_ptr<icu::DateFormat> formatOf(icu::DateFormat::EStyle style,
                                          const std::string& locale) {
  std::unique_ptr<icu::DateFormat> f(icu::DateFormat::createDateInstance(style, localeOf(locale)));
  if (f) {
    // Dates are stored as UTC midnight; a local zone west of UTC would show the day before.
    f->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    // A lenient ICU parser would roll February 30 over into March instead of refusing it.
    f->setLenient(false);
  }
  return f;
}

}  // namespace

Date CalendarDay::toDate() const {
  return Date::fromUnix(double(daysFromCivil(year, month, day)) * kSecondsPerDay);
}

CalendarDay CalendarDay::fromDate(Date d) {
  // floor matters before 1970: one second before the epoch is day -1, 1969-12-31, where truncation
  // would give day 0.
  return civilFromDays(static_cast<long long>(std::floor(d.secondsSince1970() / kSecondsPerDay)));
}

bool CalendarDay::isValid(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::optional<CalendarDay> CalendarDay::parseYearMonthDay(const String& text) {
  const std::u16string& u = text.units();
  int parts[3] = {0, 0, 0};
  const std::size_t maxDigits[3] = {4, 2, 2};
  std::size_t i = 0;
  for (int p = 0; p < 3; ++p) {
    if (p > 0) {
      if (i >= u.size() || u[i] != u'-') return std::nullopt;
      ++i;
    }
    std::size_t start = i;
    // The digit limits also keep parts from overflowing. "2024-2-5" is accepted, while
    // "20245-01-01" stops after four digits and fails on the missing hyphen.
    while (i < u.size() && u[i] >= u'0' && u[i] <= u'9' && i - start < maxDigits[p])
      parts[p] = parts[p] * 10 + (u[i++] - u'0');
    if (i == start) return std::nullopt;
  }
  if (i != u.size() || !isValid(parts[0], parts[1], parts[2])) return std::nullopt;
  return CalendarDay{parts[0], parts[1], parts[2]};
}

String CalendarDay::yearMonthDayString() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return String::literal(buf);
}

DatePicker::DatePicker(Rect frame) : Control(frame) {}

void DatePicker::setDateValue(std::optional<Date> d) {
  // Cut to the day before comparing, so another time on the same day counts as no change and
  // causes no redraw.
  if (d) d = CalendarDay::fromDate(*d).toDate();
  if (d == date_) return;
  date_ = d;
  setNeedsDisplay(true);
}

String DatePicker::stringValue() const {
  if (!date_) return {};
  auto f = formatOf(icu::DateFormat::kShort, locale_);
  if (!f) return CalendarDay::fromDate(*date_).yearMonthDayString();
  icu::UnicodeString out;
  // ICU counts milliseconds since 1970, Date counts seconds.
  f->format(date_->secondsSince1970() * 1000.0, out);
  return String::fromUtf16(reinterpret_cast<const char16_t*>(out.getBuffer()),
                           std::size_t(out.length()));
}

std::optional<CalendarDay> DatePicker::parseDay(const String& text) const {
  if (auto ymd = CalendarDay::parseYearMonthDay(text)) return ymd;
  icu::UnicodeString u(reinterpret_cast<const UChar*>(text.data()), int32_t(text.length()));
  for (auto style : {icu::DateFormat::kShort, icu::DateFormat::kMedium, icu::DateFormat::kLong}) {
    auto f = formatOf(style, locale_);
    if (!f) continue;
    icu::ParsePosition pos(0);
    UDate when = f->parse(u, pos);
    // The whole text must be used up; a date followed by other characters is not a match for this
    // style.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != u.length()) continue;
    return CalendarDay::fromDate(Date::fromUnix(when / 1000.0));
  }
  return std::nullopt;
}

void DatePicker::setStringValue(const String& s) {
  // Text that cannot be read clears the date here, whereas userEnterText keeps the old one and
  // returns false.
  std::optional<CalendarDay> day = parseDay(s);
  setDateValue(day ? std::optional<Date>(day->toDate()) : std::nullopt);
}

bool DatePicker::userEnterText(const String& text) {
  std::optional<CalendarDay> day = parseDay(text);
  if (!day) {
    if (Application* app = Application::sharedIfAny()) app->beep();
    return false;
  }
  // The delegate is called before anything is stored, and the action goes out last, so its target
  // already reads the new date. The action is sent even when the day did not change.
  Date proposed = day->toDate();
  Ref<Object> d = delegate_.lock();
  if (auto* pd = dynamic_cast<DatePickerDelegate*>(d.get()))
    pd->datePickerCell_validateProposedDateValue(*this, proposed);
  setDateValue(proposed);
  sendAction(action(), target());
  return true;
}

}  // namespace pf
