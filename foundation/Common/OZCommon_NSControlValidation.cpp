/*
 * Turns a control's text into a number and judges it against limits. The text is read strictly
 * into a double, then cut to a 64-bit integer, and that integer is what gets compared; a failure
 * ends in a modal alert. The functions keep no state, so NumberFieldValidator uses the steps
 * singly while isValueInRange_max runs the whole chain. A separate lookup finds the icon of the
 * bundle this code was loaded from.
 */
#include "foundation/Common/OZCommon_NSControlValidation.h"

#include <dlfcn.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "foundation/Common/TextRule.h"
#include "pf/Bundle.h"
#include "pf/KnownFolder.h"
#include "pf/Question.h"
#include "pf/UserAgent.h"

std::optional<double> OZCommon_NSControlValidation::numberFromText(const pf::String& text) {
  const std::optional<std::string> utf8 = text.utf8();
  if (!utf8 || utf8->empty()) return std::nullopt;
  std::string_view s = *utf8;
  bool negative = false;
  // The sign is taken off here because from_chars refuses a leading "+". A second sign, as in
  // "--5", then fails the digit scan.
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Digits with at most one point and at least one digit; nothing else.
  size_t digits = 0, points = 0;
  // from_chars would also read "1e5", "inf" and "nan"; this scan keeps them out. "5." and ".5"
  // pass.
  for (char c : s) {
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.')
      ++points;
    else
      return std::nullopt;
  }
  if (digits == 0 || points > 1) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range)
    value = std::numeric_limits<double>::infinity();  // far beyond any range
  else if (ec != std::errc() || end != s.data() + s.size())
    return std::nullopt;
  return negative ? -value : value;
}

int64_t OZCommon_NSControlValidation::integerValue(double number) {
  if (std::isnan(number)) return 0;
  // Casting a double beyond the 64-bit range is undefined, so both ends are cut off just short of
  // 2^63, about 9.22e18. Infinity lands here too; 12.9 goes on to the cast and gives 12.
  if (number >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (number <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(number);
}

std::optional<double> OZCommon_NSControlValidation::validatedNumber(
    const NumberTextControl& control) {
  return numberFromText(control.stringValue());
}

pf::String OZCommon_NSControlValidation::rangeMessage(int32_t min, int32_t max, bool localized) {
  std::string pattern = kRangeMessage;
  // The English pattern is also the lookup key. A translation must keep two %d places, for min and
  // then max.
  if (localized) pattern = Common::LocalizedText(kRangeMessage);
  return pf::String::format(pf::String::literal(pattern), min, max);
}

void OZCommon_NSControlValidation::showAlert(const pf::String& message) {
  pf::Question q;
  q.kind = pf::Question::Kind::Alert;
  q.messageText = message.displayUtf8();
  q.buttons = {{"OK", pf::AlertFirstButtonReturn, "\r", true}};
  q.style = 0;
  q.defaultResponse = pf::AlertFirstButtonReturn;
  q.cancelResponse = pf::AlertFirstButtonReturn;
  (void)pf::UserAgent::current().ask(q);
}

std::optional<std::filesystem::path> OZCommon_NSControlValidation::alertIcon() {
  auto main = pf::Bundle::mainBundle();
  const std::string identifier =
      main ? main->infoValue("CFBundleIdentifier").stringValue() : std::string();
  if (identifier == kApplicationIdentifier) return std::nullopt;
  // The bundle holding this code: the main one for a program, the folder of
  // the shared object for a plug-in such as the add-in.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&OZCommon_NSControlValidation::alertIcon), &info) == 0 ||
      !info.dli_fname)
    return std::nullopt;
  const std::filesystem::path object = std::filesystem::weakly_canonical(info.dli_fname);
  const auto exe = pf::KnownFolder::executable();
  // Both paths are made canonical first, so a symbolic link or a relative name does not make the
  // program look like a plug-in.
  pf::Ref<pf::Bundle> holder = exe && std::filesystem::weakly_canonical(*exe) == object
                                   ? main
                                   : pf::Bundle::withPath(object.parent_path());
  if (!holder) return std::nullopt;
  return holder->pathForResource("Refloom", "icns");
}

bool OZCommon_NSControlValidation::isValueInRange_max(const NumberTextControl& control, int32_t min,
                                                      int32_t max) {
  if (const auto number = validatedNumber(control)) {
    const int64_t value = integerValue(*number);
    if (value >= min && value <= max) return true;
  }
  // Reached by empty or non-numeric text as well as by a number outside the limits.
  showAlert(rangeMessage(min, max, true));
  return false;
}
