#pragma once

#include <string>
#include <vector>

#include "pf/MethodTable.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Value.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/Control.h"
#include "pf/ui/Image.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TabView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"

// Controls the dialogs need that the window layer has no single view for, made of its
// views so that the display draws them: a combo box (a field with a list of values), a
// stepper, a picture view, a group of radio buttons, and the tab strip over a tab view.
namespace CocoaDialogs {

// A text field with a list of values beside it: choosing one puts it in the field and sends
// the box's action. The field and the list are named after the box ("fontSize" and
// "fontSize.list").
class ComboBox : public pf::Control {
 public:
  explicit ComboBox(pf::Rect frame = {});
  void setIdentifierForParts(const std::string& identifier);

  void removeAllItems();
  void addItemWithObjectValue(const pf::Value& value);
  long numberOfItems() const { return static_cast<long>(items_.size()); }
  pf::Value itemObjectValueAtIndex(long index) const;
  void selectItemAtIndex(long index);
  long indexOfSelectedItem() const { return selected_; }
  void setNumberOfVisibleItems(long n) { visibleItems_ = n; }
  long numberOfVisibleItems() const { return visibleItems_; }

  pf::String stringValue() const override;
  void setStringValue(const pf::String& s) override;
  void setObjectValue(const pf::Value& value) override;
  int intValue() const;

  pf::TextField& field() const { return *field_; }
  void setEnabled(bool enabled);

  void itemChosen(pf::Object* sender);
  const pf::MethodTable& methods() const override;

 private:
  pf::Ref<pf::TextField> field_;
  pf::Ref<pf::PopUpButton> list_;
  std::vector<pf::Value> items_;
  long selected_ = -1;
  long visibleItems_ = 5;
};

// Up and down arrows that step an integer between a minimum and a maximum, sending the
// action at each step.
class Stepper : public pf::SegmentedControl {
 public:
  explicit Stepper(pf::Rect frame = {});
  double minValue() const { return min_; }
  double maxValue() const { return max_; }
  void setMinValue(double v) { min_ = v; }
  void setMaxValue(double v) { max_ = v; }
  bool autorepeat() const { return autorepeat_; }
  void setAutorepeat(bool b) { autorepeat_ = b; }
  int intValue() const { return value_; }
  void setIntValue(int v);
  // Who hears of each step.
  void setStepTarget(pf::Object* target, const pf::Selector& action);
  void stepped(pf::Object* sender);
  const pf::MethodTable& methods() const override;

 private:
  double min_ = 0, max_ = 100;
  int value_ = 0;
  bool autorepeat_ = false;
  pf::Weak<pf::Object> stepTarget_;
  pf::Selector stepAction_;
};

// Radio buttons one above the other, one of them on: a click on one turns the others off
// and sends the group's action. Each button is named after the group and its row
// ("source.1").
class RadioGroup : public pf::Control {
 public:
  explicit RadioGroup(pf::Rect frame = {});
  // Adds a row of the given height under the last.
  void addRow(const pf::String& title, double height = 22);
  long numberOfRows() const { return static_cast<long>(rows_.size()); }
  pf::Button* cellAtRow(long row) const;
  long selectedRow() const { return selected_; }
  void selectCellAtRow(long row);
  void setIdentifierForParts(const std::string& identifier);
  void setEnabled(bool enabled);

  void rowClicked(pf::Object* sender);
  const pf::MethodTable& methods() const override;

 private:
  std::vector<pf::Ref<pf::Button>> rows_;
  long selected_ = -1;
  double used_ = 0;
};

// A picture, scaled down to fit (never up), centred.
class ImageView : public pf::View {
 public:
  using pf::View::View;
  pf::Image* image() const { return image_.get(); }
  void setImage(const pf::Ref<pf::Image>& image);
  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;

 private:
  pf::Ref<pf::Image> image_;
};

// A tab view with its strip of tab titles above it: a segment per tab (a step "tab TITLE"
// chooses it). The tab items' identifiers stay theirs.
class TabbedView : public pf::View {
 public:
  explicit TabbedView(pf::Rect frame = {});
  pf::TabView& tabView() const { return *tabs_; }
  pf::SegmentedControl& strip() const { return *strip_; }
  void addTab(const std::string& identifier, const pf::String& label,
              const pf::Ref<pf::View>& view);
  void removeTabAtIndex(std::size_t index);
  void selectTabAtIndex(std::size_t index);
  // The strip follows the tab view's items and selection.
  void syncStrip();
  void tabChosen(pf::Object* sender);
  const pf::MethodTable& methods() const override;

 private:
  pf::Ref<pf::SegmentedControl> strip_;
  pf::Ref<pf::TabView> tabs_;
};

}  // namespace CocoaDialogs
