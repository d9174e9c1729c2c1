/*
 * Drives number entry in text fields through notifications: the fixture changes a field's text,
 * posts the change or the end of the edit, and reads back what the validator left there. Text that
 * is no number is emptied while typing; the range is checked when the edit ends, where a failure
 * brings an alert and the default value. Alerts go to a scripted user agent, so each one is
 * announced with expect() before the step that raises it, and verify() follows. Number conversion,
 * the range check and the alert icon are called directly, without notifications.
 */
#include "foundation/Common/NumberFieldValidator.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/Common/OZCommon_NSControlValidation.h"
#include "pf/NotificationCenter.h"
#include "pf/Value.h"
#include "pf/test/Ask.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

// A text field as the window layer will provide it.
class Field : public NumberTextControl {
 public:
  pf::String stringValue() const override { return text; }
  void setStringValue(const pf::String& t) override { text = t; }
  pf::String text;
};

std::string utf8(const pf::String& s) {
  return s.displayUtf8();
}

class NumberFieldValidatorTest : public ::testing::Test {
 protected:
  // The text is stored before the post because the validator reads it, and may rewrite it, during
  // the call; tests look at the result right after.
  void type(const pf::Ref<Field>& f, const char* text) {
    f->text = pf::String::literal(text);
    pf::NotificationCenter::defaultCenter().post(NumberFieldValidator::kTextDidChange,
                                                 pf::Value(f));
  }
  void endEdit(const pf::Ref<Field>& f) {
    pf::NotificationCenter::defaultCenter().post(NumberFieldValidator::kTextDidEndEditing,
                                                 pf::Value(f));
  }
  // Members are destroyed in reverse order, so the runtime is there before the agent and outlives
  // it.
  pf::test::TestRuntime runtime_;
  pf::test::ScriptedUserAgent agent_;
};

TEST(NumberText, ReadsPlainNumbersOnly) {
  // Accepted are an optional sign, digits and at most one point, with at least one digit. Blanks,
  // thousands separators and exponents make the whole text no number.
  const struct {
    const char* text;
    std::optional<double> number;
  } cases[] = {
      {"42", 42},
      {"-7", -7},
      {"+3", 3},
      {"12.75", 12.75},
      {".5", 0.5},
      {"007", 7},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"1,000", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e3", std::nullopt},
      {"1.2.3", std::nullopt},
      {"abc", std::nullopt},
      {"4a", std::nullopt},
      {".", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OZCommon_NSControlValidation::numberFromText(pf::String::literal(c.text)), c.number)
        << c.text;
  // The fraction is cut toward zero, so -12.9 gives -12 and not -13.
  EXPECT_EQ(OZCommon_NSControlValidation::integerValue(-12.9), -12);
  // Converting a double outside the integer range is undefined in C++, so the value is clamped.
  EXPECT_EQ(OZCommon_NSControlValidation::integerValue(1e300), INT64_MAX);
  // 400 nines exceed the largest double, about 1.8e308, yet the text still counts as a number and
  // clamps like any other huge value.
  const auto huge =
      OZCommon_NSControlValidation::numberFromText(pf::String::literal(std::string(400, '9')));
  ASSERT_TRUE(huge);
  EXPECT_EQ(OZCommon_NSControlValidation::integerValue(*huge), INT64_MAX);
}

TEST_F(NumberFieldValidatorTest, DefaultRangeTypingAndEndingTheEdit) {
  NumberFieldValidator validator;
  auto field = pf::make<Field>();
  validator.addTextField(field.get());
  const auto* record = validator.getFieldWithTextField(field.get());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->min, 0);
  EXPECT_EQ(record->max, 1000);
  EXPECT_EQ(record->defaultValue, 0);
  EXPECT_FALSE(record->canBeBlank);
  EXPECT_EQ(validator.getFieldWithTextField(pf::make<Field>().get()), nullptr);

  type(field, "12");
  EXPECT_EQ(utf8(field->text), "12");
  type(field, "12x");  // a letter makes it no number: emptied at once
  EXPECT_EQ(utf8(field->text), "");

  // Set without a change notification; 1001 is a number, so it is the end of the edit that must
  // reject it.
  field->text = pf::String::literal("1001");
  agent_.expect(pf::test::Ask::alert().message("Please enter an integer between 0 and 1000."));
  endEdit(field);
  EXPECT_EQ(utf8(field->text), "0");

  field->text = pf::String::literal("1000");
  endEdit(field);  // in range: no alert, text kept
  EXPECT_EQ(utf8(field->text), "1000");
  agent_.verify();
}

TEST_F(NumberFieldValidatorTest, BlanksAndDefaults) {
  NumberFieldValidator validator;
  auto noBlank = pf::make<Field>();
  auto blankOk = pf::make<Field>();
  auto fromOne = pf::make<Field>();
  validator.addTextField_defaultValue(noBlank.get(), 25);
  validator.addTextField_defaultValue_canBeBlank(blankOk.get(), 5, true);
  // Blank is allowed here, but an empty field counts as 0, which lies below the minimum of 1.
  validator.addTextField_min_max_defaultValue_canBeBlank(fromOne.get(), 1, 99, 10, true);

  endEdit(noBlank);  // empty, not allowed: the default is written
  EXPECT_EQ(utf8(noBlank->text), "25");
  endEdit(blankOk);  // empty and allowed, 0 within range: left empty
  EXPECT_EQ(utf8(blankOk->text), "");
  // With a minimum above 0 an empty field ends with the alert and the default.
  agent_.expect(pf::test::Ask::alert().message("Please enter an integer between 1 and 99."));
  endEdit(fromOne);
  EXPECT_EQ(utf8(fromOne->text), "10");
  agent_.verify();

  // Fields of other validators, or none at all, are not touched.
  auto stranger = pf::make<Field>();
  stranger->text = pf::String::literal("abc");
  type(stranger, "abc");
  endEdit(stranger);
  EXPECT_EQ(utf8(stranger->text), "abc");
}

TEST_F(NumberFieldValidatorTest, ObservationEndsWithTheValidator) {
  auto field = pf::make<Field>();
  {
    NumberFieldValidator validator;
    validator.addTextField(field.get());
    EXPECT_GT(field->retainCount(), 1);  // held while the validator lives
  }
  // Only the test's own reference is left, so the validator gave back what it held.
  EXPECT_EQ(field->retainCount(), 1);
  // While the validator lived, this letter would have been emptied at once.
  type(field, "x");
  EXPECT_EQ(utf8(field->text), "x");
}

TEST_F(NumberFieldValidatorTest, ControlRangeCheck) {
  auto field = pf::make<Field>();
  // Both limits belong to the range, and a fraction between them passes.
  for (const char* inRange : {"1", "99", "50.9"}) {
    field->text = pf::String::literal(inRange);
    EXPECT_TRUE(OZCommon_NSControlValidation::isValueInRange_max(*field, 1, 99)) << inRange;
  }
  for (const char* outside : {"0", "100", "", "x"}) {
    // Empty text and text that is no number fail with the same alert as a number out of range.
    field->text = pf::String::literal(outside);
    agent_.expect(pf::test::Ask::alert().message("Please enter an integer between 1 and 99."));
    EXPECT_FALSE(OZCommon_NSControlValidation::isValueInRange_max(*field, 1, 99)) << outside;
  }
  agent_.verify();
  // The field still holds the "x" of the last pass, so there is no number to return.
  EXPECT_EQ(OZCommon_NSControlValidation::validatedNumber(*field), std::nullopt);
}

TEST(RangeAlertIcon, OnlyOutsideTheApplication) {
  pf::test::TempDir dir;
  const auto icon = dir.write("Resources/Refloom.icns", "icon");
  // Set before either runtime starts, so that both find this directory.
  pf::test::ScopedEnv env("REFLOOM_RESOURCE_DIR", (dir / "Resources").c_str());
  {
    pf::test::TestRuntime runtime;  // a program with another identifier: the add-in's case
    EXPECT_EQ(OZCommon_NSControlValidation::alertIcon(), icon);
  }
  // Written between the two runtimes: the second starts with the application's own identifier and
  // needs no separate icon. Each case has its own scope so that the first runtime is gone by then.
  dir.write("Resources/Info.strings", "\"CFBundleIdentifier\" = \"com.PellhamOvalith.Refloom\";\n");
  {
    pf::test::TestRuntime runtime;
    EXPECT_EQ(OZCommon_NSControlValidation::alertIcon(), std::nullopt);
  }
}

}  // namespace
