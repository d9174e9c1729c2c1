#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pf/Geometry.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/pdf/Annotation.h"
#include "pf/pdf/Backend.h"
#include "pf/pdf/Selection.h"

namespace pf::pdf {

class Document;

// A page's text folded for a search (see Document::findString): the folded units, and for
// each the original characters it came from.
struct FoldedText {
  std::u16string text;
  std::vector<std::size_t> start;
  std::vector<std::size_t> end;
};

// The boxes of a page, with the platform's numbers.
enum class Box : int { Media = 0, Crop = 1, Bleed = 2, Trim = 3, Art = 4 };

// One page of a document: its boxes and rotation, its text with each character's box, its
// annotations, and its drawing. Page space is the file's own (points, y up, unrotated);
// display space is the crop box as shown, turned by the rotation, origin at its lower left.
class Page : public Object {
 public:
  Page(Document& document, int index);
  ~Page() override;

  Document* document() const { return document_.get(); }
  int index() const { return index_; }

  // A box in page space; a box the file does not give falls back as the format says
  // (crop to media, the others to crop). Setting an empty rectangle removes it.
  Rect boundsForBox(Box box) const;
  void setBoundsForBox(Rect bounds, Box box);
  // Clockwise, a multiple of 90 from 0 to 270.
  int rotation() const { return rotation_; }
  void setRotation(int degrees);

  // The crop box as shown: width and height swapped for a quarter turn.
  Size displaySize() const;
  // Page space and display space (points, y up, origin at the shown page's lower left).
  Point displayPointFromPage(Point p) const;
  Point pagePointFromDisplay(Point p) const;
  Rect displayRectFromPage(const Rect& r) const;
  Rect pageRectFromDisplay(const Rect& r) const;

  // --- annotations, in the file's order then as added
  const std::vector<Ref<Annotation>>& annotations();
  void addAnnotation(const Ref<Annotation>& annotation);
  void removeAnnotation(Annotation* annotation);
  bool displaysAnnotations() const { return displaysAnnotations_; }
  void setDisplaysAnnotations(bool display) { displaysAnnotations_ = display; }
  // Whether annotations were added, removed or changed here since the file was read.
  bool hasChangedAnnotations();

  // --- text
  const String& string();
  std::size_t numberOfCharacters() { return string().length(); }
  // The box of a character (page space); empty for a line end.
  Rect characterBoundsAtIndex(std::size_t index);
  // The character under a point, or the one nearest to it on the nearest line.
  std::optional<std::size_t> characterIndexNearPoint(Point p);
  // The character whose box holds the point.
  std::optional<std::size_t> characterIndexAtPoint(Point p);
  // The characters whose boxes have their centres inside the rectangle.
  Ref<Selection> selectionForRect(const Rect& r);
  Ref<Selection> selectionForRange(TextRange r);
  // The word or the line at a point; empty when none is there.
  Ref<Selection> selectionForWordAtPoint(Point p);
  Ref<Selection> selectionForLineAtPoint(Point p);
  // Line ranges of the text (line ends excluded), in reading order.
  const std::vector<TextRange>& lineRanges();

  // --- drawing
  // The page drawn at a scale (display space, the page turned by its rotation) without the
  // notes the model draws itself; nothing for a scale out of range.
  std::optional<Image> render(double scale);
  // A one-page PDF of the page cut to a rectangle of page space (the whole crop box for
  // the zero rectangle); empty when it cannot be made.
  std::string pdfDataForRect(const Rect& r);
  // Draws the page, without the notes the model draws itself, into a printing context (the
  // platform's own, pf::print::PrintPage's) at its display size; false when it cannot.
  bool drawForPrinting(void* context);

  // --- for the document
  void invalidateText();
  const FoldedText& foldedText(unsigned options);
  void didSave();

 private:
  friend class Document;
  void loadAnnotations();
  void loadString();
  void loadText();

  Weak<Document> document_;
  int index_;
  int rotation_ = 0;
  int fileRotation_ = 0;
  Rect media_, crop_;
  std::optional<Rect> bleed_, trim_, art_;
  bool cropGiven_ = false;
  bool displaysAnnotations_ = true;
  bool annotationsLoaded_ = false;
  bool stringLoaded_ = false;
  bool textLoaded_ = false;
  std::vector<Ref<Annotation>> annotations_;
  bool listChanged_ = false;
  std::map<unsigned, FoldedText> folds_;
  String text_;
  std::vector<Rect> charBoxes_;
  std::vector<TextRange> lines_;
  bool boxesChanged_ = false;
  bool rotationChanged_ = false;
};

}  // namespace pf::pdf
