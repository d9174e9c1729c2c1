#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "HVServices/Types.h"
#include "app/core/Common/Text/TextCase.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "foundation/Common/CStyledString.h"

// A change request (BusMsg::kChangeFields): one field of every shown reference.
// The request owns its text from the moment it is read off the bus, so a
// refused request frees it too.
struct ChangeFieldsRequest {
  static constexpr std::int64_t kCode = Controller::BusMsg::kChangeFields;
  enum Operation : std::int32_t {
    kInsertAfter = 0,
    kInsertBefore = 1,
    kReplace = 2,
    kClear = 3,
    kChangeCase = 4
  };
  HVServices::FieldID field = 0;
  std::int32_t operation = kInsertAfter;
  Ovalith::TextCases textCase = Ovalith::kCaseUnchanged;
  bool spaceBefore = false;
  bool spaceAfter = false;
  std::unique_ptr<CStyledString> text;

  // Takes the parameters (six, the sender seventh); nothing when they are
  // not a change request, the text freed all the same.
  static std::optional<ChangeFieldsRequest> Unpack(const Controller::ParameterVector& p);
  // The parameters a dialog sends; the text's ownership goes with them.
  Controller::ParameterVector Pack();
  // The new value of a field.
  CStyledString Apply(const CStyledString& field) const;
};

// A move or copy request (BusMsg::kMoveFields): the text of one field into another.
struct MoveFieldsRequest {
  static constexpr std::int64_t kCode = Controller::BusMsg::kMoveFields;
  enum Position : std::int32_t { kAfter = 0, kBefore = 1, kReplace = 2 };
  HVServices::FieldID source = 0;
  HVServices::FieldID destination = 0;
  std::int32_t position = kAfter;
  bool copy = false;
  bool skipEmptySources = false;

  static std::optional<MoveFieldsRequest> Unpack(const Controller::ParameterVector& p);
  Controller::ParameterVector Pack() const;
  // Changes the two fields; false when the record is left alone.
  bool Apply(CStyledString& sourceField, CStyledString& destinationField) const;
};

// The library sub-controller behind Change and Move Fields (MenuId::kChangeAndMoveFields): one
// field of every shown reference is changed in one pass, or one field's text
// is moved or copied into another. Each request is one engine transaction.
class CChangeMoveFieldsController : public CLibraryCoreController {
 public:
  void Initialize(const DatabasePtr& database) override;
  bool IsMenuHandled(std::int64_t menuId) override;
  bool IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                     std::int64_t& menuCode) override;
  void Menu(std::int64_t menuId, bool focus) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;

  // The summary of a finished request; empty when the string lacks a placeholder.
  std::wstring SummaryText(std::int64_t changed, std::int64_t total);

 protected:
  std::int64_t _do_change_fields(const ChangeFieldsRequest& request);
  std::int64_t _do_move_fields(const MoveFieldsRequest& request);
  bool _show_change_warning(const ChangeFieldsRequest& request, std::int64_t count);
  bool _show_move_warning(const MoveFieldsRequest& request, std::int64_t count);
  void _show_change_move_summary(std::int64_t changed, std::int64_t total);
  std::wstring _field_name(const char* listName, HVServices::FieldID field);
  void _redisplay(HVServices::IRecordList* shown);
};
