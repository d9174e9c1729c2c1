#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Controllers/IComboSettings.h"
#include "app/core/Controllers/MessageCodes.h"

// One row of a criteria grid: a sub-controller that answers the row's own parts (3 to
// 103). Its type code tells the window side which row view to make.
class CSearchCriteriaRow : public Controller::CGeneralController {
 public:
  virtual std::int64_t GetPartCode() = 0;
  virtual std::int64_t GetPartCount() = 0;
};

// The controller of a criteria grid: stacked rows, each with "+" and "-". It keeps one
// sub-controller per row, decides when rows may come and go, tells the window side which
// rows to add, remove, enable or show, and passes a row's own clicks, menus and messages
// to that row. A concrete grid gives the row limits, makes rows and checks its controls
// after every change.
class CSearchCriteriaController : public Controller::CGeneralController {
 public:
  // Part codes.
  static constexpr std::int64_t kRowPart = 0;
  static constexpr std::int64_t kAddPart = 1;
  static constexpr std::int64_t kRemovePart = 2;
  static constexpr std::int64_t kFirstRowPart = 3;
  static constexpr std::int64_t kLastRowPart = 103;
  static constexpr std::int64_t kAllRows = -8;

  CSearchCriteriaController();
  ~CSearchCriteriaController() override;
  CSearchCriteriaController(const CSearchCriteriaController&) = delete;
  CSearchCriteriaController& operator=(const CSearchCriteriaController&) = delete;

  // The row of a part code, or -1.
  virtual std::int64_t PartCodesToRow(std::int64_t part, std::int64_t subPart);
  virtual bool RowToPartCodes(std::int64_t row, std::int64_t& part, std::int64_t& subPart);
  virtual void RemoveAllRows();
  // Shows the first rows (the grid takes them); the same-type flag announces them as one
  // type.
  virtual bool Initialize(HVServices::IDatabase* database, std::vector<CSearchCriteriaRow*> rows,
                          bool sameType);

  std::size_t RowCount() const { return m_rows.size(); }
  CSearchCriteriaRow* RowAt(std::size_t row) const { return m_rows[row]; }
  HVServices::IDatabase* Database() const { return m_database.get(); }
  std::int32_t MinRows() const { return m_minRows; }
  std::int32_t MaxRows() const { return m_maxRows; }

  bool GetLabel(std::int64_t part, std::int64_t subPart, std::wstring& label) override;
  bool GetSettings(std::int64_t part, std::int64_t subPart, Controller::ISettings** io) override;
  // "+" and "-" add and remove rows; a row's own part goes to the row, and a change it
  // reports (true) is checked.
  bool Click(std::int64_t part, std::int64_t subPart, bool testOnly) override;
  bool DoubleClick(std::int64_t part, std::int64_t subPart, bool flag) override;
  bool RightClick(std::int64_t part, std::int64_t subPart, bool flag) override;
  bool Drag(std::int64_t part, std::int64_t subPart, Controller::IClipSource* source,
            bool flag) override;
  bool Drop(std::int64_t part, std::int64_t subPart, Controller::IClipSource* source,
            bool flag) override;
  bool KeyDown(std::int64_t part, std::int64_t subPart, std::int64_t key) override;
  void Menu(std::int64_t menuId, bool focus) override;
  bool IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                     std::int64_t& state) override;
  bool IsMenuHandled(std::int64_t menuId) override;
  bool DynamicMenu(std::int64_t part, std::int64_t subPart,
                   std::vector<Controller::dynamic_menu_item>& items) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;

  // Adds a row below `row` / removes `row`; with testOnly, only whether it could.
  bool AddRowAfter(std::int64_t row, bool testOnly);
  bool RemoveRow(std::int64_t row, bool testOnly);
  void send_enable_control(std::int64_t part, std::int64_t row, bool enable);
  void send_show_control(std::int64_t part, std::int64_t row, bool show);

 protected:
  virtual bool get_row_limits(std::int32_t& minRows, std::int32_t& maxRows) = 0;
  virtual CSearchCriteriaRow* make_new_row(std::int64_t type) = 0;
  virtual std::int64_t part_code_for_row(std::int64_t row) = 0;
  virtual void validate_control_states(std::int64_t part, std::int64_t row) = 0;

 private:
  bool AddRows(std::vector<CSearchCriteriaRow*>& rows, bool sameType);
  bool IsRow(std::int64_t row) const {
    return row >= 0 && static_cast<std::size_t>(row) < m_rows.size();
  }
  static bool IsRowPart(std::int64_t part) { return part >= kFirstRowPart && part <= kLastRowPart; }
  // The row that message 1626 names, or null.
  CSearchCriteriaRow* FocusedRow();

  std::int32_t m_minRows = 1;
  std::int32_t m_maxRows = 10;
  Ovalith::CBasePtr<HVServices::IDatabase> m_database;
  std::vector<CSearchCriteriaRow*> m_rows;
};

namespace Controller::PrivateToControllerImplementations {

// The settings of the grid's own parts (the row, "+" and "-").
class ISearchCriteriaSettingsImp : public ISettings {
 public:
  // Null without a controller; made with no reference.
  static ISearchCriteriaSettingsImp* CreateInstance(std::int64_t part, std::int64_t subPart,
                                                    CSearchCriteriaController* controller);
  std::int64_t AddRef() noexcept override { return ++m_count; }
  std::int64_t Release() noexcept override;
  bool GetLabel(std::wstring& label) noexcept override;
  bool GetDimensions(std::int64_t& width, std::int64_t& height) noexcept override;
  bool GetPartCodes(std::int64_t& part, std::int64_t& subPart) noexcept override;
  std::int64_t GetResourceID(std::int64_t, std::int64_t) noexcept override { return -1; }
  bool GetDisplayString(std::int64_t, std::wstring&) noexcept override { return false; }

 private:
  ISearchCriteriaSettingsImp(std::int64_t part, std::int64_t subPart,
                             CSearchCriteriaController* controller)
      : m_part(part), m_subPart(subPart), m_controller(controller) {}
  std::int64_t m_part;
  std::int64_t m_subPart;
  CSearchCriteriaController* m_controller;
  std::int64_t m_count = 0;
};

// The settings of a pop-up whose items the controller lists through combo messages.
class IComboSettingsImp : public IComboSettings {
 public:
  static IComboSettingsImp* CreateInstance(std::int64_t part, std::int64_t subPart,
                                           Controller::CGeneralController* controller);
  std::int64_t AddRef() noexcept override { return ++m_count; }
  std::int64_t Release() noexcept override;
  bool GetLabel(std::wstring& label) noexcept override;
  bool GetDimensions(std::int64_t& width, std::int64_t& height) noexcept override;
  bool GetPartCodes(std::int64_t& part, std::int64_t& subPart) noexcept override;
  std::int64_t GetResourceID(std::int64_t flag, std::int64_t) noexcept override;
  bool GetDisplayString(std::int64_t, std::wstring&) noexcept override { return false; }
  std::int64_t GetCount() noexcept override;
  std::int64_t GetIndent(std::int64_t index) noexcept override;
  bool GetName(std::int64_t index, std::wstring& name) noexcept override;
  std::int64_t GetIcon(std::int64_t index) noexcept override;
  bool IsBolded(std::int64_t index) noexcept override;
  bool IsCueText(std::int64_t index) noexcept override { return index == -1; }
  std::int64_t GetSelection() noexcept override;

 private:
  IComboSettingsImp(std::int64_t part, std::int64_t subPart,
                    Controller::CGeneralController* controller)
      : m_subPart(subPart), m_args{part, -1}, m_controller(controller) {}
  std::int64_t Ask(std::int64_t code, std::int64_t index, std::int64_t fallback,
                   std::wstring* name = nullptr) noexcept;
  std::int64_t m_subPart;
  ParameterVector m_args;
  Controller::CGeneralController* m_controller;
  std::int64_t m_count = 0;
};

}  // namespace Controller::PrivateToControllerImplementations
