#pragma once

#include <cstdint>
#include <string>

#include "pf/Event.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/Color.h"
#include "pf/ui/Control.h"

namespace pf {

class Image;

// Button kinds, with the platform's numbers.
enum class ButtonType : int {
  MomentaryLight = 0,
  PushOnPushOff = 1,
  Toggle = 2,
  Switch = 3,  // check box
  Radio = 4,
  MomentaryChange = 5,
  OnOff = 6,
  MomentaryPushIn = 7,
};

// Button states.
enum ControlState : int { MixedState = -1, OffState = 0, OnState = 1 };

// A push button, check box or radio button. A click flips the state of the kinds that
// keep one, then sends the action.
class Button : public Control {
 public:
  explicit Button(Rect frame = {}, const String& title = {});
  ~Button() override;

  const String& title() const { return title_; }
  void setTitle(const String& title);
  const String& alternateTitle() const { return alternateTitle_; }
  void setAlternateTitle(const String& title) { alternateTitle_ = title; }

  ButtonType buttonType() const { return type_; }
  void setButtonType(ButtonType t) { type_ = t; }
  int state() const { return state_; }
  void setState(int state);
  bool allowsMixedState() const { return allowsMixed_; }
  void setAllowsMixedState(bool b) { allowsMixed_ = b; }
  // The state a click moves to.
  int nextState() const;

  // "\r" makes the window's default button, "\x1b" the cancel button.
  const std::u16string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(std::u16string k) { keyEquivalent_ = std::move(k); }
  std::uint64_t keyEquivalentModifierMask() const { return keyMask_; }
  void setKeyEquivalentModifierMask(std::uint64_t m) { keyMask_ = m; }

  Image* image() const { return image_.get(); }
  void setImage(const Ref<Image>& image);
  // The image shown while the button is on (or pressed).
  Image* alternateImage() const { return alternateImage_.get(); }
  void setAlternateImage(const Ref<Image>& image);
  bool isBordered() const { return bordered_; }
  void setBordered(bool b) { bordered_ = b; }
  // The colour of the title while the button is enabled (a link's colour); none: the
  // controls' text colour.
  Color* contentTintColor() const { return tint_.get(); }
  void setContentTintColor(const Ref<Color>& color) { tint_ = color; }

  // As wide as its title in the system font plus the bezel's margins (12 points a side
  // with a border, 2 without).
  void sizeToFit() override;
  void performClick(Object* sender = nullptr) override;
  bool performKeyEquivalent(const Event& e) override;
  bool acceptsFirstResponder() const override { return isEnabled(); }
  void mouseDown(const Event& e) override;
  void keyDown(const Event& e) override;

 private:
  String title_;
  String alternateTitle_;
  ButtonType type_ = ButtonType::MomentaryPushIn;
  int state_ = OffState;
  bool allowsMixed_ = false;
  std::u16string keyEquivalent_;
  std::uint64_t keyMask_ = 0;
  Ref<Image> image_;
  Ref<Image> alternateImage_;
  Ref<Color> tint_;
  bool bordered_ = true;
};

}  // namespace pf
