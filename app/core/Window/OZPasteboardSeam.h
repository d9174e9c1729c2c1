#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "pf/Ref.h"

namespace pf {
class Pasteboard;
}

// Where the editable grids and the summary windows put the text they copy, and the grids
// read the rows they paste: a declare-and-write function and a read function over (type,
// bytes). Unless another is given it is the general pasteboard, so rows copied here paste
// into other windows and text copied elsewhere pastes here.
struct OZPasteboardSeam {
  // The same type as pf::Pasteboard::kStringType: tab-separated rows as UTF-8 text.
  static constexpr const char* kPlainTextType = "text/plain;charset=utf-8";
  using Items = std::map<std::string, std::string>;

  // Replaces the pasteboard's contents with these items.
  std::function<void(const Items&)> write;
  // The bytes of one type, or nothing.
  std::function<std::optional<std::string>(const std::string& type)> read;

  // The one used unless another is given: the current runtime's general pasteboard.
  static std::shared_ptr<OZPasteboardSeam> general();
  // Another in its place (null: the general pasteboard again).
  static void setGeneral(std::shared_ptr<OZPasteboardSeam> pasteboard);
  // The items go to and come from this pasteboard.
  static std::shared_ptr<OZPasteboardSeam> over(const pf::Ref<pf::Pasteboard>& pasteboard);
  // A pasteboard kept in memory.
  static std::shared_ptr<OZPasteboardSeam> inMemory();
};
