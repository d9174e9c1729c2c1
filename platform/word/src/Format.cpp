/*
 * Translates between WordprocessingML property elements and structs of optional values, and works
 * out the formatting in force from direct properties, styles and document defaults. An unset
 * optional means the source says nothing, so merge gathers values from the nearest source outwards
 * and finish fills what is left. Style lookups go through stylesDom, which adds a styles part to a
 * package that has none, so even a query can change the package. The apply functions rewrite a
 * span of story atoms: character formatting lands on runs, paragraph formatting on the atom that
 * ends the paragraph.
 */
#include "platform/word/src/Format.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "pf/word/ComError.h"
#include "platform/word/src/Docx.h"
#include "platform/word/src/Text.h"

namespace pf::word::detail {

namespace {

// Gives nullopt when the element is absent, so an outer source may decide. A bare element is on,
// because a missing w:val counts as "true"; "0", "false" and "off" are off.
std::optional<bool> onOff(const xml::Node* rPr, std::string_view name) {
  if (!rPr) return std::nullopt;
  const xml::Node* n = rPr->child(name);
  if (!n) return std::nullopt;
  const std::string v = n->attrOr("w:val", "true");
  return !(v == "0" || v == "false" || v == "off");
}

// Off is written as an explicit 0 rather than by removing the element, because an absent element
// would let a style's bold or italic show through.
void setOnOff(xml::Node& rPr, std::string_view name, bool on) {
  xml::Node& n = rPr.ensureChild(name, rPrOrder());
  n.attrs.clear();
  if (!on) n.setAttr("w:val", "0");
}

// Twentieths of a point to points: "720" gives 36.0. A missing attribute gives 0.0 just like a
// real zero, so callers that must tell them apart test the attribute first.
double twips(const xml::Node* n, std::string_view attr) {
  return n && n->attr(attr) ? std::atof(n->attr(attr)->c_str()) / 20.0 : 0.0;
}

// The inverse of twips, rounded to a whole twentieth: 36.0 gives "720" and 10.52 gives "210".
std::string twipText(double points) {
  return std::to_string(std::lround(points * 20.0));
}

// Fills gaps only and keeps what is set, so sources must be merged from the most specific to the
// most general. With 14 on the run and 11 in its style, 14 stays.
void merge(Font::Values& into, const Font::Values& from) {
  if (!into.name) into.name = from.name;
  if (!into.size) into.size = from.size;
  if (!into.bold) into.bold = from.bold;
  if (!into.italic) into.italic = from.italic;
  if (!into.smallCaps) into.smallCaps = from.smallCaps;
  if (!into.allCaps) into.allCaps = from.allCaps;
  if (!into.superscript) into.superscript = from.superscript;
  if (!into.subscript) into.subscript = from.subscript;
  if (!into.hidden) into.hidden = from.hidden;
  if (!into.underline) into.underline = from.underline;
}

void merge(ParaValues& into, const ParaValues& from) {
  if (!into.alignment) into.alignment = from.alignment;
  if (!into.left) into.left = from.left;
  if (!into.firstLine) into.firstLine = from.firstLine;
  if (!into.before) into.before = from.before;
  if (!into.after) into.after = from.after;
  if (!into.line) into.line = from.line;
  if (!into.pageBreakBefore) into.pageBreakBefore = from.pageBreakBefore;
}

// Built-in fallbacks for what no source has set, so that callers of the effective functions can
// read these optionals without testing them.
void finish(Font::Values& v) {
  if (!v.name) v.name = u"Times New Roman";
  if (!v.size) v.size = 10.0;
  for (auto* b :
       {&v.bold, &v.italic, &v.smallCaps, &v.allCaps, &v.superscript, &v.subscript, &v.hidden})
    if (!*b) *b = false;
  if (!v.underline) v.underline = 0;
}

// The line fallback of 12.0 is what readPPr yields for a w:line of 240 under the auto rule, that
// is, single spacing.
void finish(ParaValues& v) {
  if (!v.alignment) v.alignment = 0;
  for (auto* d : {&v.left, &v.firstLine, &v.before, &v.after})
    if (!*d) *d = 0.0;
  if (!v.line) v.line = 12.0;
  if (!v.pageBreakBefore) v.pageBreakBefore = false;
}

// Gives null as soon as one level is absent; readRPr and readPPr turn that null into an empty set
// of values.
const xml::Node* docDefault(DocState& doc, const char* outer, const char* inner) {
  PartDom& st = stylesDom(doc);
  const xml::Node* dd = st.doc.root->child("w:docDefaults");
  const xml::Node* o = dd ? dd->child(outer) : nullptr;
  return o ? o->child(inner) : nullptr;
}

}  // namespace

Font::Values readRPr(const xml::Node* rPr) {
  Font::Values v;
  if (!rPr) return v;
  if (const xml::Node* f = rPr->child("w:rFonts"))
    if (const std::string* a = f->attr("w:ascii")) v.name = toUtf16(*a);
  // w:sz counts half-points, so "21" gives 10.5.
  if (const xml::Node* sz = rPr->child("w:sz"))
    v.size = std::atof(sz->attrOr("w:val", "20").c_str()) / 2.0;
  v.bold = onOff(rPr, "w:b");
  v.italic = onOff(rPr, "w:i");
  v.smallCaps = onOff(rPr, "w:smallCaps");
  v.allCaps = onOff(rPr, "w:caps");
  v.hidden = onOff(rPr, "w:vanish");
  if (const xml::Node* u = rPr->child("w:u"))
    v.underline = u->attrOr("w:val", "single") == "none" ? 0 : 1;
  // One element carries both flags, so its presence settles both: "superscript" gives true and
  // false, while "baseline" gives false twice.
  if (const xml::Node* va = rPr->child("w:vertAlign")) {
    const std::string a = va->attrOr("w:val");
    v.superscript = a == "superscript";
    v.subscript = a == "subscript";
  }
  return v;
}

namespace {

// The element name without its prefix.
std::string_view themeLocalName(const std::string& name) {
  const auto colon = name.find(':');
  return colon == std::string::npos ? std::string_view(name)
                                    : std::string_view(name).substr(colon + 1);
}

// Matching ignores the prefix, so it does not matter which one the theme part binds to its
// namespace. Null in gives null out, which lets themeTypeface chain the calls without testing each
// step.
const xml::Node* localChild(const xml::Node* n, std::string_view local) {
  if (!n) return nullptr;
  for (const auto& c : n->children)
    if (c->kind == xml::Node::Kind::Element && themeLocalName(c->name) == local) return c.get();
  return nullptr;
}

// The Latin typeface of the theme's major or minor font; empty when the document has no theme.
std::u16string themeTypeface(DocState& doc, bool major) {
  const std::string part = relatedPart(doc.data, "theme");
  if (part.empty()) return {};
  const PartDom* theme = doc.data.dom(part);
  if (!theme || !theme->doc.root) return {};
  const xml::Node* scheme =
      localChild(localChild(theme->doc.root.get(), "themeElements"), "fontScheme");
  const xml::Node* latin =
      localChild(localChild(scheme, major ? "majorFont" : "minorFont"), "latin");
  return latin ? toUtf16(latin->attrOr("typeface")) : std::u16string();
}

}  // namespace

// An explicit w:ascii wins, and the theme is consulted only without one: "majorHAnsi" picks the
// major font, "minorHAnsi" the minor. If the theme yields no typeface, the name stays unset and an
// outer style can still supply it.
Font::Values readRPr(DocState& doc, const xml::Node* rPr) {
  Font::Values v = readRPr(rPr);
  if (v.name || !rPr) return v;
  if (const xml::Node* f = rPr->child("w:rFonts"))
    if (const std::string* theme = f->attr("w:asciiTheme")) {
      const std::u16string face = themeTypeface(doc, theme->rfind("major", 0) == 0);
      if (!face.empty()) v.name = face;
    }
  return v;
}

// Works on a clone, so other holders of the old node keep their formatting. Values left unset in v
// do not touch the existing children.
xml::NodePtr applyToRPr(const xml::NodePtr& rPr, const Font::Values& v) {
  xml::NodePtr r = rPr ? rPr->clone() : xml::Node::element("w:rPr");
  if (v.name) {
    xml::Node& f = r->ensureChild("w:rFonts", rPrOrder());
    const std::string n = toUtf8(*v.name);
    f.setAttr("w:ascii", n);
    f.setAttr("w:hAnsi", n);
    f.setAttr("w:cs", n);
    // A theme attribute takes precedence over the plain name in WordprocessingML, so one left
    // behind would hide the new font.
    f.removeAttr("w:asciiTheme");
    f.removeAttr("w:hAnsiTheme");
    f.removeAttr("w:cstheme");
  }
  if (v.size) {
    // Back to half-points, 10.5 giving "21"; w:szCs is the size for complex scripts and is kept
    // equal.
    const std::string half = std::to_string(std::lround(*v.size * 2.0));
    r->ensureChild("w:sz", rPrOrder()).setAttr("w:val", half);
    r->ensureChild("w:szCs", rPrOrder()).setAttr("w:val", half);
  }
  if (v.bold) setOnOff(*r, "w:b", *v.bold);
  if (v.italic) setOnOff(*r, "w:i", *v.italic);
  if (v.smallCaps) setOnOff(*r, "w:smallCaps", *v.smallCaps);
  if (v.allCaps) setOnOff(*r, "w:caps", *v.allCaps);
  if (v.hidden) setOnOff(*r, "w:vanish", *v.hidden);
  if (v.underline)
    r->ensureChild("w:u", rPrOrder()).setAttr("w:val", *v.underline ? "single" : "none");
  // A true flag wins, superscript before subscript. The element is removed only when neither is
  // true and at least one was given as false.
  if (v.superscript && *v.superscript)
    r->ensureChild("w:vertAlign", rPrOrder()).setAttr("w:val", "superscript");
  else if (v.subscript && *v.subscript)
    r->ensureChild("w:vertAlign", rPrOrder()).setAttr("w:val", "subscript");
  else if ((v.superscript && !*v.superscript) || (v.subscript && !*v.subscript))
    r->removeChild("w:vertAlign");
  return r;
}

ParaValues readPPr(const xml::Node* pPr) {
  ParaValues v;
  if (!pPr) return v;
  if (const xml::Node* jc = pPr->child("w:jc")) {
    const std::string a = jc->attrOr("w:val");
    v.alignment = a == "center" ? 1 : a == "right" || a == "end" ? 2 : a == "both" ? 3 : 0;
  }
  if (const xml::Node* ind = pPr->child("w:ind")) {
    if (ind->attr("w:left") || ind->attr("w:start"))
      v.left = twips(ind, ind->attr("w:left") ? "w:left" : "w:start");
    // A hanging indent is held as a negative first line, "360" giving -18.0, and it wins when both
    // attributes are present.
    if (ind->attr("w:hanging"))
      v.firstLine = -twips(ind, "w:hanging");
    else if (ind->attr("w:firstLine"))
      v.firstLine = twips(ind, "w:firstLine");
  }
  if (const xml::Node* sp = pPr->child("w:spacing")) {
    if (sp->attr("w:before")) v.before = twips(sp, "w:before");
    if (sp->attr("w:after")) v.after = twips(sp, "w:after");
    if (const std::string* line = sp->attr("w:line")) {
      const std::string rule = sp->attrOr("w:lineRule", "auto");
      const double val = std::atof(line->c_str());
      // Under the auto rule the number counts 240ths of a line, taken here as 12 points, so "360"
      // gives 18.0. Under the other rules it counts twentieths of a point.
      v.line = rule == "auto" ? val / 240.0 * 12.0 : val / 20.0;
    }
  }
  if (auto b = onOff(pPr, "w:pageBreakBefore")) v.pageBreakBefore = b;
  return v;
}

xml::NodePtr applyToPPr(const xml::NodePtr& pPr, const ParaValues& v) {
  xml::NodePtr p = pPr ? pPr->clone() : xml::Node::element("w:pPr");
  if (v.alignment) {
    static const char* names[] = {"left", "center", "right", "both"};
    // The clamp keeps the index inside names: an alignment of 7 is written as "both".
    p->ensureChild("w:jc", pPrOrder()).setAttr("w:val", names[std::clamp(*v.alignment, 0, 3)]);
  }
  if (v.left || v.firstLine) {
    xml::Node& ind = p->ensureChild("w:ind", pPrOrder());
    if (v.left) {
      ind.removeAttr("w:start");
      ind.setAttr("w:left", twipText(*v.left));
    }
    if (v.firstLine) {
      // Both forms go first, because readPPr prefers w:hanging and a leftover one would mask a new
      // w:firstLine. A value of -18.0 becomes a w:hanging of "360".
      ind.removeAttr("w:hanging");
      ind.removeAttr("w:firstLine");
      if (*v.firstLine < 0)
        ind.setAttr("w:hanging", twipText(-*v.firstLine));
      else
        ind.setAttr("w:firstLine", twipText(*v.firstLine));
    }
  }
  if (v.before || v.after || v.line) {
    xml::Node& sp = p->ensureChild("w:spacing", pPrOrder());
    if (v.before) sp.setAttr("w:before", twipText(*v.before));
    if (v.after) sp.setAttr("w:after", twipText(*v.after));
    if (v.line) {
      // Points go back to 240ths of a 12-point line, 18.0 giving "360". The rule is written along
      // with the number, since a former "exact" would change its meaning.
      sp.setAttr("w:line", std::to_string(std::lround(*v.line / 12.0 * 240.0)));
      sp.setAttr("w:lineRule", "auto");
    }
  }
  if (v.pageBreakBefore) {
    xml::Node& n = p->ensureChild("w:pageBreakBefore", pPrOrder());
    n.attrs.clear();
    if (!*v.pageBreakBefore) n.setAttr("w:val", "0");
  }
  return p;
}

// A missing part is created with its content type and its relationship from the main part, which
// later lookups by relationship depend on. An unreadable part throws, so callers use the reference
// without a null test.
PartDom& stylesDom(DocState& doc) {
  DocData& d = doc.data;
  std::string part = relatedPart(d, "styles");
  if (part.empty()) {
    part = "word/styles.xml";
    xml::Document x;
    x.hasDeclaration = true;
    x.encoding = "UTF-8";
    x.standalone = 1;
    x.root = xml::Node::element("w:styles");
    x.root->setAttr("xmlns:w", kMainNs);
    d.pkg.setBytes(part, xml::serialize(x));
    d.pkg.setOverride(part, std::string(kTypeBase) + "styles+xml");
    // A relationship target is relative to the main part's folder: with "word/document.xml" the
    // slash is at 4 and "styles.xml" is stored.
    const auto slash = d.mainPart.rfind('/');
    d.pkg.addRelationship(d.mainPart, std::string(kRelBase) + "styles",
                          part.substr(slash == std::string::npos ? 0 : slash + 1));
  }
  PartDom* p = d.dom(part);
  if (!p) throw com::Error(com::E_FAIL, "the styles part cannot be read");
  return *p;
}

xml::Node* findStyle(DocState& doc, const std::string& styleId) {
  for (auto& c : stylesDom(doc).doc.root->children)
    if (c->isElement("w:style") && c->attrOr("w:styleId") == styleId) return c.get();
  return nullptr;
}

// Only ASCII letters are folded, so "Heading 1" finds "heading 1" while other letters must match
// exactly. The result is empty when no style has the name.
std::string styleIdByName(DocState& doc, std::u16string_view name) {
  auto lower = [](std::u16string s) {
    for (auto& c : s)
      if (c < 128) c = static_cast<char16_t>(std::tolower(c));
    return s;
  };
  const std::u16string want = lower(std::u16string(name));
  for (auto& c : stylesDom(doc).doc.root->children)
    if (c->isElement("w:style"))
      if (const xml::Node* n = c->child("w:name"))
        if (lower(toUtf16(n->attrOr("w:val"))) == want) return c->attrOr("w:styleId");
  return {};
}

// The result may be empty, when no style is marked as default and there is no "Normal"; the
// effective style functions then go straight to the document defaults.
std::string defaultParagraphStyle(DocState& doc) {
  for (auto& c : stylesDom(doc).doc.root->children)
    if (c->isElement("w:style") && c->attrOr("w:type") == "paragraph" &&
        (c->attrOr("w:default") == "1" || c->attrOr("w:default") == "true"))
      return c->attrOr("w:styleId");
  return findStyle(doc, "Normal") ? "Normal" : std::string();
}

Font::Values effectiveStyleFont(DocState& doc, const std::string& styleId) {
  Font::Values v;
  std::string id = styleId;
  // The limit of 20 levels ends the walk when w:basedOn links form a cycle. An unknown id ends it
  // too, and the document defaults still apply.
  for (int depth = 0; !id.empty() && depth < 20; ++depth) {
    const xml::Node* st = findStyle(doc, id);
    if (!st) break;
    merge(v, readRPr(doc, st->child("w:rPr")));
    const xml::Node* based = st->child("w:basedOn");
    id = based ? based->attrOr("w:val") : std::string();
  }
  merge(v, readRPr(doc, docDefault(doc, "w:rPrDefault", "w:rPr")));
  finish(v);
  return v;
}

// Walks w:basedOn as effectiveStyleFont does, nearest style first, so a derived style's indent
// beats that of its base.
ParaValues effectiveStyleParagraph(DocState& doc, const std::string& styleId) {
  ParaValues v;
  std::string id = styleId;
  for (int depth = 0; !id.empty() && depth < 20; ++depth) {
    const xml::Node* st = findStyle(doc, id);
    if (!st) break;
    merge(v, readPPr(st->child("w:pPr")));
    const xml::Node* based = st->child("w:basedOn");
    id = based ? based->attrOr("w:val") : std::string();
  }
  merge(v, readPPr(docDefault(doc, "w:pPrDefault", "w:pPr")));
  finish(v);
  return v;
}

// With no mark at or after the position it gives the last index, which is -1 for an empty story,
// so callers check the result before indexing.
std::int32_t paragraphEnd(const Story& s, std::int32_t at) {
  for (std::int32_t i = std::max(at, 0); i < s.size(); ++i) {
    const AtomKind k = s.atoms[i].kind;
    if (k == AtomKind::ParaEnd || k == AtomKind::CellEnd || k == AtomKind::RowEnd) return i;
  }
  return s.size() - 1;
}

// The search starts before the position, so a mark belongs to the paragraph it ends: with marks at
// 3 and 7, position 7 gives 4.
std::int32_t paragraphStart(const Story& s, std::int32_t at) {
  for (std::int32_t i = std::min(at, s.size()) - 1; i >= 0; --i) {
    const AtomKind k = s.atoms[i].kind;
    if (k == AtomKind::ParaEnd || k == AtomKind::CellEnd || k == AtomKind::RowEnd) return i + 1;
  }
  return 0;
}

namespace {
// Paragraph properties hang on the atom that ends the paragraph, so the style is looked up there
// and not at the given position.
std::string paragraphStyleAt(DocState& doc, const Story& s, std::int32_t at) {
  const std::int32_t e = paragraphEnd(s, at);
  if (e >= 0 && e < s.size() && s.atoms[e].extra && s.atoms[e].extra->pPr)
    if (const xml::Node* ps = s.atoms[e].extra->pPr->child("w:pStyle")) return ps->attrOr("w:val");
  return defaultParagraphStyle(doc);
}
}  // namespace

Font::Values effectiveFont(DocState& doc, const Story& s, std::int32_t at) {
  Font::Values v;
  if (at >= 0 && at < s.size()) {
    const AtomRef a = s.atoms[at];
    const xml::Node* rPr = nullptr;
    // A paragraph mark whose run has no properties takes those nested in its paragraph properties.
    if (a.run && a.run->rPr)
      rPr = a.run->rPr.get();
    else if (a.extra && a.extra->pPr)
      rPr = a.extra->pPr->child("w:rPr");
    merge(v, readRPr(doc, rPr));
    if (rPr)
      if (const xml::Node* rs = rPr->child("w:rStyle"))
        merge(v, effectiveStyleFont(doc, rs->attrOr("w:val")));
  }
  merge(v, effectiveStyleFont(doc, paragraphStyleAt(doc, s, at)));
  finish(v);
  return v;
}

ParaValues effectiveParagraph(DocState& doc, const Story& s, std::int32_t at) {
  ParaValues v;
  const std::int32_t e = paragraphEnd(s, at);
  if (e >= 0 && e < s.size() && s.atoms[e].extra) merge(v, readPPr(s.atoms[e].extra->pPr.get()));
  merge(v, effectiveStyleParagraph(doc, paragraphStyleAt(doc, s, at)));
  finish(v);
  return v;
}

void applyFont(DocState& doc, Story& s, std::int32_t start, std::int32_t end,
               const Font::Values& v) {
  doc.beginEdit();
  // Maps each old run to its replacement, so atoms that shared a run share the new one too and the
  // text is not split into a run per atom.
  std::map<const Run*, RunPtr> memo;
  RunPtr none;
  for (std::int32_t i = std::max(start, 0); i < std::min(end, s.size()); ++i) {
    const AtomRef a = s.atoms[i];
    if (a.kind == AtomKind::ParaEnd || a.kind == AtomKind::CellEnd || a.kind == AtomKind::RowEnd)
      continue;
    auto it = memo.find(a.run.get());
    if (it == memo.end()) {
      // The deleted flag is carried over, so formatting a deleted run does not bring its text
      // back.
      RunPtr made = makeRun(applyToRPr(a.run ? a.run->rPr : nullptr, v), a.run && a.run->deleted);
      it = memo.emplace(a.run.get(), made).first;
    }
    if (a.run != it->second) s.atoms.setRun(i, it->second);
  }
  s.formatted();
}

void applyParagraph(DocState& doc, Story& s, std::int32_t start, std::int32_t end,
                    const ParaValues& v, bool reset) {
  doc.beginEdit();
  std::int32_t i = paragraphStart(s, start);
  // The end is exclusive, hence end - 1: with marks at 3 and 7, the span 2 to 4 changes only the
  // first paragraph. The max keeps an empty span on the paragraph that holds start.
  const std::int32_t last = paragraphEnd(s, std::max(start, end - 1));
  for (; i <= last && i < s.size(); ++i) {
    if (s.atoms[i].kind != AtomKind::ParaEnd && s.atoms[i].kind != AtomKind::CellEnd) continue;
    Extra& e = s.atoms.extraToChange(i);
    if (reset) {
      // A reset ignores v and keeps only the style, the mark's run properties, the section and the
      // numbering. The list is built in a new element, so the old node stays as it was.
      xml::NodePtr p = xml::Node::element("w:pPr");
      if (e.pPr)
        for (const auto& c : e.pPr->children)
          if (c->isElement("w:pStyle") || c->isElement("w:rPr") || c->isElement("w:sectPr") ||
              c->isElement("w:numPr"))
            p->children.push_back(c);
      e.pPr = p;
    } else {
      e.pPr = applyToPPr(e.pPr, v);
    }
  }
  s.formatted();
}

}  // namespace pf::word::detail
