/*
 * Holds the open documents and the ways to get one: opening a file, starting blank or from a
 * template, and copying another document. The creating paths fill a new DocState from a package,
 * name it and end in adopt, which ties it to the application, lists it and makes it active. The
 * list owns the documents while the active one is held weakly, so the lookup falls back to the
 * list when it has gone. A load that fails throws before the list is touched.
 */
#include "pf/word/Application.h"

#include <algorithm>
#include <fstream>

#include "pf/word/ComError.h"
#include "pf/word/Selection.h"
#include "platform/word/src/DocState.h"
#include "platform/word/src/Docx.h"
#include "platform/word/src/Text.h"

namespace pf::word {

using namespace detail;

namespace {

// What a new blank document holds.
Package blankPackage() {
  // The parts must agree: the root relationships lead to the document part, whose own
  // relationships lead to styles and settings, and the content types name all three. A part added
  // here needs both a relationship and a content type.
  Package p;
  p.setBytes(
      "[Content_Types].xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "<Override PartName=\"/word/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
      "<Override PartName=\"/word/settings.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/"
      ">"
      "</Types>");
  p.setBytes(
      "_rels/.rels",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/>"
      "</Relationships>");
  p.setBytes(
      "word/_rels/document.xml.rels",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>"
      "<Relationship Id=\"rId2\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
      "Target=\"settings.xml\"/>"
      "</Relationships>");
  // Page measures are twentieths of a point: 11906 by 16838 is A4 and 1440 is one inch. The
  // section properties must be the last child of the body, after the one empty paragraph.
  p.setBytes(
      "word/document.xml",
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                  "<w:document xmlns:w=\"") +
          kMainNs + "\" xmlns:r=\"" + kRelNs +
          "\"><w:body><w:p/><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
          "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
          "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>");
  // Font sizes are in half-points, so 24 is 12 pt. The two styles marked as default apply to
  // paragraphs and runs that name no style.
  p.setBytes("word/styles.xml",
             std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                         "<w:styles xmlns:w=\"") +
                 kMainNs +
                 "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
                 "w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\"/><w:sz w:val=\"24\"/>"
                 "<w:szCs w:val=\"24\"/></w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults>"
                 "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
                 "w:val=\"Normal\"/>"
                 "<w:qFormat/></w:style>"
                 "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
                 "<w:name w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/>"
                 "<w:semiHidden/><w:unhideWhenUsed/></w:style></w:styles>");
  p.setBytes("word/settings.xml",
             std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                         "<w:settings xmlns:w=\"") +
                 kMainNs + "\" xmlns:r=\"" + kRelNs +
                 "\"><w:defaultTabStop w:val=\"720\"/><w:compat/></w:settings>");
  return p;
}

// When file_size fails it gives the largest value, not 0, so a file that cannot be measured is not
// taken for an empty one.
bool isEmptyFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0;
}

}  // namespace

Application::Application() = default;

// A DocState can outlive the application, since documents and selections hold it by shared
// pointer. Clearing the flag tells those holders that the document is closed.
Application::~Application() {
  for (auto& d : docs_)
    d->state()->open = false;
}

// Needs a state whose data is already loaded, because the selection takes the id of the main
// story. The selection starts as an insertion point at 0 and is registered with the state once.
// The state keeps a plain pointer to this application.
DocumentPtr Application::adopt(std::shared_ptr<DocState> state) {
  state->app = this;
  state->selection.story = state->main().id;
  state->selection.start = state->selection.end = 0;
  state->addLive(state->selection);
  state->selectionRegistered = true;
  auto doc = std::make_shared<Document>(std::move(state));
  docs_.push_back(doc);
  active_ = doc;
  return doc;
}

DocumentPtr Application::open(const std::filesystem::path& path, bool readOnly) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    throw com::Error(com::kBadFile, "cannot open " + path.string());
  auto state = std::make_shared<DocState>();
  // A file of zero length is not a package that could be read, so it opens as a blank document
  // that still has this path and name.
  if (isEmptyFile(path)) {
    loadDocument(state->data, blankPackage());
  } else {
    std::string error;
    auto pkg = Package::read(path, &error);
    if (!pkg) throw com::Error(com::kBadFile, path.string() + ": " + error);
    loadDocument(state->data, std::move(*pkg));
  }
  state->path = std::filesystem::absolute(path, ec);
  state->name = toUtf16(path.filename().string());
  state->readOnly = readOnly;
  // Removing the path first keeps it in the list once: with a, b, c listed, opening c gives c, a,
  // b. Paths are compared as stored, which is why they are made absolute above.
  recent_.erase(std::remove(recent_.begin(), recent_.end(), state->path), recent_.end());
  recent_.insert(recent_.begin(), state->path);
  return adopt(std::move(state));
}

DocumentPtr Application::add(const std::filesystem::path& templatePath) {
  auto state = std::make_shared<DocState>();
  if (templatePath.empty()) {
    loadDocument(state->data, blankPackage());
  } else {
    std::string error;
    auto pkg = Package::read(templatePath, &error);
    if (!pkg) throw com::Error(com::kBadFile, templatePath.string() + ": " + error);
    const std::string main = pkg->mainPart();
    // The new document is a document, no longer a template.
    pkg->setOverride(main, std::string(kTypeBase) + "document.main+xml");
    loadDocument(state->data, std::move(*pkg));
    // It remembers its template.
    DocData& d = state->data;
    std::string settings = relatedPart(d, "settings");
    // A template without a settings part has nowhere to keep the reference, so the new document
    // then gets none.
    if (PartDom* s = settings.empty() ? nullptr : d.dom(settings)) {
      std::error_code ec;
      const std::string target = "file://" + std::filesystem::absolute(templatePath, ec).string();
      const std::string id =
          d.pkg.addRelationship(settings, std::string(kRelBase) + "attachedTemplate", target, true);
      // The template may itself name another template; its old entry goes so that a single one
      // remains. The settings schema fixes the order of its children, hence the ordered insert.
      s->doc.root->removeChild("w:attachedTemplate");
      auto t = xml::Node::element("w:attachedTemplate");
      t->setAttr("r:id", id);
      if (!s->doc.root->attr("xmlns:r")) s->doc.root->setAttr("xmlns:r", kRelNs);
      s->doc.root->insertInOrder(t, settingsOrder());
      s->dirty = true;
    }
  }
  // Counted only after loading has succeeded, so a template that cannot be read uses up no number.
  // Copies draw on the same counter.
  state->name = u"Document" + toUtf16(std::to_string(++untitled_));
  return adopt(std::move(state));
}

DocumentPtr Application::addCopy(const Document& source) {
  const std::shared_ptr<DocState>& from = source.state();
  if (!from->open) throw com::Error(com::kObjectDeleted, "the document is closed");
  // Written from a copy whose parsed parts are its own: storing rewrites them, and the
  // source keeps its own state of what is still to be written.
  DocData copy = from->data;
  for (auto& [part, dom] : copy.doms)
    if (dom.doc.root) dom.doc.root = dom.doc.root->clone();
  storeDocument(copy);
  auto state = std::make_shared<DocState>();
  // Only the package is taken over, so the copy must have been stored into it before. The source's
  // path and read-only mark are not carried over.
  loadDocument(state->data, std::move(copy.pkg));
  state->name = u"Document" + toUtf16(std::to_string(++untitled_));
  return adopt(std::move(state));
}

int Application::documentCount() const {
  return static_cast<int>(docs_.size());
}

// Indexes count from 1: index 1 is docs_[0]. They shift down when an earlier document is
// forgotten.
DocumentPtr Application::document(int index1) const {
  if (index1 < 1 || index1 > documentCount()) throw com::Error(com::kBadIndex, "no such document");
  return docs_[static_cast<std::size_t>(index1 - 1)];
}

// The comparison is exact. Files of one name from different folders can be open together; the one
// listed first is then returned.
DocumentPtr Application::document(const std::u16string& name) const {
  for (const auto& d : docs_)
    if (d->name() == name) return d;
  throw com::Error(com::kBadIndex, "no such document");
}

// When the active document has expired or is no longer valid, the most recently added one stands
// in. The choice is not stored in active_. Null means that no document is listed.
DocumentPtr Application::activeDocumentOrNull() const {
  auto a = active_.lock();
  if (a && a->valid()) return a;
  return docs_.empty() ? nullptr : docs_.back();
}

DocumentPtr Application::activeDocument() const {
  auto a = activeDocumentOrNull();
  if (!a) throw com::Error(com::kBadIndex, "no document is open");
  return a;
}

// Takes the pointer from the list because a weak pointer cannot be made from a plain reference. A
// document that is not listed changes nothing.
void Application::activate(const Document& doc) {
  for (auto& d : docs_)
    if (d.get() == &doc) active_ = d;
}

std::shared_ptr<Selection> Application::selection() const {
  return std::make_shared<Selection>(activeDocument()->state());
}

void Application::deleteRecentFile(int index1) {
  if (index1 < 1 || index1 > static_cast<int>(recent_.size()))
    throw com::Error(com::kBadIndex, "no such recent file");
  recent_.erase(recent_.begin() + index1 - 1);
}

// Drops the list's ownership only; active_ stays as it is and activeDocumentOrNull copes with
// that. If the list held the last pointer, doc is destroyed here, so a caller that goes on using
// it must hold its own.
void Application::forget(const Document& doc) {
  std::erase_if(docs_, [&](const DocumentPtr& d) { return d.get() == &doc; });
}

}  // namespace pf::word
