#pragma once

#include "app/references/Window/Fields/OZRefItemCell.h"

// A text row whose editor makes links of the URLs in its text; every text field of a
// reference is shown in one.
class OZRefLinksCell : public OZRefItemCell {
 public:
  using OZRefItemCell::OZRefItemCell;
  void setAttributedContents(const pf::AttributedString& contents) override;

 protected:
  pf::Ref<OZRefAutoCompleteText> makeEditor(pf::Rect frame) override;
};
