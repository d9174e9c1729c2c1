#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "pf/Ref.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

class ecController;
class PlatformOps;

namespace pf {
class Button;
class NibRegistry;
class ProgressIndicator;
class TextField;
}  // namespace pf

// The application installer: a small window with a status line, a progress bar and one
// button. Install copies the program from the archive "Refloom.zip" of the installer's
// resource folder (one top folder, "Refloom", holding a whole install) into the user's
// "~/Applications/Refloom 20", gives the folder its icon and starts the program once. It
// waits while the program or the word processor runs and asks before it replaces an
// install. The copy runs on a background queue, with the button turned into Cancel; each
// step is checked, and a failed one ends the install with its message (nothing is
// started then).
class RefloomInstaller : public pf::WindowController, public pf::WindowDelegate {
 public:
  static constexpr const char* kBundleIdentifier = "com.PellhamOvalith.Refloom";
  static constexpr const char* kWordIdentifier = "com.microsoft.Word";

  // init: the wizard controller does the file operations and tool runs.
  RefloomInstaller(ecController& controller, PlatformOps& ops, std::filesystem::path resourcePath);
  ~RefloomInstaller() override;

  static void registerNibs(pf::NibRegistry& nibs);

  // Shows the window and runs it modally until the install ends: 0 finished (also when
  // the user quit or declined), 1 cancelled.
  long run();

  void awakeFromNib() override;
  std::optional<bool> windowShouldClose(pf::Window& window) override;

  void onClickInstallButton(pf::Object* sender);
  void checkForRunningApps(std::function<void()> completion);
  void checkForInstalledApp(std::function<void()> completion);
  void installRefloom();
  void beginInstallingApp();
  bool shouldInstallApp();
  bool shouldLaunchApp();
  void finishedInstallingApp();
  void onClickCancelButton(pf::Object* sender);
  bool isRefloomOrWordRunning();
  void _show_OZ_or_Word_is_Running_alertSheet(const std::function<void(long)>& completion);
  void _show_overwrite_alertSheet(const std::function<void(long)>& completion);
  void _show_unable_to_retrieve_alertSheet(const std::function<void(long)>& completion);

  bool cancelled() const { return m_cancelled; }
  void setCancelled(bool cancelled) { m_cancelled = cancelled; }

  const std::filesystem::path& destFolder() const { return m_destFolder; }
  const std::string& bundledVersion() const { return m_bundledVersion; }
  // Why the install did not happen, when a step failed.
  const std::optional<std::string>& failure() const { return m_failure; }
  bool launched() const { return m_launched; }
  std::string statusText() const;

  const pf::MethodTable& methods() const override;

 private:
  // The copy's steps on the background queue; the failure, if any.
  std::optional<std::string> copyFromArchive();
  void setStatus(const std::string& text);

  ecController& m_ecController;
  PlatformOps& m_ops;
  std::filesystem::path m_resourcePath;
  std::filesystem::path m_ozZipFile;
  std::string m_bundledVersion;
  std::filesystem::path m_destFolder;
  std::atomic<bool> m_cancelled{false};
  std::optional<std::string> m_failure;
  bool m_launched = false;

  pf::Ref<pf::ProgressIndicator> m_progressIndicator;
  pf::Ref<pf::TextField> m_statusTextField;
  pf::Ref<pf::Button> m_button;
};
