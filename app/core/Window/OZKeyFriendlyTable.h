#pragma once

#include <optional>

#include "pf/Event.h"
#include "pf/ui/TableView.h"

// What a key-friendly table asks its delegate; nullopt: not implemented.
class OZKeyFriendlyTableDelegate {
 public:
  virtual ~OZKeyFriendlyTableDelegate() = default;
  virtual std::optional<bool> tableView_shouldHandleKeyDown(pf::TableView&, const pf::Event&) {
    return std::nullopt;
  }
  virtual void tableView_didHandleKeyDown(pf::TableView&, const pf::Event&) {}
  virtual std::optional<bool> tableView_shouldHandleKeyUp(pf::TableView&, const pf::Event&) {
    return std::nullopt;
  }
  virtual void tableView_didHandleKeyUp(pf::TableView&, const pf::Event&) {}
};

// A table that handles only navigation keys itself (Tab, Home, End, the other function
// keys) and leaves character keys to its delegate, which does type-to-select and its own
// key commands in tableView_didHandleKeyDown.
class OZKeyFriendlyTable : public pf::TableView {
 public:
  static constexpr char16_t kHomeKey = 0xF729;
  static constexpr char16_t kEndKey = 0xF72B;
  static constexpr unsigned kTabKeyCode = 48;

  using pf::TableView::TableView;

  void keyDown(const pf::Event& e) override;
  void keyUp(const pf::Event& e) override;
  void carefulKeyDown(const pf::Event& e);

 private:
  OZKeyFriendlyTableDelegate* keyDelegate() const;
};
