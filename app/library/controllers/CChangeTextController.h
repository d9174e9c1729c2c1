#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "HVServices/Types.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "foundation/Common/CStyledString.h"

// A change-text request (BusMsg::kChangeText). It owns its replacement from the
// moment it is read off the bus.
struct ChangeTextRequest {
  static constexpr std::int64_t kCode = Controller::BusMsg::kChangeText;
  HVServices::FieldID field = 0;  // 0 any field, 1 the reference type
  std::wstring fieldName;
  bool matchCase = false;
  bool matchWords = false;
  bool retainCaps = false;
  std::wstring find;
  std::unique_ptr<CStyledString> replacement;
  HVServices::ReferenceTypeID oldType = 0;
  HVServices::ReferenceTypeID newType = 0;

  // Nine parameters and the sender; nothing otherwise (the replacement freed).
  static std::optional<ChangeTextRequest> Unpack(const Controller::ParameterVector& p);
  // The parameters the dialog sends: the two texts by address (they must
  // outlive the call) and the replacement handed over.
  Controller::ParameterVector Pack();

  // Replaces every match in one value; the number of replacements.
  std::int64_t ReplaceIn(CStyledString& value) const;
  bool Matches(const std::wstring& text) const;
};

// The library sub-controller behind Change Text (MenuId::kEditChangeText): find a text in one
// field, or any field, of the shown references and replace it, or change the
// reference type of the shown references of one type. One engine transaction.
class CChangeTextController : public CLibraryCoreController {
 public:
  void Initialize(const DatabasePtr& database) override;
  bool IsMenuHandled(std::int64_t menuId) override;
  bool IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                     std::int64_t& menuCode) override;
  void Menu(std::int64_t menuId, bool focus) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;

 protected:
  HVServices::HVResult _do_change_text(const ChangeTextRequest& request);
  bool _show_text_warning(const ChangeTextRequest& request, std::int64_t shown, std::int64_t found);
  void _show_text_summary(std::int64_t found, std::int64_t changes);
};
