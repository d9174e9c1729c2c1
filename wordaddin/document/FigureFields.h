#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/wt/DocumentSpecs.h"
#include "pf/word/Constants.h"
#include "pf/word/Field.h"
#include "pf/word/InlineShape.h"
#include "pf/word/Range.h"

// Figures and tables in a document: ADDIN fields whose code is the figure tag of their
// kind followed by the figure's XML and whose result holds the picture and a caption; list
// fields of each kind; and their citations, REF fields to the hidden bookmark the word
// processor puts around a caption. The tags are the add-in's storage format.
namespace WT {

class IDocument;

// The add-in tag followed by "OZ.FIGURE " or "OZ.TABLE " (kind 1).
const std::u16string& GetFigureTag(int kind);
// The add-in tag followed by "OZ.FIGURES " or "OZ.TABLES " (kind 1).
const std::u16string& GetFigureListTag(int kind);
// The string id of a list's title: 22014 for tables, 22011 for figures.
unsigned GetFigureListTitle(int kind);
// The word processor's caption label: the table label for kind 1, else the figure label.
pf::word::CaptionLabel GetCaptionType(int kind);
pf::word::CaptionPosition GetCaptionPosition(int kind, const FigureLayoutSpec& layout);

bool IsOZFigureRefField(const pf::word::FieldPtr& field);
bool IsOZFigureListField(const pf::word::FieldPtr& field, int kind);

// The figure fields of one kind, in the order of the citation walk's stories.
class figure_iterator {
 public:
  figure_iterator(IDocument* document, int kind);
  pf::word::FieldPtr first();
  pf::word::FieldPtr next(const pf::word::FieldPtr& field);
  bool IsOZFigureField(const pf::word::FieldPtr& field) const;

 protected:
  virtual bool Accepts(const pf::word::FieldPtr& field) const { return IsOZFigureField(field); }
  pf::word::FieldPtr FirstFrom(pf::word::RangePtr story);

  IDocument* m_document;
  std::u16string m_tag;

 public:
  virtual ~figure_iterator() = default;
};

// Every REF field of the document, in the same walk.
class figure_ref_iterator : public figure_iterator {
 public:
  figure_ref_iterator(IDocument* document, int kind) : figure_iterator(document, kind) {}

 protected:
  bool Accepts(const pf::word::FieldPtr& field) const override { return IsOZFigureRefField(field); }
};

// A field held by a container.
using CollectionSafeFieldPtr = pf::word::FieldPtr;

// A citation and the figure field of which it is the first citation, or none.
struct ReferenceFigurePair {
  pf::word::FieldPtr citation;
  pf::word::FieldPtr figure;
};

// Pairs every REF field with the figure field it first cites; remaining gets the figure
// fields no citation points to. False, outputs untouched, when there is no figure field of
// the kind.
bool GetFigureList(IDocument* document, int kind, std::vector<ReferenceFigurePair>& pairs,
                   std::vector<CollectionSafeFieldPtr>& remaining);

// Moves the field to the target, keeping the bookmarks inside it; field names the moved
// field afterwards. Nothing happens when the field already starts or ends at the target.
void MoveField(pf::word::FieldPtr& field, const pf::word::RangePtr& target);

// A bookmark saved relative to the start of the range it was saved from.
struct bmSpec {
  std::string name;
  std::int32_t start = 0;
  std::int32_t end = 0;
};

struct bmSpecs : std::vector<bmSpec> {
  // Appends the range's bookmarks, hidden ones included.
  void SaveBookmarks(const pf::word::RangePtr& range);
  // Makes the saved bookmarks again relative to the range's start.
  void RestoreBookmarks(const pf::word::RangePtr& range);
};

// Locks the LINK fields inside figure fields for the scope, so that updating the figures
// does not reload linked objects.
class StLockLinkedFigures {
 public:
  explicit StLockLinkedFigures(IDocument* document);
  ~StLockLinkedFigures();
  StLockLinkedFigures(const StLockLinkedFigures&) = delete;
  StLockLinkedFigures& operator=(const StLockLinkedFigures&) = delete;

  static void LockLinkedFigures(IDocument* document, int lock);

 private:
  IDocument* m_document;
};

// The first SEQ field among the range's fields, or none.
pf::word::FieldPtr GetSEQField(const pf::word::RangePtr& range);
// The range's inline shape when it has exactly one, else none.
std::shared_ptr<pf::word::InlineShape> GetFirstInlineShape(const pf::word::RangePtr& range);

}  // namespace WT
