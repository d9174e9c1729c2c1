#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pf/Ref.h"
#include "pf/ui/Font.h"
#include "pf/ui/FontMetricsModel.h"

namespace pf {

// The font families the program knows, each with the faces (trait sets) it has, and the
// metrics model. One per runtime; fixed, so that font questions answer alike everywhere.
class FontCatalog {
 public:
  static constexpr const char* SystemFamily = "System Font";
  static constexpr const char* UserFamily = "Helvetica";
  static constexpr const char* UserFixedPitchFamily = "Menlo";

  static FontCatalog& shared();

  FontCatalog();

  // A family with its faces, as sets of ItalicFontMask and BoldFontMask bits.
  void addFamily(const std::string& family, std::set<unsigned> faces);
  bool hasFamily(std::string_view family) const;
  bool hasFace(std::string_view family, unsigned traits) const;
  // Sorted by name.
  std::vector<std::string> availableFontFamilies() const;

  // The font of a family or face name; null when unknown.
  Ref<Font> fontWithName(std::string_view name, double size);
  // The face of a family with those traits; null when the family lacks it.
  Ref<Font> font(std::string_view family, double size, unsigned traits);

  const FontMetricsModel& metrics() const { return *metrics_; }
  // Installs a model (null restores the default).
  void setMetricsModel(std::unique_ptr<FontMetricsModel> model);

 private:
  mutable std::mutex lock_;
  std::map<std::string, std::set<unsigned>, std::less<>> families_;
  std::map<std::tuple<std::string, double, unsigned>, Ref<Font>> fonts_;
  std::unique_ptr<FontMetricsModel> metrics_;
};

}  // namespace pf
