#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pf/Ref.h"
#include "pf/word/Ribbon.h"

namespace pf {
class Bundle;
class Runtime;
}  // namespace pf

namespace pf::word {

class Application;

// The word processor's side of the add-in interface, one per runtime: it loads an add-in
// bundle, hands it the application object, reads the ribbon definition the add-in asks it
// to load, resolves the definition's callbacks by name and runs ribbon commands.
class Host {
 public:
  struct Control {
    std::string kind;  // button, toggleButton, checkBox, dropDown, comboBox, ...
    std::string id;
    std::string tag;
    std::string label;
    std::map<std::string, std::string> callbacks;  // attribute ("onAction") to function name
  };

  Host(pf::Runtime& rt, Application& app);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The runtime's host; null in a process that is not one (the add-in then declines).
  static Host* current();
  // The user's startup folder, whose add-in the word processor loads when it starts:
  // $XDG_DATA_HOME/wordhost/Startup, else ~/.local/share/wordhost/Startup.
  static std::filesystem::path startupFolder();
  // The add-in bundle a start loads from a startup folder: the first folder named
  // NAME.bundle, by name, that holds NAME.so; none when there is none.
  static std::optional<std::filesystem::path> startupAddin(const std::filesystem::path& folder);
  Application& application() { return app_; }

  // The version of the word processor's own bundle ("CFBundleVersion"), which an add-in
  // reads to decide whether it supports this host: the application's version unless set;
  // none when set so.
  const std::optional<std::string>& bundleVersion() const { return bundleVersion_; }
  void setBundleVersion(std::optional<std::string> version) { bundleVersion_ = std::move(version); }

  // For the add-in: loads the ribbon definition ("customUI") of the template
  // name.ext among the resources of the add-in bundle with that identifier (the loaded one).
  bool loadCustomUI(const std::string& bundleIdentifier, const std::string& name,
                    const std::string& extension);

  // Loads the bundle (folder with NAME.so and Resources) and calls its open entry.
  bool loadAddin(const std::filesystem::path& bundle, short argument, std::string* error);
  // Calls the close entry; the code stays mapped.
  void unloadAddin();
  // Runs an entry point the loaded add-in exports by name, void (const char* argument),
  // as a macro is run by name. False (error says why) when none is loaded or found.
  bool runEntryPoint(const std::string& name, const std::string& argument, std::string* error);
  bool addinLoaded() const { return loaded_; }

  const std::vector<Control>& controls() const { return controls_; }
  // By id, else by the label of the definition (a visible control first).
  const Control* control(const std::string& id);
  // The state callbacks of a control; a missing callback answers as the word processor
  // does (visible, enabled, the definition's label).
  bool visible(const std::string& id);
  bool enabled(const std::string& id);
  std::u16string label(const std::string& id);
  // Runs a control's onAction: a button's action, a check box's toggle, a drop-down's
  // choice of item index. False (error says why) for an unknown, hidden or disabled control.
  bool press(const std::string& id, std::string* error, short index = 0);
  // As press, with the text the user gives the command (a search, a note) for it to take
  // while it runs.
  bool press(const std::string& id, const std::string& argument, std::string* error,
             short index = 0);
  // The text given to the command that runs; empty when none.
  const std::string& commandArgument() const { return argument_; }

  // How often the add-in invalidated the ribbon and each control.
  int invalidations() const { return invalidations_; }
  int invalidations(const std::string& id) const;

 private:
  class Ui;
  void* callback(const Control& c, const std::string& attribute) const;

  pf::Runtime& rt_;
  Application& app_;
  pf::Ref<pf::Bundle> bundle_;
  bool loaded_ = false;
  std::vector<Control> controls_;
  std::string onLoad_;
  std::unique_ptr<Ui> ui_;
  int invalidations_ = 0;
  std::string argument_;
  std::map<std::string, int> controlInvalidations_;
  std::optional<std::string> bundleVersion_;
};

}  // namespace pf::word
