#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Common/SetSearch/CSetSearchQuery.h"
#include "app/core/Controllers/CSearchCriteriaController.h"
#include "app/core/Controllers/IComboSettings.h"

namespace Controller {

// The settings of a groups pop-up: a combo whose items are groups under the headings of
// their group sets.
class IGroupsComboSettings : public IComboSettings {
 public:
  virtual bool GetID(std::int64_t index, std::string& id) noexcept = 0;
  virtual bool GetSet(std::int64_t index, std::wstring& name) noexcept = 0;
  virtual bool HasGroupSet(std::int64_t index) noexcept = 0;
};

}  // namespace Controller

// The groups a Create-from-groups row offers: custom and smart groups, set by set in the
// pane's name order, and the heading of each set at the index of its first group.
struct _grouplistcache {
  std::vector<std::wstring> names;
  std::vector<Ovalith::CBasePtr<HVServices::IGroup>> groups;
  std::map<std::int64_t, std::wstring> set_titles;
};

// One row of the Create-from-groups grid: a Boolean pop-up (part 3) and a groups pop-up
// (part 4). Its window-side requests go to the grid controller that owns it.
class CCreateFromGroupsRow : public CSearchCriteriaRow {
 public:
  static constexpr std::int32_t kNoOperator = 20005;

  CCreateFromGroupsRow(Controller::CGeneralController* owner, _grouplistcache* cache);

  // The row's choice; the found index of the group (0 for an empty id, -1 when the group
  // is not offered).
  std::int64_t Initialize(std::int32_t op, const std::string& groupID);
  std::int32_t Operator() const { return m_operator; }
  std::int64_t GroupIndex() const { return m_group_index; }

  std::int64_t GetPartCode() override { return 0; }
  std::int64_t GetPartCount() override { return 2; }
  bool GetLabel(std::int64_t part, std::int64_t subPart, std::wstring& label) override;
  bool GetSettings(std::int64_t part, std::int64_t subPart, Controller::ISettings** io) override;
  bool Click(std::int64_t part, std::int64_t subPart, bool testOnly) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;
  void Menu(std::int64_t, bool) override {}
  bool IsMenuEnabled(std::int64_t, bool, std::wstring&, std::int64_t&) override { return false; }
  bool IsMenuHandled(std::int64_t) override { return false; }
  bool DynamicMenu(std::int64_t, std::int64_t,
                   std::vector<Controller::dynamic_menu_item>&) override {
    return false;
  }
  bool DoubleClick(std::int64_t, std::int64_t, bool) override { return false; }
  bool RightClick(std::int64_t, std::int64_t, bool) override { return false; }
  bool Drag(std::int64_t, std::int64_t, Controller::IClipSource*, bool) override { return false; }
  bool Drop(std::int64_t, std::int64_t, Controller::IClipSource*, bool) override { return false; }
  bool KeyDown(std::int64_t, std::int64_t, std::int64_t) override { return false; }

  // The owner's window side.
  bool GetPreference(std::int64_t id, std::wstring& v) override;
  bool GetPreference(std::int64_t id, bool& v) override;
  bool GetPreference(std::int64_t id, std::int64_t& v) override;
  bool SetPreference(std::int64_t id, const std::wstring& v) override;
  bool SetPreference(std::int64_t id, bool v) override;
  bool SetPreference(std::int64_t id, std::int64_t v) override;
  using CSearchCriteriaRow::DisplayError;
  using CSearchCriteriaRow::DisplayMessage;
  using CSearchCriteriaRow::DisplayWarning;
  bool DisplayError(const std::wstring& text, std::int32_t& result, std::int32_t type) override;
  bool DisplayMessage(const std::wstring& text, std::int32_t& result, std::int32_t type) override;
  bool DisplayWarning(const std::wstring& text, std::int32_t& result, std::int32_t type) override;
  bool DisplayErrorCustom(const std::wstring& text, std::int32_t& result,
                          const std::vector<std::wstring>& titles) override;
  bool DisplayMessageCustom(const std::wstring& text, std::int32_t& result,
                            const std::vector<std::wstring>& titles) override;
  bool DisplayWarningCustom(const std::wstring& text, std::int32_t& result,
                            const std::vector<std::wstring>& titles) override;
  bool LoadString(std::int64_t id, std::wstring& text) override;
  std::int64_t Message(std::int64_t code, Controller::ParameterVector* params, bool defer) override;
  std::int64_t GetBroadcaster() override;
  void LaunchURL(const std::wstring& url) override;
  std::int64_t ConvertMenuID(std::uint64_t action) override;
  std::wstring GetPlatformResourceID(std::int64_t id) override;

 private:
  bool ValidIndex(std::int64_t index) const {
    return m_cache && index >= 0 && static_cast<std::size_t>(index) < m_cache->names.size();
  }
  std::int64_t _find_id(const std::string& id) const;
  std::int64_t ComboAnswer(std::int64_t code, Controller::ParameterVector& p);

  Controller::CGeneralController* m_owner;
  std::int64_t m_group_index = -1;
  _grouplistcache* m_cache;
  std::int32_t m_operator = kNoOperator;
};

// The controller of the Create-from-groups dialog: a name and 2 to 10 rows, each an
// operator and a group, which confirmed become a set search. The dialog's own parts are
// the name field (104) and its buttons (5000: 0 confirms, 1 cancels).
class CCreateFromGroupsController : public CSearchCriteriaController {
 public:
  static constexpr std::int64_t kNamePart = 104;
  static constexpr std::int64_t kButtonsPart = 5000;
  static constexpr std::int64_t kHandled = 17;

  CCreateFromGroupsController() = default;
  ~CCreateFromGroupsController() override;

  using CSearchCriteriaController::Initialize;
  // Shows the query's rows (or `rows` empty ones, 5 for -1) with the name given, or the
  // default name.
  void Initialize(bool isNew, HVServices::IDatabase* database, const std::wstring* name,
                  const Common::CSetSearchQuery* query, std::int64_t order, std::int64_t rows);
  const _grouplistcache& Groups() const { return m_cache; }
  bool IsNew() const { return m_is_new; }

  bool GetLabel(std::int64_t part, std::int64_t subPart, std::wstring& label) override;
  bool GetSettings(std::int64_t part, std::int64_t subPart, Controller::ISettings** io) override;
  bool Click(std::int64_t part, std::int64_t subPart, bool testOnly) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;

 protected:
  bool get_row_limits(std::int32_t& minRows, std::int32_t& maxRows) override;
  CSearchCriteriaRow* make_new_row(std::int64_t type) override;
  std::int64_t part_code_for_row(std::int64_t) override { return 0; }
  void validate_control_states(std::int64_t part, std::int64_t row) override;

 private:
  void BuildGroupCache();
  // Rows that give a term: an operator and a group.
  std::size_t CompleteRows() const;

  bool m_is_new = false;
  bool m_create_enabled = true;
  std::int64_t m_order = 0;
  std::wstring m_name;
  Ovalith::CBasePtr<HVServices::IGroups> m_groups;
  _grouplistcache m_cache;
};

namespace Controller::PrivateToControllerImplementations {

// The settings of the dialog's name field and buttons.
class ICreateFromGroupsSettingsImp : public ISettings {
 public:
  static ICreateFromGroupsSettingsImp* CreateInstance(std::int64_t part, std::int64_t subPart,
                                                      CCreateFromGroupsController* controller);
  std::int64_t AddRef() noexcept override { return ++m_count; }
  std::int64_t Release() noexcept override;
  bool GetLabel(std::wstring& label) noexcept override;
  bool GetDimensions(std::int64_t& width, std::int64_t& height) noexcept override;
  bool GetPartCodes(std::int64_t& part, std::int64_t& subPart) noexcept override;
  std::int64_t GetResourceID(std::int64_t, std::int64_t) noexcept override { return -1; }
  bool GetDisplayString(std::int64_t, std::wstring&) noexcept override { return false; }

 private:
  ICreateFromGroupsSettingsImp(std::int64_t part, std::int64_t subPart,
                               CCreateFromGroupsController* controller)
      : m_part(part), m_subPart(subPart), m_controller(controller) {}
  std::int64_t m_part;
  std::int64_t m_subPart;
  CCreateFromGroupsController* m_controller;
  std::int64_t m_count = 0;
};

// The settings of a row's groups pop-up: the combo questions through an inner combo
// settings object, and the set headings and group ids through the row's messages.
class IGroupsComboSettingsImp : public IGroupsComboSettings {
 public:
  static IGroupsComboSettingsImp* CreateInstance(std::int64_t part, std::int64_t subPart,
                                                 Controller::CGeneralController* row);
  ~IGroupsComboSettingsImp() override;
  std::int64_t AddRef() noexcept override { return ++m_count; }
  std::int64_t Release() noexcept override;
  bool GetLabel(std::wstring& label) noexcept override { return m_inner->GetLabel(label); }
  bool GetDimensions(std::int64_t& w, std::int64_t& h) noexcept override {
    return m_inner->GetDimensions(w, h);
  }
  bool GetPartCodes(std::int64_t& part, std::int64_t& subPart) noexcept override {
    return m_inner->GetPartCodes(part, subPart);
  }
  std::int64_t GetResourceID(std::int64_t a, std::int64_t b) noexcept override {
    return m_inner->GetResourceID(a, b);
  }
  bool GetDisplayString(std::int64_t id, std::wstring& text) noexcept override {
    return m_inner->GetDisplayString(id, text);
  }
  std::int64_t GetCount() noexcept override { return m_inner->GetCount(); }
  std::int64_t GetIndent(std::int64_t i) noexcept override { return m_inner->GetIndent(i); }
  bool GetName(std::int64_t i, std::wstring& name) noexcept override {
    return m_inner->GetName(i, name);
  }
  std::int64_t GetIcon(std::int64_t i) noexcept override { return m_inner->GetIcon(i); }
  bool IsBolded(std::int64_t i) noexcept override { return m_inner->IsBolded(i); }
  bool IsCueText(std::int64_t i) noexcept override { return m_inner->IsCueText(i); }
  std::int64_t GetSelection() noexcept override { return m_inner->GetSelection(); }
  bool GetID(std::int64_t index, std::string& id) noexcept override;
  bool GetSet(std::int64_t index, std::wstring& name) noexcept override;
  bool HasGroupSet(std::int64_t index) noexcept override;

 private:
  IGroupsComboSettingsImp(std::int64_t part, std::int64_t subPart,
                          Controller::CGeneralController* row, IComboSettings* inner)
      : m_row(row), m_part(part), m_subPart(subPart), m_inner(inner) {}
  std::int64_t Ask(std::int64_t code, std::int64_t index, const void* out) noexcept;
  Controller::CGeneralController* m_row;
  std::int64_t m_part;
  std::int64_t m_subPart;
  IComboSettings* m_inner;  // counted
  std::int64_t m_count = 0;
};

}  // namespace Controller::PrivateToControllerImplementations
