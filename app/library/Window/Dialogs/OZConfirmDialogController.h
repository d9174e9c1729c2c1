#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"

namespace pf {
class Alert;
class Window;
}  // namespace pf

// A confirmation built from its kind (0-11): message, informative text, buttons and the
// setting that suppresses it come from the kind. Its check box suppresses the kind from
// then on, unless the answer was Cancel. Answers are the classic alert's codes: 1 the
// default button, 0 the alternate, -1 the other.
class OZConfirmDialogController : public pf::Object {
 public:
  static constexpr long kDefaultButton = 1;
  static constexpr long kAlternateButton = 0;
  static constexpr long kOtherButton = -1;
  static constexpr long kNoButton = -255;

  explicit OZConfirmDialogController(std::int32_t kind, bool isSheet = true);
  ~OZConfirmDialogController() override;

  void setTitleText(const pf::String& text) { m_titleText = text; }
  void setMessageText(const pf::String& text) { m_messageText = text; }
  void setInformativeText(const pf::String& text) { m_informativeText = text; }

  std::int32_t kind() const { return m_type; }
  // The kind's setting; empty for a kind without one.
  std::string getPrefKey() const;
  // Whether the kind is to be shown: always without a setting.
  bool getShowDlgPref() const;
  pf::String getMessageText() const;
  pf::String getInformativeText() const;
  pf::String defaultButtonText();
  std::optional<pf::String> alternativeButtonText();
  std::optional<pf::String> otherButtonText();

  // Shows the confirmation (on the window as a sheet, else on its own) and answers the
  // chosen button's code.
  long doModal(pf::Window* window);
  bool isCancel() const { return m_nReturnCode == m_nCancelButtonCode; }
  bool isNo() const { return m_nReturnCode == m_nNoButtonCode; }
  long returnCode() const { return m_nReturnCode; }
  // The alert while it is up (or after), for its check box.
  pf::Alert* alert() const { return m_alert.get(); }

 private:
  std::int32_t m_type;
  long m_nReturnCode = 0;
  long m_nCancelButtonCode = kNoButton;
  long m_nNoButtonCode = kNoButton;
  bool m_bIsSheet;
  pf::String m_titleText;
  pf::String m_messageText;
  pf::String m_informativeText;
  pf::Ref<pf::Alert> m_alert;
};
