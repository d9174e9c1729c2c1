#pragma once

#include <cstdint>

#include "app/core/Window/FocusBrodcastingTV.h"
#include "pf/Weak.h"
#include "pf/ui/View.h"

namespace pf {
class ScrollView;
}  // namespace pf

class OZRefItemTextField;

// The frame of a single field: it draws the keyboard focus ring around its text field while
// the field has the focus, and a click anywhere in it puts the focus in the field.
class OZRefItemView : public pf::View {
 public:
  // Posted at the end of a live resize by the view whose field the reference window edits.
  static constexpr const char* kResizeDidEnd = "REFLOOM_RESIZEDIDEND";

  explicit OZRefItemView(pf::Rect frame = {});

  void setMyTextField(OZRefItemTextField* field);
  OZRefItemTextField* myTextField() const { return m_myTextField.get(); }
  bool shouldDrawFocusRing() const { return m_shouldDrawFocusRing; }
  void setShouldDrawFocusRing(bool draw);
  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;
  void mouseDown(const pf::Event& e) override;
  void viewDidEndLiveResize() override;
  // The nearest view above this one that is of class T, or null.
  template <class T>
  T* superViewOfClass() const {
    return enclosing<T>();
  }

  std::int32_t myIndex = 0;  // kept for the owner; the view does not use it

 private:
  bool m_shouldDrawFocusRing = false;
  pf::Weak<OZRefItemTextField> m_myTextField;
};

// The text field of an OZRefItemView: gaining the focus scrolls it into view, selects its
// text (not on a click, which places the caret) and turns the frame's focus ring on.
class OZRefItemTextField : public FocusBrodcastingTV {
 public:
  explicit OZRefItemTextField(pf::Rect frame = {});

  void setParentView(OZRefItemView* view);
  OZRefItemView* parentItemView() const { return m_parentItemView.get(); }
  void setScroller(pf::ScrollView* scroller);
  void scrollIntoView();
  void youHaveTheComm(pf::Object* sender);
  // The focus without selecting the text.
  void noSelectBecomeFirstResponder();
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;

 private:
  pf::Weak<OZRefItemView> m_parentItemView;
  pf::Weak<pf::ScrollView> m_myScroller;
  bool m_dontHilight = false;
};
