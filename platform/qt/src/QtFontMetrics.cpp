/*
 * Answers the model's questions about font sizes from Qt's metrics and remembers the answers. Each
 * question first finds the font's measurer, through the last one used or else the map, and builds
 * it when there is none. The caches change inside const methods without a lock, so calls must not
 * overlap.
 */
#include "platform/qt/src/QtFontMetrics.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <cmath>

#include "pf/ui/Font.h"
#include "pf/ui/FontCatalog.h"

namespace pf::qt {

QtFontMetrics::QtFontMetrics() = default;
QtFontMetrics::~QtFontMetrics() = default;

// Comparing the plain fields avoids building the string key. The kept pointer stays good because
// the map owns each measurer through a unique_ptr and no entry is erased.
QtFontMetrics::Measurer& QtFontMetrics::measurerOf(const Font& f) const {
  // A list's rows ask for the same font cell after cell.
  if (last_ && f.pointSize() == lastSize_ && f.isBold() == lastBold_ &&
      f.isItalic() == lastItalic_ && f.familyName() == lastFamily_)
    return *last_;
  Measurer& found = findMeasurerOf(f);
  last_ = &found;
  lastFamily_ = f.familyName();
  lastSize_ = f.pointSize();
  lastBold_ = f.isBold();
  lastItalic_ = f.isItalic();
  return found;
}

QtFontMetrics::Measurer& QtFontMetrics::findMeasurerOf(const Font& f) const {
  std::string key = f.fontName() + '@' + std::to_string(f.pointSize());
  auto it = measurers_.find(key);
  if (it != measurers_.end()) return *it->second;
  QFont font;
  // For the system family no name is set, which leaves the QFont on the application's default
  // font.
  if (f.familyName() != FontCatalog::SystemFamily)
    font.setFamily(QString::fromStdString(f.familyName()));
  // Qt takes whole pixel sizes above zero: 12.5 becomes 13, and 0.3 rounds to 0 and is raised to
  // 1.
  font.setPixelSize(std::max(1, int(std::lround(f.pointSize()))));
  font.setBold(f.isBold());
  font.setItalic(f.isItalic());
  auto made = std::make_unique<Measurer>();
  made->metrics = std::make_unique<QFontMetricsF>(font);
  // Zero can't mark an unasked character, as a combining mark may truly have no advance.
  made->common.fill(-1);
  return *measurers_.emplace(std::move(key), std::move(made)).first->second;
}

double QtFontMetrics::ascender(const Font& f) const {
  return measurerOf(f).metrics->ascent();
}

double QtFontMetrics::descender(const Font& f) const {
  // Qt gives the descent as a positive distance; the model gets it negated, so 3.2 becomes -3.2.
  return -measurerOf(f).metrics->descent();
}

double QtFontMetrics::leading(const Font& f) const {
  return std::max(0.0, measurerOf(f).metrics->leading());
}

double QtFontMetrics::lineHeight(const Font& f) const {
  const QFontMetricsF& m = *measurerOf(f).metrics;
  return std::ceil(m.ascent() + m.descent());
}

double QtFontMetrics::advance(const Font& f, char32_t c) const {
  Measurer& m = measurerOf(f);
  auto measured = [&] { return m.metrics->horizontalAdvance(QString::fromUcs4(&c, 1)); };
  if (c < m.common.size()) {
    double& kept = m.common[c];
    if (kept < 0) kept = measured();
    return kept;
  }
  auto [it, made] = m.others.try_emplace(c, 0.0);
  // Only a newly inserted entry is measured; a later question finds the stored advance.
  if (made) it->second = measured();
  return it->second;
}

}  // namespace pf::qt
