#include "platform/qt/src/CellTextLayouts.h"

#include <QFontMetricsF>
#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace pf::qt {

namespace {

// A text this short is laid out whole: cutting it would save nothing.
constexpr qsizetype kShortText = 64;

// Characters whose shaping never reaches back past the character before: Latin and its
// modifier letters, no combining marks, no right-to-left or joining scripts, no surrogates.
bool isPlainScript(QChar c) {
  const char16_t u = c.unicode();
  return u >= 0x20 && u < 0x300;
}

std::unique_ptr<QTextLayout> layOutLine(const QString& text,
                                        const QList<QTextLayout::FormatRange>& formats,
                                        const QFont& font) {
  auto layout = std::make_unique<QTextLayout>(text, font);
  // Kept with its glyphs: without this the toolkit drops them at the end of the layout and
  // shapes the text again at each draw.
  layout->setCacheEnabled(true);
  if (!formats.isEmpty()) {
    QList<QTextLayout::FormatRange> within;
    within.reserve(formats.size());
    for (const QTextLayout::FormatRange& f : formats) {
      if (f.start >= text.size()) continue;
      QTextLayout::FormatRange kept = f;
      kept.length = std::min<int>(f.length, int(text.size()) - f.start);
      within.push_back(kept);
    }
    layout->setFormats(within);
  }
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout->setTextOption(option);
  layout->beginLayout();
  QTextLine line = layout->createLine();
  if (line.isValid()) line.setPosition(QPointF(0, 0));
  layout->endLayout();
  return layout;
}

}  // namespace

bool CellTextLayouts::Key::operator==(const Key& other) const {
  return text == other.text && font == other.font && formats == other.formats;
}

std::size_t CellTextLayouts::KeyHash::operator()(const Key& k) const {
  std::size_t h = qHash(k.text);
  h = h * 31 + qHash(k.font);
  for (const QTextLayout::FormatRange& f : k.formats)
    h = h * 31 + std::size_t(f.start) * 7 + std::size_t(f.length);
  return h;
}

std::unique_ptr<QTextLayout> CellTextLayouts::layOut(const QString& text,
                                                     const QList<QTextLayout::FormatRange>& formats,
                                                     const QFont& font, double shownWidth,
                                                     double* covered) {
  *covered = std::numeric_limits<double>::infinity();
  if (text.size() > kShortText && shownWidth >= 0) {
    const QFontMetricsF metrics(font);
    // Kerning, a ligature or a glyph's overhang changes the drawing at most about two of
    // the widest glyphs back from where the text is cut.
    const double margin = 2 * std::max(1.0, metrics.maxWidth());
    const double average = std::max(1.0, metrics.averageCharWidth());
    const qsizetype cut = qsizetype(std::ceil((shownWidth + margin) / average)) * 2 + 8;
    if (cut < text.size() && std::all_of(text.begin(), text.begin() + cut + 1, isPlainScript)) {
      auto part = layOutLine(text.left(cut), formats, font);
      const QTextLine line = part->lineCount() > 0 ? part->lineAt(0) : QTextLine();
      if (line.isValid() && line.naturalTextWidth() - margin >= shownWidth) {
        *covered = line.naturalTextWidth() - margin;
        return part;
      }
    }
  }
  return layOutLine(text, formats, font);
}

void CellTextLayouts::beginPaint() {
  // Let go of only when cells are drawn again: a paint of another view of the window keeps
  // the list's lines.
  rotate_ = true;
}

const QTextLayout& CellTextLayouts::line(const QString& text,
                                         const QList<QTextLayout::FormatRange>& formats,
                                         const QFont& font, double shownWidth) {
  if (rotate_) {
    rotate_ = false;
    previous_ = std::move(current_);
    current_.clear();
  }
  Key key{text, formats, font};
  if (auto it = current_.find(key); it != current_.end() && it->second.covered >= shownWidth)
    return *it->second.layout;
  if (auto it = previous_.find(key); it != previous_.end() && it->second.covered >= shownWidth) {
    auto node = previous_.extract(it);
    auto placed = current_.insert(std::move(node));
    if (placed.inserted) return *placed.position->second.layout;
    placed.position->second = std::move(placed.node.mapped());
    return *placed.position->second.layout;
  }
  Entry entry;
  entry.layout = layOut(text, formats, font, shownWidth, &entry.covered);
  auto& slot = current_[std::move(key)];
  slot = std::move(entry);
  return *slot.layout;
}

}  // namespace pf::qt
