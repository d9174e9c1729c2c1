#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/ISettings.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/TextField.h"
#include "pf/ui/WindowController.h"

namespace Controller {
class CBaseController;
class CGeneralController;
}  // namespace Controller

// A small modal window of figures that the library controller's summary sub-controller
// computes: one value field per display string, each with its label, in a fixed order.
// OK closes the window and stops the modal run; Copy puts "label value" lines on the
// pasteboard as plain text.
class OZSummaryWindowController : public pf::WindowController {
 public:
  struct Row {
    std::int64_t number;  // the display string's number
    const char* label;    // the interface file's label text
  };

  ~OZSummaryWindowController() override;

  // Fills the value fields from the display strings; a number without one keeps the
  // interface file's text.
  void awakeFromNib() override;
  void onOK(pf::Object* sender);
  void onCopy(pf::Object* sender);
  // The text Copy puts on the pasteboard.
  pf::String copyText() const;
  // Runs the window modally until it closes; what the library window does.
  void runModal();

  const std::vector<Row>& rows() const { return m_rows; }
  std::vector<pf::Weak<pf::TextField>> valueFields, labelFields;
  Controller::ISettings* settings() const { return m_pInfo.get(); }

 protected:
  // Asks the summary controller (when given) for the settings of the part.
  OZSummaryWindowController(const char* nibName, std::int64_t partCode, std::vector<Row> rows,
                            Controller::CBaseController* summary);
  // The builder of a summary window: label and value fields in the rows' order, OK and Copy.
  static bool buildWindow(pf::NibContext& nib, const char* title, const char* okAction,
                          const char* copyAction);

 private:
  std::vector<Row> m_rows;
  Ovalith::CBasePtr<Controller::ISettings> m_pInfo;
};
