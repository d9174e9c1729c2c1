/*
 * Turns picture files into inline drawing atoms and recognises such atoms again. A file is read
 * and its format told from its first bytes, then its bytes go into the package as a media part,
 * its address into an external relationship, or both. The relationship ids and a size in EMU taken
 * from the image header are then built into w:drawing markup. The atom is handed back to the
 * caller, which has to insert it into the story.
 */
#include "platform/word/src/Pictures.h"

#include <fstream>
#include <functional>
#include <iterator>

#include "pf/word/ComError.h"
#include "platform/word/src/Docx.h"

namespace pf::word::detail {

namespace {

constexpr const char* kWpNs =
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr const char* kANs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kPicNs = "http://schemas.openxmlformats.org/drawingml/2006/picture";
// 914400 EMU to the inch divided by 96 pixels gives 9525.
constexpr std::int64_t kEmuPerPixel = 9525;  // at 96 pixels an inch

// Searches depth first, so the first match in document order is found. The node n itself is not
// tested, and null means no descendant has the name.
const xml::Node* findElement(const xml::Node& n, std::string_view name) {
  for (const auto& c : n.children) {
    if (c->kind != xml::Node::Kind::Element) continue;
    if (c->name == name) return c.get();
    if (const xml::Node* f = findElement(*c, name)) return f;
  }
  return nullptr;
}

struct Format {
  const char* extension;
  const char* contentType;
};

// The content decides, not the file's name. Comparing clips at the end of the bytes, so a short or
// empty file simply matches nothing.
std::optional<Format> formatOf(const std::string& b) {
  auto starts = [&](std::string_view m) { return b.compare(0, m.size(), m) == 0; };
  if (starts("\x89PNG\r\n\x1a\n")) return Format{"png", "image/png"};
  if (starts("\xFF\xD8\xFF")) return Format{"jpeg", "image/jpeg"};
  if (starts("GIF87a") || starts("GIF89a")) return Format{"gif", "image/gif"};
  if (starts("BM")) return Format{"bmp", "image/bmp"};
  // The lengths are given because these signatures hold a zero byte. Taken as plain C strings they
  // would end early, and "MM" alone would pass for the second.
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)))
    return Format{"tiff", "image/tiff"};
  return std::nullopt;
}

// Big-endian number of n bytes, at most 4. The bytes 01 2C give 300. The caller must have checked
// that at + n lies within the bytes.
std::uint32_t be(const std::string& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int k = 0; k < n; ++k)
    v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
  return v;
}
// Little-endian counterpart, read from the last byte back, so 2C 01 gives 300. The same bounds
// rule holds.
std::uint32_t le(const std::string& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int k = n - 1; k >= 0; --k)
    v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
  return v;
}

// Pixels from the image header; {0, 0} when it does not say.
std::pair<std::uint32_t, std::uint32_t> pixelsOf(const std::string& b, std::string_view ext) {
  // The signature takes 8 bytes and the first chunk's length and type 8 more, so the width stands
  // at 16 and the height at 20.
  if (ext == "png" && b.size() >= 24) return {be(b, 16, 4), be(b, 20, 4)};
  if (ext == "gif" && b.size() >= 10) return {le(b, 6, 2), le(b, 8, 2)};
  if (ext == "bmp" && b.size() >= 26) {
    // A bitmap stored from the top row down has a negative height, so the number is read as signed
    // and its sign dropped.
    const auto h = static_cast<std::int32_t>(le(b, 22, 4));
    return {le(b, 18, 4), static_cast<std::uint32_t>(h < 0 ? -h : h)};
  }
  if (ext == "jpeg") {
    // Walks the segments after the two-byte start marker. The loop's bound keeps every read below,
    // up to at + 8, inside the bytes.
    for (std::size_t at = 2; at + 9 < b.size();) {
      if (static_cast<unsigned char>(b[at]) != 0xFF) break;
      const auto marker = static_cast<unsigned char>(b[at + 1]);
      // Frame headers carry the size, height before width. C4, C8 and CC lie in the same range of
      // markers but are no frame headers.
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
        return {be(b, at + 7, 2), be(b, at + 5, 2)};
      // A segment's length counts its own two bytes but not the marker's two. A length of 16
      // therefore moves on by 18.
      at += 2 + be(b, at + 2, 2);
    }
  }
  return {0, 0};
}

std::string fileUrl(const std::filesystem::path& file) {
  std::string out = "file://";
  for (unsigned char c : std::filesystem::absolute(file).lexically_normal().string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      const char* hex = "0123456789ABCDEF";
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// One above the highest wp:docPr id among the object atoms of all stories, so 1 when there is
// none. Each call walks them all.
int nextDrawingId(const DocData& d) {
  int top = 0;
  std::function<void(const xml::Node&)> scan = [&](const xml::Node& n) {
    if (n.isElement("wp:docPr")) top = std::max(top, std::atoi(n.attrOr("id", "0").c_str()));
    for (const auto& c : n.children)
      if (c->kind == xml::Node::Kind::Element) scan(*c);
  };
  for (const auto& s : d.stories)
    for (const auto& a : s.atoms)
      if (a.kind == AtomKind::Object && a.extra && a.extra->node) scan(*a.extra->node);
  return top + 1;
}

xml::NodePtr el(std::string name, std::initializer_list<xml::Attr> attrs = {},
                std::initializer_list<xml::NodePtr> children = {}) {
  auto n = xml::Node::element(std::move(name));
  for (const auto& a : attrs)
    n->attrs.push_back(a);
  for (const auto& c : children)
    n->children.push_back(c);
  return n;
}

}  // namespace

// A w:drawing needs a wp:inline inside it, which leaves out floating drawings. The older w:pict
// and w:object count without a further look.
bool isInlineShape(AtomRef a) {
  if (a.kind != AtomKind::Object || !a.extra || !a.extra->node || a.extra->bare) return false;
  const xml::Node& n = *a.extra->node;
  if (n.name == "w:pict" || n.name == "w:object") return true;
  return (n.name == "w:drawing" || n.name == "mc:AlternateContent") && findElement(n, "wp:inline");
}

// The size is looked for under wp:inline only, so a w:pict without one gives {0, 0} although
// isInlineShape accepts it.
std::pair<std::int64_t, std::int64_t> shapeExtent(AtomRef a) {
  const xml::Node* inl =
      a.extra && a.extra->node ? findElement(*a.extra->node, "wp:inline") : nullptr;
  const xml::Node* ext = inl ? inl->child("wp:extent") : nullptr;
  if (!ext) return {0, 0};
  return {std::atoll(ext->attrOr("cx", "0").c_str()), std::atoll(ext->attrOr("cy", "0").c_str())};
}

// Changes nothing in a document, so a caller can run it before starting an edit. An empty file
// opens but matches no format, and so raises E_INVALIDARG.
Picture readPicture(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw com::Error(com::kBadFile, "the picture file cannot be read");
  Picture p;
  p.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const auto format = formatOf(p.bytes);
  if (!format) throw com::Error(com::E_INVALIDARG, "the file is no picture the model knows");
  p.extension = format->extension;
  p.contentType = format->contentType;
  return p;
}

Atom pictureAtom(DocState& d, const Story& s, const std::filesystem::path& file,
                 const Picture& picture, bool link, bool save, const RunPtr& run) {
  const std::string& bytes = picture.bytes;
  const Format fmt{picture.extension, picture.contentType};
  const Format* format = &fmt;
  if (!link) save = true;  // a picture neither linked nor saved would be nothing
  Package& pkg = d.data.pkg;
  // The folder keeps its slash: "word/document.xml" gives "word/", and a part at the top gives an
  // empty string.
  const auto slash = s.part.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : s.part.substr(0, slash + 1);
  std::string embedId, linkId;
  if (save) {
    // Takes the lowest number whose name is free for this extension. With image1.png present the
    // next is image2.png, while a first GIF is still image1.gif. The empty name makes the loop run
    // at least once.
    std::string media;
    for (int n = 1; media.empty() || pkg.has(media); ++n)
      media = "word/media/image" + std::to_string(n) + "." + format->extension;
    pkg.setBytes(media, bytes);
    pkg.ensureDefault(format->extension, format->contentType);
    // A target under the part's own folder is written relative to it, as "media/image1.png" from
    // "word/document.xml". From another folder the absolute "/word/media/image1.png" is used.
    const std::string target =
        media.compare(0, folder.size(), folder) == 0 ? media.substr(folder.size()) : "/" + media;
    embedId = pkg.addRelationship(s.part, std::string(kRelBase) + "image", target);
  }
  if (link)
    linkId = pkg.addRelationship(s.part, std::string(kRelBase) + "image", fileUrl(file), true);
  // Each side falls back to one inch on its own when the header gives 0. A width of 200 pixels
  // becomes 1905000 EMU.
  auto [w, h] = pixelsOf(bytes, format->extension);
  return drawingAtom(d, s, file.filename().string(), embedId, linkId,
                     w ? std::int64_t(w) * kEmuPerPixel : kEmuPerInch,
                     h ? std::int64_t(h) * kEmuPerPixel : kEmuPerInch, run);
}

Atom drawingAtom(DocState& d, const Story& s, const std::string& name, const std::string& embedId,
                 const std::string& linkId, std::int64_t cx, std::int64_t cy, const RunPtr& run) {
  // The prefixes the drawing uses must be declared by the part.
  if (PartDom* dom = d.data.dom(s.part)) {
    if (!dom->doc.root->attr("xmlns:wp")) dom->doc.root->setAttr("xmlns:wp", kWpNs);
    if (!dom->doc.root->attr("xmlns:r")) dom->doc.root->setAttr("xmlns:r", kRelNs);
  }
  // The id counts as taken only once the atom is in a story. Two drawings made before either is
  // inserted would get the same id.
  const int id = nextDrawingId(d.data);
  auto blip = el("a:blip");
  if (!embedId.empty()) blip->setAttr("r:embed", embedId);
  if (!linkId.empty()) blip->setAttr("r:link", linkId);
  // The frame's wp:extent and the picture's a:ext are both built here from cx and cy, which keeps
  // the two sizes equal.
  auto extent = [&](std::string tag, bool offsets) {
    if (offsets) return el(std::move(tag), {{"x", "0"}, {"y", "0"}});
    return el(std::move(tag), {{"cx", std::to_string(cx)}, {"cy", std::to_string(cy)}});
  };
  auto pic = el(
      "pic:pic", {{"xmlns:pic", kPicNs}},
      {el("pic:nvPicPr", {}, {el("pic:cNvPr", {{"id", "0"}, {"name", name}}), el("pic:cNvPicPr")}),
       el("pic:blipFill", {}, {blip, el("a:stretch", {}, {el("a:fillRect")})}),
       el("pic:spPr", {},
          {el("a:xfrm", {}, {extent("a:off", true), extent("a:ext", false)}),
           el("a:prstGeom", {{"prst", "rect"}}, {el("a:avLst")})})});
  auto inl =
      el("wp:inline", {{"distT", "0"}, {"distB", "0"}, {"distL", "0"}, {"distR", "0"}},
         {extent("wp:extent", false),
          el("wp:docPr", {{"id", std::to_string(id)}, {"name", "Picture " + std::to_string(id)}}),
          el("wp:cNvGraphicFramePr", {},
             {el("a:graphicFrameLocks", {{"xmlns:a", kANs}, {"noChangeAspect", "1"}})}),
          el("a:graphic", {{"xmlns:a", kANs}}, {el("a:graphicData", {{"uri", kPicNs}}, {pic})})});
  Atom a;
  a.ch = 1;
  a.kind = AtomKind::Object;
  a.run = run;
  a.extra = std::make_shared<Extra>();
  a.extra->node = el("w:drawing", {}, {inl});
  return a;
}

}  // namespace pf::word::detail
