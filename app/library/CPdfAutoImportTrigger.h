#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/Idle/CIdleTask.h"
#include "pf/Ref.h"
#include "pf/Timer.h"
#include "pf/fsevents/FolderWatcher.h"

// Decides when the watched folder of the PDF auto-import is imported and into
// which library: a one-shot timer (300 seconds, 10 once the folder changed)
// and, when it fires, the front-most writable library at the next idle turn,
// which is sent BusMsg::kPdfAutoImport. The import controller pauses the trigger while
// it imports. There is one trigger at most, while the preference is on.
class CPdfAutoImportTrigger : public CIdleTask {
 public:
  static constexpr double kQuietInterval = 300;
  static constexpr double kChangedInterval = 10;
  static constexpr double kEventLatency = 5;

  // A library the trigger may ask to import (the library document).
  class ITargetLibrary {
   public:
    virtual bool IsReadOnly() = 0;
    // BusMsg::kPdfAutoImport to the library's controllers, at once.
    virtual void SendPdfAutoImport() = 0;

   protected:
    ~ITargetLibrary() = default;
  };
  // The open libraries, front-most first.
  using LibraryLister = std::function<std::vector<ITargetLibrary*>()>;
  static void SetLibraryLister(LibraryLister lister);

  static void Create();
  static void Configure(bool recreate);
  static void Destroy();
  static void OnOpenLibrary(ITargetLibrary* library);
  static void OnPrefsChange();
  static void DisableTrigger();
  static void ResetTrigger();
  static void OnFolderContentsChanged();
  static bool IsValidTargetLibrary(ITargetLibrary* library);
  static CPdfAutoImportTrigger* Get();

  ~CPdfAutoImportTrigger() override;

  void InstallTimer();
  ITargetLibrary* GetTargetLibrary();
  void NotifyTargetLibrary(ITargetLibrary* library);
  bool OnIdleTask() override;
  // Whether the folder preference names another folder than the one watched;
  // compared as the file system compares names, letter case included.
  bool FolderPrefHasChanged() const;

  bool IsEnabled() const { return m_enabled; }
  bool HasTimer() const;
  double TimerInterval() const;
  const std::wstring& Folder() const { return m_folder; }
  bool IsWatching() const { return m_stream && m_stream->isStarted(); }

 private:
  CPdfAutoImportTrigger();
  void OnTimer();
  void OnFolderEvent(const std::vector<std::string>& paths);

  pf::Ref<pf::Timer> m_timer;
  bool m_enabled = true;
  bool m_folderChanged = false;
  std::wstring m_folder;
  std::unique_ptr<pf::FolderWatcher> m_stream;
};
