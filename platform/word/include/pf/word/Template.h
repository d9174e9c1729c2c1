#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pf::word {

class Application;

// KeyBinding.KeyCategory: what a key runs.
enum class KeyCategory : int { Nil = -1, Disable = 0, Command = 1, Macro = 2 };

// Modifier values of key codes (BuildKeyCode's arguments).
inline constexpr int kKeyCommand = 256;
inline constexpr int kKeyShift = 512;
inline constexpr int kKeyOption = 2048;
inline constexpr int kKeyControl = 4096;

class Template;

// One key of a template bound to a command. A cleared binding stays in the template as
// Nil, so the key no longer runs what it ran before.
class KeyBinding {
 public:
  KeyCategory keyCategory() const { return category_; }
  const std::u16string& command() const { return command_; }
  int keyCode() const { return keyCode_; }
  void clear();
  void rebind(KeyCategory category, const std::u16string& command);

 private:
  friend class Template;
  KeyBinding(Template& owner, KeyCategory category, std::u16string command, int keyCode)
      : owner_(&owner), category_(category), command_(std::move(command)), keyCode_(keyCode) {}
  Template* owner_;
  KeyCategory category_;
  std::u16string command_;
  int keyCode_;
};
using KeyBindingPtr = std::shared_ptr<KeyBinding>;

// A template file (.dotm) as the word processor holds it: its key bindings, kept in its
// word/customizations.xml part when it is saved.
class Template : public std::enable_shared_from_this<Template> {
 public:
  // Reads the bindings of the file when it exists; a file that cannot be read gives none.
  explicit Template(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }
  std::u16string name() const;

  // The bindings with a category other than Nil, in the order they were made.
  std::vector<KeyBindingPtr> keyBindings() const;
  // Key(keyCode): the binding of the key; null when the key runs nothing here.
  KeyBindingPtr key(int keyCode) const;
  // Add: binds the key to the command, replacing what it ran.
  KeyBindingPtr add(KeyCategory category, const std::u16string& command, int keyCode);
  bool saved() const { return saved_; }
  // Save: writes the bindings into the file (made, with its folder, when missing); raises
  // kBadFile when it cannot be written.
  void save();

 private:
  friend class KeyBinding;
  std::filesystem::path path_;
  std::vector<KeyBindingPtr> bindings_;
  bool saved_ = true;
};
using TemplatePtr = std::shared_ptr<Template>;

// The application's template services. The application holds the Normal template and the
// customization context while someone uses them; each is read again from its file after.
//
// NormalTemplate: the user's Normal.dotm ($XDG_DATA_HOME/wordhost/Templates).
TemplatePtr normalTemplate(Application& app);
// CustomizationContext: the template key bindings go into (the Normal one by default).
TemplatePtr customizationContext(Application& app);
void setCustomizationContext(Application& app, const TemplatePtr& context);
// Application.KeyBindings: the bindings of the customization context.
class KeyBindings {
 public:
  explicit KeyBindings(TemplatePtr context) : context_(std::move(context)) {}
  std::vector<KeyBindingPtr> items() const { return context_->keyBindings(); }
  KeyBindingPtr key(int keyCode) const { return context_->key(keyCode); }
  KeyBindingPtr add(KeyCategory category, const std::u16string& command, int keyCode) {
    return context_->add(category, command, keyCode);
  }

 private:
  TemplatePtr context_;
};
inline KeyBindings keyBindings(Application& app) {
  return KeyBindings(customizationContext(app));
}
// BuildKeyCode: the key code of a character code with up to three modifier values.
int buildKeyCode(int key, int modifier1 = 0, int modifier2 = 0, int modifier3 = 0);
// KeyString: the word processor's text of a key code, modifiers first ("Ctrl+Shift+F5");
// empty for 0.
std::u16string keyString(int keyCode);

}  // namespace pf::word
