/*
 * Shows an alert whose texts, buttons and setting come from a table indexed by kind, and
 * translates the pressed button into a return code. Texts set by the caller take precedence over
 * the table's. While doModal adds the buttons, the button text methods also record which codes
 * mean Cancel and No, and isCancel and isNo compare the return code with those. The suppression
 * setting is therefore written last, once the answer is known not to be Cancel.
 */
#include "app/library/Window/Dialogs/OZConfirmDialogController.h"

#include <vector>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/ConfirmationSettings.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Button.h"
#include "pf/ui/Panel.h"

namespace {

// One row of the table. A null message or informative text means the kind has none of its own, a
// null button is left out, and a null key means no setting. cancelCode and noCode name the return
// code of the button with that meaning, or kNone when no button has it.
struct ConfirmKind {
  const char* message;
  const char* informative;
  const char* defaultButton;
  const char* alternateButton;
  const char* otherButton;
  long cancelCode;
  long noCode;
  const char* key;
};

constexpr long kNone = OZConfirmDialogController::kNoButton;
constexpr const char* kUndoneText = "This action cannot be undone.";
constexpr const char* kSaveMessage = "Save changes to record?";
constexpr const char* kSaveInformative = "If you don't save, your changes will be lost.";

// The position is the kind, so rows must not be reordered. Meaning and position are separate: in
// kind 2 Cancel is the alternate button (0) and Don't Save the other (-1), while in kind 10 No is
// the default button, so its noCode is 1.
const ConfirmKind kConfirmKinds[] = {
    {nullptr, kUndoneText, "Delete", "Cancel", nullptr, 0, kNone,
     ConfirmationSettings::kShowDeleteDialog},
    {nullptr, kUndoneText, "Delete", "Cancel", nullptr, 0, kNone,
     ConfirmationSettings::kShowDeleteGroupDialog},
    {kSaveMessage, kSaveInformative, "Save", "Cancel", "Don't Save", 0, -1,
     ConfirmationSettings::kShowSaveDialog},
    {nullptr, kUndoneText, "Delete", "Cancel", nullptr, 0, kNone,
     ConfirmationSettings::kShowDeleteFromDialog},
    {nullptr, nullptr, "OK", nullptr, nullptr, kNone, kNone, nullptr},
    {"Full text will be downloaded in the background.  Do you wish to continue?",
     "This may slow down the performance of other activities.\n\n"
     "We recommend you select a wide range of records.\n\n"
     "Success of finding full text files depends on access to on-line sources.",
     "Continue", "Cancel", nullptr, 0, kNone, ConfirmationSettings::kShowFindFullTextDialog},
    {nullptr, nullptr, "OK", nullptr, nullptr, kNone, kNone, nullptr},
    {kSaveMessage, kSaveInformative, "Save", "Don't Save", nullptr, kNone, 0,
     ConfirmationSettings::kShowSaveDialog},
    {nullptr, nullptr, "OK", nullptr, nullptr, kNone, kNone, nullptr},
    {nullptr, nullptr, "OK", nullptr, nullptr, kNone, kNone, nullptr},
    {"Are you sure you want to update all fields?",
     "You have made changes to the reference.  Updating all fields may overwrite some of "
     "those changes.",
     "No", "Yes", nullptr, kNone, 1, ConfirmationSettings::kShowRecordUpdateUpdateAllFieldsDialog},
    {"All selected references are up to date.", "Check back later for more updates.", "OK", nullptr,
     nullptr, kNone, kNone, ConfirmationSettings::kShowRecordUpdateNoUpdateDialog},
};

// Gives null for a kind outside the table, negative ones included, so callers test the result
// before using it.
const ConfirmKind* confirmKind(std::int32_t kind) {
  if (kind < 0 || kind >= static_cast<std::int32_t>(std::size(kConfirmKinds))) return nullptr;
  return &kConfirmKinds[kind];
}

pf::String localizedConfirmText(const char* english) {
  return Common::localized(english);
}

}  // namespace

OZConfirmDialogController::OZConfirmDialogController(std::int32_t kind, bool isSheet)
    : m_type(kind), m_bIsSheet(isSheet) {}

OZConfirmDialogController::~OZConfirmDialogController() = default;

std::string OZConfirmDialogController::getPrefKey() const {
  const ConfirmKind* k = confirmKind(m_type);
  return k && k->key ? std::string(k->key) : std::string();
}

bool OZConfirmDialogController::getShowDlgPref() const {
  return ConfirmationSettings::shouldShow(getPrefKey());
}

pf::String OZConfirmDialogController::getMessageText() const {
  // An empty text counts as not set, so a caller cannot blank out the kind's message with one.
  if (!m_messageText.empty()) return m_messageText;
  const ConfirmKind* k = confirmKind(m_type);
  return localizedConfirmText(k ? k->message : nullptr);
}

pf::String OZConfirmDialogController::getInformativeText() const {
  if (!m_informativeText.empty()) return m_informativeText;
  const ConfirmKind* k = confirmKind(m_type);
  return localizedConfirmText(k ? k->informative : nullptr);
}

pf::String OZConfirmDialogController::defaultButtonText() {
  const ConfirmKind* k = confirmKind(m_type);
  return localizedConfirmText(k && k->defaultButton ? k->defaultButton : "OK");
}

// Besides giving the text this stores the Cancel and No codes, so it has to run before isCancel or
// isNo is asked. A kind with a single button leaves both at kNoButton, which no button returns.
std::optional<pf::String> OZConfirmDialogController::alternativeButtonText() {
  const ConfirmKind* k = confirmKind(m_type);
  if (!k || !k->alternateButton) return std::nullopt;
  // The special codes are known once the buttons are.
  m_nCancelButtonCode = k->cancelCode;
  m_nNoButtonCode = k->noCode;
  return localizedConfirmText(k->alternateButton);
}

std::optional<pf::String> OZConfirmDialogController::otherButtonText() {
  const ConfirmKind* k = confirmKind(m_type);
  if (!k || !k->otherButton) return std::nullopt;
  m_nCancelButtonCode = k->cancelCode;
  m_nNoButtonCode = k->noCode;
  return localizedConfirmText(k->otherButton);
}

long OZConfirmDialogController::doModal(pf::Window*) {
  pf::Ref<pf::Object> keep(this);
  m_alert = pf::make<pf::Alert>();
  m_alert->setMessageText(getMessageText());
  // Shown as it is: a percent sign in it stays one.
  m_alert->setInformativeText(getInformativeText());
  // Grows in step with the buttons, so a button's position in the alert is also the position of
  // its code.
  std::vector<long> codes{kDefaultButton};
  (void)m_alert->addButtonWithTitle(defaultButtonText());
  if (std::optional<pf::String> alternate = alternativeButtonText()) {
    (void)m_alert->addButtonWithTitle(*alternate);
    codes.push_back(kAlternateButton);
  }
  if (std::optional<pf::String> other = otherButtonText()) {
    (void)m_alert->addButtonWithTitle(*other);
    codes.push_back(kOtherButton);
  }
  m_alert->setShowsSuppressionButton(true);
  if (!m_bIsSheet && !m_titleText.empty()) m_alert->window().setTitle(m_titleText);
  // Headless, a sheet and an alert of its own are asked the same way.
  const long response = m_alert->runModal() - 1000;
  // In kind 2 the third button answers 1002, which gives position 2 and the code -1, so isNo is
  // true. A response outside the list counts as the default button.
  m_nReturnCode = response >= 0 && response < static_cast<long>(codes.size())
                      ? codes[static_cast<std::size_t>(response)]
                      : kDefaultButton;
  const std::string key = getPrefKey();
  // A ticked box stores false, so the kind is no longer shown; an unticked one stores true.
  if (!isCancel() && !key.empty())
    (void)ConfirmationSettings::setShow(key, m_alert->suppressionButton()->state() == 0);
  return m_nReturnCode;
}
