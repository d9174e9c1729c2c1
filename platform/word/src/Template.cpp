#include "pf/word/Template.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <system_error>

#include "pf/KnownFolder.h"
#include "pf/String.h"
#include "pf/word/ComError.h"
#include "platform/word/src/Package.h"
#include "platform/word/src/Xml.h"

namespace pf::word {

using namespace detail;

namespace {

constexpr const char* kCustomizationsPart = "word/customizations.xml";
constexpr const char* kKeyMapRel =
    "http://schemas.microsoft.com/office/2006/relationships/keyMapCustomizations";
constexpr const char* kKeyMapType = "application/vnd.ms-word.keyMapCustomizations+xml";
constexpr const char* kWne = "http://schemas.microsoft.com/office/word/2006/wordml";

std::string templateUtf8(const std::u16string& s) {
  return pf::String(s).utf8().value_or("");
}

std::u16string templateUtf16(const std::string& s) {
  auto text = pf::String::fromUtf8(s);
  return text ? text->units() : std::u16string();
}

// A package for a new template: the main part of a macro-enabled template, empty.
Package newTemplatePackage() {
  Package p;
  p.setBytes("[Content_Types].xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/word/document.xml\" "
             "ContentType=\"application/vnd.ms-word.template.macroEnabledTemplate.main+xml\"/>"
             "</Types>");
  p.setBytes("_rels/.rels",
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
             "<Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
             "officeDocument\" Target=\"word/document.xml\"/></Relationships>");
  p.setBytes("word/document.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
             "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
             "main\"><w:body><w:p/></w:body></w:document>");
  return p;
}

struct TemplateServices {
  std::weak_ptr<Template> normal;
  std::weak_ptr<Template> context;
};

std::map<const Application*, TemplateServices>& templateServices() {
  static std::map<const Application*, TemplateServices> services;
  return services;
}

}  // namespace

void KeyBinding::clear() {
  if (category_ == KeyCategory::Nil) return;
  category_ = KeyCategory::Nil;
  command_.clear();
  Template* owner = owner_;
  owner->saved_ = false;
  // Last: the template may hold the only reference to this binding.
  auto& all = owner->bindings_;
  all.erase(
      std::remove_if(all.begin(), all.end(), [this](const auto& b) { return b.get() == this; }),
      all.end());
}

void KeyBinding::rebind(KeyCategory category, const std::u16string& command) {
  if (category_ == KeyCategory::Nil)
    throw com::Error(com::kObjectDeleted, "the key binding was cleared");
  if (category == KeyCategory::Nil || command.empty())
    throw com::Error(com::E_INVALIDARG, "a key binding needs a command");
  category_ = category;
  command_ = command;
  owner_->saved_ = false;
}

Template::Template(std::filesystem::path path) : path_(std::move(path)) {
  std::error_code ec;
  if (!std::filesystem::exists(path_, ec)) return;
  auto pkg = Package::read(path_, nullptr);
  if (!pkg) return;
  const std::string* part = pkg->bytes(kCustomizationsPart);
  if (!part) return;
  auto doc = xml::parse(*part);
  if (!doc || !doc->root) return;
  const xml::Node* maps = doc->root->child("wne:keymaps");
  if (!maps) return;
  for (const auto& map : maps->children) {
    if (!map->isElement("wne:keymap")) continue;
    int code = 0;
    if (std::sscanf(map->attrOr("wne:kcmPrimary").c_str(), "%x", &code) != 1 || code <= 0) continue;
    if (const xml::Node* macro = map->child("wne:macro"))
      add(KeyCategory::Macro, templateUtf16(macro->attrOr("wne:macroName")), code);
    else if (const xml::Node* command = map->child("wne:fci"))
      add(KeyCategory::Command, templateUtf16(command->attrOr("wne:fciName")), code);
  }
  saved_ = true;
}

std::u16string Template::name() const {
  return templateUtf16(path_.filename().string());
}

std::vector<KeyBindingPtr> Template::keyBindings() const {
  return bindings_;
}

KeyBindingPtr Template::key(int keyCode) const {
  for (const auto& b : bindings_)
    if (b->keyCode() == keyCode) return b;
  return nullptr;
}

KeyBindingPtr Template::add(KeyCategory category, const std::u16string& command, int keyCode) {
  if (keyCode <= 0 || command.empty() || category == KeyCategory::Nil)
    throw com::Error(com::E_INVALIDARG, "a key binding needs a key and a command");
  if (auto old = key(keyCode)) old->clear();
  auto made = KeyBindingPtr(new KeyBinding(*this, category, command, keyCode));
  bindings_.push_back(made);
  saved_ = false;
  return made;
}

void Template::save() {
  std::error_code ec;
  std::filesystem::create_directories(path_.parent_path(), ec);
  std::optional<Package> pkg;
  if (std::filesystem::exists(path_, ec)) pkg = Package::read(path_, nullptr);
  if (!pkg) pkg = newTemplatePackage();

  auto root = xml::Node::element("wne:tcg");
  root->setAttr("xmlns:wne", kWne);
  auto& maps = root->ensureChild("wne:keymaps");
  for (const auto& b : bindings_) {
    auto map = xml::Node::element("wne:keymap");
    char code[16];
    std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(b->keyCode()));
    map->setAttr("wne:kcmPrimary", code);
    auto what =
        xml::Node::element(b->keyCategory() == KeyCategory::Macro ? "wne:macro" : "wne:fci");
    what->setAttr(b->keyCategory() == KeyCategory::Macro ? "wne:macroName" : "wne:fciName",
                  templateUtf8(b->command()));
    map->children.push_back(what);
    maps.children.push_back(map);
  }
  xml::Document doc;
  doc.hasDeclaration = true;
  doc.encoding = "UTF-8";
  doc.standalone = 1;
  doc.root = root;
  const bool had = pkg->has(kCustomizationsPart);
  pkg->setBytes(kCustomizationsPart, xml::serialize(doc));
  if (!had) {
    pkg->setOverride(kCustomizationsPart, kKeyMapType);
    pkg->addRelationship(pkg->mainPart(), kKeyMapRel, "customizations.xml");
  }
  std::string error;
  if (!pkg->write(path_, &error))
    throw com::Error(com::kBadFile, "cannot save the template " + path_.string() + ": " + error);
  saved_ = true;
}

TemplatePtr normalTemplate(Application& app) {
  auto& services = templateServices()[&app];
  if (auto held = services.normal.lock()) return held;
  const auto folder = pf::KnownFolder::path(pf::KnownFolder::Kind::ApplicationSupport, true);
  if (!folder) throw com::Error(com::E_FAIL, "no folder for the Normal template");
  auto made =
      std::make_shared<Template>(std::filesystem::path(*folder) / "wordhost/Templates/Normal.dotm");
  services.normal = made;
  return made;
}

TemplatePtr customizationContext(Application& app) {
  if (auto held = templateServices()[&app].context.lock()) return held;
  return normalTemplate(app);
}

void setCustomizationContext(Application& app, const TemplatePtr& context) {
  templateServices()[&app].context = context;
}

int buildKeyCode(int key, int modifier1, int modifier2, int modifier3) {
  return key | modifier1 | modifier2 | modifier3;
}

}  // namespace pf::word
