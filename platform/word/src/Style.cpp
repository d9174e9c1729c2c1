/*
 * Reads and edits one style directly in the styles XML. A Style holds only the document and a
 * style id, and each call looks the node up again, so a closed document or a deleted style is
 * reported as an error. Edits share one pattern: find the node, call beginEdit(), change the tree,
 * then mark the styles DOM dirty.
 */
#include "pf/word/Style.h"

#include "pf/word/ComError.h"
#include "platform/word/src/Docx.h"
#include "platform/word/src/Format.h"
#include "platform/word/src/Text.h"

namespace pf::word {

using namespace detail;

namespace {
xml::Node& needStyle(DocState& d, const std::string& id) {
  if (!d.open) throw com::Error(com::kObjectDeleted, "the document is closed");
  xml::Node* st = findStyle(d, id);
  if (!st) throw com::Error(com::kObjectDeleted, "the style does not exist");
  return *st;
}

// An absent element means off, and an element without w:val means on, so the default passed here
// is "true".
bool flag(const xml::Node& st, std::string_view name) {
  const xml::Node* n = st.child(name);
  if (!n) return false;
  const std::string v = n->attrOr("w:val", "true");
  return !(v == "0" || v == "false");
}

void setFlag(DocState& d, xml::Node& st, std::string_view name, bool on) {
  d.beginEdit();
  // Removing first keeps at most one such element. Off is stored as absence, and on as a bare
  // element, which flag() reads as true.
  st.removeChild(name);
  if (on) st.insertInOrder(xml::Node::element(std::string(name)), styleOrder());
  stylesDom(d).dirty = true;
}

// Gives 0 when the run properties, the language element or the attribute is missing, and also for
// a tag outside the four listed.
int language(const xml::Node& st, std::string_view attr) {
  const xml::Node* rPr = st.child("w:rPr");
  const xml::Node* lang = rPr ? rPr->child("w:lang") : nullptr;
  if (!lang || !lang->attr(attr)) return 0;
  // Tags are kept as text; the identifier is a stable number of the tag.
  const std::string tag = *lang->attr(attr);
  return tag == "en-US"   ? 1033
         : tag == "en-GB" ? 2057
         : tag == "de-DE" ? 1031
         : tag == "fr-FR" ? 1036
                          : 0;
}

void setLanguage(DocState& d, xml::Node& st, std::string_view attr, int id) {
  const char* tag = id == 1033   ? "en-US"
                    : id == 2057 ? "en-GB"
                    : id == 1031 ? "de-DE"
                    : id == 1036 ? "fr-FR"
                                 : nullptr;
  // An id outside the table, 0 included, returns before beginEdit(), so the style keeps its tag
  // and no edit is started.
  if (!tag) return;
  d.beginEdit();
  auto rPr = st.childPtr("w:rPr");
  if (!rPr) {
    rPr = xml::Node::element("w:rPr");
    st.insertInOrder(rPr, styleOrder());
  }
  // The Latin and Far East tags are attributes of the same w:lang element, so it is reused and
  // only the one attribute is set.
  rPr->ensureChild("w:lang", rPrOrder()).setAttr(attr, tag);
  stylesDom(d).dirty = true;
}
}  // namespace

Style::Style(std::shared_ptr<DocState> doc, std::string styleId)
    : doc_(std::move(doc)), id_(std::move(styleId)) {}

bool Style::valid() const {
  return doc_->open && findStyle(*doc_, id_);
}

std::u16string Style::name() const {
  const xml::Node* n = needStyle(*doc_, id_).child("w:name");
  return toUtf16(n ? n->attrOr("w:val") : id_);
}

StyleType Style::type() const {
  // A missing or unknown type counts as a paragraph style.
  const std::string t = needStyle(*doc_, id_).attrOr("w:type", "paragraph");
  return t == "character"   ? StyleType::Character
         : t == "table"     ? StyleType::Table
         : t == "numbering" ? StyleType::List
                            : StyleType::Paragraph;
}

// Null means the style has no base. The id is not checked here, so the result may name a style
// that does not exist; valid() tells.
std::shared_ptr<Style> Style::baseStyle() const {
  const xml::Node* b = needStyle(*doc_, id_).child("w:basedOn");
  if (!b) return nullptr;
  return std::make_shared<Style>(doc_, b->attrOr("w:val"));
}

void Style::setBaseStyle(const Style& base) {
  xml::Node& st = needStyle(*doc_, id_);
  doc_->beginEdit();
  st.ensureChild("w:basedOn", styleOrder()).setAttr("w:val", base.id_);
  stylesDom(*doc_).dirty = true;
}

Font Style::font() const {
  // Called only for its checks. The target keeps the style id rather than the node.
  needStyle(*doc_, id_);
  auto t = std::make_shared<FontTarget>();
  t->doc = doc_;
  t->styleId = id_;
  return Font(t);
}

void Style::setFont(const Font& f) {
  xml::Node& st = needStyle(*doc_, id_);
  doc_->beginEdit();
  // The old properties are the starting point for the new ones, so they must be fetched before the
  // child is removed.
  auto rPr = applyToRPr(st.childPtr("w:rPr"), f.values());
  st.removeChild("w:rPr");
  st.insertInOrder(rPr, styleOrder());
  stylesDom(*doc_).dirty = true;
}

ParagraphFormat Style::paragraphFormat() const {
  needStyle(*doc_, id_);
  auto t = std::make_shared<ParaTarget>();
  t->doc = doc_;
  t->styleId = id_;
  return ParagraphFormat(t);
}

bool Style::hidden() const {
  return flag(needStyle(*doc_, id_), "w:hidden");
}
void Style::setHidden(bool on) {
  xml::Node& st = needStyle(*doc_, id_);
  setFlag(*doc_, st, "w:hidden", on);
  // Showing a style also clears w:semiHidden, while hiding it leaves that element alone. hidden()
  // looks at w:hidden only.
  if (!on) setFlag(*doc_, st, "w:semiHidden", false);
}
bool Style::automaticallyUpdate() const {
  return flag(needStyle(*doc_, id_), "w:autoRedefine");
}
void Style::setAutomaticallyUpdate(bool on) {
  setFlag(*doc_, needStyle(*doc_, id_), "w:autoRedefine", on);
}
int Style::languageID() const {
  return language(needStyle(*doc_, id_), "w:val");
}
void Style::setLanguageID(int id) {
  setLanguage(*doc_, needStyle(*doc_, id_), "w:val", id);
}
int Style::languageIDFarEast() const {
  return language(needStyle(*doc_, id_), "w:eastAsia");
}
void Style::setLanguageIDFarEast(int id) {
  setLanguage(*doc_, needStyle(*doc_, id_), "w:eastAsia", id);
}

void Style::unlinkFromList() {
  xml::Node& st = needStyle(*doc_, id_);
  // Without paragraph properties there is no list link in this style, so no edit is started.
  if (xml::Node* pPr = st.child("w:pPr")) {
    doc_->beginEdit();
    pPr->removeChild("w:numPr");
    stylesDom(*doc_).dirty = true;
  }
}

void Style::copyBorders(const Style& from) {
  // Both styles are looked up before beginEdit(), so a missing one throws with nothing changed.
  xml::Node& src = needStyle(*doc_, from.id_);
  xml::Node& st = needStyle(*doc_, id_);
  doc_->beginEdit();
  auto pPr = st.childPtr("w:pPr");
  if (!pPr) {
    pPr = xml::Node::element("w:pPr");
    st.insertInOrder(pPr, styleOrder());
  }
  // The old borders go even when the source has none, so the result matches the source. The
  // borders are cloned so that the two styles never share a node.
  pPr->removeChild("w:pBdr");
  if (const xml::Node* sp = src.child("w:pPr"))
    if (auto b = sp->childPtr("w:pBdr")) pPr->insertInOrder(b->clone(), pPrOrder());
  stylesDom(*doc_).dirty = true;
}

}  // namespace pf::word
