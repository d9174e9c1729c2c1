#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Ovalith/CBaseObject.h"
#include "app/core/Controllers/ILibrarySettings.h"

namespace Controller::PrivateToControllerImplementations {

// The codes of a part of the library window.
struct _libpart {
  std::int64_t part = 0;
  std::int64_t subPart = 0;
};

// The settings a library controller hands to the window side for one part of its window:
// the part's codes and the display strings its creator filled in.
class ILibrarySettingsImp : public Ovalith::CBaseObject<ILibrarySettings> {
 public:
  // A new object with a count of 0; null when memory runs out.
  static ILibrarySettingsImp* CreateInstance(const _libpart& codes) noexcept;

  bool GetLabel(std::wstring& label) noexcept override;
  bool GetDimensions(std::int64_t& width, std::int64_t& height) noexcept override;
  bool GetPartCodes(std::int64_t& part, std::int64_t& subPart) noexcept override;
  std::int64_t GetResourceID(std::int64_t first, std::int64_t second) noexcept override;
  bool GetDisplayString(std::int64_t id, std::wstring& text) noexcept override;

  // Stores the text of an id that has none yet; an id keeps its first text (false).
  bool SetDisplayString(std::int64_t id, const std::wstring& text) noexcept;

 protected:
  explicit ILibrarySettingsImp(const _libpart& codes) : m_codes(codes) {}

 private:
  _libpart m_codes;
  std::map<std::int64_t, std::wstring> m_strings;
};

}  // namespace Controller::PrivateToControllerImplementations
