/*
 * Answers the questions about one window part from two things the object holds: the codes given at
 * creation and a map of strings by id. Strings go in through SetDisplayString and come out through
 * GetDisplayString, while label, dimensions and resource id are refused with fixed answers. The
 * methods are noexcept, so exceptions from the map or a string copy are logged and become false.
 */
#include "app/core/Controllers/ILibrarySettingsImp.h"

#include <new>

#include "foundation/Common/CaughtFailure.h"

namespace Controller::PrivateToControllerImplementations {

ILibrarySettingsImp* ILibrarySettingsImp::CreateInstance(const _libpart& codes) noexcept {
  return new (std::nothrow) ILibrarySettingsImp(codes);
}

bool ILibrarySettingsImp::GetLabel(std::wstring&) noexcept {
  return false;
}

bool ILibrarySettingsImp::GetDimensions(std::int64_t&, std::int64_t&) noexcept {
  return false;
}

bool ILibrarySettingsImp::GetPartCodes(std::int64_t& part, std::int64_t& subPart) noexcept {
  part = m_codes.part;
  subPart = m_codes.subPart;
  return true;
}

std::int64_t ILibrarySettingsImp::GetResourceID(std::int64_t, std::int64_t) noexcept {
  return -1;
}

bool ILibrarySettingsImp::GetDisplayString(std::int64_t id, std::wstring& text) noexcept {
  try {
    auto it = m_strings.find(id);
    if (it == m_strings.end()) return false;
    text = it->second;
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool ILibrarySettingsImp::SetDisplayString(std::int64_t id, const std::wstring& text) noexcept {
  try {
    // emplace leaves an existing entry alone and reports that in second: storing "A" and then "B"
    // under id 5 keeps "A" and answers false the second time.
    return m_strings.emplace(id, text).second;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

}  // namespace Controller::PrivateToControllerImplementations
