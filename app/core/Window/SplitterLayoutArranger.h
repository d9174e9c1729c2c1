#pragma once

#include <string>
#include <vector>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Value.h"
#include "pf/Weak.h"
#include "pf/ui/SplitView.h"

class SplitterLayoutManager;

// Records and gives back the divider positions of one split view under a key: the far edge
// of each pane along the split axis, truncated to a whole number; the last is recorded but
// never applied.
class SplitterLayoutArranger : public pf::Object {
 public:
  pf::SplitView* splitter() const { return splitter_.get(); }
  void setSplitter(pf::SplitView* v) { splitter_ = pf::Weak<pf::SplitView>(v); }
  // The manager or director it registers with.
  void setManager(pf::Object* manager) { manager_ = pf::Weak<pf::Object>(manager); }
  const std::string& key() const { return key_; }
  void setKey(std::string key) { key_ = std::move(key); }

  // Registers with its manager, when it has one.
  void awakeFromNib();
  // {key: [edges]}, or none without a key or a split view.
  pf::Value layout() const;
  void setLayout(const pf::Value& layout);

  // A layout-sizes dictionary of these arrangers (those with a key and a split view).
  static pf::Value layoutSizesOf(const std::vector<pf::Ref<SplitterLayoutArranger>>& arrangers);
  static void applyLayoutSizes(const std::vector<pf::Ref<SplitterLayoutArranger>>& arrangers,
                               const pf::Value& sizes);

 private:
  pf::Weak<pf::SplitView> splitter_;
  pf::Weak<pf::Object> manager_;
  std::string key_;
};
