#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pf/String.h"

namespace HVServices {
class IGroupSetCallback;
}

namespace Refloom {

// What the engine's UI services reach in the subsystems above the core: each subsystem
// fills its entries when the program registers it. An empty entry is a part the program
// does not have: the operation then answers as when that part has nothing to give.
struct UIServicesParts {
  // The current runtime's parts.
  static UIServicesParts& shared();

  // --- library files: the CRC-32 of a file; nothing when it cannot be read.
  std::function<std::optional<std::uint32_t>(const std::string& utf8Path)> computeChecksum;

  // --- groups: hands a group set's callback to the group controller; false when refused.
  std::function<bool(const char* groupSetId, HVServices::IGroupSetCallback* callback)>
      registerGroupSetCallback;

  // --- output styles
  // The file of a style name; nothing when no style has that name.
  std::function<std::optional<std::wstring>(const std::wstring& styleName)> resolveStylePath;
  // Loads the user's styles folder and reads the style's information; false when it cannot.
  std::function<bool(const std::wstring& stylePath)> readStyleInfo;
  // Loads the user's styles folder; each cached style's name and third text, in the cache's
  // order.
  std::function<std::vector<std::pair<std::wstring, std::wstring>>()> styleList;
  std::function<std::vector<pf::String>()> styleFavorites;
  std::function<void(const pf::String& name)> addStyleToFavorites;
  // The current output style's name; empty when none.
  std::function<std::wstring()> currentStyleName;
};

}  // namespace Refloom
