#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pf/word/Constants.h"
#include "pf/word/Font.h"
#include "pf/word/Object.h"
#include "pf/word/ParagraphFormat.h"

namespace pf::word {

namespace detail {
class DocState;
struct Live;
}  // namespace detail

class Bookmark;
class ContentControl;
class Field;
class Find;
class Hyperlink;
class InlineShape;
class Range;
class Section;
class Style;
using RangePtr = std::shared_ptr<Range>;
using FieldPtr = std::shared_ptr<Field>;

// A span of one story that follows every edit (the rules are in docs/word-model.md).
// Positions count atoms: characters, paragraph marks, field marks, note references,
// pictures and table ends take one each.
class Range : public Object, public std::enable_shared_from_this<Range> {
 public:
  Range(std::shared_ptr<detail::DocState> doc, int story, std::int32_t start, std::int32_t end);
  ~Range() override;
  Range(const Range&) = delete;
  Range& operator=(const Range&) = delete;

  bool valid() const override;

  std::int32_t start() const;
  std::int32_t end() const;
  void setStart(std::int32_t p);
  void setEnd(std::int32_t p);
  void setRange(std::int32_t start, std::int32_t end);
  StoryType storyType() const;
  std::int32_t storyLength() const;

  // The text: field results, not codes, unless the range starts inside a code or field
  // codes are included (then marks read as 19, 20, 21).
  std::u16string text() const;
  // Replaces the range's content; the range then covers the new text. "\r" makes
  // paragraphs, "\t" tabs, "\v" line breaks, "\f" page breaks.
  void setText(const std::u16string& text);
  bool includeFieldCodes() const { return includeFieldCodes_; }
  void setIncludeFieldCodes(bool on) { includeFieldCodes_ = on; }

  RangePtr duplicate() const;
  void collapse(Collapse direction = Collapse::Start);
  // Range.Delete: removes the content; with a unit and count on a collapsed range, that
  // many units after (count > 0) or before it. Answers the count removed.
  int remove();
  int remove(Unit unit, int count);
  void insertBefore(const std::u16string& text);
  void insertAfter(const std::u16string& text);
  void insertParagraphBefore();
  void insertParagraphAfter();
  void insertParagraph();  // replaces the range by a paragraph mark

  // Units (rules in docs/word-model.md). Each answers how far it moved, in units.
  int expand(Unit unit);
  int move(Unit unit, int count);
  int moveStart(Unit unit, int count);
  int moveEnd(Unit unit, int count);
  int startOf(Unit unit, bool extend = false);
  int endOf(Unit unit, bool extend = false);
  void wholeStory();
  // The next story of the same type (linked headers), or null.
  RangePtr nextStoryRange() const;

  bool inRange(const Range& other) const;  // this lies within other
  bool isEqual(const Range& other) const;

  // Fields that begin inside the range, nested ones included, in order.
  std::vector<FieldPtr> fields() const;
  int fieldCount() const;
  // Fields.Item: the index-th of those fields (from 1); raises kBadIndex when there is none.
  FieldPtr field(int index1) const;
  // Fields.Add: replaces the range by the field " KEYWORD text " with an empty result,
  // then updates it.
  FieldPtr addField(FieldType type, const std::u16string& text = {},
                    bool preserveFormatting = false);
  // Fields.Add with the whole code given (an empty field: FieldType::Empty).
  FieldPtr addFieldCode(const std::u16string& code);
  // Updates each field that begins in the range; answers 0.
  int updateFields();

  Font font() const;
  void setFont(const Font& font);
  void setBold(bool on);
  void setItalic(bool on);
  void setUnderline(int kind);
  bool noProofing() const;
  void setNoProofing(bool on);
  // The paragraph style of the first paragraph.
  std::shared_ptr<Style> style() const;
  void setStyle(const Style& style);
  // Range.Style with a built-in style's identifier (Normal is -1).
  void setStyle(BuiltinStyle id);
  ParagraphFormat paragraphFormat() const;

  // Paragraphs the range touches, each as its own range (mark included).
  std::vector<RangePtr> paragraphs() const;
  int paragraphCount() const;
  std::vector<RangePtr> words() const;
  int characterCount() const { return end() - start(); }
  std::vector<std::shared_ptr<Section>> sections() const;
  // Hyperlinks that overlap the range.
  std::vector<std::shared_ptr<Hyperlink>> hyperlinks() const;
  std::vector<std::shared_ptr<Bookmark>> bookmarks(bool showHidden = false) const;
  // Bookmarks.Add of the range: the bookmark, added or moved, spans this range.
  std::shared_ptr<Bookmark> addBookmark(const std::string& name);
  std::shared_ptr<Find> find();

  // A copy of the content with its formatting; setFormattedText replaces this range's
  // content by another range's (fields and notes references as text only: their marks
  // are copied, not their notes).
  RangePtr formattedText() const { return duplicate(); }
  void setFormattedText(const Range& source);

  // InsertCaption: a paragraph in the caption style, "label N title" with N a SEQ field of
  // the label, below the range's last paragraph (inside whatever holds it) or above its
  // first; the label's numbers are updated.
  void insertCaption(const std::u16string& label, const std::u16string& title = {},
                     CaptionPosition position = CaptionPosition::Below);
  void insertCaption(CaptionLabel label, const std::u16string& title = {},
                     CaptionPosition position = CaptionPosition::Below);
  // InsertCrossReference to the item-th caption of a label: a REF field to a hidden "_Ref"
  // bookmark over the caption's label and number replaces the range, which then covers the
  // field. Raises kBadIndex when there is no such caption.
  FieldPtr insertCrossReference(CaptionLabel label, ReferenceKind kind, int item,
                                bool hyperlink = false);

  // The inline shapes of the range, in order.
  std::vector<std::shared_ptr<InlineShape>> inlineShapes() const;
  // InlineShapes.AddPicture: the picture replaces the range, which then covers it. Saved
  // with the document (a media part) and/or linked to the file; raises kBadFile for a file
  // that cannot be read, E_INVALIDARG for one that is no picture.
  std::shared_ptr<InlineShape> addPicture(const std::filesystem::path& file,
                                          bool linkToFile = false, bool saveWithDocument = true);

  // InlineShapes.AddOLEObject, linked: the field " LINK class "file" "" \p " (class
  // "Package" when none is given) replaces the range, with an empty picture frame as its
  // result; the range then covers the field. Raises kBadFile for a missing file and
  // E_NOTIMPL for an object to embed.
  std::shared_ptr<InlineShape> addOLEObject(const std::u16string& classType,
                                            const std::filesystem::path& file,
                                            bool linkToFile = true, bool displayAsIcon = false);

  bool information(Information what) const;
  // The innermost content control that holds the range (rules in docs/word-model.md), or
  // null.
  std::shared_ptr<ContentControl> parentContentControl() const;
  // Cells.Item(1).Range of the table cell holding the start; null outside tables.
  RangePtr firstCell() const;
  // Makes this range the selection of the document's window.
  void select();

  const std::shared_ptr<detail::DocState>& doc() const { return doc_; }
  int storyId() const;

 protected:
  // A range over a live position the document keeps (the selection).
  Range(std::shared_ptr<detail::DocState> doc, detail::Live* shared);
  detail::DocState& state() const;
  std::shared_ptr<detail::DocState> doc_;
  std::unique_ptr<detail::Live> own_;
  detail::Live* live_;
  bool includeFieldCodes_ = false;
  std::shared_ptr<Find> find_;
};

}  // namespace pf::word
