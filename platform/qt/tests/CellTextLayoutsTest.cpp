// A list cell's text laid out only as far as the cell shows it draws the same pixels there as
// the whole text would, and a text whose shaping could reach back across the cut is laid out
// whole.
#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

#include <memory>
#include <string>

#include "platform/qt/src/CellTextLayouts.h"
#include "platform/qt/tests/OnScreenFixture.h"

namespace {

using pf::qt::CellTextLayouts;

class CellTextLayoutsTest : public pf::qt::test::OnScreenFixture {
 protected:
  // The line drawn at the left of an image as wide as is shown.
  static QImage drawn(const QTextLayout& layout, int width) {
    QImage image(width, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    layout.draw(&painter, QPointF(0, 10));
    painter.end();
    return image;
  }
  static std::unique_ptr<QTextLayout> whole(const QString& text,
                                            const QList<QTextLayout::FormatRange>& formats,
                                            const QFont& font) {
    double covered = 0;
    // Nothing shown past infinity, so the whole text is laid out.
    auto layout = CellTextLayouts::layOut(text, formats, font, 1e9, &covered);
    EXPECT_EQ(layout->text(), text);
    return layout;
  }
};

TEST_F(CellTextLayoutsTest, ALongLineIsLaidOutAsFarAsItShowsAndDrawsTheSameThere) {
  const QFont font(QStringLiteral("DejaVu Sans"), 13);
  QTextCharFormat mark;
  mark.setBackground(QColor(0, 255, 0));
  mark.setForeground(QColor(200, 0, 0));
  const QString kerned = QStringLiteral(
      "AVAWAY To Wa fi fl ffi Ty Yo LT -- the office of Vaughan, Waterways and Tidal Flows, "
      "Yearbook of Affine Field Theory (Volume 12), Tamworth, Avalon & Wye; fifty-five final "
      "offers for Ava's affiliated workflow");
  const QString accented = QStringLiteral(
      "Çelik, Ãñez, Øster and Ðurić: Über die Größe der Flüsse im Gebiet Åland, Île-de-France "
      "und Łódź, a survey of fjords, fields and affluents in the far north and south of Europe");
  struct Case {
    const char* what;
    QString text;
    QList<QTextLayout::FormatRange> formats;
    int shown;
    bool cut;
  };
  const Case cases[] = {
      {"kerning and ligatures", kerned, {}, 90, true},
      {"a hit marked across the cut", kerned, {{20, 200, mark}}, 120, true},
      {"accented Latin", accented, {{0, 5, mark}}, 140, true},
      {"a combining mark in what shows",
       QStringLiteral("Ame") + QString(QChar(0x301)) + QStringLiteral("lie ") + kerned,
       {},
       90,
       false},
      {"a combining mark only past what shows",
       kerned + QString(QChar(0x301)) + kerned,
       {},
       90,
       true},
      {"right to left",
       QString(QChar(0x5D0)) + QStringLiteral(" ") + kerned + QString(QChar(0x5D1)),
       {},
       90,
       false},
      {"shown wider than the text", kerned, {}, 5000, false},
      {"short", QStringLiteral("AVAWAY To Wa"), {}, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double covered = 0;
    auto part = CellTextLayouts::layOut(c.text, c.formats, font, c.shown, &covered);
    EXPECT_EQ(part->text().size() < c.text.size(), c.cut) << part->text().size();
    EXPECT_GE(covered, double(c.shown));
    auto full = whole(c.text, c.formats, font);
    const int width = std::min(c.shown, 2000);
    EXPECT_TRUE(drawn(*part, width) == drawn(*full, width));
  }
}

TEST_F(CellTextLayoutsTest, ALineIsKeptWhileAPaintDrawsItAndLetGoAfterTwoWithout) {
  const QFont font(QStringLiteral("DejaVu Sans"), 13);
  const QString text = QStringLiteral("Tidal Flows of the Avon");
  CellTextLayouts kept;
  kept.beginPaint();
  const QTextLayout* first = &kept.line(text, {}, font, 200);
  EXPECT_EQ(&kept.line(text, {}, font, 200), first);
  kept.beginPaint();
  EXPECT_EQ(&kept.line(text, {}, font, 200), first) << "drawn again in the next paint";
  // Another font, or other formats, is another line.
  EXPECT_NE(&kept.line(text, {}, QFont(QStringLiteral("DejaVu Serif"), 13), 200), first);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  const QTextLayout& marked = kept.line(text, {{0, 5, bold}}, font, 200);
  EXPECT_NE(&marked, first);
  EXPECT_EQ(marked.formats().size(), 1);
  kept.beginPaint();
  kept.beginPaint();
  const QTextLayout& again = kept.line(text, {}, font, 200);
  EXPECT_EQ(again.text(), text);
}

TEST_F(CellTextLayoutsTest, PaintsThatDrawNoCellKeepTheLines) {
  // A frame that paints again only a field of the window draws no cell of its list.
  const QFont font(QStringLiteral("DejaVu Sans"), 13);
  const QString text = QStringLiteral("Estuary Margins Revisited");
  CellTextLayouts kept;
  kept.beginPaint();
  const QTextLayout* first = &kept.line(text, {}, font, 200);
  for (int i = 0; i < 3; ++i)
    kept.beginPaint();
  EXPECT_EQ(&kept.line(text, {}, font, 200), first);
}

}  // namespace
