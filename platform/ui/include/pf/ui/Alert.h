#pragma once

#include <optional>
#include <vector>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"

namespace pf {

class Button;
class Image;
class Panel;
class View;

// Alert styles, with the platform's numbers.
enum class AlertStyle : int { Warning = 0, Informational = 1, Critical = 2 };

// A modal alert: a message, an informative text, a style, an optional accessory view and
// up to three (or more) buttons. The first button is the default (Return); one titled
// "Cancel" answers Escape. Running it puts the question to the runtime's user agent.
class Alert : public Object {
 public:
  Alert();
  ~Alert() override;

  const String& messageText() const { return message_; }
  void setMessageText(const String& s) { message_ = s; }
  const String& informativeText() const { return informative_; }
  void setInformativeText(const String& s) { informative_ = s; }
  AlertStyle alertStyle() const { return style_; }
  void setAlertStyle(AlertStyle s) { style_ = s; }
  Image* icon() const { return icon_.get(); }
  void setIcon(const Ref<Image>& icon);

  // The n-th button added answers 1000 + n (its tag).
  Ref<Button> addButtonWithTitle(const String& title);
  const std::vector<Ref<Button>>& buttons() const { return buttons_; }

  View* accessoryView() const { return accessory_.get(); }
  void setAccessoryView(const Ref<View>& view);
  bool showsSuppressionButton() const { return showsSuppression_; }
  void setShowsSuppressionButton(bool b) { showsSuppression_ = b; }
  // The check box shown under the text when asked for.
  Button* suppressionButton();

  // The window that shows the alert (for a renderer, and for the modal stack).
  Panel& window();

  // Asks the user agent and answers the chosen button's code (1000, 1001, ...). With no
  // button added the alert shows one, "OK". An answer that names no button of the alert
  // is reported as a platform fault and taken as the default button.
  [[nodiscard]] long runModal();

  // The classic alert panel: a title, a message shown as it is, and a default (1),
  // alternate (0) and other (-1) button; a missing default button is "OK", missing others
  // are not shown.
  [[nodiscard]] static long runClassicPanel(const String& title, const String& message,
                                            const std::optional<String>& defaultButton,
                                            const std::optional<String>& alternateButton,
                                            const std::optional<String>& otherButton);

 private:
  void layout();

  String message_;
  String informative_;
  AlertStyle style_ = AlertStyle::Warning;
  Ref<Image> icon_;
  std::vector<Ref<Button>> buttons_;
  Ref<View> accessory_;
  bool showsSuppression_ = false;
  Ref<Button> suppression_;
  Ref<Panel> window_;
};

}  // namespace pf
