/*
 * Reads and writes one boolean per key in the user defaults, and falls back to asking whenever the
 * stored value gives no clear answer. A read can also write: an older text value goes back through
 * setShow as a boolean.
 */
#include "app/core/Controllers/ConfirmationSettings.h"

#include <optional>
#include <string>

#include "pf/UserDefaults.h"
#include "pf/Value.h"

namespace {

// The older text form; nullopt for a text that is neither.
std::optional<bool> confirmationFromText(const std::string& text) {
  if (text == "T" || text == "1") return true;
  if (text == "F" || text == "0") return false;
  return std::nullopt;
}

}  // namespace

bool ConfirmationSettings::shouldShow(std::string_view key) {
  if (key.empty()) return true;
  pf::UserDefaults& defaults = pf::UserDefaults::standard();
  const std::optional<pf::Value> stored = defaults.objectForKey(key);
  if (!stored) return true;
  if (stored->isBool()) return stored->boolValue(true);
  if (stored->isString()) {
    const std::optional<bool> show = confirmationFromText(stored->stringValue());
    // An unknown text such as "yes" means ask and is left in the store unchanged.
    if (!show) return true;
    // Rewritten once in the one form every caller reads.
    (void)setShow(key, *show);
    // The answer comes from the parsed text, so a failed rewrite does not change it.
    return *show;
  }
  return true;
}

bool ConfirmationSettings::setShow(std::string_view key, bool show) {
  if (key.empty()) return false;
  pf::UserDefaults& defaults = pf::UserDefaults::standard();
  if (!defaults.setBool(key, show).ok()) return false;
  return defaults.synchronize().ok();
}
