#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/Types.h"
#include "pf/Ref.h"
#include "pf/ui/Menu.h"
#include "pf/ui/TableView.h"

// A column of the reference list. Its identifier is the decimal text of its field id.
class OZListColumn : public pf::TableColumn {
 public:
  enum class Kind { Text, Icon, Rating };

  OZListColumn(HVServices::FieldID field, double width);

  HVServices::FieldID fieldID() const { return m_field; }
  Kind kind() const { return m_kind; }
  double minWidth() const { return m_minWidth; }
  // 0: no maximum.
  double maxWidth() const { return m_maxWidth; }
  // "NSAscendingSortIndicator", "NSDescendingSortIndicator" or empty.
  const std::string& indicatorImage() const { return m_indicator; }
  void setIndicatorImage(std::string name) { m_indicator = std::move(name); }

 private:
  HVServices::FieldID m_field;
  Kind m_kind;
  double m_minWidth;
  double m_maxWidth;
  std::string m_indicator;
};

// The columns every reference list shows: field ids, headings and widths, kept for every
// library window in the user defaults "displayFields.v16", "displayHeadings.v16" and
// "displaySize.v16". A change of fields is announced as a preference change (flag 0x2).
class OZListColumns {
 public:
  // The spacer column: no field of the engine. Kept in the user defaults, so it cannot change.
  static constexpr HVServices::FieldID kEmptyField = 0x5100;
  static constexpr std::size_t kPositions = 10;
  static constexpr const char* kFieldsKey = "displayFields.v16";
  static constexpr const char* kHeadingsKey = "displayHeadings.v16";
  static constexpr const char* kWidthsKey = "displaySize.v16";
  static constexpr const char* kPrefsChangeNotification = "REFLOOM_PREFSCHANGE";

  struct Choice {
    std::vector<HVServices::FieldID> fields;
    std::vector<std::wstring> headings;
    std::vector<double> widths;
    bool operator==(const Choice&) const = default;
  };

  // The stored fields (10 positions, empty ones last); the defaults when none are stored.
  static std::vector<HVServices::FieldID> GetDisplayFields();
  static std::vector<std::wstring> GetDisplayHeaders();
  // Nothing when no widths are stored.
  static std::optional<std::vector<double>> GetColumnWidths();
  static double GetColumnWidthDefaults(HVServices::FieldID field);
  static void setColumnWidths(const std::vector<double>& widths);
  // Stores both and posts "REFLOOM_PREFSCHANGE" with the flags 2.
  static void setDisplayFields_headings(const std::vector<HVServices::FieldID>& fields,
                                        const std::vector<std::wstring>& headings);

  // Adds or removes a field as the header menu does: a shown field goes (the others close
  // up), another comes in before the column at `position` (-1: at the end); the arrays
  // stay 10 long.
  static Choice toggleField(Choice current, HVServices::FieldID chosen, const std::wstring& title,
                            long position);

  // Builds the table's columns for the fields, from the last position to the first; the
  // stored width of a position when there is one, else the field's default.
  static void applyColumns(pf::TableView& table, const std::vector<HVServices::FieldID>& fields,
                           const std::vector<std::wstring>& headings,
                           const std::optional<std::vector<double>>& widths);
  // The last column widened to fill the table.
  static void sizeLastColumnToFit(pf::TableView& table);

  // The header menu: one item per field of the engine's "Display Fields" list, the shown
  // ones on; removing is refused for the only field, adding once 10 are shown.
  static pf::Ref<pf::Menu> headerMenu(const std::vector<HVServices::FieldID>& fields,
                                      pf::Object* target);
};
