#pragma once

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/Button.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Image.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"

// A cell of the groups pane: the group's icon, its name, its count and its hot-spot button.
// The cell draws its fields' texts itself, in the fonts and colours the pane gives them.
class GroupsTableCellView : public pf::View {
 public:
  using pf::View::View;

  pf::TextField* textField() const { return textField_.get(); }
  void setTextField(const pf::Ref<pf::TextField>& f) { textField_ = f; }
  pf::Button* hotSpotButton() const { return hotSpotButton_.get(); }
  void setHotSpotButton(const pf::Ref<pf::Button>& b) { hotSpotButton_ = b; }
  pf::TextField* countTextField() const { return countTextField_.get(); }
  void setCountTextField(const pf::Ref<pf::TextField>& f) { countTextField_ = f; }
  // The icon; none for a cell without an image view.
  bool hasImageView() const { return hasImageView_; }
  void setHasImageView(bool b) { hasImageView_ = b; }
  pf::Image* image() const { return image_.get(); }
  void setImage(const pf::Ref<pf::Image>& image) { image_ = image; }
  // Where the content starts: the constant of the leading edge's constraint.
  double leadingConstraint() const { return leading_; }
  void setLeadingConstraint(double constant) { leading_ = constant; }
  void setNameFont(const pf::Ref<pf::Font>& font) { nameFont_ = font; }
  pf::Font* nameFont() const { return nameFont_.get(); }
  void setNameColor(const pf::Ref<pf::Color>& color) { nameColor_ = color; }
  pf::Color* nameColor() const { return nameColor_.get(); }
  void setCountFont(const pf::Ref<pf::Font>& font) { countFont_ = font; }
  // The accessibility label: the standard one, the cell's text.
  pf::String accessibilityLabel() const;

  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;

 private:
  pf::Ref<pf::TextField> textField_;
  pf::Ref<pf::Button> hotSpotButton_;
  pf::Ref<pf::TextField> countTextField_;
  bool hasImageView_ = false;
  pf::Ref<pf::Image> image_;
  double leading_ = 0;
  pf::Ref<pf::Font> nameFont_;
  pf::Ref<pf::Color> nameColor_;
  pf::Ref<pf::Font> countFont_;
};

// The cell above the first group set: a 1-point line along its top.
class GroupsTableTopBorderCellView : public GroupsTableCellView {
 public:
  using GroupsTableCellView::GroupsTableCellView;
  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;
};

// A separator between rows: a 1-point line across its middle.
class GroupsTableRowSeparatorCellView : public GroupsTableCellView {
 public:
  using GroupsTableCellView::GroupsTableCellView;
  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;
};
