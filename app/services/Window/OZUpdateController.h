#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/services/Update/CAppUpdateInfo.h"
#include "pf/MethodTable.h"
#include "pf/Weak.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

namespace pf {
class Button;
class NibRegistry;
class ScrollView;
class TextView;
}  // namespace pf

// The update window: the builds a check found, one at a time, with their release notes, and
// Install, Skip and Cancel. One per process; it and its list outlive the window, so the next
// check shows the builds not yet dealt with. Main thread only.
class OZUpdateController : public pf::WindowController, public pf::WindowDelegate {
 public:
  static constexpr const char* kNibName = "OZUpdateWindow";

  OZUpdateController();
  ~OZUpdateController() override;

  // The process's controller, made at the first call.
  static OZUpdateController& shared();

  void setAppUpdateInfo(const CAppUpdateInfo& info);
  std::size_t getUpdateCount() const { return m_appUpdateInfoVector.size(); }
  void setUserAgent(const std::wstring& userAgent) { m_wszUserAgent = userAgent; }
  // Loads the window when needed, centres it, brings it to the front and shows the first
  // build.
  void showWindow(pf::Object* sender = nullptr) override;
  bool needInstall() const { return m_appUpdateInfo.needInstall(); }
  const CAppUpdateInfo& shownBuild() const { return m_appUpdateInfo; }

  void onClickInstall(pf::Object* sender);
  void onClickSkip(pf::Object* sender);
  void onClickCancel(pf::Object* sender);
  // With first false, drops the shown build first (and orders the window out when none is
  // left); then shows the first build.
  void processNextUpdate(bool first);

  void awakeFromNib() override;
  // Closing the window stops a notes download; the builds stay offered.
  void windowWillClose(const pf::Notification& n) override;

  // Where the program runs from and the key its updates are signed with (the program's own
  // and the shipped key unless set), and what quits it once the new one has started.
  std::filesystem::path programPath;
  std::filesystem::path publicKeyPath;
  std::function<void()> quit;

  // Outlets.
  // The message wraps, so it is a text view that cannot be edited.
  pf::Weak<pf::TextView> m_messageText;
  pf::Weak<pf::ScrollView> m_contentView;
  pf::Weak<pf::TextView> m_notesView;
  pf::Weak<pf::Button> m_installButton;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;

 private:
  void showNotes();
  void install();
  void cancelNotesDownload();

  std::vector<CAppUpdateInfo> m_appUpdateInfoVector;
  CAppUpdateInfo m_appUpdateInfo;
  std::wstring m_wszUserAgent;
  std::function<void()> cancelAsyncTransfer;
  // Tells a notes download that ends after the build it was for is gone.
  unsigned m_notesGeneration = 0;
};

// The update window's part of the program: makes the check reach OZUpdateController.
void RegisterUpdateWindowParts();
