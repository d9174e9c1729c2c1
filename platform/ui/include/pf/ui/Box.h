#pragma once

#include "pf/Ref.h"
#include "pf/ui/Color.h"
#include "pf/ui/View.h"

namespace pf {

// A framed area or a separator line. Its border colour is what it draws its frame with.
class Box : public View {
 public:
  enum class BoxType : int { Primary = 0, Separator = 2, Custom = 4 };

  explicit Box(Rect frame = {});

  BoxType boxType() const { return type_; }
  void setBoxType(BoxType t);
  virtual Ref<Color> borderColor() const { return borderColor_; }
  void setBorderColor(const Ref<Color>& c);
  // What a custom box is filled with; none by default.
  Ref<Color> fillColor() const { return fillColor_; }
  void setFillColor(const Ref<Color>& c);

 private:
  BoxType type_ = BoxType::Primary;
  Ref<Color> borderColor_;
  Ref<Color> fillColor_;
};

}  // namespace pf
