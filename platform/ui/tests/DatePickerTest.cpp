/*
 * Checks the two ways text becomes a calendar day: the fixed year-month-day form, and what a user
 * types into a DatePicker under its locale. Each table pairs a text with the day it must give, or
 * with nullopt if it must be refused. A refusal in the picker has to leave the previous date in
 * place and beep once, so every case starts from a known date and a beep count taken just before
 * typing.
 */
#include <gtest/gtest.h>

#include <optional>

#include "pf/ui/Application.h"
#include "pf/ui/DatePicker.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

class DatePickerTest : public uitest::UiTest {};

TEST_F(DatePickerTest, YearMonthDayTextIsReadStrictly) {
  using D = pf::CalendarDay;
  struct Case {
    const char16_t* text;
    std::optional<D> day;
  };
  // Month and day may have one digit, but the order, the hyphens and the end of the text are
  // fixed, and the day must exist: February 29 passes in 2024 and fails in 2023.
  const Case cases[] = {
      {u"2026-12-14", D{2026, 12, 14}}, {u"2024-02-29", D{2024, 2, 29}},
      {u"1999-1-5", D{1999, 1, 5}},     {u"2023-02-29", std::nullopt},
      {u"14-12-2026", std::nullopt},    {u"2026/12/14", std::nullopt},
      {u"2026-12-14x", std::nullopt},   {u"", std::nullopt},
      {u"2026-13-01", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(pf::String(c.text).displayUtf8());
    EXPECT_EQ(D::parseYearMonthDay(c.text), c.day);
  }
  // Days go to midnight UTC and back, across the epochs.
  for (D d : {D{2001, 1, 1}, D{1969, 12, 31}, D{2026, 3, 1}, D{1600, 2, 29}})
    EXPECT_EQ(D::fromDate(d.toDate()), d);
  EXPECT_EQ(D({2001, 1, 1}).toDate().secondsSince2001(), 0);
  EXPECT_EQ(D({2026, 12, 14}).yearMonthDayString(), u"2026-12-14");
}

TEST_F(DatePickerTest, TypedDatesAreReadInTheLocalesFormsOrRefused) {
  struct Case {
    const char* locale;
    const char16_t* typed;
    std::optional<pf::CalendarDay> day;
  };
  const Case cases[] = {
      {"en_US", u"12/14/2026", pf::CalendarDay{2026, 12, 14}},
      {"en_US", u"Dec 14, 2026", pf::CalendarDay{2026, 12, 14}},
      {"en_US", u"December 14, 2026", pf::CalendarDay{2026, 12, 14}},
      {"en_US", u"2026-12-14", pf::CalendarDay{2026, 12, 14}},
      {"en_US", u"14/12/2026", std::nullopt},  // day first is not a US form
      {"en_GB", u"14/12/2026", pf::CalendarDay{2026, 12, 14}},
      {"de_DE", u"14.12.26", pf::CalendarDay{2026, 12, 14}},
      {"de_DE", u"14. Dezember 2026", pf::CalendarDay{2026, 12, 14}},
      {"de_DE", u"12/14/2026", std::nullopt},
      {"en_US", u"next Tuesday", std::nullopt},
      {"en_US", u"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + pf::String(c.typed).displayUtf8());
    auto picker = pf::make<pf::DatePicker>(pf::Rect(0, 0, 100, 22));
    picker->setLocaleName(c.locale);
    // Differs from all expected days, so a date left unchanged can't pass for an accepted one.
    const pf::Date before = pf::CalendarDay{2000, 1, 1}.toDate();
    picker->setDateValue(before);
    // The application keeps one running count, so each case compares against its own starting
    // value.
    long beeps = app().beepCount();
    EXPECT_EQ(picker->userEnterText(c.typed), c.day.has_value());
    if (c.day) {
      EXPECT_EQ(pf::CalendarDay::fromDate(*picker->dateValue()), *c.day);
      EXPECT_EQ(app().beepCount(), beeps);
    } else {
      EXPECT_EQ(picker->dateValue(), before);  // refused: the date stays
      EXPECT_EQ(app().beepCount(), beeps + 1);
    }
  }
  auto picker = pf::make<pf::DatePicker>(pf::Rect(0, 0, 100, 22));
  picker->setLocaleName("en_US");
  picker->setDateValue(pf::CalendarDay{2026, 12, 14}.toDate());
  EXPECT_EQ(picker->stringValue(), u"12/14/26");
  // Only the locale changes here; the stored date stays, and its text must be formed anew from it.
  picker->setLocaleName("de_DE");
  EXPECT_EQ(picker->stringValue(), u"14.12.26");
}

}  // namespace
