#pragma once

#include <vector>

#include "app/pdfview/Window/PDFDisplayController.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"

namespace Refloom {

// The small modal windows the PDF menu commands open. Each keeps the pane controller it acts
// on; every way out closes the window and ends its modal run.
class PDFToolbarDialog : public pf::Object {
 public:
  ~PDFToolbarDialog() override;
  pf::Window* window() const { return m_window.get(); }
  // Runs the window modally until a button ends it.
  long runModal();
  // Closes without acting.
  void OnClose(pf::Object* sender);

 protected:
  explicit PDFToolbarDialog(const char* title, double width);
  pf::Ref<pf::Button> addButton(const char* title, const char* action, double x);
  void finish();

  pf::Ref<pf::Window> m_window;
  pf::Ref<PDFDisplayController> m_displayController;
};

// Find: Next and Previous search the document from the selection; the dialog stays open.
class PDFFindDialogController : public PDFToolbarDialog {
 public:
  PDFFindDialogController();
  void initDialog_text(PDFDisplayController* controller, const pf::String& text);
  // Next and Previous are enabled exactly while the field holds text.
  void textDidChange();
  void onNextButton(pf::Object* sender);
  void onPrevButton(pf::Object* sender);
  pf::String getSearchFieldStringValue() const { return m_searchField->stringValue(); }
  pf::Window* findWindow() const { return window(); }
  pf::TextField* searchField() const { return m_searchField.get(); }
  pf::Button* nextButton() const { return m_nextButton.get(); }
  pf::Button* prevButton() const { return m_prevButton.get(); }
  const pf::MethodTable& methods() const override;

 private:
  pf::Ref<pf::TextField> m_searchField;
  pf::Ref<pf::Button> m_nextButton;
  pf::Ref<pf::Button> m_prevButton;
};

// Zoom: a percentage chosen from its steps (or typed) is applied at OK.
class PDFZoomDialogController : public PDFToolbarDialog {
 public:
  PDFZoomDialogController();
  void setZoomVector();
  void loadZoomMenu();
  void initDialog_zoom(PDFDisplayController* controller, double percent);
  void OnOK(pf::Object* sender);
  pf::Window* zoomWindow() const { return window(); }
  pf::PopUpButton* zoomMenu() const { return m_zoomMenu.get(); }
  const std::vector<int>& zoomSteps() const { return m_vZoom; }
  const pf::MethodTable& methods() const override;

 private:
  pf::Ref<pf::PopUpButton> m_zoomMenu;
  int m_actualZoom = 100;
  std::vector<int> m_vZoom;
};

// Go to page: the typed page is shown at OK (a page outside the document does nothing).
class PDFGoToDialogController : public PDFToolbarDialog {
 public:
  PDFGoToDialogController();
  void initDialog_startPage(PDFDisplayController* controller, int page);
  void OnOK(pf::Object* sender);
  pf::Window* gotoWindow() const { return window(); }
  pf::TextField* gotoField() const { return m_gotoField.get(); }
  const pf::MethodTable& methods() const override;

 private:
  pf::Ref<pf::TextField> m_gotoField;
};

}  // namespace Refloom
