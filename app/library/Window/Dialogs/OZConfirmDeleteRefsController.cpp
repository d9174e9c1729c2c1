/*
 * Asks a yes-or-no or save question in an alert and records the answer along with the suppression
 * box. The constructor splits the prompt into question and detail, and doModal picks the buttons
 * by kind, turns the answer into the two result flags and then stores the setting. The flags mean
 * something only after doModal has returned.
 */
#include "app/library/Window/Dialogs/OZConfirmDeleteRefsController.h"

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/ConfirmationSettings.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Button.h"

namespace {

pf::String localizedDeleteRefsText(const char* english) {
  return Common::localized(english);
}

}  // namespace

OZConfirmDeleteRefsController::OZConfirmDeleteRefsController(std::int32_t kind,
                                                             const pf::String& prompt)
    : m_type(kind) {
  setPrompt(prompt);
}

OZConfirmDeleteRefsController::~OZConfirmDeleteRefsController() = default;

// Kinds 2 and 7 share one setting, so suppressing either save question suppresses both. Kind 4
// falls to the default and has none.
std::string OZConfirmDeleteRefsController::prefKeyForKind(std::int32_t kind) {
  switch (kind) {
    case 0:
      return ConfirmationSettings::kShowDeleteDialog;
    case 1:
      return ConfirmationSettings::kShowDeleteGroupDialog;
    case 2:
    case 7:
      return ConfirmationSettings::kShowSaveDialog;
    case 3:
      return ConfirmationSettings::kShowDeleteFromDialog;
    case 5:
      return ConfirmationSettings::kShowFindFullTextDialog;
    case 6:
      return ConfirmationSettings::kShowDeleteGroupSet;
    default:
      return {};
  }
}

void OZConfirmDeleteRefsController::setPrompt(const pf::String& prompt) {
  const std::u16string& units = prompt.units();
  const std::size_t split = units.find(u"\r\r");
  // Only the first "\r\r" splits: "A\r\rB\r\rC" gives the question "A" and the detail "B\r\rC".
  // Without one, m_message keeps its value.
  if (split == std::u16string::npos) {
    m_text = prompt;
    return;
  }
  m_text = pf::String(units.substr(0, split));
  m_message = pf::String(units.substr(split + 2));
}

bool OZConfirmDeleteRefsController::doModal(pf::Window*) {
  pf::Ref<pf::Object> keep(this);
  auto alert = pf::make<pf::Alert>();
  alert->setMessageText(m_text);
  alert->setInformativeText(m_message);
  const bool save = m_type == 2 || m_type == 7;
  (void)alert->addButtonWithTitle(localizedDeleteRefsText(save ? "Save" : "Yes"));
  (void)alert->addButtonWithTitle(localizedDeleteRefsText(save ? "Don't Save" : "No"));
  if (m_type == 2) (void)alert->addButtonWithTitle(localizedDeleteRefsText("Cancel"));
  alert->setShowsSuppressionButton(true);
  // Answers count up from 1000 in the order the buttons were added, so with kind 2 Save is 1000,
  // Don't Save 1001 and Cancel 1002.
  const long answer = alert->runModal();
  if (save) {
    // Don't Save goes on without saving; only Cancel stops.
    m_userSaveRef = answer == 1000;
    m_userCancelled = answer == 1002;
  } else {
    m_userCancelled = answer != 1000;
  }
  // Comes after the flags are set, because updatePreferences writes nothing for a cancelled
  // question.
  updatePreferences(alert->suppressionButton()->state() != 0);
  return !m_userCancelled;
}

void OZConfirmDeleteRefsController::updatePreferences(bool suppress) {
  const std::string key = prefKeyForKind(m_type);
  if (m_userCancelled || key.empty()) return;
  // The one typed store every caller reads; no text form is written any more.
  (void)ConfirmationSettings::setShow(key, !suppress);
}
