/*
 * Keeps a template's key bindings in memory and stores them as a customizations part inside its
 * package. The constructor loads the part, add(), clear() and rebind() change the list and reset
 * saved_, and save() writes the list back. Free functions find the Normal template and the current
 * customization context for each application, and turn key codes into readable text. A key code is
 * one integer with the key in its low byte and the modifiers as further bits.
 */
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

// Text that cannot be converted becomes an empty string, here and in templateUtf16().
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

// Weak references, so this table never keeps a template alive. Callers must hold the pointer they
// get for as long as they need that instance.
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
  // Nil marks a binding that has been removed, so a second call does nothing. Callers may still
  // hold such an object.
  if (category_ == KeyCategory::Nil) return;
  category_ = KeyCategory::Nil;
  command_.clear();
  // Copied to a local because erasing the entry below can destroy this object.
  Template* owner = owner_;
  owner->saved_ = false;
  // Last: the template may hold the only reference to this binding.
  auto& all = owner->bindings_;
  all.erase(
      std::remove_if(all.begin(), all.end(), [this](const auto& b) { return b.get() == this; }),
      all.end());
}

// Changes what the key does, never the key itself. Both checks come before the assignments, so a
// refused call leaves the binding as it was.
void KeyBinding::rebind(KeyCategory category, const std::u16string& command) {
  if (category_ == KeyCategory::Nil)
    throw com::Error(com::kObjectDeleted, "the key binding was cleared");
  if (category == KeyCategory::Nil || command.empty())
    throw com::Error(com::E_INVALIDARG, "a key binding needs a command");
  category_ = category;
  command_ = command;
  owner_->saved_ = false;
}

// A missing file, an unreadable package or a package without key maps is not an error here: the
// template simply starts with no bindings.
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
    // The code is hexadecimal text, so "0041" gives 65. Entries that do not parse or are not
    // positive are skipped.
    if (std::sscanf(map->attrOr("wne:kcmPrimary").c_str(), "%x", &code) != 1 || code <= 0) continue;
    if (const xml::Node* macro = map->child("wne:macro"))
      add(KeyCategory::Macro, templateUtf16(macro->attrOr("wne:macroName")), code);
    else if (const xml::Node* command = map->child("wne:fci"))
      add(KeyCategory::Command, templateUtf16(command->attrOr("wne:fciName")), code);
  }
  // add() resets the flag for each entry loaded, so it is set once the loop is done.
  saved_ = true;
}

std::u16string Template::name() const {
  return templateUtf16(path_.filename().string());
}

// Returned by value, so a caller can clear bindings while walking the list.
std::vector<KeyBindingPtr> Template::keyBindings() const {
  return bindings_;
}

KeyBindingPtr Template::key(int keyCode) const {
  for (const auto& b : bindings_)
    if (b->keyCode() == keyCode) return b;
  return nullptr;
}

// Keeps at most one binding per key code: an earlier one is cleared first and the new one goes to
// the end. When a file lists the same code twice, the later entry therefore wins.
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
  // With no package to build on, an empty macro-enabled template is the base. Otherwise the parts
  // already in the package are carried over.
  if (!pkg) pkg = newTemplatePackage();

  auto root = xml::Node::element("wne:tcg");
  root->setAttr("xmlns:wne", kWne);
  auto& maps = root->ensureChild("wne:keymaps");
  for (const auto& b : bindings_) {
    auto map = xml::Node::element("wne:keymap");
    char code[16];
    // Written as at least four hexadecimal digits, the form the constructor reads back: 65 becomes
    // "0041".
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
  // Must be asked before setBytes() adds the part. The content type and the relationship are
  // registered only for a new part, so repeated saves do not add a second relationship.
  const bool had = pkg->has(kCustomizationsPart);
  pkg->setBytes(kCustomizationsPart, xml::serialize(doc));
  if (!had) {
    pkg->setOverride(kCustomizationsPart, kKeyMapType);
    pkg->addRelationship(pkg->mainPart(), kKeyMapRel, "customizations.xml");
  }
  std::string error;
  if (!pkg->write(path_, &error))
    throw com::Error(com::kBadFile, "cannot save the template " + path_.string() + ": " + error);
  // Reached only after a successful write, so a failed save does not mark the template as saved.
  saved_ = true;
}

// Returns the same instance while anyone holds it. After the last holder lets go, the next call
// builds a new one from the file.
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
  // The lock fails when no context was set, when it was set to null, or when that template is
  // gone. In each case the Normal template takes its place.
  if (auto held = templateServices()[&app].context.lock()) return held;
  return normalTemplate(app);
}

void setCustomizationContext(Application& app, const TemplatePtr& context) {
  templateServices()[&app].context = context;
}

int buildKeyCode(int key, int modifier1, int modifier2, int modifier3) {
  // The parts are combined as bits, so their order does not matter, a repeated modifier has no
  // effect, and an unused one can be 0.
  return key | modifier1 | modifier2 | modifier3;
}

std::u16string keyString(int keyCode) {
  const int key = keyCode & 0xFF;
  // Modifiers without a key give an empty string.
  if (key == 0) return {};
  std::u16string text;
  // The modifiers appear in this fixed order whatever order they were combined in: 0x41 with the
  // control and shift bits gives "Ctrl+Shift+A".
  if (keyCode & kKeyControl) text += u"Ctrl+";
  if (keyCode & kKeyCommand) text += u"Cmd+";
  if (keyCode & kKeyOption) text += u"Option+";
  if (keyCode & kKeyShift) text += u"Shift+";
  static const std::map<int, const char16_t*> kNames = {
      {0x09, u"Tab"},       {0x0D, u"Return"}, {0x20, u"Space"}, {0x21, u"Page Up"},
      {0x22, u"Page Down"}, {0x23, u"End"},    {0x24, u"Home"},  {0x2D, u"Insert"},
      {0x2E, u"Delete"},    {0x6A, u"Num *"},  {0x6B, u"Num +"}, {0x6D, u"Num -"},
      {0x6E, u"Num ."},     {0x6F, u"Num /"},  {0xBA, u";"},     {0xBB, u"="},
      {0xBC, u","},         {0xBD, u"-"},      {0xBE, u"."},     {0xBF, u"/"},
      {0xC0, u"`"},         {0xDB, u"["},      {0xDC, u"\\"},    {0xDD, u"]"},
      {0xDE, u"'"}};
  // Codes for digits and capital letters equal their characters, so they are appended directly.
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
    text += static_cast<char16_t>(key);
  } else if (key >= 0x60 && key <= 0x69) {
    text += u"Num ";
    // The keypad digits follow each other from 0x60, so 0x65 gives "Num 5".
    text += static_cast<char16_t>(u'0' + (key - 0x60));
  } else if (key >= 0x70 && key <= 0x7E) {
    text += u"F";
    // Subtracting 0x6F makes 0x70 "F1" and 0x7E "F15". The number can have two digits, hence the
    // loop.
    for (char c : std::to_string(key - 0x6F))
      text += static_cast<char16_t>(c);
  } else if (auto it = kNames.find(key); it != kNames.end()) {
    text += it->second;
  } else {
    // A key without a name still gets a text, its decimal code: 0x08 gives "Key 8".
    text += u"Key ";
    for (char c : std::to_string(key))
      text += static_cast<char16_t>(c);
  }
  return text;
}

}  // namespace pf::word
