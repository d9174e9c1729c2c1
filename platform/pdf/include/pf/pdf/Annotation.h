#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pf/Date.h"
#include "pf/Geometry.h"
#include "pf/KeyObservable.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"

namespace pf::pdf {

class Page;

// A colour of a note, as the file keeps it (RGB; alpha 0 is no colour).
struct Rgba {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const Rgba&) const = default;
  bool isClear() const { return alpha <= 0; }
};

// A note's border: its width, style and dash pattern. Styles: 0 solid, 1 dashed,
// 2 beveled, 3 inset, 4 underline.
struct Border {
  double lineWidth = 1;
  int style = 0;
  std::vector<double> dashPattern;
  bool operator==(const Border&) const = default;
};

// Line ends: 0 none, 1 square, 2 circle, 3 diamond, 4 open arrow, 5 closed arrow.
enum class LineStyle : int { None = 0, Square, Circle, Diamond, OpenArrow, ClosedArrow };

// Text markup types: 0 highlight, 1 strike-out, 2 underline.
enum class MarkupType : int { Highlight = 0, StrikeOut = 1, Underline = 2 };

// Text alignment of a free-text note: 0 left, 1 right, 2 centre (the window system's numbers).
enum class TextAlignment : int { Left = 0, Right = 1, Center = 2 };

// One annotation of a page. The seven kinds of note a reader edits (sticky notes, free
// text, squares, circles, lines, text markup, ink) keep every property here; any other
// annotation (links, pop-ups, form widgets...) is only known by its type and bounds, and
// is written back as the file had it. The object keeps its identity while it exists, also
// when it moves to another page; observers follow its properties by key.
class Annotation : public KeyObservable {
 public:
  enum class Kind { Text, FreeText, Square, Circle, Line, Markup, Ink, Popup, Link, Widget, Other };

  // A new note of a kind, with bounds (page space, points, y up).
  Annotation(Kind kind, Rect bounds);
  ~Annotation() override;

  Kind kind() const { return kind_; }
  // The type string: "Text", "FreeText", "Square", "Circle", "Line", "Highlight",
  // "Underline", "StrikeOut", "Ink", "Popup", "Link", "Widget", or the file's subtype.
  std::string type() const;
  // Whether this program edits and writes the annotation (the seven kinds of note).
  bool isNote() const;

  Page* page() const { return page_.get(); }

  Rect bounds() const { return bounds_; }
  void setBounds(Rect bounds);
  const String& contents() const { return contents_; }
  void setContents(const String& contents);
  std::optional<Rgba> color() const { return color_; }
  void setColor(std::optional<Rgba> color);
  std::optional<Rgba> interiorColor() const { return interiorColor_; }
  void setInteriorColor(std::optional<Rgba> color);
  // No border: nothing.
  const std::optional<Border>& border() const { return border_; }
  void setBorder(std::optional<Border> border);
  std::optional<Date> modificationDate() const { return modificationDate_; }
  void setModificationDate(std::optional<Date> date);
  const String& userName() const { return userName_; }
  void setUserName(const String& name);
  bool shouldDisplay() const { return shouldDisplay_; }
  void setShouldDisplay(bool display);
  bool shouldPrint() const { return shouldPrint_; }
  void setShouldPrint(bool print);

  // Line: the end points in annotation space (relative to the bounds' origin).
  Point startPoint() const { return startPoint_; }
  void setStartPoint(Point p);
  Point endPoint() const { return endPoint_; }
  void setEndPoint(Point p);
  LineStyle startLineStyle() const { return startLineStyle_; }
  void setStartLineStyle(LineStyle s);
  LineStyle endLineStyle() const { return endLineStyle_; }
  void setEndLineStyle(LineStyle s);

  // Text markup: its type and quadrilateral points (annotation space, four per rectangle).
  MarkupType markupType() const { return markupType_; }
  void setMarkupType(MarkupType t);
  const std::vector<Point>& quadrilateralPoints() const { return quadPoints_; }
  void setQuadrilateralPoints(std::vector<Point> points);

  // Ink: its strokes, each a line through points in annotation space.
  const std::vector<std::vector<Point>>& paths() const { return paths_; }
  void setPaths(std::vector<std::vector<Point>> paths);
  void addPath(std::vector<Point> path);

  // Free text: the font's family name and size, its text colour and alignment.
  const std::string& fontName() const { return fontName_; }
  double fontSize() const { return fontSize_; }
  void setFont(const std::string& name, double size);
  Rgba fontColor() const { return fontColor_; }
  void setFontColor(Rgba color);
  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment a);

  // Sticky note: its icon (0 comment, 1 key, 2 note, 3 help, 4 new paragraph,
  // 5 paragraph, 6 insert).
  int iconType() const { return iconType_; }
  void setIconType(int icon);

  // The pop-up annotation of a note (none when it has none); a pop-up's open state.
  Annotation* popup() const { return popup_.get(); }
  void setPopup(const Ref<Annotation>& popup);
  bool isOpen() const { return open_; }
  void setOpen(bool open);
  // A link's target: a page of the document (its index) or a URI.
  std::optional<int> linkPage() const { return linkPage_; }
  const std::string& linkURI() const { return linkURI_; }
  void setLinkTarget(std::optional<int> page, std::string uri);

  // The file's appearance of the note is dropped; it is drawn anew when saved.
  void removeAllAppearanceStreams();

  // The note as data of its own, which a copy carries to any document: its annotation
  // dictionary in PDF syntax with only what its properties write (no page, pop-up,
  // appearance or reference into its file). Empty for an annotation that is not a note.
  std::string dictionaryData() const;
  // A new note, on no page, from such data; null when they hold no dictionary of one of
  // the seven kinds, or numbers no page could hold.
  static Ref<Annotation> noteWithDictionaryData(std::string_view data);

  // --- for the document's reader and writer
  struct Persistence;
  Persistence& persistence() const { return *persistence_; }
  // Whether the note changed since it was read or last saved.
  bool isChanged() const { return changed_; }
  void setChanged(bool changed) { changed_ = changed; }
  void setKind(Kind kind, std::string subtype);
  const std::string& subtype() const { return subtype_; }

  Value valueForKey(const std::string& key) const override;

 private:
  friend class Page;
  void setPage(Page* page) { page_ = Weak<Page>(page); }
  void touched(const char* key);

  Kind kind_;
  std::string subtype_;
  Weak<Page> page_;
  Rect bounds_;
  String contents_;
  std::optional<Rgba> color_;
  std::optional<Rgba> interiorColor_;
  std::optional<Border> border_;
  std::optional<Date> modificationDate_;
  String userName_;
  bool shouldDisplay_ = true;
  bool shouldPrint_ = false;
  Point startPoint_, endPoint_;
  LineStyle startLineStyle_ = LineStyle::None, endLineStyle_ = LineStyle::None;
  MarkupType markupType_ = MarkupType::Highlight;
  std::vector<Point> quadPoints_;
  std::vector<std::vector<Point>> paths_;
  std::string fontName_ = "Helvetica";
  double fontSize_ = 12;
  Rgba fontColor_{0, 0, 0, 1};
  TextAlignment alignment_ = TextAlignment::Left;
  int iconType_ = 0;
  Ref<Annotation> popup_;
  bool open_ = false;
  std::optional<int> linkPage_;
  std::string linkURI_;
  bool changed_ = true;
  std::unique_ptr<Persistence> persistence_;
};

}  // namespace pf::pdf

// setPage makes a Weak<Page>, which needs the whole Page; Page's header needs Annotation
// first, so it comes after.
#include "pf/pdf/Page.h"
