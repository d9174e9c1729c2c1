#pragma once

#include <optional>

#include "app/core/Window/TitledTextView.h"
#include "pf/Ref.h"

class ContainerController;

// One row of a container column: the view of a row template (menus, a rich text field and
// add and remove buttons) with no title and no text of its own. It draws a sunken bezel
// round its field, or a focus ring while the field has the keyboard.
class ContainerView : public TitledTextView {
 public:
  static constexpr double kInset = 1.0;
  static constexpr double kFieldTop = 5.0;
  static constexpr double kBezelOutset = 3.0;
  static constexpr const char* kNibError = "Error loading Nib for row template!";

  using TitledTextView::TitledTextView;

  void initWithFrame() override;
  // The template's view, with this row as its controller's container; none (logged) when
  // the template gives no view.
  pf::Ref<pf::View> makeContentViewWithFrame(pf::Rect frame) override;
  ContainerController* controller() const { return m_controller.get(); }

  // A container row has no title and no text of its own.
  void setAttributedTitle(const pf::AttributedString&) override {}
  void setAttributedContents(const pf::AttributedString&) override {}
  std::optional<pf::String> getTitle() const { return std::nullopt; }
  pf::AttributedString* getAttributedTitle() const { return nullptr; }
  pf::AttributedString* getAttributedContents() const override { return nullptr; }
  pf::AttributedString* getMutableAttributedContents() const { return nullptr; }

  void setInset() override;
  // The row is as tall as its field plus its margins; the field sits 5 points down.
  void adjustContentsFrame() override;
  void subviewResized() override;
  void subviewBecameFR() override;
  void subviewResignedFR() override;
  void select() override;
  void selectAndHighlight() override;
  template <class T>
  T* superViewOfClass() const {
    return enclosing<T>();
  }
  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;
  // The rectangle the bezel or the focus ring goes round, in the row's coordinates.
  pf::Rect fieldFrameInRow() const;

 private:
  pf::View* field() const;

  pf::Ref<ContainerController> m_controller;
};
