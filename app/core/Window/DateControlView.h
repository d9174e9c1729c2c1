#pragma once

#include <optional>

#include "pf/Notification.h"
#include "pf/Weak.h"
#include "pf/ui/DatePicker.h"
#include "pf/ui/TextView.h"

// What the end of an in-place date edit tells the table or control that started it, as
// a field editor's end of editing would; nullopt: not implemented.
class DateEditingDelegate {
 public:
  virtual ~DateEditingDelegate() = default;
  virtual std::optional<bool> textShouldEndEditing(pf::TextView& editor) { return std::nullopt; }
  virtual void textDidEndEditing(const pf::Notification& n) {}
};

// The date picker laid over a date cell while it is edited. When it gives up the focus it
// writes its text into the field editor the table prepared and reports the end of editing
// exactly as that field editor would, so the table commits through its text path.
class DateControlView : public pf::DatePicker {
 public:
  static constexpr const char* kTextDidEndEditing = "NSTextDidEndEditingNotification";

  explicit DateControlView(pf::Rect frame = {});

  pf::Object* textDelegate() const { return m_textDelegate.get(); }
  void setTextDelegate(pf::Object* d) { m_textDelegate = pf::Weak<pf::Object>(d); }
  pf::TextView* textStandin() const { return m_textStandin.get(); }
  void setTextStandin(pf::TextView* t) { m_textStandin = pf::Weak<pf::TextView>(t); }

  bool resignFirstResponder() override;

 private:
  pf::Weak<pf::Object> m_textDelegate;
  pf::Weak<pf::TextView> m_textStandin;
};
