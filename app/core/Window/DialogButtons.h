#pragma once

#include "pf/Geometry.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/View.h"

// Makes the buttons of a dialog that a nib builds: each made by the nib, titled, sending
// its action to the dialog's controller and placed in a view. Most dialogs put their
// buttons in one row at the foot: a button there is given by its left edge, and by its
// width where it differs from the row's.
class DialogButtons {
 public:
  // Buttons for target's actions placed in `in`; none places them where the caller says.
  DialogButtons(pf::NibContext& nib, pf::Object& target, pf::View* in)
      : nib_(&nib), target_(&target), in_(in) {}

  // The same maker for a row (the buttons' bottom edge, height and width), placing in
  // another view, making buttons of another kind (a toggle, a check box, a radio button) or
  // giving them an autoresizing mask.
  DialogButtons inRow(double y, double height, double width) const;
  DialogButtons placedIn(pf::View& in) const;
  DialogButtons ofType(pf::ButtonType type) const;
  DialogButtons resizing(unsigned autoresizingMask) const;

  // An empty action leaves the button without one: a check box read through its outlet.
  // A key equivalent: u"\r" for the default button, u"\x1b" for Cancel.
  pf::Ref<pf::Button> operator()(pf::Rect frame, const pf::String& title, const char* action,
                                 const char16_t* keyEquivalent = nullptr) const;
  // In the row, at x.
  pf::Ref<pf::Button> operator()(double x, const pf::String& title, const char* action,
                                 const char16_t* keyEquivalent = nullptr) const {
    return (*this)(pf::Rect(x, row_.minY(), row_.width(), row_.height()), title, action,
                   keyEquivalent);
  }
  // In the row, at x and of its own width.
  pf::Ref<pf::Button> operator()(double x, double width, const pf::String& title,
                                 const char* action,
                                 const char16_t* keyEquivalent = nullptr) const {
    return (*this)(pf::Rect(x, row_.minY(), width, row_.height()), title, action, keyEquivalent);
  }

 private:
  pf::NibContext* nib_;
  pf::Object* target_;
  pf::View* in_;
  pf::Rect row_;
  pf::ButtonType type_ = pf::ButtonType::MomentaryPushIn;
  unsigned autoresizingMask_ = 0;
  bool resizes_ = false;
};
