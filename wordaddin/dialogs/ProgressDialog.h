#pragma once

#include "pf/MethodTable.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Application.h"
#include "pf/ui/WindowController.h"

namespace pf {
class NibRegistry;
class ProgressIndicator;
class TextField;
}  // namespace pf

namespace CocoaDialogs {

// The progress window of a long operation: a bar, a status line and Cancel. It shows only
// once the operation turns out slow (more than 2 seconds gone, or that many projected), as
// a modal session that each pump runs once.
class ProgressDialogController : public pf::WindowController {
 public:
  static constexpr long kContinue = -1002;
  static constexpr long kCancelled = -1001;

  ProgressDialogController();
  // Null when the window does not load.
  static pf::Ref<ProgressDialogController> create();

  // Shows the window when the operation has been slow.
  void autoShowWindow();
  // Lets pending work run; whether the operation may go on.
  bool pumpMessages();
  bool update(double value);
  bool increment();
  void setStatus(const pf::String& status);
  void setRange_max(double minimum, double maximum);
  void setIndeterminate(bool on);
  void showWindow(pf::Object* sender = nullptr) override;
  void hideWindow();
  void destroyWindow();
  void OnCancel(pf::Object* sender);
  const pf::MethodTable& methods() const override;

  pf::ProgressIndicator* progressIndicator() const { return m_progressIndicator.get(); }
  pf::TextField* statusTextField() const { return m_statusTextField.get(); }
  long modalResponse() const { return m_modalResponse; }

  pf::Weak<pf::ProgressIndicator> m_progressIndicator;
  pf::Weak<pf::TextField> m_statusTextField;

 private:
  pf::ModalSession m_session;
  long m_modalResponse = kContinue;
  double m_start = 0;  // monotonic seconds
};

void RegisterProgressNibs(pf::NibRegistry& nibs);

}  // namespace CocoaDialogs
