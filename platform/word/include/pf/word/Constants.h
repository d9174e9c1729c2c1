#pragma once

#include <cstdint>

// The word processor's enumeration values that the add-in passes and reads.
namespace pf::word {

enum class StoryType : int {
  MainText = 1,
  Footnotes = 2,
  Endnotes = 3,
  Comments = 4,
  TextFrame = 5,
  EvenPagesHeader = 6,
  PrimaryHeader = 7,
  EvenPagesFooter = 8,
  PrimaryFooter = 9,
  FirstPageHeader = 10,
  FirstPageFooter = 11,
};

// Field types, by the keyword that begins the code.
enum class FieldType : int {
  Empty = -1,
  Ref = 3,
  TOC = 13,
  Seq = 12,
  Page = 33,
  Quote = 35,
  PageRef = 37,
  MacroButton = 51,
  Link = 56,
  Embed = 58,
  DocVariable = 64,
  IncludePicture = 67,
  NoteRef = 72,
  AddIn = 81,
  Hyperlink = 88,
};

// Field kinds: 0 none (no result), 1 hot, 2 warm (a result the field keeps), 3 cold.
enum class FieldKind : int { None = 0, Hot = 1, Warm = 2, Cold = 3 };

enum class Collapse : int { End = 0, Start = 1 };

enum class Unit : int { Character = 1, Word = 2, Sentence = 3, Paragraph = 4, Story = 6 };

enum class Alignment : int { Left = 0, Center = 1, Right = 2, Justify = 3 };

enum class SelectionType : int { None = 0, InsertionPoint = 1, Normal = 2 };

enum class ViewType : int {
  Normal = 1,
  Outline = 2,
  PrintLayout = 3,
  PrintPreview = 4,
  MasterDocument = 5,
  Web = 6,
  Reading = 7,
  Conflict = 8,
};

enum class StyleType : int { Paragraph = 1, Character = 2, Table = 3, List = 4 };

// Built-in style identifiers.
enum class BuiltinStyle : int { Normal = -1, Caption = -35, Hyperlink = -86 };

enum class Protection : int { None = -1, Revisions = 0, Comments = 1, Forms = 2, ReadOnly = 3 };

// Word's built-in caption labels.
enum class CaptionLabel : int { Figure = -1, Table = -2, Equation = -3 };
enum class CaptionPosition : int { Above = 0, Below = 1 };
// What a cross-reference shows: the caption's label and number only.
enum class ReferenceKind : int { OnlyLabelAndNumber = 3 };

// What Range::information answers.
enum class Information : int {
  WithInTable = 12,
  InBibliography = 42,  // in the word processor's own bibliography
  InCitation = 43,      // in the word processor's own citation
  InContentControl = 46,
};

// ContentControl::type: what the control holds; one without a type is rich text.
enum class ContentControlType : int {
  RichText = 0,
  Text = 1,
  Picture = 2,
  ComboBox = 3,
  DropdownList = 4,
  BuildingBlockGallery = 5,
  Date = 6,
  Group = 7,
  Checkbox = 8,
  RepeatingSection = 9,
};

}  // namespace pf::word
