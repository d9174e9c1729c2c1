#pragma once

#include <optional>

#include "pf/String.h"

// A plain modal alert: the title, the message shown exactly as given (per-cent signs
// included) and up to three buttons; with no titles it has one, "OK". Answers 1 for the
// default button, 0 for the alternate, -1 for the other.
long OZBasicAlert(const pf::String& title, const pf::String& message,
                  const std::optional<pf::String>& defaultButton,
                  const std::optional<pf::String>& alternateButton,
                  const std::optional<pf::String>& otherButton);
