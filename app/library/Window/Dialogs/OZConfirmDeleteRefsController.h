#pragma once

#include <cstdint>
#include <string>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"

namespace pf {
class Alert;
class Window;
}  // namespace pf

// The confirmations that ask before deleting references or groups (kinds 0, 1, 3, 6), before
// dropping a reference's edits (2 with Cancel, 7 without) and before Find Full Text (5). The
// prompt's first paragraph (up to the first "\r\r") is the question, the rest its detail.
// The do-not-show-again box writes the kind's setting, unless the user cancelled.
class OZConfirmDeleteRefsController : public pf::Object {
 public:
  OZConfirmDeleteRefsController(std::int32_t kind, const pf::String& prompt);
  ~OZConfirmDeleteRefsController() override;

  // The setting a kind writes; empty for kinds without one.
  static std::string prefKeyForKind(std::int32_t kind);
  void setPrompt(const pf::String& prompt);
  const pf::String& promptText() const { return m_text; }
  const pf::String& messageText() const { return m_message; }

  // Shows the question on the window; false when the user answered No or Cancel.
  bool doModal(pf::Window* window);
  bool userCancelled() const { return m_userCancelled; }
  // For the save questions: whether the user chose to save.
  bool saveReference() const { return m_userSaveRef; }

 private:
  void updatePreferences(bool suppress);

  std::int32_t m_type;
  pf::String m_text;
  pf::String m_message;
  bool m_userCancelled = false;
  bool m_userSaveRef = false;
};
