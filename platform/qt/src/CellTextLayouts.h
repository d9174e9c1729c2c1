#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <unordered_map>

namespace pf::qt {

// The laid-out lines of a window's table cells, kept from one paint to the next: drawing
// the same rows again (a key typed in another view of the window, a selection moved) shapes
// no text again. What a paint that drew cells did not draw is let go at the end of the next
// one that draws cells, so the memory stays that of about two screens of cells.
class CellTextLayouts {
 public:
  // At the start of each paint of the window.
  void beginPaint();
  // One line of text in font with formats, no wrapping, positioned at (0, 0), of which at
  // least `shownWidth` pixels from the line's start are drawn exactly as the whole text's
  // line would draw them. A long line of plain script is laid out only as far as it shows.
  const QTextLayout& line(const QString& text, const QList<QTextLayout::FormatRange>& formats,
                          const QFont& font, double shownWidth);

  // One line of text laid out without any keeping (a window painted without its canvas).
  static std::unique_ptr<QTextLayout> layOut(const QString& text,
                                             const QList<QTextLayout::FormatRange>& formats,
                                             const QFont& font, double shownWidth, double* covered);

 private:
  struct Key {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    QFont font;
    bool operator==(const Key& other) const;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  struct Entry {
    std::unique_ptr<QTextLayout> layout;
    // How far from the line's start it draws as the whole text would (infinite when whole).
    double covered = 0;
  };
  using Map = std::unordered_map<Key, Entry, KeyHash>;

  Map current_;
  Map previous_;
  bool rotate_ = false;
};

}  // namespace pf::qt
