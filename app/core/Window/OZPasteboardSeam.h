#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// Where the editable grids and the summary windows put the text they copy, and the grids
// read the rows they paste: a declare-and-write function and a read function over (type,
// bytes). The program's general pasteboard plugs in here; until then one in-process store
// per runtime stands in.
struct OZPasteboardSeam {
  static constexpr const char* kPlainTextType = "text/plain;charset=utf-8";
  using Items = std::map<std::string, std::string>;

  // Replaces the pasteboard's contents with these items.
  std::function<void(const Items&)> write;
  // The bytes of one type, or nothing.
  std::function<std::optional<std::string>(const std::string& type)> read;

  // The one used unless another is given.
  static std::shared_ptr<OZPasteboardSeam> general();
  static void setGeneral(std::shared_ptr<OZPasteboardSeam> pasteboard);
  // A pasteboard kept in memory.
  static std::shared_ptr<OZPasteboardSeam> inMemory();
};
