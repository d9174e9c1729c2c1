#pragma once

#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"
#include "pf/ui/ViewController.h"

// The collapsible warning above a reference reported as retracted: a disclosure button
// shows or hides the body with the retraction reasons. The reference panel sets the text.
class RetractionWatchWarningViewController : public pf::ViewController {
 public:
  RetractionWatchWarningViewController() = default;

  // The warning as its interface builds it: the disclosure button, and the body holding
  // the message text inside a scroll view.
  void loadView() override;
  // Takes the message out of its scroll view, drops its line padding and collapses.
  void viewDidLoad() override;

  void setCollapsed(bool collapsed);
  bool isCollapsed() const;
  // Off collapses, on expands.
  void toggleRetractionReasons(pf::Object* sender);

  pf::TextView* retractionMessage() const { return retractionMessage_.get(); }
  void setRetractionMessage(pf::TextView* v) { retractionMessage_ = pf::Weak<pf::TextView>(v); }
  pf::View* body() const { return body_.get(); }
  void setBody(pf::View* v) { body_ = pf::Weak<pf::View>(v); }
  pf::Button* disclosureButton() const { return disclosure_.get(); }

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  pf::Weak<pf::TextView> retractionMessage_;
  pf::Weak<pf::View> body_;
  pf::Weak<pf::Button> disclosure_;
};
