#pragma once

#include <string>
#include <vector>

#include "formats/wt/Citation.h"
#include "formats/wt/FormatResult.h"
#include "mfc/CString.h"
#include "pf/MethodTable.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"
#include "pf/ui/ViewController.h"
#include "wordaddin/dialogs/ModalDialog.h"

namespace pf {
class NibRegistry;
}

namespace CocoaDialogs {

// A push button with a pull-down arrow at its right end: a press on the arrow (its 24
// right-most points) opens the menu of the pop-up kept there, a press elsewhere presses the
// button. The pop-up is named after the button ("insert.menu").
class SplitButton : public pf::Button {
 public:
  static constexpr double kArrowWidth = 24;
  SplitButton(pf::Rect frame, const pf::String& title);
  pf::PopUpButton* popupButtonCell() const { return m_popupButtonCell.get(); }
  // The menu's items after the title item, each with its own action.
  void addMenuItem(const pf::String& title, pf::Object* target, const char* action);
  void setSplitEnabled(bool enabled);
  void awakeFromNib() override;
  void mouseDown(const pf::Event& e) override;

 private:
  pf::Weak<pf::PopUpButton> m_popupButtonCell;
};

// The warning of a retracted reference in the find dialog's details: its reasons and the
// notice's link.
class RetractionMessageBox : public pf::ViewController {
 public:
  static constexpr const char* kNibName = "RetractionMessageBox";
  RetractionMessageBox();
  pf::TextView* retractionReasonsView() const { return m_retractionReasonsView.get(); }
  void setRetractionReasonsView(pf::TextView* view) {
    m_retractionReasonsView = pf::Weak<pf::TextView>(view);
  }
  void viewDidLoad() override;

 private:
  pf::Weak<pf::TextView> m_retractionReasonsView;
};

// "This reference has been retracted." in bold, the reasons (one a line), and "Read more" as
// a link to the notice when there is one.
pf::Ref<pf::AttributedString> formattedRetractionWarning(const CString& reasons,
                                                         const CString& link);
// Replaces every "[text|url]" of the text by the text linked to the url, keeping the text's
// attributes; anything else stays as it is.
pf::Ref<pf::AttributedString> encodeURL(const pf::AttributedString& text);
// A text linked to an address: link colour, underlined.
pf::Ref<pf::AttributedString> hyperlinkFromString(const pf::AttributedString& text,
                                                  const std::string& url);

void RegisterRetractionNibs(pf::NibRegistry& nibs);

}  // namespace CocoaDialogs
