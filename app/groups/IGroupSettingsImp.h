/*
 * Presents one row of the groups pane as an object with typed getters over the controller's
 * untyped replies. Simple getters are defined here and compare or forward the number from ask,
 * while text getters go through askText. The row is fixed when CreateInstance makes the object,
 * and nothing is cached, so a getter reflects the controller's state at the moment of the call.
 */
#pragma once

#include <cstdint>
#include <string>

#include "Ovalith/CBaseObject.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/IGroupSettings.h"

namespace Controller {
class CGeneralController;

namespace PrivateToControllerImplementations {

// The settings of one groups-pane row: each question is the controller's row property
// request (part, sub-part, kind).
class IGroupSettingsImp : public IGroupSettings {
 public:
  using RowProperty = GroupRowProperty;

  // Null without a controller; the caller takes the first reference.
  static Ovalith::CBaseObject<IGroupSettingsImp>* CreateInstance(std::int64_t part,
                                                                 std::int64_t subPart,
                                                                 CGeneralController* controller);

  bool GetLabel(std::wstring& label) noexcept override;
  bool GetDimensions(std::int64_t& width, std::int64_t& height) noexcept override;
  bool GetPartCodes(std::int64_t& part, std::int64_t& subPart) noexcept override;
  std::int64_t GetResourceID(std::int64_t kind, std::int64_t small) noexcept override;
  // No display string is offered for any kind, and the caller's string is left untouched.
  bool GetDisplayString(std::int64_t, std::wstring&) noexcept override { return false; }
  // Any nonzero reply counts as yes, negative values included.
  bool IsBolded() noexcept override { return ask(RowProperty::kBold) != 0; }
  bool IsCollapsed() noexcept override { return ask(RowProperty::kCollapsed) != 0; }
  bool IsHidden() noexcept override { return ask(RowProperty::kVisible) != 0; }
  bool IsHierarchical() noexcept override { return ask(RowProperty::kHierarchical) != 0; }
  std::int32_t GetCount() noexcept override;
  std::int64_t GetIndent() noexcept override { return ask(RowProperty::kIndent); }
  bool GetID(std::string& id) noexcept override;
  // Asks for the small icon; -1 is the reply that stands for no icon.
  bool HasIcon() noexcept override { return GetResourceID(0, 1) != -1; }
  std::int64_t GetType() noexcept override { return ask(RowProperty::kGroupType); }
  bool IsRenameTarget() noexcept override { return ask(RowProperty::kRenameTarget) != 0; }
  bool GetIconFileType(std::wstring& type) noexcept override {
    return askText(RowProperty::kIconFileType, type);
  }
  bool HasSeparator(bool& bottom) noexcept override;
  bool GetHotSpotImage(std::wstring& image) noexcept override {
    return askText(RowProperty::kHotSpotImage, image);
  }
  bool HasHotSpot() noexcept override;
  std::int32_t GetGroupSetGroupCount() noexcept override;

  // Takes the text object the controller appended behind the three parameters.
  bool _extract_string(ParameterVector& params, std::wstring& text);

 protected:
  // Protected so that objects come from CreateInstance, which refuses a null controller; the
  // getters use the pointer without testing it.
  IGroupSettingsImp() = default;

 private:
  std::int64_t ask(RowProperty kind);
  bool askText(RowProperty kind, std::wstring& text);

  // Holds part, sub-part and the kind of the latest question. The first two stay as set at
  // creation; ask overwrites the third, so one question must finish before another starts.
  ParameterVector m_params{0, 0, -1};
  // The controller has to outlive this object, as no reference to it is held.
  CGeneralController* m_controller = nullptr;  // not owned
};

}  // namespace PrivateToControllerImplementations
}  // namespace Controller
