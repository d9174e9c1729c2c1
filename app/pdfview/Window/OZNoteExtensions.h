#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pf/Geometry.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/pdf/Annotation.h"
#include "pf/pdf/Selection.h"

namespace Refloom {

// What the viewer may do with a note, by its kind: the seven kinds it makes; every other
// annotation (links, pop-ups, form fields) is neither moved nor resized.
bool isMarkup(const pf::pdf::Annotation& note);
bool isMovable(const pf::pdf::Annotation& note);
bool isResizable(const pf::pdf::Annotation& note);
bool isEditable(const pf::pdf::Annotation& note);
bool hasBorder(const pf::pdf::Annotation& note);
double lineWidth(const pf::pdf::Annotation& note);

// Resize handle codes: bit 1 the minimum-x edge, 2 the minimum-y edge, 4 the maximum-x edge,
// 8 the maximum-y edge (corners 3, 6, 9, 12); 0 none. A line uses 1 for its start, 4 for
// its end.
unsigned OZResizeHandleForPointFromRect(pf::Point p, const pf::Rect& r, double halfSize);
unsigned resizeHandleForPoint_scaleFactor(const pf::pdf::Annotation& note, pf::Point p,
                                          double scale);

// A rectangle cut to the box's size and shifted inside it; a point clamped into the box.
pf::Rect OZConstrainRect(const pf::Rect& r, const pf::Rect& box);
pf::Point OZConstrainPointInRect(pf::Point p, const pf::Rect& box);

// The page rectangle a note paints for bounds and a line width.
pf::Rect displayRectForBounds_lineWidth(const pf::pdf::Annotation& note, const pf::Rect& bounds,
                                        double width);
pf::Rect displayRect(const pf::pdf::Annotation& note);

// Whether a page point hits the note.
bool hitTest(const pf::pdf::Annotation& note, pf::Point p);

// Text markup: the quadrilateral points (annotation space, four a rectangle) of line
// rectangles in page space, in the order a page of that rotation reads them; and back,
// the line rectangles (page space) of a note's points.
std::vector<pf::Point> quadrilateralPointsForLineRects(const std::vector<pf::Rect>& lines,
                                                       pf::Point origin, int rotation);
std::vector<pf::Rect> lineRects(const pf::pdf::Annotation& note);
// The text a markup note lies over: the page's text of each of its lines; null when there
// is none (or the note is on no page).
pf::Ref<pf::pdf::Selection> selection(const pf::pdf::Annotation& note);
// A square, a circle or a text markup note takes as its text the page's text it encloses
// (nothing found leaves the text; the user may turn this off). Other kinds keep theirs.
void autoUpdateString(pf::pdf::Annotation& note);

// --- new notes with the viewer's defaults
pf::pdf::Rgba defaultOZNoteColorForMarkupType(pf::pdf::MarkupType type);
// What a per-kind note default ("SquareNoteColor", "LineNoteLineWidth", ...) reads as now:
// the stored value, else the value new notes start with.
pf::pdf::Rgba OZNoteColorDefault(const std::string& key);
double OZNoteNumberDefault(const std::string& key);
// A note of a kind over bounds (page space): its default colour, border and, for a line,
// end points from corner to corner. Null for kinds the viewer does not make.
pf::Ref<pf::pdf::Annotation> initOZNoteWithBounds(pf::pdf::Annotation::Kind kind,
                                                  const pf::Rect& bounds);
pf::Ref<pf::pdf::Annotation> initOZNoteWithBounds_markupType(const pf::Rect& bounds,
                                                             pf::pdf::MarkupType type);
// A text markup note over the lines of a selection on one page (its first page with
// characters when none is named): a rectangle for each line that holds more than white
// space, the bounds their union, quadrilateral points as that page's rotation reads them.
// Null when no line there holds text.
pf::Ref<pf::pdf::Annotation> initOZNoteWithSelection_markupType(const pf::pdf::Selection& selection,
                                                                pf::pdf::MarkupType type,
                                                                pf::pdf::Page* page = nullptr);
// The note the viewer treats as active, whichever view made it so (an ink note draws
// itself lifted then); null when none.
pf::pdf::Annotation* currentActiveAnnotation();
void setCurrentActiveAnnotation(pf::pdf::Annotation* note);
// An ink note over strokes given in page space (the note keeps them relative to its
// bounds, which enclose them with room for the line).
pf::Ref<pf::pdf::Annotation> initOZNoteWithPaths(const std::vector<std::vector<pf::Point>>& paths);
// An ink note's strokes in page space.
std::vector<std::vector<pf::Point>> pagePaths(const pf::pdf::Annotation& note);

// Everything a copy of a note needs, whatever its kind.
struct OZNotePropertySet {
  pf::pdf::Annotation::Kind kind = pf::pdf::Annotation::Kind::Other;
  std::string subtype;
  pf::Rect bounds;
  pf::String contents;
  std::optional<pf::pdf::Rgba> color, interiorColor;
  std::optional<pf::pdf::Border> border;
  pf::Point startPoint, endPoint;
  pf::pdf::LineStyle startLineStyle = pf::pdf::LineStyle::None;
  pf::pdf::LineStyle endLineStyle = pf::pdf::LineStyle::None;
  pf::pdf::MarkupType markupType = pf::pdf::MarkupType::Highlight;
  std::vector<pf::Point> quadrilateralPoints;
  std::vector<std::vector<pf::Point>> paths;
  std::string fontName;
  double fontSize = 0;
  pf::pdf::Rgba fontColor;
  pf::pdf::TextAlignment alignment = pf::pdf::TextAlignment::Left;
  int iconType = 0;
  std::optional<pf::Date> modificationDate;
  pf::String userName;
};
OZNotePropertySet OZNoteProperties(const pf::pdf::Annotation& note);
// A new note from the properties; null for a kind the viewer does not make.
pf::Ref<pf::pdf::Annotation> initOZNoteWithProperties(const OZNotePropertySet& properties);
// Stamps the user's name (when the user asked for it) and the modification date (unless
// the user turned that off).
void registerUserName(pf::pdf::Annotation& note);

}  // namespace Refloom
