#include "platform/qt/src/QtFontMetrics.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

#include <cmath>

#include "pf/ui/Font.h"
#include "pf/ui/FontCatalog.h"

namespace pf::qt {

namespace {

// One measurer per family, size and style, made on first use (main thread only).
const QFontMetricsF& measurerOf(const Font& f) {
  static QHash<QString, QFontMetricsF*> measurers;
  const QString key = QString::fromStdString(f.fontName()) + '@' + QString::number(f.pointSize());
  auto it = measurers.find(key);
  if (it != measurers.end()) return **it;
  QFont font;
  if (f.familyName() != FontCatalog::SystemFamily)
    font.setFamily(QString::fromStdString(f.familyName()));
  font.setPixelSize(std::max(1, int(std::lround(f.pointSize()))));
  font.setBold(f.isBold());
  font.setItalic(f.isItalic());
  return **measurers.insert(key, new QFontMetricsF(font));
}

}  // namespace

double QtFontMetrics::ascender(const Font& f) const {
  return measurerOf(f).ascent();
}

double QtFontMetrics::descender(const Font& f) const {
  return -measurerOf(f).descent();
}

double QtFontMetrics::leading(const Font& f) const {
  return std::max(0.0, measurerOf(f).leading());
}

double QtFontMetrics::advance(const Font& f, char32_t c) const {
  return measurerOf(f).horizontalAdvance(QString::fromUcs4(&c, 1));
}

}  // namespace pf::qt
