#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "foundation/Common/NumberTextControl.h"
#include "pf/String.h"

// Numeric checks of a control's text.
struct OZCommon_NSControlValidation {
  static constexpr const char* kRangeMessage = "Please enter an integer between %d and %d.";
  static constexpr const char* kApplicationIdentifier = "com.PellhamOvalith.Refloom";

  // The control's text read as a plain number (an optional sign, digits, an
  // optional fraction; no grouping, exponent or spaces); none otherwise.
  static std::optional<double> validatedNumber(const NumberTextControl& control);
  // True when the number's integer value lies from min to max; otherwise the
  // localized range message is shown in a modal alert and the answer is false.
  static bool isValueInRange_max(const NumberTextControl& control, int32_t min, int32_t max);

  // The reading behind validatedNumber.
  static std::optional<double> numberFromText(const pf::String& text);
  // A number's integer value (toward zero), held within 64 bits.
  static int64_t integerValue(double number);
  // The range message for the limits, localized or as written.
  static pf::String rangeMessage(int32_t min, int32_t max, bool localized);
  // Shows a modal alert with the message, through the runtime's user agent.
  static void showAlert(const pf::String& message);
  // The icon the range alert carries outside the application (inside the
  // add-in): "Refloom.icns" of the bundle holding this code. The window
  // layer's alert shows it once it has icons; questions to the agent have none.
  static std::optional<std::filesystem::path> alertIcon();
};
