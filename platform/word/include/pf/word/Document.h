#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pf/word/Constants.h"
#include "pf/word/Object.h"
#include "pf/word/Range.h"

namespace pf::word {

namespace detail {
class DocState;
}
class Application;
class Bookmark;
class Hyperlink;
class Note;
class Section;
class Style;
class Variable;
class Window;

// An open document over a .docx package.
class Document : public Object, public std::enable_shared_from_this<Document> {
 public:
  explicit Document(std::shared_ptr<detail::DocState> state);
  ~Document() override;
  bool valid() const override;

  std::u16string name() const;
  std::u16string fullName() const;
  std::filesystem::path path() const;
  bool readOnly() const;
  Protection protectionType() const;
  // The attached template's file name, or "Normal.dotm" when none is named.
  std::u16string attachedTemplateName() const;
  bool trackRevisions() const;
  void setTrackRevisions(bool on);

  // Writes the package; parts nobody changed keep their bytes.
  void save();
  void saveAs(const std::filesystem::path& path);
  void close();

  RangePtr content() const;
  RangePtr range(std::int32_t start, std::int32_t end) const;
  // StoryRanges.Item: raises kBadIndex when the document has no such story.
  RangePtr storyRange(StoryType type) const;
  std::vector<RangePtr> storyRanges() const;

  int variableCount() const;
  std::shared_ptr<Variable> variable(int index1) const;                  // 1-based
  std::shared_ptr<Variable> variable(const std::u16string& name) const;  // raises when missing
  std::shared_ptr<Variable> addVariable(const std::u16string& name, const std::u16string& value);

  bool bookmarkExists(const std::string& name) const;
  std::shared_ptr<Bookmark> bookmark(const std::string& name) const;  // raises when missing
  // Adds or moves a bookmark over the range.
  std::shared_ptr<Bookmark> addBookmark(const std::string& name, const Range& range);
  // In name order; hidden ones only when asked.
  std::vector<std::shared_ptr<Bookmark>> bookmarks(bool showHidden = false) const;

  std::shared_ptr<Style> style(const std::u16string& name) const;  // raises when missing
  std::shared_ptr<Style> style(BuiltinStyle id) const;
  std::shared_ptr<Style> addStyle(const std::u16string& name, StyleType type);
  bool hasStyle(const std::u16string& name) const;

  int sectionCount() const;
  std::shared_ptr<Section> section(int index1) const;

  int noteCount(StoryType kind) const;  // Footnotes or Endnotes
  std::shared_ptr<Note> note(StoryType kind, int index1) const;
  // Adds a note whose reference replaces the range, with the text after its mark.
  std::shared_ptr<Note> addNote(StoryType kind, const Range& at, const std::u16string& text = {});

  std::shared_ptr<Hyperlink> addHyperlink(const Range& anchor, const std::u16string& address,
                                          const std::u16string& subAddress = {},
                                          const std::u16string& textToDisplay = {});

  // TablesOfFigures.Add: a TOC field listing the captions of a label replaces the range.
  FieldPtr addTableOfFigures(const Range& at, CaptionLabel label, bool includePageNumbers = false);
  // The tables of figures of the main text, in order; Field::update rebuilds one.
  std::vector<FieldPtr> tablesOfFigures() const;

  std::shared_ptr<Window> activeWindow() const;
  // Undoes the last edits (one step each); false when there was none.
  bool undo(int times = 1);
  int undoSteps() const;

  const std::shared_ptr<detail::DocState>& state() const { return state_; }

 private:
  std::shared_ptr<detail::DocState> state_;
};

using DocumentPtr = std::shared_ptr<Document>;

}  // namespace pf::word
