#pragma once

#include "pf/ui/ToolbarItem.h"

// A toolbar item that validates itself also when it shows a custom view: the "View"
// segments, the always-enabled "Layout" item, and others by asking their target.
class OZValidatingToolbarItem : public pf::ToolbarItem {
 public:
  using pf::ToolbarItem::ToolbarItem;

  void validate() override;
};
