#pragma once

#include "app/core/Window/FontBroadcastingTV.h"

// A text view that tells its row when it gains or loses the keyboard focus. Resigning
// first drops the selection to the start, even when the resign is then refused.
class FocusBrodcastingTV : public FontBroadcastingTV {
 public:
  static constexpr const char* kBecameFirstResponder = "NSTextViewBecameFirstResponderNotification";
  static constexpr const char* kResignedFirstResponder =
      "NSTextViewResignedFirstResponderNotification";

  explicit FocusBrodcastingTV(pf::Rect frame = {});

  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  // Printing from inside a field prints the window's document.
  void print(pf::Object* sender);

  const pf::MethodTable& methods() const override;

 protected:
  // What the base class answers; a delegate's refusal is modelled here.
  virtual bool baseResignFirstResponder() { return FontBroadcastingTV::resignFirstResponder(); }
};

// The field editor's text view: it behaves exactly like its base class.
class OZTextView : public FontBroadcastingTV {
 public:
  using FontBroadcastingTV::FontBroadcastingTV;
};
