#pragma once

#include <string>
#include <vector>

#include "pf/Ref.h"
#include "pf/Value.h"
#include "pf/ui/Responder.h"

namespace pf {

class View;

// Manages a view, usually built by a nib with the controller as owner. The controller
// keeps the view; the view knows its controller weakly and passes events to it.
class ViewController : public Responder {
 public:
  explicit ViewController(std::string nibName = {});
  ~ViewController() override;

  const std::string& nibName() const { return nibName_; }
  // The view, loading the nib on first use; null when it does not load.
  View* view();
  void setView(const Ref<View>& view);
  bool isViewLoaded() const { return static_cast<bool>(view_); }
  virtual void loadView();
  virtual void viewDidLoad() {}

  const Value& representedObject() const { return represented_; }
  void setRepresentedObject(const Value& v) { represented_ = v; }

  // The view's superview (or its window, for a content view).
  Responder* nextResponder() const override;

  const std::vector<Ref<Object>>& nibObjects() const { return nibObjects_; }

 private:
  std::string nibName_;
  bool loadTried_ = false;
  Ref<View> view_;
  Value represented_;
  std::vector<Ref<Object>> nibObjects_;
};

}  // namespace pf
