/*
 * Turns a word-processing package into stories, flat rows of character atoms, and edited stories
 * back into XML parts. On loading, a Reader walks a story part's tree: text, marks and objects
 * become atoms, and the tags around them become decorations queued before the next atom or left in
 * the story's tail. On storing, a Writer replays the atoms and decorations of each dirty story,
 * and the result is spliced into the part's outer XML. Text boxes are separate stories, written
 * through the story that hosts them. The main story must be read first and the trees emptied last.
 */
#include "platform/word/src/Docx.h"

#include <algorithm>
#include <functional>
#include <map>

#include "pf/Base64.h"
#include "pf/XmlEscaping.h"
#include "pf/word/ComError.h"
#include "platform/word/src/DocState.h"
#include "platform/word/src/Text.h"

namespace pf::word::detail {

// Child elements of w:rPr in the sequence the schema prescribes. Position is what the list means,
// so a name added here goes at its schema place and not at the end.
const std::vector<std::string_view>& rPrOrder() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid; the views point at string literals.
  static const std::vector<std::string_view> o = {"w:rStyle",
                                                  "w:rFonts",
                                                  "w:b",
                                                  "w:bCs",
                                                  "w:i",
                                                  "w:iCs",
                                                  "w:caps",
                                                  "w:smallCaps",
                                                  "w:strike",
                                                  "w:dstrike",
                                                  "w:outline",
                                                  "w:shadow",
                                                  "w:emboss",
                                                  "w:imprint",
                                                  "w:noProof",
                                                  "w:snapToGrid",
                                                  "w:vanish",
                                                  "w:webHidden",
                                                  "w:color",
                                                  "w:spacing",
                                                  "w:w",
                                                  "w:kern",
                                                  "w:position",
                                                  "w:sz",
                                                  "w:szCs",
                                                  "w:highlight",
                                                  "w:u",
                                                  "w:effect",
                                                  "w:bdr",
                                                  "w:shd",
                                                  "w:fitText",
                                                  "w:vertAlign",
                                                  "w:rtl",
                                                  "w:cs",
                                                  "w:em",
                                                  "w:lang",
                                                  "w:eastAsianLayout",
                                                  "w:specVanish",
                                                  "w:oMath"};
  return o;
}

// The same kind of list for w:pPr. The paragraph mark's w:rPr, then w:sectPr and w:pPrChange,
// close the sequence, so ordinary paragraph properties belong before them.
const std::vector<std::string_view>& pPrOrder() {
  static const std::vector<std::string_view> o = {"w:pStyle",
                                                  "w:keepNext",
                                                  "w:keepLines",
                                                  "w:pageBreakBefore",
                                                  "w:framePr",
                                                  "w:widowControl",
                                                  "w:numPr",
                                                  "w:suppressLineNumbers",
                                                  "w:pBdr",
                                                  "w:shd",
                                                  "w:tabs",
                                                  "w:suppressAutoHyphens",
                                                  "w:kinsoku",
                                                  "w:wordWrap",
                                                  "w:overflowPunct",
                                                  "w:topLinePunct",
                                                  "w:autoSpaceDE",
                                                  "w:autoSpaceDN",
                                                  "w:bidi",
                                                  "w:adjustRightInd",
                                                  "w:snapToGrid",
                                                  "w:spacing",
                                                  "w:ind",
                                                  "w:contextualSpacing",
                                                  "w:mirrorIndents",
                                                  "w:suppressOverlap",
                                                  "w:jc",
                                                  "w:textDirection",
                                                  "w:textAlignment",
                                                  "w:textboxTightWrap",
                                                  "w:outlineLvl",
                                                  "w:divId",
                                                  "w:cnfStyle",
                                                  "w:rPr",
                                                  "w:sectPr",
                                                  "w:pPrChange"};
  return o;
}

// Child sequence of w:settings. storeDocument hands it to insertInOrder to place a rebuilt
// w:docVars, which the schema wants between w:compat and w:rsids. Names are listed with their
// usual prefixes, m: and sl: included.
const std::vector<std::string_view>& settingsOrder() {
  static const std::vector<std::string_view> o = {"w:writeProtection",
                                                  "w:view",
                                                  "w:zoom",
                                                  "w:removePersonalInformation",
                                                  "w:removeDateAndTime",
                                                  "w:doNotDisplayPageBoundaries",
                                                  "w:displayBackgroundShape",
                                                  "w:printPostScriptOverText",
                                                  "w:printFractionalCharacterWidth",
                                                  "w:printFormsData",
                                                  "w:embedTrueTypeFonts",
                                                  "w:embedSystemFonts",
                                                  "w:saveSubsetFonts",
                                                  "w:saveFormsData",
                                                  "w:mirrorMargins",
                                                  "w:alignBordersAndEdges",
                                                  "w:bordersDoNotSurroundHeader",
                                                  "w:bordersDoNotSurroundFooter",
                                                  "w:gutterAtTop",
                                                  "w:hideSpellingErrors",
                                                  "w:hideGrammaticalErrors",
                                                  "w:activeWritingStyle",
                                                  "w:proofState",
                                                  "w:formsDesign",
                                                  "w:attachedTemplate",
                                                  "w:linkStyles",
                                                  "w:stylePaneFormatFilter",
                                                  "w:stylePaneSortMethod",
                                                  "w:documentType",
                                                  "w:mailMerge",
                                                  "w:revisionView",
                                                  "w:trackRevisions",
                                                  "w:doNotTrackMoves",
                                                  "w:doNotTrackFormatting",
                                                  "w:documentProtection",
                                                  "w:autoFormatOverride",
                                                  "w:styleLockTheme",
                                                  "w:styleLockQFSet",
                                                  "w:defaultTabStop",
                                                  "w:autoHyphenation",
                                                  "w:consecutiveHyphenLimit",
                                                  "w:hyphenationZone",
                                                  "w:doNotHyphenateCaps",
                                                  "w:showEnvelope",
                                                  "w:summaryLength",
                                                  "w:clickAndTypeStyle",
                                                  "w:defaultTableStyle",
                                                  "w:evenAndOddHeaders",
                                                  "w:bookFoldRevPrinting",
                                                  "w:bookFoldPrinting",
                                                  "w:bookFoldPrintingSheets",
                                                  "w:drawingGridHorizontalSpacing",
                                                  "w:drawingGridVerticalSpacing",
                                                  "w:displayHorizontalDrawingGridEvery",
                                                  "w:displayVerticalDrawingGridEvery",
                                                  "w:doNotUseMarginsForDrawingGridOrigin",
                                                  "w:drawingGridHorizontalOrigin",
                                                  "w:drawingGridVerticalOrigin",
                                                  "w:doNotShadeFormData",
                                                  "w:noPunctuationKerning",
                                                  "w:characterSpacingControl",
                                                  "w:printTwoOnOne",
                                                  "w:strictFirstAndLastChars",
                                                  "w:noLineBreaksAfter",
                                                  "w:noLineBreaksBefore",
                                                  "w:savePreviewPicture",
                                                  "w:doNotValidateAgainstSchema",
                                                  "w:saveInvalidXml",
                                                  "w:ignoreMixedContent",
                                                  "w:alwaysShowPlaceholderText",
                                                  "w:doNotDemarcateInvalidXml",
                                                  "w:saveXmlDataOnly",
                                                  "w:useXSLTWhenSaving",
                                                  "w:saveThroughXslt",
                                                  "w:showXMLTags",
                                                  "w:alwaysMergeEmptyNamespace",
                                                  "w:updateFields",
                                                  "w:hdrShapeDefaults",
                                                  "w:footnotePr",
                                                  "w:endnotePr",
                                                  "w:compat",
                                                  "w:docVars",
                                                  "w:rsids",
                                                  "m:mathPr",
                                                  "w:attachedSchema",
                                                  "w:themeFontLang",
                                                  "w:clrSchemeMapping",
                                                  "w:doNotIncludeSubdocsInStats",
                                                  "w:doNotAutoCompressPictures",
                                                  "w:forceUpgrade",
                                                  "w:captions",
                                                  "w:readModeInkLockDown",
                                                  "w:smartTagType",
                                                  "sl:schemaLibrary",
                                                  "w:shapeDefaults",
                                                  "w:doNotEmbedSmartTags",
                                                  "w:decimalSymbol",
                                                  "w:listSeparator"};
  return o;
}

// Child sequence of w:style. The descriptive elements come first, then the property groups;
// w:tblStylePr may occur several times in a style and has one entry here for all of them.
const std::vector<std::string_view>& styleOrder() {
  static const std::vector<std::string_view> o = {"w:name",          "w:aliases",
                                                  "w:basedOn",       "w:next",
                                                  "w:link",          "w:autoRedefine",
                                                  "w:hidden",        "w:uiPriority",
                                                  "w:semiHidden",    "w:unhideWhenUsed",
                                                  "w:qFormat",       "w:locked",
                                                  "w:personal",      "w:personalCompose",
                                                  "w:personalReply", "w:rsid",
                                                  "w:pPr",           "w:rPr",
                                                  "w:tblPr",         "w:trPr",
                                                  "w:tcPr",          "w:tblStylePr"};
  return o;
}

// Keeps the pointers it is given and copies no tree, so rPr stays shared with its other holders.
// The Writer compares runs by the address of that tree, which makes the sharing matter for how
// runs are joined.
RunPtr makeRun(xml::NodePtr rPr, bool deleted, xml::NodePtr ins) {
  auto r = std::make_shared<Run>();
  r->rPr = std::move(rPr);
  r->deleted = deleted;
  r->ins = std::move(ins);
  return r;
}

// Finds a part by the kind of its relationship to the main part: the type searched for is kRelBase
// followed by relType, for example "footnotes". External targets are passed over, the first match
// wins, and an empty string means there is none.
std::string relatedPart(const DocData& d, std::string_view relType) {
  for (const auto& r : d.pkg.relationships(d.mainPart))
    if (!r.external && r.type == std::string(kRelBase) + std::string(relType))
      return Package::resolve(d.mainPart, r.target);
  return {};
}

namespace {

// ---------------------------------------------------------------------------------------
// Reading

bool isOneOf(std::string_view n, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), n) != names.end();
}

// Builds the field code that stands for a w:hyperlink element. An element with only the anchor
// "top" gives a leading space, HYPERLINK, the switch \l with "top" in quotes, and a closing space.
// The Writer later compares the code with this text, so its form must be the same on each call for
// the same element.
std::u16string hyperlinkCode(const xml::Node& h, const std::map<std::string, std::string>& rels) {
  std::u16string code = u" HYPERLINK";
  if (const std::string* id = h.attr("r:id")) {
    auto it = rels.find(*id);
    // An id missing from the map, which holds external targets only, yields an empty pair of
    // quotes, so the switches after it keep their place.
    code += u" \"" + toUtf16(it == rels.end() ? std::string() : it->second) + u"\"";
  }
  if (const std::string* a = h.attr("w:anchor")) code += u" \\l \"" + toUtf16(*a) + u"\"";
  if (const std::string* t = h.attr("w:tooltip")) code += u" \\o \"" + toUtf16(*t) + u"\"";
  if (const std::string* t = h.attr("w:tgtFrame")) code += u" \\t \"" + toUtf16(*t) + u"\"";
  code += u" ";
  return code;
}

// Fills one story from an XML tree. Tags are not atoms: deco() queues them in pending_ and push()
// hands the queue to the next atom, so an atom carries the markup that stands before it. finish()
// has to come last, or queued closings and unclosed bookmarks are lost. The story and the run map
// are held by reference and must outlive the reader without moving.
class Reader {
 public:
  Reader(DocData& d, Story& s, std::map<std::string, RunPtr>& runs) : s_(s), runs_(runs) {
    // Relationship ids are local to a part, so the map is made from the story's own part. Only
    // external targets are kept, for the addresses of hyperlinks.
    for (const auto& r : d.pkg.relationships(s.part))
      if (r.external) rels_[r.id] = r.target;
  }

  // Text nodes and comments between blocks are dropped here. The skip list names children the
  // caller has already attached elsewhere, such as the w:tcPr that cell() puts on its opening tag.
  void blocks(const xml::Node& container, std::initializer_list<std::string_view> skip = {}) {
    for (const auto& c : container.children) {
      if (c->kind != xml::Node::Kind::Element) continue;
      if (isOneOf(c->name, skip)) continue;
      block(*c);
    }
  }

  // A text box: the paragraphs of its w:txbxContent.
  void frame(const xml::Node& content) {
    blocks(content);
    endInParagraph(0);
  }

  // A story, a note and a text box end in a paragraph, as a cell does: one that ends in a
  // table, or holds nothing, gets an empty one, so that text added at its end stands in a
  // paragraph and not between the table's last row and its end. What closes the table goes
  // before that paragraph; the section properties that end a body stay after it.
  void endInParagraph(std::int32_t first) {
    // The argument is the story's size before the content was read, so an unchanged size means
    // that the content was empty, and a RowEnd as the last atom means that it ended in a table.
    if (s_.size() > first && s_.atoms.back().kind != AtomKind::RowEnd) return;
    // Splits the queue at its trailing block-level Empty entries. With a row close, a table close
    // and a w:sectPr waiting, before ends at 2: the two closes go in front of the new paragraph
    // and the w:sectPr is queued again behind it.
    std::size_t before = pending_.size();
    while (before > 0 && pending_[before - 1].kind == DecoKind::Empty && pending_[before - 1].block)
      --before;
    std::vector<Deco> after(
        std::make_move_iterator(pending_.begin() + static_cast<std::ptrdiff_t>(before)),
        std::make_move_iterator(pending_.end()));
    pending_.resize(before);
    // push() empties pending_ into the new paragraph mark, so the entries to stay behind it had to
    // be moved out first and are put back after.
    push(paraEnd(nullptr));
    pending_ = std::move(after);
  }

  // Reads all notes of a part into one story. Each note's element becomes an Open and Close pair
  // around its paragraphs, which is how the Writer finds the borders between notes again.
  void notes(const xml::Node& root) {
    for (const auto& c : root.children) {
      if (c->kind != xml::Node::Kind::Element) continue;
      const std::string type = c->attrOr("w:type");
      // Notes with another type, such as the separators, are not text of the story: they are kept
      // whole as one Empty entry and written back as they were read.
      if (c->name == s_.noteElement && (type.empty() || type == "normal")) {
        deco(DecoKind::Open, true, c->shallowClone());
        const std::int32_t first = s_.size();
        blocks(*c);
        endInParagraph(first);
        deco(DecoKind::Close, true, c->shallowClone());
      } else {
        deco(DecoKind::Empty, true, c);
      }
    }
  }

  // Closes the story: markup that no atom followed becomes its tail, and bookmarks without an end
  // element are made to end at the last position.
  void finish() {
    s_.tail = std::move(pending_);
    pending_.clear();
    for (auto& [id, b] : open_) {
      b.end = s_.size();
      s_.bookmarks.push_back(std::move(b));
    }
    open_.clear();
    // Bookmarks were stored in the order in which their ends turned up. Sorting by start puts them
    // in text order, and the stable sort keeps that earlier order for equal starts.
    std::stable_sort(s_.bookmarks.begin(), s_.bookmarks.end(),
                     [](const BookmarkRec& a, const BookmarkRec& b) { return a.start < b.start; });
  }

 private:
  // Queues markup for the next atom. The block flag tells the Writer whether it stands between
  // paragraphs, where it ends an unfinished one, or inside a paragraph.
  void deco(DecoKind k, bool block, xml::NodePtr node, std::string content = {}) {
    pending_.push_back({k, block, std::move(node), std::move(content)});
  }

  // Adds an atom together with the markup waiting before it. An atom without waiting markup gets
  // no Extra from here, so plain text stays small.
  void push(Atom a) {
    if (!pending_.empty()) {
      Extra& e = mutableExtra(a);
      // The queue goes in front of what the atom may already hold, since it was read earlier.
      e.before.insert(e.before.begin(), std::make_move_iterator(pending_.begin()),
                      std::make_move_iterator(pending_.end()));
      pending_.clear();
    }
    s_.atoms.push_back(std::move(a));
  }

  // Hands out one shared Run per distinct formatting. The key is N or D for the deleted state plus
  // the serialized properties, so two runs with equal w:rPr text get the same object and the
  // Writer can join them again by comparing pointers.
  RunPtr run(const xml::NodePtr& rPr, bool deleted) {
    std::string key = deleted ? "D" : "N";
    if (rPr) xml::serialize(*rPr, key);
    auto it = runs_.find(key);
    if (it != runs_.end()) return it->second;
    RunPtr r = makeRun(rPr, deleted);
    runs_.emplace(std::move(key), r);
    return r;
  }

  // Takes bookmark elements out of the markup and records them as positions in the atom row.
  // Returns true when the node was one, so that callers do not also keep it as a decoration.
  bool bookmark(const xml::Node& n) {
    if (n.name == "w:bookmarkStart") {
      BookmarkRec b;
      b.name = n.attrOr("w:name");
      b.start = s_.size();
      // Other attributes are carried along and written back. The id is used only to pair start and
      // end while reading, and the Writer numbers bookmarks anew.
      for (const auto& a : n.attrs)
        if (a.name != "w:id" && a.name != "w:name") b.attrs.push_back(a);
      open_[n.attrOr("w:id")] = std::move(b);
      return true;
    }
    if (n.name == "w:bookmarkEnd") {
      auto it = open_.find(n.attrOr("w:id"));
      // An end whose id has no open start is dropped, yet still reported as handled.
      if (it != open_.end()) {
        it->second.end = s_.size();
        s_.bookmarks.push_back(std::move(it->second));
        open_.erase(it);
      }
      return true;
    }
    return false;
  }

  // Sorts one block-level element. Whatever is neither paragraph, table, container nor bookmark,
  // such as w:sectPr, is copied whole into an Empty entry and survives a save untouched.
  void block(const xml::Node& n) {
    if (n.name == "w:p") {
      paragraph(n);
    } else if (n.name == "w:tbl") {
      table(n);
    } else if (n.name == "w:sdt" || n.name == "w:customXml") {
      container(n, true, [this](const xml::Node& c) { block(c); });
    } else if (!bookmark(n)) {
      deco(DecoKind::Empty, true, std::make_shared<xml::Node>(n));
    }
  }

  // A container's leading property children travel with its opening; its content is read
  // by each.
  template <class Each>
  void container(const xml::Node& n, bool block, Each each) {
    auto open = n.shallowClone();
    // Elements without w:sdtContent, such as w:ins or w:customXml, are their own content. For
    // w:sdt the content moves one level down, and the wrapper's name is kept so that both tags are
    // written on opening and on closing.
    const xml::Node* content = &n;
    std::string wrapper;
    for (const auto& c : n.children) {
      if (c->kind != xml::Node::Kind::Element) continue;
      if (c->name == "w:sdtContent") {
        content = c.get();
        wrapper = c->name;
      } else if (c->name.size() > 2 && c->name.compare(c->name.size() - 2, 2, "Pr") == 0) {
        open->children.push_back(c);
      }
    }
    if (n.name == "w:sdt") {
      for (const auto& c : n.children)
        if (c->isElement("w:sdtEndPr") &&
            std::find(open->children.begin(), open->children.end(), c) == open->children.end())
          open->children.push_back(c);
    }
    deco(DecoKind::Open, block, open, wrapper);
    for (const auto& c : content->children) {
      if (c->kind != xml::Node::Kind::Element) continue;
      // These children already travel with the opening, so reading them again would write them
      // twice.
      if (content == &n && c->name.size() > 2 && c->name.compare(c->name.size() - 2, 2, "Pr") == 0)
        continue;
      each(*c);
    }
    // Closing needs only the names: the Writer ends the wrapper first, if there is one, and then
    // the element.
    deco(DecoKind::Close, block, n.shallowClone(), wrapper);
  }

  // Reads the content first and then the paragraph mark. The mark carries the element's attributes
  // and its w:pPr, so a paragraph's formatting belongs to its last atom.
  void paragraph(const xml::Node& p) {
    for (const auto& c : p.children) {
      if (c->kind != xml::Node::Kind::Element || c->name == "w:pPr") continue;
      inlineNode(*c);
    }
    Atom end;
    end.ch = u'\r';
    end.kind = AtomKind::ParaEnd;
    auto e = std::make_shared<Extra>();
    // The shallow clone serves for the attributes of w:p, while the w:pPr node itself is shared
    // with the part's tree and not copied.
    e->pNode = p.shallowClone();
    e->pPr = p.childPtr("w:pPr");
    end.extra = e;
    push(std::move(end));
  }

  // The table's own properties and grid go with its opening tag. Rows are read wherever they
  // stand, directly or inside a content control or custom XML element, and anything else is kept
  // as markup.
  void table(const xml::Node& tbl) {
    auto open = tbl.shallowClone();
    for (const auto& c : tbl.children)
      if (c->kind == xml::Node::Kind::Element && (c->name == "w:tblPr" || c->name == "w:tblGrid"))
        open->children.push_back(c);
    deco(DecoKind::Open, true, open);
    for (const auto& c : tbl.children) {
      if (c->kind != xml::Node::Kind::Element || c->name == "w:tblPr" || c->name == "w:tblGrid")
        continue;
      if (c->name == "w:tr")
        row(*c);
      else if (c->name == "w:sdt" || c->name == "w:customXml")
        container(*c, true, [this](const xml::Node& r) {
          if (r.name == "w:tr")
            row(r);
          else if (!bookmark(r))
            deco(DecoKind::Empty, true, std::make_shared<xml::Node>(r));
        });
      else if (!bookmark(*c))
        deco(DecoKind::Empty, true, c);
    }
    deco(DecoKind::Close, true, tbl.shallowClone());
  }

  // A row ends in an atom of its own, a RowEnd with character 7, pushed after the last cell. The
  // closing tag is queued only after it and therefore lands on the next atom or in the tail.
  void row(const xml::Node& tr) {
    auto open = tr.shallowClone();
    for (const auto& c : tr.children)
      if (c->kind == xml::Node::Kind::Element && (c->name == "w:tblPrEx" || c->name == "w:trPr"))
        open->children.push_back(c);
    deco(DecoKind::Open, true, open);
    for (const auto& c : tr.children) {
      if (c->kind != xml::Node::Kind::Element || c->name == "w:tblPrEx" || c->name == "w:trPr")
        continue;
      if (c->name == "w:tc")
        cell(*c);
      else if (c->name == "w:sdt" || c->name == "w:customXml")
        container(*c, true, [this](const xml::Node& x) {
          if (x.name == "w:tc")
            cell(x);
          else if (!bookmark(x))
            deco(DecoKind::Empty, true, std::make_shared<xml::Node>(x));
        });
      else if (!bookmark(*c))
        deco(DecoKind::Empty, true, c);
    }
    Atom end;
    end.ch = 7;
    end.kind = AtomKind::RowEnd;
    push(std::move(end));
    deco(DecoKind::Close, true, tr.shallowClone());
  }

  // Reads a cell so that its last paragraph mark doubles as the cell mark. A cell holding two
  // paragraphs gives one ParaEnd and one CellEnd, not a third mark.
  void cell(const xml::Node& tc) {
    auto open = tc.shallowClone();
    if (auto pr = tc.childPtr("w:tcPr")) open->children.push_back(pr);
    deco(DecoKind::Open, true, open);
    // Remembered so that an empty cell is not mistaken for one that ends in the paragraph mark of
    // the cell or paragraph before it.
    const std::int32_t first = s_.size();
    blocks(tc, {"w:tcPr"});
    if (s_.size() > first && s_.atoms.back().kind == AtomKind::ParaEnd) {
      // Only character and kind change. The Extra with the paragraph's attributes and properties
      // stays on the atom, and the Writer makes a w:p from it as from any paragraph mark.
      s_.atoms.setChar(s_.size() - 1, 7, AtomKind::CellEnd);
    } else {
      // A cell must end in a paragraph; one that did not gets an empty one.
      Atom end;
      end.ch = 7;
      end.kind = AtomKind::CellEnd;
      end.extra = std::make_shared<Extra>();
      end.extra->pNode = xml::Node::element("w:p");
      push(std::move(end));
    }
    deco(DecoKind::Close, true, tc.shallowClone());
  }

  // Sorts one element inside a paragraph. Containers are opened and closed as non-block markup
  // around their content, and unknown elements are copied whole so that nothing in them is lost.
  void inlineNode(const xml::Node& n) {
    if (n.name == "w:r") {
      runNode(n, false);
    } else if (n.name == "w:hyperlink" || n.name == "w:fldSimple") {
      convertedField(n);
    } else if (bookmark(n)) {
    } else if (isOneOf(n.name, {"w:ins", "w:del", "w:moveFrom", "w:moveTo", "w:smartTag",
                                "w:customXml", "w:dir", "w:bdo", "w:sdt"})) {
      // Runs directly inside w:del or w:moveFrom count as deleted even when they hold only tabs or
      // objects, which have no deleted form of their own.
      const bool deleted = n.name == "w:del" || n.name == "w:moveFrom";
      container(n, false, [this, deleted](const xml::Node& c) {
        if (c.name == "w:r")
          runNode(c, deleted);
        else
          inlineNode(c);
      });
    } else if (n.name == "m:oMath" || n.name == "m:oMathPara") {
      // A formula stands beside the runs and not in one, so it becomes a single object atom
      // without a run; bare makes the Writer put it out without w:r around it.
      Atom a;
      a.ch = 1;
      a.kind = AtomKind::Object;
      a.extra = std::make_shared<Extra>();
      a.extra->node = std::make_shared<xml::Node>(n);
      a.extra->bare = true;
      push(std::move(a));
    } else {
      deco(DecoKind::Empty, false, std::make_shared<xml::Node>(n));
    }
  }

  // Gives a w:hyperlink or w:fldSimple element the same shape as a field built from field
  // characters: 19, the code, 20, the result, 21. The element is remembered in FieldInfo, so the
  // Writer can return to the short form if the field still fits it.
  void convertedField(const xml::Node& n) {
    auto info = std::make_shared<FieldInfo>();
    info->fldChar = xml::Node::element("w:fldChar");
    info->fldChar->setAttr("w:fldCharType", "begin");
    info->originNode = n.shallowClone();
    std::u16string code;
    if (n.name == "w:hyperlink") {
      info->origin = FieldInfo::Origin::HyperlinkElement;
      code = hyperlinkCode(n, rels_);
      // Kept for comparison on writing: an edited code no longer matches the element's attributes,
      // and the field then goes out with field characters.
      info->originCode = code;
    } else {
      info->origin = FieldInfo::Origin::Simple;
      code = toUtf16(n.attrOr("w:instr"));
      // The lock of a simple field is copied to the begin character as well, so it holds if the
      // field is later written in the long form.
      if (n.attrOr("w:fldLock") == "1" || n.attrOr("w:fldLock") == "true")
        info->fldChar->setAttr("w:fldLock", "1");
    }
    // The marks and the code get the formatting of the first run directly inside the element. With
    // no such run, markRun stays null and they carry no properties.
    RunPtr markRun;
    for (const auto& c : n.children)
      if (c->isElement("w:r")) {
        markRun = run(c->childPtr("w:rPr"), false);
        break;
      }
    Atom begin;
    begin.ch = 19;
    begin.kind = AtomKind::FieldBegin;
    begin.run = markRun;
    begin.extra = std::make_shared<Extra>();
    begin.extra->field = info;
    push(std::move(begin));
    for (char16_t c : code)
      push(textAtom(c, markRun));
    Atom sep;
    sep.ch = 20;
    sep.kind = AtomKind::FieldSep;
    sep.run = markRun;
    push(std::move(sep));
    // The children are read between separator and end, nested fields and containers included, and
    // form the field's result.
    for (const auto& c : n.children)
      if (c->kind == xml::Node::Kind::Element) inlineNode(*c);
    Atom end;
    end.ch = 21;
    end.kind = AtomKind::FieldEnd;
    end.run = markRun;
    push(std::move(end));
  }

  // Makes one atom for an element of a run. The copied node is what gets written back; ch only
  // stands for it in the story's text.
  void object(const xml::Node& c, char16_t ch, const RunPtr& r, AtomKind kind = AtomKind::Object) {
    Atom a;
    a.ch = ch;
    a.kind = kind;
    a.run = r;
    a.extra = std::make_shared<Extra>();
    a.extra->node = std::make_shared<xml::Node>(c);
    // The id ties the reference to its note; a missing one reads as 0.
    if (kind == AtomKind::NoteRef) a.extra->noteId = std::atoi(c.attrOr("w:id", "0").c_str());
    push(std::move(a));
  }

  // Breaks a run into atoms that share one Run. The deleted state comes from the surrounding
  // element or from the run's own content and applies to the whole run.
  void runNode(const xml::Node& rn, bool deletedContext) {
    auto rPr = rn.childPtr("w:rPr");
    bool deleted = deletedContext;
    // Looked up before any atom is made, because a deleted text element may follow a tab or break
    // of the same run.
    for (const auto& c : rn.children)
      if (c->isElement("w:delText") || c->isElement("w:delInstrText")) deleted = true;
    RunPtr r = run(rPr, deleted);
    for (const auto& cp : rn.children) {
      const xml::Node& c = *cp;
      if (c.kind != xml::Node::Kind::Element || c.name == "w:rPr") continue;
      const std::string& n = c.name;
      if (n == "w:t" || n == "w:delText" || n == "w:instrText" || n == "w:delInstrText") {
        // One atom per UTF-16 unit, so a character outside the basic plane takes two atoms and two
        // positions.
        for (char16_t ch : toUtf16(c.innerText()))
          push(textAtom(ch, r));
      } else if (n == "w:tab") {
        push(textAtom(u'\t', r));
      } else if (n == "w:br") {
        const std::string t = c.attrOr("w:type");
        // A page break reads as 12 and a column break as 14; others, including a break with no
        // type, read as the line break 11.
        object(c, t == "page" ? 12 : t == "column" ? 14 : 11, r);
      } else if (n == "w:cr") {
        object(c, 11, r);
      } else if (n == "w:noBreakHyphen") {
        object(c, 30, r);
      } else if (n == "w:softHyphen") {
        object(c, 31, r);
      } else if (n == "w:sym") {
        // The code is hexadecimal. Without w:char the default 28 is 40 in decimal, an opening
        // parenthesis.
        object(c,
               static_cast<char16_t>(std::strtoul(c.attrOr("w:char", "28").c_str(), nullptr, 16)),
               r);
      } else if (n == "w:fldChar") {
        const std::string t = c.attrOr("w:fldCharType");
        Atom a;
        a.run = r;
        a.extra = std::make_shared<Extra>();
        if (t == "begin") {
          a.ch = 19;
          a.kind = AtomKind::FieldBegin;
          auto info = std::make_shared<FieldInfo>();
          info->fldChar = c.shallowClone();
          // Field data is taken out of the node and held decoded, while the other children stay on
          // the cloned begin character. The Writer encodes the data and puts it back in front of
          // them.
          for (const auto& k : c.children) {
            if (k->isElement("w:fldData")) {
              info->hasData = true;
              info->data = bytesToUnits(base64Decode(k->innerText()));
            } else {
              info->fldChar->children.push_back(k);
            }
          }
          a.extra->field = info;
        } else {
          // Anything that is neither begin nor separate counts as the end of a field.
          a.ch = t == "separate" ? 20 : 21;
          a.kind = t == "separate" ? AtomKind::FieldSep : AtomKind::FieldEnd;
          a.extra->node = std::make_shared<xml::Node>(c);
        }
        push(std::move(a));
      } else if (n == "w:footnoteReference" || n == "w:endnoteReference") {
        object(c, 2, r, AtomKind::NoteRef);
      } else if (n == "w:footnoteRef" || n == "w:endnoteRef") {
        object(c, 2, r);
      } else if (n == "w:separator") {
        object(c, 3, r);
      } else if (n == "w:continuationSeparator") {
        object(c, 4, r);
      } else if (n == "w:commentReference" || n == "w:annotationRef") {
        object(c, 5, r);
      } else if (isOneOf(n, {"w:drawing", "w:pict", "w:object", "mc:AlternateContent", "w:ptab",
                             "w:ruby", "w:contentPart", "w:pgNum"})) {
        object(c, 1, r);
      } else {
        // Zero-width run content (rendered page breaks, ...) is kept in a run of its own.
        auto keep = rn.shallowClone();
        // The run's properties are repeated, so that the kept element stands in a complete run
        // after the original one has been split around it.
        if (rPr) keep->children.push_back(rPr);
        keep->children.push_back(cp);
        deco(DecoKind::Empty, false, keep);
      }
    }
  }

  Story& s_;
  // Shared by the readers of several stories, so equal formatting in the main text and in a header
  // leads to the same Run.
  std::map<std::string, RunPtr>& runs_;
  std::map<std::string, std::string> rels_;
  // Markup read since the last atom, in document order.
  std::vector<Deco> pending_;
  // Bookmarks whose end has not been met yet, keyed by the file's w:id.
  std::map<std::string, BookmarkRec> open_;
};

// Undoes the _xHHHH_ escapes of a variable's value. "a_x000A_b" gives a, a line feed and b, while
// a sequence that does not have four hex digits is left as plain text.
std::u16string decodeVariable(std::string_view v) {
  std::u16string in = toUtf16(v), out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    // The last character looked at is i + 6, so that index must exist; shorter remainders are
    // copied unchanged.
    if (in[i] == u'_' && i + 6 < in.size() && in[i + 1] == u'x' && in[i + 6] == u'_') {
      bool hex = true;
      unsigned val = 0;
      for (std::size_t k = 2; k < 6; ++k) {
        char16_t c = in[i + k];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) hex = false;
        val = val * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
      }
      if (hex) {
        out.push_back(static_cast<char16_t>(val));
        // Skips six units and lets the loop step over the seventh, the closing underscore. What
        // was decoded is not looked at again.
        i += 6;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

// Counterpart of decodeVariable. Control characters other than tab are escaped, as XML cannot
// carry most of them: a line feed, value 10, becomes _x000A_.
std::string encodeVariable(std::u16string_view v) {
  std::u16string out;
  auto hex = [&](unsigned val) {
    const char* digits = "0123456789ABCDEF";
    out += u"_x";
    // Four digits from the highest to the lowest, which is the fixed width decodeVariable looks
    // for.
    for (int s = 12; s >= 0; s -= 4)
      out.push_back(static_cast<char16_t>(digits[(val >> s) & 15]));
    out += u"_";
  };
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char16_t c = v[i];
    if (c < 0x20 && c != u'\t')
      hex(c);
    else if (c == u'_' && i + 1 < v.size() && v[i + 1] == u'x')
      hex(c);  // so that a literal "_xHHHH_" reads back as written
    else
      out.push_back(c);
  }
  return toUtf8(out);
}

// ---------------------------------------------------------------------------------------
// Writing

class Writer {
 public:
  // Prepares the replay of one story: bookmarks are indexed by position and each field gets its
  // form, element or field characters, before any output. The story is held by reference and must
  // outlive the writer unchanged. Ids start at firstBookmarkId, so several stories can share a
  // part.
  explicit Writer(const Story& s, std::size_t firstBookmarkId = 0)
      : s_(s), fields_(s.fields()), firstBookmarkId_(firstBookmarkId) {
    for (std::size_t k = 0; k < s.bookmarks.size(); ++k) {
      starts_.emplace(s.bookmarks[k].start, k);
      ends_.emplace(s.bookmarks[k].end, k);
    }
    mode_.assign(fields_.size(), 0);
    for (std::size_t k = 0; k < fields_.size(); ++k)
      mode_[k] = elementMode(k) ? 1 : 0;
  }

  using Put = std::function<void(std::string_view)>;

  // The story's XML, given to put in pieces of about a megabyte, each of whole elements.
  void write(const Put& put) {
    // Finished blocks gather in out_ and the paragraph in progress in para_. Only out_ is handed
    // on, so a piece does not end in the middle of a paragraph.
    std::size_t fieldIdx = 0;
    for (std::int32_t i = 0; i < s_.size(); ++i) {
      if (out_.size() >= kPiece) {
        put(out_);
        out_.clear();
      }
      const AtomRef a = s_.atoms[i];
      // A table row's end is read where its element ends: what stands after a row ends
      // after the elements that close it.
      std::size_t closed = 0;
      // Takes only the closes at the head of the list and counts them in closed, so that the later
      // loop goes on behind them and nothing is written twice.
      if (a.extra && i > 0 && s_.atoms[i - 1].kind == AtomKind::RowEnd)
        for (; closed < a.extra->before.size() && a.extra->before[closed].kind == DecoKind::Close;
             ++closed)
          deco(a.extra->before[closed]);
      // At one position bookmark ends come first, then the markup, then bookmark starts. An end
      // thus stays outside an element that opens here, and a start falls inside it.
      bookmarkEnds(i);
      if (a.extra)
        for (std::size_t k = closed; k < a.extra->before.size(); ++k)
          deco(a.extra->before[k]);
      bookmarkStarts(i);
      if (a.kind == AtomKind::FieldBegin) {
        // Atoms and fields are walked side by side. This relies on fields_ being sorted by begin,
        // and a begin mark without a record there is passed on as -1.
        while (fieldIdx < fields_.size() && fields_[fieldIdx].begin < i)
          ++fieldIdx;
        const bool known = fieldIdx < fields_.size() && fields_[fieldIdx].begin == i;
        atom(a, known ? static_cast<int>(fieldIdx) : -1);
      } else {
        atom(a, -1);
      }
    }
    // Bookmarks may end or start behind the last atom, a position the loop does not reach.
    bookmarkEnds(s_.size());
    bookmarkStarts(s_.size());
    closeRun();
    for (const auto& d : s_.tail)
      deco(d);
    // Inline markup in the tail would otherwise remain in para_; it gets a paragraph of its own.
    if (inPara_) flushParagraph(nullptr);
    put(out_);
    out_.clear();
  }

 private:
  // Checked only between atoms, so a piece can exceed this by as much as the last paragraph added.
  static constexpr std::size_t kPiece = std::size_t{1} << 20;

  struct Open {
    int field;  // index in fields_, -1 for a mark that closes nothing known
    bool element;
    bool inCode = true;
  };

  // Decides whether a field can go back into the w:hyperlink or w:fldSimple element it was read
  // from. It must have been one, have a separator, carry no data and not have inCode set in its
  // record.
  bool elementMode(std::size_t k) const {
    const FieldRec& f = fields_[k];
    const AtomRef b = s_.atoms[f.begin];
    if (!b.extra || !b.extra->field) return false;
    const FieldInfo& info = *b.extra->field;
    if (info.origin == FieldInfo::Origin::Complex || f.sep < 0 || f.inCode) return false;
    if (info.hasData) return false;
    std::u16string code;
    // The element can express its code only as attribute text, so one object or nested field mark
    // in the code calls for the long form.
    for (std::int32_t i = f.begin + 1; i < f.sep; ++i) {
      if (s_.atoms[i].kind != AtomKind::Text) return false;
      code.push_back(s_.atoms[i].ch);
    }
    // Such an element lives inside one paragraph. A result that now holds a paragraph, cell or row
    // end, or block markup, would break the nesting of the tags.
    for (std::int32_t i = f.sep + 1; i < f.end; ++i) {
      auto k2 = s_.atoms[i].kind;
      if (k2 == AtomKind::ParaEnd || k2 == AtomKind::CellEnd || k2 == AtomKind::RowEnd)
        return false;
      if (s_.atoms[i].extra && !s_.atoms[i].extra->before.empty())
        for (const auto& d : s_.atoms[i].extra->before)
          if (d.block) return false;
    }
    // A hyperlink's attributes are reused as they were read, so the code must be unchanged. A
    // simple field may have an edited code, because its w:instr is made anew from the atoms.
    if (info.origin == FieldInfo::Origin::HyperlinkElement) return code == info.originCode;
    return true;
  }

  std::u16string codeOf(const FieldRec& f) const {
    std::u16string code;
    for (std::int32_t i = f.begin + 1; i < f.sep; ++i)
      code.push_back(s_.atoms[i].ch);
    return code;
  }

  // The id is the bookmark's index in the story plus the offset, the same sum as in
  // bookmarkStarts, which is what pairs the two elements.
  void bookmarkEnds(std::int32_t pos) {
    auto [lo, hi] = ends_.equal_range(pos);
    for (auto it = lo; it != hi; ++it) {
      closeRun();
      // Inside a paragraph the element belongs to the text collected so far; between paragraphs it
      // goes straight to the finished output.
      std::string& o = inPara_ ? para_ : out_;
      o += "<w:bookmarkEnd w:id=\"" + std::to_string(firstBookmarkId_ + it->second) + "\"/>";
    }
  }

  void bookmarkStarts(std::int32_t pos) {
    auto [lo, hi] = starts_.equal_range(pos);
    for (auto it = lo; it != hi; ++it) {
      closeRun();
      const BookmarkRec& b = s_.bookmarks[it->second];
      auto n = xml::Node::element("w:bookmarkStart");
      n->setAttr("w:id", std::to_string(firstBookmarkId_ + it->second));
      n->setAttr("w:name", b.name);
      for (const auto& a : b.attrs)
        n->attrs.push_back(a);
      std::string& o = inPara_ ? para_ : out_;
      xml::serialize(*n, o);
    }
  }

  // Writes an opening tag and leaves the element open. The children written here are the
  // properties that travelled with the opening; the content follows from the atoms.
  static void startTag(const xml::Node& n, std::string& o) {
    o += '<';
    o += n.name;
    for (const auto& a : n.attrs) {
      o += ' ';
      o += a.name;
      o += "=\"";
      pf::appendXmlEscaped(o, a.value, pf::XmlApostrophe::kLiteral);
      o += '"';
    }
    o += '>';
    for (const auto& c : n.children)
      xml::serialize(*c, o);
  }

  // Replays one piece of markup. The run is closed first, since these elements stand beside runs,
  // and block markup also ends a paragraph still in progress so that it does not land inside it.
  void deco(const Deco& d) {
    closeRun();
    if (d.block && inPara_) flushParagraph(nullptr);
    std::string& o = d.block ? out_ : para_;
    if (!d.block) inPara_ = true;
    switch (d.kind) {
      case DecoKind::Open:
        startTag(*d.node, o);
        if (!d.content.empty()) o += "<" + d.content + ">";
        // Pushed for each opening and popped for each close, so the top tells closeRun whether the
        // innermost element is a deletion.
        containers_.push_back(d.node->name == "w:del" || d.node->name == "w:moveFrom");
        break;
      case DecoKind::Close:
        if (!d.content.empty()) o += "</" + d.content + ">";
        o += "</" + d.node->name + ">";
        if (!containers_.empty()) containers_.pop_back();
        break;
      case DecoKind::Empty:
        xml::serialize(*d.node, o);
        break;
    }
  }

  // end: the extra of the paragraph's mark, if any.
  void flushParagraph(const Extra* end) {
    // A paragraph's properties are known only at its mark, but XML wants them ahead of the
    // content. That is why the content waits in para_ and is appended here behind the tag and
    // w:pPr.
    closeRun();
    if (end && end->pNode) {
      const xml::Node& p = *end->pNode;
      out_ += "<w:p";
      for (const auto& a : p.attrs) {
        out_ += ' ' + a.name + "=\"";
        pf::appendXmlEscaped(out_, a.value, pf::XmlApostrophe::kLiteral);
        out_ += '"';
      }
      out_ += '>';
    } else {
      out_ += "<w:p>";
    }
    if (end && end->pPr) xml::serialize(*end->pPr, out_);
    out_ += para_;
    out_ += "</w:p>";
    para_.clear();
    inPara_ = false;
  }

  bool inCode() const { return !open_.empty() && open_.back().inCode; }
  // True in the code part of a field written as an element. That code already stands in the
  // element's attributes, so its characters must not appear as text too.
  bool skipping() const {
    for (const auto& o : open_)
      if (o.element && o.inCode) return true;
    return false;
  }

  // Keeps the open run if the formatting is the same, so neighbouring atoms share one w:r;
  // otherwise the old run is closed and a new one begun with its properties.
  void ensureRun(const RunPtr& r) {
    if (runOpen_ && sameRun(run_, r)) return;
    closeRun();
    para_ += "<w:r>";
    if (r && r->rPr) xml::serialize(*r->rPr, para_);
    run_ = r;
    runOpen_ = true;
    runSaysDeleted_ = false;
    inPara_ = true;
  }

  // Properties are compared by address, not by content. That suffices for runs from one Reader
  // map, where equal formatting shares a tree; equal trees at different addresses merely give two
  // runs.
  static bool sameRun(const RunPtr& a, const RunPtr& b) {
    if (a == b) return true;
    // No run at all counts as equal to a run without properties that is not deleted, as both are
    // written the same.
    if (!a || !b) return (!a || (!a->rPr && !a->deleted)) && (!b || (!b->rPr && !b->deleted));
    return a->rPr == b->rPr && a->deleted == b->deleted;
  }

  // Writes the collected text as one element, named after its two states: code or text, deleted or
  // not. Converting it as a whole keeps the two halves of a surrogate pair together.
  void flushText() {
    if (text_.empty()) return;
    const bool deleted = run_ && run_->deleted;
    const char* tag = textIsCode_ ? (deleted ? "w:delInstrText" : "w:instrText")
                                  : (deleted ? "w:delText" : "w:t");
    runSaysDeleted_ = runSaysDeleted_ || deleted;
    const std::string utf8 = toUtf8(text_);
    para_ += "<";
    para_ += tag;
    // Without the attribute, spaces at either end may be stripped on reading. Two spaces in a row
    // inside the text also set it.
    if (utf8.front() == ' ' || utf8.back() == ' ' || utf8.find("  ") != std::string::npos)
      para_ += " xml:space=\"preserve\"";
    para_ += ">";
    pf::appendXmlEscaped(para_, utf8, pf::XmlApostrophe::kLiteral);
    para_ += "</";
    para_ += tag;
    para_ += ">";
    text_.clear();
  }

  void closeRun() {
    if (!runOpen_) return;
    flushText();
    // A run is read as deleted inside a deletion, or when it holds deleted text: one of
    // tabs, breaks or objects alone, deleted outside a deletion, says so by an empty one.
    if (run_ && run_->deleted && !runSaysDeleted_ && (containers_.empty() || !containers_.back()))
      para_ += "<w:delText/>";
    para_ += "</w:r>";
    runOpen_ = false;
  }

  // Text gathered before the child has to go out first, or the child would move in front of it.
  void runChild(const RunPtr& r, std::string_view xml) {
    ensureRun(r);
    flushText();
    para_ += xml;
  }

  // A field character stands in a run of its own, with the run's properties, as the word
  // processor writes it: LibreOffice gives text that shares a run with a field's end the
  // paragraph's look instead of the run's.
  void fieldCharRun(const RunPtr& r, std::string_view xml) {
    closeRun();
    runChild(r, xml);
    closeRun();
  }

  void atom(AtomRef a, int field) {
    switch (a.kind) {
      case AtomKind::Text: {
        // Belongs to the code of a field written as an element; nothing is put out for it.
        if (skipping()) return;
        const char16_t c = a.ch;
        if (c == u'\t') return runChild(a.run, "<w:tab/>");
        // Breaks and hyphens that stand as Text atoms have no node to copy, so their elements are
        // made from the character. Those read from a file are Object atoms and are written from
        // their node.
        if (c == 11) return runChild(a.run, "<w:br/>");
        if (c == 12) return runChild(a.run, "<w:br w:type=\"page\"/>");
        if (c == 14) return runChild(a.run, "<w:br w:type=\"column\"/>");
        if (c == 30) return runChild(a.run, "<w:noBreakHyphen/>");
        if (c == 31) return runChild(a.run, "<w:softHyphen/>");
        // A line feed or carriage return read from a text element goes back as a character
        // reference; XML cannot carry the other controls.
        if ((c < 0x20 && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF) return;
        ensureRun(a.run);
        // Code and text need different elements, so a change between them ends the current one
        // even within a run.
        if (!text_.empty() && textIsCode_ != inCode()) flushText();
        textIsCode_ = inCode();
        text_.push_back(c);
        return;
      }
      case AtomKind::ParaEnd:
      case AtomKind::CellEnd:
        // A cell mark is written as a paragraph like any other; the end of the cell itself comes
        // from the closing markup that follows.
        flushParagraph(a.extra.get());
        return;
      case AtomKind::RowEnd:
        closeRun();
        // The mark leaves no text of its own. Inline content still open is finished here, before
        // the row's closing tag arrives.
        if (inPara_) flushParagraph(nullptr);
        return;
      case AtomKind::FieldBegin: {
        // The form was fixed in the constructor; a begin mark unknown to fields_ is written with
        // field characters.
        const bool element = field >= 0 && mode_[static_cast<std::size_t>(field)];
        if (element) {
          closeRun();
          auto n = a.extra->field->originNode->shallowClone();
          // Takes the instruction from the atoms, so an edited code reaches the attribute.
          if (n->name == "w:fldSimple")
            n->setAttr("w:instr", toUtf8(codeOf(fields_[static_cast<std::size_t>(field)])));
          startTag(*n, para_);
          // Counts as an open container that is no deletion, and the matching field end removes
          // it.
          containers_.push_back(false);
          inPara_ = true;
        } else {
          std::string x;
          if (a.extra && a.extra->field) {
            auto n = a.extra->field->fldChar->shallowClone();
            const FieldInfo& info = *a.extra->field;
            if (info.hasData) {
              auto data = xml::Node::element("w:fldData");
              data->setAttr("xml:space", "preserve");
              data->children.push_back(
                  xml::Node::textNode(pf::base64Encode(unitsToBytes(info.data))));
              n->children.push_back(data);
            }
            for (const auto& c : info.fldChar->children)
              n->children.push_back(c);
            xml::serialize(*n, x);
          } else {
            x = "<w:fldChar w:fldCharType=\"begin\"/>";
          }
          fieldCharRun(a.run, x);
        }
        open_.push_back({field, element});
        return;
      }
      case AtomKind::FieldSep: {
        const bool element = !open_.empty() && open_.back().element;
        // Done before the early return, because skipping() must stop here: from now on the atoms
        // are the field's result and have to be written.
        if (!open_.empty()) open_.back().inCode = false;
        if (element) return;
        std::string x;
        if (a.extra && a.extra->node)
          xml::serialize(*a.extra->node, x);
        else
          x = "<w:fldChar w:fldCharType=\"separate\"/>";
        fieldCharRun(a.run, x);
        return;
      }
      case AtomKind::FieldEnd: {
        const bool element = !open_.empty() && open_.back().element;
        std::string name;
        // The name has to be fetched before open_ loses the entry that leads to it.
        if (element)
          name = s_.atoms[fields_[static_cast<std::size_t>(open_.back().field)].begin]
                     .extra->field->originNode->name;
        if (!open_.empty()) open_.pop_back();
        if (element) {
          closeRun();
          para_ += "</" + name + ">";
          if (!containers_.empty()) containers_.pop_back();
          return;
        }
        std::string x;
        if (a.extra && a.extra->node)
          xml::serialize(*a.extra->node, x);
        else
          x = "<w:fldChar w:fldCharType=\"end\"/>";
        fieldCharRun(a.run, x);
        return;
      }
      case AtomKind::NoteRef:
      case AtomKind::Object: {
        if (skipping()) return;
        // Without a node there is nothing to write, so the atom leaves no trace in the XML.
        if (!a.extra || !a.extra->node) return;
        if (a.extra->bare) {
          closeRun();
          xml::serialize(*a.extra->node, para_);
          inPara_ = true;
          return;
        }
        std::string x;
        xml::serialize(*a.extra->node, x);
        runChild(a.run, x);
        return;
      }
    }
  }

  const Story& s_;
  const std::vector<FieldRec>& fields_;
  std::size_t firstBookmarkId_;
  std::vector<char> mode_;
  // Bookmark indexes by position; multimaps, since several bookmarks may start or end at the same
  // place.
  std::multimap<std::int32_t, std::size_t> starts_, ends_;
  std::string out_, para_;
  bool inPara_ = false;
  bool runOpen_ = false;
  bool runSaysDeleted_ = false;  // the open run holds deleted text
  RunPtr run_;
  // The elements open around the text, inline and block: for each, whether it is a
  // deletion, whose runs are read as deleted.
  std::vector<bool> containers_;
  std::u16string text_;
  bool textIsCode_ = false;
  // The fields open at the current atom, innermost last.
  std::vector<Open> open_;
};

// Name of the processing instruction that holds a story's place while the XML around it is
// serialized. For the boxes a hyphen and the story id are added.
const char* kMarker = "pfword-story";

xml::NodePtr markerNode(const std::string& name) {
  auto pi = std::make_shared<xml::Node>();
  pi->kind = xml::Node::Kind::PI;
  pi->name = name;
  return pi;
}

// Must equal what the serializer makes of markerNode(name), because the place is found by
// searching for this text. The closing characters keep the marker of box 1 from matching that of
// box 12.
std::string markerText(const std::string& name) {
  return "<?" + name + "?>";
}

// The story written into its container, given to put in pieces; the text boxes its objects
// hold are written from their own stories where their markers stand.
void writeWithStory(const DocData& d, const xml::Document& doc, xml::Node& container,
                    const Story& s, const Writer::Put& put) {
  struct Held {
    xml::NodePtr node;
    std::vector<xml::NodePtr> children;
  };
  struct Frame {
    std::string marker;
    const Story* story;
    std::size_t firstBookmarkId;
  };
  std::vector<Held> held;
  std::vector<Frame> frames;
  // Bookmark ids are unique within a part: each box numbers on from the story before it.
  std::size_t ids = s.bookmarks.size();
  for (const auto& f : d.stories) {
    if (f.type != StoryType::TextFrame || f.host != s.id || f.gone) continue;
    const std::string name = std::string(kMarker) + "-" + std::to_string(f.id);
    frames.push_back({markerText(name), &f, ids});
    ids += f.bookmarks.size();
    // A box's elements sit in the tree of the host's object, so swapping their children for a
    // marker makes the object serialize with the marker inside. The real children are held until
    // the writing is over.
    for (const auto& n : f.frameNodes) {
      held.push_back({n, std::move(n->children)});
      n->children = {markerNode(name)};
    }
  }
  // The container is emptied only for this one serialization, which yields the part's outer XML
  // with a marker where the story belongs, and gets its children back at once.
  auto saved = std::move(container.children);
  container.children = {markerNode(kMarker)};
  const std::string text = xml::serialize(doc);
  container.children = std::move(saved);
  // Each box's marker becomes the box's story (a box in two forms is written twice).
  const std::string framePrefix = "<?" + std::string(kMarker) + "-";
  // Passes a piece on and replaces box markers on the way. It can look at each piece alone,
  // because the Writer does not cut within a paragraph and a marker therefore arrives whole.
  auto putWithFrames = [&](std::string_view piece) {
    std::size_t from = 0;
    for (std::size_t at = frames.empty() ? std::string_view::npos : piece.find(framePrefix);
         at != std::string_view::npos; at = piece.find(framePrefix, at + 1)) {
      for (const Frame& f : frames) {
        if (piece.compare(at, f.marker.size(), f.marker) != 0) continue;
        put(piece.substr(from, at - from));
        // Written to put and not through this function: a box inside a box is not a story and
        // stays as it is in its object's tree.
        Writer(*f.story, f.firstBookmarkId).write(put);
        from = at + f.marker.size();
        // The loop goes on at at + 1, so this makes it continue right behind the marker.
        at = from - 1;
        break;
      }
    }
    put(piece.substr(from));
  };
  const std::string marker = markerText(kMarker);
  std::size_t from = 0;
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, from)) {
    putWithFrames(std::string_view(text).substr(from, at - from));
    // The story streams straight to the receiver and is not built up in memory first; only the XML
    // around it is held as one string.
    Writer(s).write(putWithFrames);
    from = at + marker.size();
  }
  putWithFrames(std::string_view(text).substr(from));
  // The stories' objects share these nodes, so they need their children again for later reads and
  // saves.
  for (auto& h : held)
    h.node->children = std::move(h.children);
}

// A missing or unknown type falls through to the primary header or footer.
StoryType headerType(const std::string& element, const std::string& type) {
  const bool header = element == "w:headerReference";
  if (type == "even") return header ? StoryType::EvenPagesHeader : StoryType::EvenPagesFooter;
  if (type == "first") return header ? StoryType::FirstPageHeader : StoryType::FirstPageFooter;
  return header ? StoryType::PrimaryHeader : StoryType::PrimaryFooter;
}

// The w:txbxContent elements under n, in document order; none inside another box.
void findBoxes(const xml::NodePtr& n, std::vector<xml::NodePtr>& out) {
  for (const auto& c : n->children) {
    if (c->kind != xml::Node::Kind::Element) continue;
    if (c->name == "w:txbxContent")
      out.push_back(c);
    else
      findBoxes(c, out);
  }
}

// The text boxes of an object: one list of elements per box. Alternate content holds
// the same boxes once per branch; the k-th box of each branch is one box.
std::vector<std::vector<xml::NodePtr>> boxesOf(const xml::NodePtr& object) {
  std::vector<std::vector<xml::NodePtr>> boxes;
  std::vector<xml::NodePtr> alternates;
  // Collects the outermost alternate contents and does not go into boxes, whose content belongs to
  // the box.
  std::function<void(const xml::NodePtr&)> findAlternates = [&](const xml::NodePtr& n) {
    if (n->isElement("mc:AlternateContent")) return alternates.push_back(n);
    for (const auto& c : n->children)
      if (c->kind == xml::Node::Kind::Element && !c->isElement("w:txbxContent")) findAlternates(c);
  };
  findAlternates(object);
  // Plain objects have one form of each box, so each list has a single element.
  if (alternates.empty()) {
    std::vector<xml::NodePtr> found;
    findBoxes(object, found);
    for (auto& f : found)
      boxes.push_back({f});
    return boxes;
  }
  for (const auto& alt : alternates) {
    std::vector<std::vector<xml::NodePtr>> branches;
    for (const auto& c : alt->children)
      if (c->kind == xml::Node::Kind::Element) {
        branches.emplace_back();
        findBoxes(c, branches.back());
      }
    if (branches.empty()) continue;
    // The first branch decides how many boxes there are. If both branches hold two, each box lists
    // two elements; if the second holds only one, it is left out altogether, as its boxes cannot
    // be paired by position.
    for (std::size_t k = 0; k < branches.front().size(); ++k) {
      std::vector<xml::NodePtr> box;
      for (const auto& b : branches)
        if (k < b.size() && (&b == &branches.front() || b.size() == branches.front().size()))
          box.push_back(b[k]);
      boxes.push_back(std::move(box));
    }
  }
  return boxes;
}

// Reads the text boxes of every object of the stories read so far as stories of their
// own, placed after the notes.
void readTextFrames(DocData& d) {
  std::map<std::string, RunPtr> runs;
  // Collected apart and inserted at the end, because adding to d.stories inside the loop over it
  // would invalidate the iteration.
  std::vector<Story> frames;
  for (auto& host : d.stories) {
    for (std::int32_t i = 0; i < host.size(); ++i) {
      const AtomRef a = host.atoms[i];
      if (a.kind != AtomKind::Object || !a.extra || !a.extra->node) continue;
      auto boxes = boxesOf(a.extra->node);
      if (boxes.empty()) continue;
      std::vector<int> ids;
      for (auto& nodes : boxes) {
        Story fs;
        fs.id = d.nextStoryId++;
        fs.type = StoryType::TextFrame;
        // The box takes over the host's part, so its hyperlinks are looked up in the right
        // relationships.
        fs.part = host.part;
        fs.host = host.id;
        fs.frameNodes = nodes;
        {
          Reader r(d, fs, runs);
          // Only the first form is read. The others stay in frameNodes and receive the same text
          // when the box is written.
          r.frame(*nodes.front());
          r.finish();
        }
        ids.push_back(fs.id);
        frames.push_back(std::move(fs));
      }
      host.atoms.extraToChange(i).frames = std::move(ids);
    }
  }
  // Starts behind the first story, which is the main text, and relies on the numeric order of
  // StoryType for the place.
  auto at = d.stories.begin() + 1;
  while (at != d.stories.end() &&
         static_cast<int>(at->type) < static_cast<int>(StoryType::TextFrame))
    ++at;
  d.stories.insert(at, std::make_move_iterator(frames.begin()),
                   std::make_move_iterator(frames.end()));
}

// A part read into one story is written from that story once the story is edited, and
// back as it was read until then: its tree keeps nothing of what the story holds (the tree
// of a long document takes several times the memory of its text), and its bytes are packed.
void shrinkStoryParts(DocData& d) {
  // Counts the stories read from each part, leaving out text boxes, which share the part of their
  // host.
  std::map<std::string, int> readers;
  for (const Story& s : d.stories)
    if (s.type != StoryType::TextFrame) ++readers[s.part];
  for (const Story& s : d.stories) {
    if (s.type == StoryType::TextFrame || readers[s.part] != 1) continue;
    PartDom* dom = d.dom(s.part);
    xml::Node* container = dom ? dom->doc.root.get() : nullptr;
    if (container && s.type == StoryType::MainText) container = container->child("w:body");
    // Only the container is emptied; the root with its namespaces and anything beside w:body stays
    // for writeWithStory. Such a tree must not be marked dirty by itself, since storeDocument
    // would then write it out without the story.
    if (container) container->children.clear();
    d.pkg.pack(s.part);
  }
}

}  // namespace

// Adds one story for all notes of a part; a part that yields no tree adds nothing. Needs the main
// story already in d.stories, as the search for the place starts behind the first entry.
void readNotesStory(DocData& d, const std::string& part, StoryType type) {
  PartDom* dom = d.dom(part);
  if (!dom) return;
  std::map<std::string, RunPtr> runs;
  Story ns;
  ns.id = d.nextStoryId++;
  ns.type = type;
  ns.part = part;
  ns.noteElement = type == StoryType::Footnotes  ? "w:footnote"
                   : type == StoryType::Endnotes ? "w:endnote"
                                                 : "w:comment";
  ns.refElement = type == StoryType::Footnotes  ? "w:footnoteReference"
                  : type == StoryType::Endnotes ? "w:endnoteReference"
                                                : "w:commentReference";
  // Notes stories follow the main text, in the order of their types.
  auto at = d.stories.begin() + 1;
  while (at != d.stories.end() && static_cast<int>(at->type) < static_cast<int>(type))
    ++at;
  at = d.stories.insert(at, std::move(ns));
  // The story is inserted before the Reader takes its reference, so the insertion cannot pull it
  // away from under the reader.
  Reader r(d, *at, runs);
  r.notes(*dom->doc.root);
  r.finish();
}

// Builds all stories from a package. The order matters: main text, notes, headers and footers,
// then the text boxes found in any of these, and only then the emptying of the trees.
void loadDocument(DocData& d, Package pkg) {
  d.pkg = std::move(pkg);
  d.mainPart = d.pkg.mainPart();
  if (d.mainPart.empty() || !d.pkg.has(d.mainPart))
    throw com::Error(com::kBadFile, "the package has no main document part");
  PartDom* main = d.dom(d.mainPart);
  // Elements are matched by prefixed name throughout, so the prefix w must be bound to the
  // expected namespace on the root itself.
  if (!main || !main->doc.root->isElement("w:document") ||
      main->doc.root->attrOr("xmlns:w") != kMainNs)
    throw com::Error(com::kBadFile, "the main part is not a word-processing document");
  xml::Node* body = main->doc.root->child("w:body");
  // A document without a body gets an empty one, and endInParagraph then gives the story its one
  // paragraph.
  if (!body) {
    main->doc.root->children.push_back(xml::Node::element("w:body"));
    body = main->doc.root->children.back().get();
  }
  std::map<std::string, RunPtr> runs;
  Story ms;
  ms.id = d.nextStoryId++;
  ms.type = StoryType::MainText;
  ms.part = d.mainPart;
  d.stories.push_back(std::move(ms));
  {
    Reader r(d, d.stories.back(), runs);
    r.blocks(*body);
    r.endInParagraph(0);
    r.finish();
  }
  for (auto [rel, type] :
       {std::pair{"footnotes", StoryType::Footnotes}, std::pair{"endnotes", StoryType::Endnotes},
        std::pair{"comments", StoryType::Comments}}) {
    const std::string part = relatedPart(d, rel);
    if (!part.empty() && d.dom(part)) readNotesStory(d, part, type);
  }
  // Headers and footers, in the order the sections name them.
  std::vector<std::pair<std::string, StoryType>> hf;
  // Goes through the whole body, because section properties also occur inside paragraphs. It reads
  // the tree and so has to run before shrinkStoryParts empties it.
  std::function<void(const xml::Node&)> scan = [&](const xml::Node& n) {
    for (const auto& c : n.children) {
      if (c->kind != xml::Node::Kind::Element) continue;
      if (c->name == "w:headerReference" || c->name == "w:footerReference") {
        for (const auto& rel : d.pkg.relationships(d.mainPart))
          if (rel.id == c->attrOr("r:id")) {
            const std::string part = Package::resolve(d.mainPart, rel.target);
            bool seen = false;
            for (const auto& [p, t] : hf)
              seen = seen || p == part;
            // A part named by several sections is read once and keeps the type of its first
            // reference.
            if (!seen) hf.emplace_back(part, headerType(c->name, c->attrOr("w:type")));
          }
      } else {
        scan(*c);
      }
    }
  };
  scan(*body);
  for (const auto& [part, type] : hf) {
    PartDom* dom = d.dom(part);
    if (!dom) continue;
    Story hs;
    hs.id = d.nextStoryId++;
    hs.type = type;
    hs.part = part;
    d.stories.push_back(std::move(hs));
    Reader r(d, d.stories.back(), runs);
    r.blocks(*dom->doc.root);
    r.endInParagraph(0);
    r.finish();
  }
  // Comes after the headers and footers, so that boxes in their objects are found too.
  readTextFrames(d);
  shrinkStoryParts(d);
  // Document variables.
  const std::string settings = relatedPart(d, "settings");
  if (PartDom* s = settings.empty() ? nullptr : d.dom(settings))
    if (xml::Node* vars = s->doc.root->child("w:docVars"))
      for (const auto& v : vars->children)
        if (v->isElement("w:docVar"))
          d.variables.emplace_back(toUtf16(v->attrOr("w:name")),
                                   decodeVariable(v->attrOr("w:val")));
}

// Returns the settings tree and creates the part if the main part has none: bytes, content type
// and relationship, so that the package is complete before the tree is asked for.
PartDom& settingsDom(DocData& d) {
  std::string settings = relatedPart(d, "settings");
  if (settings.empty()) {
    settings = "word/settings.xml";
    xml::Document doc;
    doc.hasDeclaration = true;
    doc.encoding = "UTF-8";
    doc.standalone = 1;
    doc.root = xml::Node::element("w:settings");
    doc.root->setAttr("xmlns:w", kMainNs);
    d.pkg.setBytes(settings, xml::serialize(doc));
    d.pkg.setOverride(settings, std::string(kTypeBase) + "settings+xml");
    // Relationship targets are relative to the folder of the main part: for "word/document.xml"
    // the folder is "word/", five characters, and the target becomes "settings.xml".
    const auto slash = d.mainPart.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : d.mainPart.substr(0, slash + 1);
    d.pkg.addRelationship(d.mainPart, std::string(kRelBase) + "settings",
                          settings.substr(folder.size()));
  }
  return *d.dom(settings);
}

// Brings the package up to date with the edits. Without made, changed stories become part bytes at
// once; with it, the caller receives a function per part that streams the XML when called.
void storeDocument(DocData& d, std::map<std::string, Package::PartWriter>* made) {
  // A changed text box is written with the story that holds its object.
  for (auto& f : d.stories)
    if (f.type == StoryType::TextFrame && f.dirty) {
      f.dirty = false;
      if (Story* host = d.story(f.host); host && !f.gone) host->dirty = true;
    }
  for (auto& s : d.stories) {
    if (!s.dirty || s.type == StoryType::TextFrame) continue;
    PartDom* dom = d.dom(s.part);
    if (!dom) continue;
    xml::Node* container = dom->doc.root.get();
    if (s.type == StoryType::MainText) container = container->child("w:body");
    if (made) {
      // Written again at each save, from the story as it then is.
      (*made)[s.part] = [&d, &s, dom, container](const Writer::Put& put) {
        writeWithStory(d, dom->doc, *container, s, put);
      };
      // The story stays dirty, so the next call supplies a writer for it again.
      continue;
    }
    std::string text;
    writeWithStory(d, dom->doc, *container, s, [&text](std::string_view piece) { text += piece; });
    d.pkg.setBytes(s.part, std::move(text));
    s.dirty = false;
  }
  if (d.variablesDirty) {
    PartDom* s = &settingsDom(d);
    // The list is rebuilt as a whole. With no variables left, the old element is just removed.
    s->doc.root->removeChild("w:docVars");
    if (!d.variables.empty()) {
      auto vars = xml::Node::element("w:docVars");
      for (const auto& [name, value] : d.variables) {
        auto v = xml::Node::element("w:docVar");
        v->setAttr("w:name", toUtf8(name));
        v->setAttr("w:val", encodeVariable(value));
        vars->children.push_back(v);
      }
      s->doc.root->insertInOrder(vars, settingsOrder());
    }
    s->dirty = true;
    d.variablesDirty = false;
  }
  // Writes the trees that were changed directly, the settings after a change of variables among
  // them, and comes last so that it catches the flag set just above.
  for (auto& [part, dom] : d.doms) {
    if (!dom.dirty) continue;
    d.pkg.setBytes(part, xml::serialize(dom.doc));
    dom.dirty = false;
  }
}

}  // namespace pf::word::detail
