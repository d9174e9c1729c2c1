#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pf/word/Constants.h"
#include "platform/word/src/AtomSeq.h"
#include "platform/word/src/Package.h"
#include "platform/word/src/Xml.h"

// The document model: each story is a sequence of atoms, one position each. What the
// model does not understand travels as decorations between atoms and is written back as
// it was read.
namespace pf::word::detail {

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
  AtomSeq atoms;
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
  // Marks the story changed by an edit of its atoms. When no field mark came or went, the
  // field list follows the edit (map gives a mark's old position its new one) instead of
  // being found again.
  // Marks the story changed where no atom came or went (formatting, bookmarks).
  void formatted() {
    if (fieldCache_ && fieldVersion_ == version) fieldVersion_ = version + 1;
    if (hiddenCache_ && hiddenVersion_ == version) hiddenVersion_ = version + 1;
    dirty = true;
    ++version;
  }
  template <class Map>
  void edited(bool marksChanged, Map&& map) {
    if (!marksChanged && fieldCache_ && fieldVersion_ == version) {
      // Undo copies share the list.
      if (fieldCache_.use_count() > 1)
        fieldCache_ = std::make_shared<std::vector<FieldRec>>(*fieldCache_);
      for (auto& f : *fieldCache_) {
        f.begin = map(f.begin);
        if (f.sep >= 0) f.sep = map(f.sep);
        f.end = map(f.end);
      }
      for (auto& u : unclosed_) {
        u.begin = map(u.begin);
        if (u.sep >= 0) u.sep = map(u.sep);
      }
      fieldVersion_ = version + 1;
    }
    dirty = true;
    ++version;
  }
  // An insertion of n atoms at pos whose field marks make whole fields among themselves
  // (added: their records, positions in the story, parents indexed within added or -1):
  // the field list takes them in instead of being found again.
  void insertedFields(std::int32_t pos, std::int32_t n, const std::vector<FieldRec>& added);
  // How often the field list was found again by reading every field mark: the work a
  // story's edits should not repeat.
  std::uint64_t fieldSearches() const { return fieldSearches_; }
  // 1 for each atom the text does not show: field marks and codes.
  const std::vector<char>& hidden() const;
  // The paragraph marks that end a section (they hold a w:sectPr), in order.
  const std::vector<std::int32_t>& sectionBreaks() const;

 private:
  mutable std::shared_ptr<std::vector<FieldRec>> fieldCache_;
  mutable std::uint64_t fieldSearches_ = 0;
  mutable std::uint64_t fieldVersion_ = ~0ull;
  // The field begins of the list's story that no end closes, in order (end -1): they are in no
  // field's extent, but a field after one reads as in its code until its separator.
  mutable std::vector<FieldRec> unclosed_;
  mutable std::shared_ptr<std::vector<char>> hiddenCache_;
  mutable std::uint64_t hiddenVersion_ = ~0ull;
  mutable std::shared_ptr<const std::vector<std::int32_t>> breakCache_;
  mutable std::uint64_t breakVersion_ = ~0ull;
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
