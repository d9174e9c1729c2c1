#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/word/src/Xml.h"

// A story's atoms: one position each, with the markup the model keeps between them.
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

}  // namespace pf::word::detail
