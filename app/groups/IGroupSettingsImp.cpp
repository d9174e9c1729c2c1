/*
 * Answers questions about one groups-pane row by sending the controller a message and translating
 * its reply. Numbers come back as the message's result; texts come back as an object appended to
 * the shared parameter vector, which askText collects through _extract_string. That object must be
 * taken before the next question, because ask cuts the vector back to three entries.
 */
#include "app/groups/IGroupSettingsImp.h"

#include "HVServices/IWideString.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Controllers/MessageCodes.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

namespace Controller::PrivateToControllerImplementations {

Ovalith::CBaseObject<IGroupSettingsImp>* IGroupSettingsImp::CreateInstance(
    std::int64_t part, std::int64_t subPart, CGeneralController* controller) {
  if (!controller) return nullptr;
  auto* made = new Ovalith::CBaseObject<IGroupSettingsImp>();
  made->m_params = {part, subPart, -1};
  made->m_controller = controller;
  return made;
}

// Turns an exception into 0, since the noexcept getters above it could not let one through.
std::int64_t IGroupSettingsImp::ask(RowProperty kind) {
  try {
    m_params.resize(3);
    m_params[2] = static_cast<std::int64_t>(kind);
    return m_controller->AcceptMessage(WindowMsg::kGroupRowProperty, &m_params);
  } catch (...) {
    Common::LogCaughtOnce();
    return 0;
  }
}

// Attach takes over the reference that came with the message, so the object is released on return.
// The entry is erased before the null test, which leaves three parameters whether or not there was
// a text.
bool IGroupSettingsImp::_extract_string(ParameterVector& params, std::wstring& text) {
  if (params.size() < 4) return false;
  Ovalith::CBasePtr<HVServices::IWideString> object;
  object.Attach(Wire::Pointer<HVServices::IWideString>(params[3]));
  params.erase(params.begin() + 3);
  if (!object) return false;
  text = object->c_str() ? object->c_str() : L"";
  return true;
}

bool IGroupSettingsImp::askText(RowProperty kind, std::wstring& text) {
  // The reply -100 announces an appended text; on any other reply `text` keeps its old content.
  if (ask(kind) != -100) return false;
  return _extract_string(m_params, text);
}

bool IGroupSettingsImp::GetLabel(std::wstring& label) noexcept {
  try {
    return m_controller->GetLabel(m_params[0], m_params[1], label);
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}

// Reports success even if a question failed; the size concerned is then 0.
bool IGroupSettingsImp::GetDimensions(std::int64_t& width, std::int64_t& height) noexcept {
  width = ask(RowProperty::kWidth);
  height = ask(RowProperty::kHeight);
  return true;
}

bool IGroupSettingsImp::GetPartCodes(std::int64_t& part, std::int64_t& subPart) noexcept {
  part = m_params[0];
  subPart = m_params[1];
  return true;
}

std::int64_t IGroupSettingsImp::GetResourceID(std::int64_t kind, std::int64_t small) noexcept {
  if (kind != 0) return -1;
  return ask(small != 0 ? RowProperty::kSmallIcon : RowProperty::kLargeIcon);
}

std::int32_t IGroupSettingsImp::GetCount() noexcept {
  const std::int64_t count = ask(RowProperty::kReferenceCount);
  // The replies -3 and -2 are not counts and are reported as 0.
  return count == -3 || count == -2 ? 0 : static_cast<std::int32_t>(count);
}

std::int32_t IGroupSettingsImp::GetGroupSetGroupCount() noexcept {
  const std::int64_t count = ask(RowProperty::kSetGroupCount);
  return count == -3 || count == -2 ? 0 : static_cast<std::int32_t>(count);
}

bool IGroupSettingsImp::GetID(std::string& id) noexcept {
  std::wstring text;
  if (!askText(RowProperty::kIdText, text)) return false;
  id = pf::wideToUtf8Replacing(text);
  return true;
}

bool IGroupSettingsImp::HasSeparator(bool& bottom) noexcept {
  std::wstring text;
  if (!askText(RowProperty::kSeparator, text)) return false;
  // The result says whether a text came at all, and `bottom` depends on its first character: "1"
  // gives true, "0" or an empty text gives false.
  bottom = !text.empty() && text[0] != L'0';
  return true;
}

bool IGroupSettingsImp::HasHotSpot() noexcept {
  std::wstring image;
  // The image name is fetched just to see whether there is one; an empty name still counts.
  return GetHotSpotImage(image);
}

}  // namespace Controller::PrivateToControllerImplementations
