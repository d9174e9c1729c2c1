/*
 * Collects the text lines of one sync status report and derives the report's status from which
 * lines arrive. SetDisplayString fills the map and moves the status; the getters then hand the
 * lines, the status and its picture to the view. Labels, lines and pictures are given out only
 * when the object was created for kPart.
 */
#include "app/library/controllers/sync/ISyncSettingsImp.h"

#include <new>

#include "foundation/Common/CaughtFailure.h"

namespace Controller::PrivateToControllerImplementations {

ISyncSettingsImp* ISyncSettingsImp::CreateInstance(std::int64_t part) noexcept {
  return new (std::nothrow) ISyncSettingsImp(part);
}

bool ISyncSettingsImp::GetLabel(std::wstring& label) noexcept {
  if (m_part != kPart) return false;
  label = L"Sync Status";
  return true;
}

bool ISyncSettingsImp::GetDimensions(std::int64_t& width, std::int64_t& height) noexcept {
  width = height = 0;
  return true;
}

bool ISyncSettingsImp::GetPartCodes(std::int64_t& part, std::int64_t& status) noexcept {
  part = m_part;
  status = m_status;
  return true;
}

std::int64_t ISyncSettingsImp::GetResourceID(std::int64_t kind, std::int64_t) noexcept {
  // The range check keeps the sum within the four pictures: a failed report (2) gives 1116 + 2 =
  // 1118.
  if (kind == kPictureKind && m_part == kPart && m_status >= kStatusFilled &&
      m_status <= kStatusEmpty)
    return kPictureBase + m_status;
  return -1;
}

bool ISyncSettingsImp::GetDisplayString(std::int64_t item, std::wstring& text) noexcept {
  if (m_part != kPart) return false;
  auto it = m_strings.find(item);
  if (it == m_strings.end()) return false;
  try {
    text = it->second;
  } catch (...) {
    // Out of memory for the copy: the line reads as missing.
    Common::LogCaught();
    return false;
  }
  return true;
}

// A limit outranks an error in either order of arrival, and an ordinary line only lifts an empty
// report to filled, so it can't hide a failure.
bool ISyncSettingsImp::SetDisplayString(std::int64_t item, const std::wstring& text) {
  if (!m_strings.emplace(item, text).second) return false;
  if (item == kSyncInfoErrorCode) {
    if (m_status != kStatusLimited) m_status = kStatusFailed;
  } else if (item == kSyncInfoLimitError) {
    m_status = kStatusLimited;
  } else if (m_status == kStatusEmpty) {
    m_status = kStatusFilled;
  }
  return true;
}

}  // namespace Controller::PrivateToControllerImplementations
