#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/MessageCodes.h"

namespace Controller {

// Select a row of the groups pane; -1 selects none.
struct ReorientSelectedRowMsg {
  static constexpr std::int64_t kCode = WindowMsg::kReorientSelectedRow;
  std::int64_t row = -1;
  bool flag = true;
  ParameterVector Pack() const { return {row, flag ? 1 : 0}; }
  static std::optional<ReorientSelectedRowMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2) return std::nullopt;
    return ReorientSelectedRowMsg{(*v)[0], (*v)[1] != 0};
  }
};

// Rows of a set were inserted (delta > 0) or removed (delta < 0) from the first
// row; -1 for the first row means just after the heading; 0 makes the pane reload.
struct PartSizeChangedMsg {
  static constexpr std::int64_t kCode = WindowMsg::kPartSizeChanged;
  std::int64_t part = 0;
  std::int64_t delta = 0;
  std::int64_t firstRow = -1;
  ParameterVector Pack() const { return {part, delta, firstRow}; }
  static std::optional<PartSizeChangedMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 3) return std::nullopt;
    return PartSizeChangedMsg{(*v)[0], (*v)[1], (*v)[2]};
  }
};

// The pane writes the id of the group the current tab shows into the lent string.
struct GetDisplayedGroupMsg {
  static constexpr std::int64_t kCode = WindowMsg::kGetDisplayedGroup;
  std::string* id = nullptr;  // lent for the call
  ParameterVector Pack() const { return {Wire::Word(id)}; }
  static std::optional<GetDisplayedGroupMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty()) return std::nullopt;
    return GetDisplayedGroupMsg{Wire::Pointer<std::string>((*v)[0])};
  }
};

}  // namespace Controller
