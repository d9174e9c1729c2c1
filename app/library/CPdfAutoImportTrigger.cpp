/*
 * Keeps at most one trigger alive and turns timer ticks, folder events and library openings into
 * import requests. Configure creates or destroys the trigger to match the preference. A folder
 * event only restarts the timer with the shorter interval; when the timer fires, idling starts,
 * and the next idle turn picks a library and sends the request. The timer is not renewed after it
 * fires, so the cycle goes on only once ResetTrigger installs another.
 */
#include "app/library/CPdfAutoImportTrigger.h"

#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"

namespace {

// The holder is allocated once and never freed, so no static destructor ends the trigger at exit;
// only Destroy does.
std::unique_ptr<CPdfAutoImportTrigger>& AutoImportTriggerInstance() {
  static auto* trigger = new std::unique_ptr<CPdfAutoImportTrigger>();
  return *trigger;
}

CPdfAutoImportTrigger::LibraryLister& AutoImportLibraryLister() {
  static auto* lister = new CPdfAutoImportTrigger::LibraryLister();
  return *lister;
}

std::wstring WatchedFolderPref() {
  std::wstring folder(static_cast<const wchar_t*>(Common::Preferences::strPdfAutoImportFolder));
  // "/in/" becomes "/in", the form OnFolderEvent compares with, while the size test leaves a lone
  // "/" whole.
  if (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
  return folder;
}

}  // namespace

void CPdfAutoImportTrigger::SetLibraryLister(LibraryLister lister) {
  AutoImportLibraryLister() = std::move(lister);
}

CPdfAutoImportTrigger* CPdfAutoImportTrigger::Get() {
  return AutoImportTriggerInstance().get();
}

void CPdfAutoImportTrigger::Create() {
  if (!Get()) AutoImportTriggerInstance().reset(new CPdfAutoImportTrigger());
}

void CPdfAutoImportTrigger::Destroy() {
  AutoImportTriggerInstance().reset();
}

void CPdfAutoImportTrigger::Configure(bool recreate) {
  // Create keeps an existing trigger, and the folder is read only in the constructor, so a new
  // folder takes effect only if the old trigger goes first.
  if (recreate) Destroy();
  if (Common::Preferences::bPdfAutoImportEnabled)
    Create();
  else
    Destroy();
}

void CPdfAutoImportTrigger::OnOpenLibrary(ITargetLibrary* library) {
  Configure(false);
  // Looked up after Configure, which may just have created or destroyed the trigger. The request
  // goes out at once, without waiting for the timer.
  if (CPdfAutoImportTrigger* trigger = Get()) trigger->NotifyTargetLibrary(library);
}

void CPdfAutoImportTrigger::OnPrefsChange() {
  CPdfAutoImportTrigger* trigger = Get();
  // The folder is compared before Configure runs, while the old trigger still exists.
  Configure(trigger && trigger->FolderPrefHasChanged());
}

void CPdfAutoImportTrigger::DisableTrigger() {
  // The timer keeps running, but its firing and folder events are ignored until ResetTrigger.
  if (CPdfAutoImportTrigger* trigger = Get()) trigger->m_enabled = false;
}

void CPdfAutoImportTrigger::ResetTrigger() {
  if (CPdfAutoImportTrigger* trigger = Get()) {
    trigger->InstallTimer();
    trigger->m_enabled = true;
  }
}

void CPdfAutoImportTrigger::OnFolderContentsChanged() {
  CPdfAutoImportTrigger* trigger = Get();
  if (!trigger || !trigger->m_enabled) return;
  // Set before InstallTimer, which reads and clears it. Each further event restarts the 10
  // seconds, so a burst of changes delays the import until it settles. With no timer pending, the
  // flag waits and shortens the next one installed.
  trigger->m_folderChanged = true;
  if (trigger->HasTimer()) trigger->InstallTimer();
}

bool CPdfAutoImportTrigger::IsValidTargetLibrary(ITargetLibrary* library) {
  return library && !library->IsReadOnly();
}

CPdfAutoImportTrigger::CPdfAutoImportTrigger() : m_folder(WatchedFolderPref()) {
  if (!m_folder.empty()) {
    m_stream = std::make_unique<pf::FolderWatcher>(
        pf::wideToUtf8Replacing(m_folder), kEventLatency,
        [this](const std::vector<std::string>& paths) { OnFolderEvent(paths); },
        /*ignoreOwnChanges=*/true);
    // A folder that cannot be watched leaves the trigger on its timer alone.
    if (!m_stream->start()) m_stream.reset();
  }
  InstallTimer();
}

CPdfAutoImportTrigger::~CPdfAutoImportTrigger() {
  (void)StopIdling();
  // The timer's callback holds a bare pointer to this object, so it must not fire after
  // destruction.
  if (m_timer) m_timer->invalidate();
  m_timer = nullptr;
  if (m_stream) m_stream->stop();
}

bool CPdfAutoImportTrigger::HasTimer() const {
  return m_timer && m_timer->isValid();
}

double CPdfAutoImportTrigger::TimerInterval() const {
  return HasTimer() ? m_timer->timeInterval() : 0;
}

void CPdfAutoImportTrigger::InstallTimer() {
  if (m_timer) m_timer->invalidate();
  const double interval = m_folderChanged ? kChangedInterval : kQuietInterval;
  m_folderChanged = false;
  m_timer = pf::Timer::scheduled(interval, false, [this](pf::Timer&) { OnTimer(); });
}

void CPdfAutoImportTrigger::OnTimer() {
  // A fired timer is dropped, so HasTimer is false and later folder events only set the flag.
  m_timer = nullptr;
  if (m_enabled) StartIdling();
}

void CPdfAutoImportTrigger::OnFolderEvent(const std::vector<std::string>& paths) {
  const std::string folder = pf::wideToUtf8Replacing(m_folder);
  for (std::string path : paths) {
    if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    // Only an event for the folder itself counts: with "/in" watched, "/in/" matches and "/in/sub"
    // does not. One match is enough for the whole batch.
    if (path == folder) {
      OnFolderContentsChanged();
      return;
    }
  }
}

CPdfAutoImportTrigger::ITargetLibrary* CPdfAutoImportTrigger::GetTargetLibrary() {
  // An empty std::function would throw when called, so without a lister there is no target.
  if (!AutoImportLibraryLister()) return nullptr;
  for (ITargetLibrary* library : AutoImportLibraryLister()())
    if (IsValidTargetLibrary(library)) return library;
  return nullptr;
}

void CPdfAutoImportTrigger::NotifyTargetLibrary(ITargetLibrary* library) {
  if (m_enabled && IsValidTargetLibrary(library)) library->SendPdfAutoImport();
}

bool CPdfAutoImportTrigger::OnIdleTask() {
  // The library may destroy this trigger (a preference change): nothing after the call.
  ITargetLibrary* library = GetTargetLibrary();
  (void)StopIdling();
  if (library) NotifyTargetLibrary(library);
  return false;
}

bool CPdfAutoImportTrigger::FolderPrefHasChanged() const {
  return WatchedFolderPref() != m_folder;
}
