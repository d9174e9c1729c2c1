#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pf/word/Constants.h"
#include "platform/word/src/Package.h"
#include "platform/word/src/Xml.h"

// The document model: each story is a sequence of atoms, one position each. What the
// model does not understand travels as decorations between atoms and is written back as
// it was read.
namespace pf::word::detail {

enum class AtomKind : std::uint8_t {
  Text,        // a character (also field code characters, tabs)
  ParaEnd,     // "\r"
  CellEnd,     // the last paragraph mark of a table cell
  RowEnd,      // the end of a table row
  FieldBegin,  // 19 when codes are shown
  FieldSep,    // 20
  FieldEnd,    // 21
  NoteRef,     // a footnote or endnote reference in the text
  Object,      // a run child that takes one position: picture, break, note mark, symbol ...
};

// Run properties, shared by every atom of a run; never changed once made.
struct Run {
  xml::NodePtr rPr;      // w:rPr, or null
  bool deleted = false;  // the text of a tracked deletion (w:delText)
  xml::NodePtr ins;      // the w:ins element of a tracked insertion, or null
};
using RunPtr = std::shared_ptr<const Run>;

enum class DecoKind : std::uint8_t { Open, Close, Empty };

// Markup between atoms: the start or end of a container (table, row, cell, content
// control, tracked change ...) or an element kept whole.
struct Deco {
  DecoKind kind = DecoKind::Empty;
  bool block = false;   // written between paragraphs rather than inside one
  xml::NodePtr node;    // Open: the element with its leading property children; Empty: whole
  std::string content;  // Open/Close: a wrapper of the content ("w:sdtContent"), or empty
};

struct FieldInfo {
  xml::NodePtr fldChar;  // the begin w:fldChar without w:fldData
  std::u16string data;   // Field.Data
  bool hasData = false;
  enum class Origin : std::uint8_t { Complex, Simple, HyperlinkElement } origin = Origin::Complex;
  xml::NodePtr originNode;    // the w:fldSimple or w:hyperlink element, without children
  std::u16string originCode;  // the code as first read, for a hyperlink element
};

struct Extra {
  std::vector<Deco> before;
  xml::NodePtr pNode;  // paragraph ends: the w:p element (attributes only)
  xml::NodePtr pPr;    // paragraph ends: w:pPr or null
  xml::NodePtr node;   // objects and note references: the run child; field separators/ends
  std::shared_ptr<FieldInfo> field;  // field begins
  int noteId = 0;                    // note references
  bool bare = false;                 // objects written outside a run (math)
  std::vector<int> frames;           // objects: the text-box stories read from the object
};

struct Atom {
  char16_t ch = 0;
  AtomKind kind = AtomKind::Text;
  RunPtr run;
  std::shared_ptr<Extra> extra;  // shared with undo copies: change through mutableExtra
};

Extra& mutableExtra(Atom& a);

struct BookmarkRec {
  std::string name;
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::vector<xml::Attr> attrs;  // w:bookmarkStart attributes other than id and name
};

// Field marks found in a story.
struct FieldRec {
  std::int32_t begin = 0;
  std::int32_t sep = -1;
  std::int32_t end = 0;
  std::int32_t parent = -1;  // index of the enclosing field
  bool inCode = false;       // inside the code of its parent
};

struct Story {
  int id = 0;
  StoryType type = StoryType::MainText;
  std::string part;  // the part the story is written to
  std::vector<Atom> atoms;
  std::vector<Deco> tail;
  std::vector<BookmarkRec> bookmarks;
  bool dirty = false;
  std::uint64_t version = 0;
  // Notes stories: the note element name ("w:footnote") and the reference element name.
  std::string noteElement;
  std::string refElement;
  // Text-box stories: the story whose object holds the box, and the w:txbxContent
  // elements it is written into (the first one read; others are the same box in another
  // form, such as the fallback picture of an alternate content).
  int host = 0;
  std::vector<xml::NodePtr> frameNodes;
  bool gone = false;  // its object was deleted

  std::int32_t size() const { return static_cast<std::int32_t>(atoms.size()); }
  const std::vector<FieldRec>& fields() const;
  // 1 for each atom the text does not show: field marks and codes.
  const std::vector<char>& hidden() const;

 private:
  mutable std::shared_ptr<std::vector<FieldRec>> fieldCache_;
  mutable std::uint64_t fieldVersion_ = ~0ull;
  mutable std::shared_ptr<std::vector<char>> hiddenCache_;
  mutable std::uint64_t hiddenVersion_ = ~0ull;
};

// A parsed part that may be changed and written back.
struct PartDom {
  xml::Document doc;
  bool dirty = false;
};

// Everything a document holds: what undo copies and what is saved.
struct DocData {
  Package pkg;
  std::string mainPart;
  std::vector<Story> stories;
  std::map<std::string, PartDom> doms;  // parts parsed into trees (document, styles, settings ...)
  std::vector<std::pair<std::u16string, std::u16string>> variables;
  bool variablesDirty = false;
  int nextStoryId = 1;

  Story* story(int id);  // null for a gone story
  Story* storyOfType(StoryType t);
  // Parsed on first use; null when absent or not well-formed. Throws com::Error for a part
  // that passes the limits of a tree, which the document's parts share.
  PartDom* dom(const std::string& part);
  std::size_t nodesLeft = xml::kMaxNodes;
};

}  // namespace pf::word::detail
