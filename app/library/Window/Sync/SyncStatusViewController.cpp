/*
 * Builds the styled sync report and keeps it current in the pane's text view. While the pane
 * observes, an idle notification runs idleUpdate, which either draws the text for a library
 * without sync status or asks the host for status. The answer arrives through the two status
 * handlers, which fetch the settings from the sync controller and hand them to updateSyncStatus.
 * That method compares the new report with the last one drawn and touches the view only on a
 * difference. The host's cached-status flag decides whether the service is asked or the known
 * status is used.
 */
#include "app/library/Window/Sync/SyncStatusViewController.h"

#include <string>

#include "app/core/Application/CIdleUpdateTask.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/ISettings.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/library/Window/Sync/SyncStatusHost.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Font.h"
#include "pf/ui/View.h"

namespace {

constexpr const char* kSyncPrefsChange = "REFLOOM_PREFSCHANGE";
constexpr const char* kSyncWillCloseLibrary = "WillCloseLibrary";
constexpr double kSyncReportInset = 12;

struct SyncReportItem {
  int item;
  const wchar_t* label;
};

struct SyncReportSection {
  const wchar_t* title;
  std::initializer_list<SyncReportItem> items;
};

// The numbers are the item ids passed to GetDisplayString, and the table order is the order on
// screen. Item 4 has no line here, and item 20 is handled separately after the loop.
const SyncReportSection kSyncReportSections[] = {
    {L"Sync Details",
     {{0, L"Last sync: "}, {1, L"Sync status: "}, {2, L"Error code: "}, {3, L"Error message: "}}},
    {L"Local Library",
     {{5, L"Library name: "},
      {6, L"References: "},
      {7, L"Groups: "},
      {8, L"Group sets: "},
      {9, L"Attachments: "}}},
    {L"Online Library",
     {{10, L"Account email: "},
      {11, L"Serial number: "},
      {12, L"References: "},
      {13, L"Groups: "},
      {14, L"Group sets: "},
      {15, L"Attachments: "}}},
    {L"Limits",
     {{16, L"Number of references: "},
      {17, L"Number of groups: "},
      {18, L"Number of group sets: "},
      {19, L"Attachment storage: "}}},
};
constexpr int kLastLimitItem = 19;
constexpr int kPermissionItem = 20;

void appendSyncRun(CStyledString& report, const std::wstring& text, std::uint16_t face,
                   std::uint16_t size) {
  if (text.empty()) return;
  CStyleRunElement run;
  run.face = face;
  run.size = size;
  run.length = static_cast<std::int32_t>(text.size());
  report.AddStyledText(text.c_str(), static_cast<int>(text.size()), run);
}

// Titles: the default size × 14/11, truncated to a whole size.
std::uint16_t syncSectionTitleSize() {
  // The cast drops the fraction: a default size of 13 gives 16.54, so titles are set in 16.
  return static_cast<std::uint16_t>(defaultFontSize() * 1.2727272727272727);
}

}  // namespace

SyncStatusViewController::SyncStatusViewController(SyncStatusHost* host) : host_(host) {}

SyncStatusViewController::~SyncStatusViewController() {
  // The registered callbacks capture this, so they must be gone before the object is.
  stopObserving();
}

CStyledString SyncStatusViewController::CreateStatusReport(Controller::ISettings* settings,
                                                           bool isSyncLibrary,
                                                           const std::wstring& syncLibraryPath,
                                                           bool syncConfigured) {
  CStyledString report;
  if (settings) {
    const std::uint16_t titleSize = syncSectionTitleSize();
    for (const SyncReportSection& section : kSyncReportSections) {
      appendSyncRun(report, std::wstring(section.title) + L"\n", 0, titleSize);
      for (const SyncReportItem& item : section.items) {
        std::wstring text;
        // A failed lookup also discards whatever it left in text, so the line reads for example
        // "Last sync: None".
        if (!settings->GetDisplayString(item.item, text)) text.clear();
        if (text.empty()) text = L"None";
        std::wstring line = item.label + text;
        // The last limit ends the report without a line break; the permission line brings its own
        // in front, so no blank line trails when there is no permission.
        if (item.item != kLastLimitItem) line += L"\n";
        appendSyncRun(report, line, 0, 0);
      }
    }
    std::wstring permission;
    // Unlike the table's items, a missing permission leaves out the whole line and is not shown as
    // "None".
    if (settings->GetDisplayString(kPermissionItem, permission) && !permission.empty())
      appendSyncRun(report, L"\nPermission: " + permission, 0, 0);
    return report;
  }
  // The merge notice needs a known path, a configured account and a library that is not itself the
  // synced one. If one of these fails, the invitation is shown.
  if (syncLibraryPath.empty() || !syncConfigured || isSyncLibrary) {
    appendSyncRun(report,
                  L"Synchronize your data with your refloom account to keep your library in sync "
                  L"and collaborate with colleagues",
                  0, 0);
    return report;
  }
  appendSyncRun(report,
                L"You already have a synced library\n\nIf you choose to sync this library, it "
                L"will be merged with your existing synced library found at ",
                0, 0);
  appendSyncRun(report, syncLibraryPath, 1, 0);
  return report;
}

void SyncStatusViewController::loadView() {
  auto text = pf::make<pf::TextView>(pf::Rect(0, 0, 320, 400));
  text->setIdentifier("SyncStatus");
  text->setEditable(false);
  text->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  setView(text);
}

void SyncStatusViewController::viewDidLoad() {
  if (pf::TextView* text = textView())
    text->setTextContainerInset(pf::Size{kSyncReportInset, kSyncReportInset});
}

pf::TextView* SyncStatusViewController::textView() {
  return dynamic_cast<pf::TextView*>(view());
}

void SyncStatusViewController::viewDidAppear() {
  // The walk starts at the pane's own view. A hidden view on the way up leaves observing off until
  // viewDidAppear is called again.
  for (pf::View* v = view(); v; v = v->superview()) {
    if (v->isHidden()) return;
  }
  startObserving();
}

void SyncStatusViewController::viewWillDisappear() {
  stopObserving();
}

void SyncStatusViewController::startObserving() {
  // A second viewDidAppear without a disappearance would otherwise register the callbacks twice
  // and double the work of each idle pass.
  if (observing_) return;
  pf::NotificationCenter& nc = pf::NotificationCenter::defaultCenter();
  nc.addObserver(this, CIdleUpdateTask::kNotificationName, {},
                 [this](const pf::Notification&) { idleUpdate(); });
  nc.addObserver(this, kSyncPrefsChange, {}, [this](const pf::Notification&) { prefsChanged(); });
  nc.addObserver(this, kSyncWillCloseLibrary, {},
                 [this](const pf::Notification& n) { willCloseLibrary(n.object()); });
  observing_ = true;
}

void SyncStatusViewController::stopObserving() {
  if (!observing_) return;
  // All three registrations were made with this as observer, so one call removes them together.
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  observing_ = false;
}

void SyncStatusViewController::idleUpdate() {
  if (!host_) return;
  if (!host_->isSyncConfigured() ||
      (!host_->isConfiguredSyncLibrary() && !host_->isTeamLibrary())) {
    // Null settings select the invitation or the merge notice, so the sync controller need not be
    // asked.
    updateSyncStatus(nullptr);
    return;
  }
  // During a running sync nothing is requested and the last report stays on screen.
  if (host_->isSyncActive()) return;
  if (host_->hasCachedServerStatus())
    host_->onSyncStatusRefresh();
  else
    host_->onSyncStatus();
}

void SyncStatusViewController::prefsChanged() {
  // An empty remembered report differs from what CreateStatusReport returns, so the next update
  // redraws even if the wording is unchanged. Dropping the flag makes the next status request go
  // to the service.
  statusReport_ = CStyledString();
  if (host_) host_->setHasCachedServerStatus(false);
}

void SyncStatusViewController::willCloseLibrary(const pf::Value& document) {
  // The notification also arrives for other libraries; only the closing of the pane's own document
  // ends the idle requests.
  if (host_ && host_->isLibraryDocument(document)) stopObserving();
}

void SyncStatusViewController::onSyncStatusComplete(const Controller::ParameterVector& params) {
  // From here on idle passes ask only for a refresh, until a preference change or a finished sync
  // clears the flag.
  if (host_) host_->setHasCachedServerStatus(true);
  showStatusOf(params, Controller::LibraryWindowPart::kSyncStatusFetched);
}

void SyncStatusViewController::onSyncStatusRefreshComplete(
    const Controller::ParameterVector& params) {
  showStatusOf(params, Controller::LibraryWindowPart::kSyncStatusKnown);
}

void SyncStatusViewController::onSyncComplete() {
  // A sync can change the counts and the last sync time, so the known status must be fetched
  // again.
  if (host_) host_->setHasCachedServerStatus(false);
}

void SyncStatusViewController::showStatusOf(const Controller::ParameterVector& params,
                                            std::int64_t subKind) {
  if (params.empty()) return;
  // The element is a plain integer holding the controller's address. The empty check has to come
  // first because back() on an empty vector is undefined.
  auto* sync = reinterpret_cast<Controller::CBaseController*>(params.back());
  if (!sync) return;
  Controller::ISettings* settings = nullptr;
  try {
    if (!sync->GetSettings(Controller::LibraryWindowPart::kSyncStatus, subKind, &settings) ||
        !settings)
      return;
  } catch (...) {
    // The failure is logged and the report on screen is kept; a later idle pass can ask again.
    Common::LogCaught();
    return;
  }
  updateSyncStatus(settings);
  // The reference obtained from GetSettings is given back only now, because building the report
  // reads its strings from settings.
  settings->Release();
}

void SyncStatusViewController::updateSyncStatus(Controller::ISettings* settings) {
  const bool syncLibrary = host_ && host_->isSyncLibrary();
  // Without a host the path is empty and both flags are false, which yields the invitation.
  CStyledString report =
      CreateStatusReport(settings, syncLibrary, host_ ? host_->syncLibraryPath() : std::wstring(),
                         host_ && host_->isSyncConfigured());
  if (report == statusReport_) return;
  pf::TextView* text = textView();
  if (!text) return;
  pf::Ref<pf::AttributedString> shown =
      attributedStringFromStyledString(report, pf::Font::systemFontOfSize(defaultFontSize()));
  if (!shown) return;
  // The whole text gets a line spacing of a third of the default size, for example 4 at size 12.
  if (shown->length() > 0)
    shown->addAttribute(
        kParagraphStyleAttribute,
        pf::Value::dictionary({{"NSLineSpacing", pf::Value(defaultFontSize() / 3)}}),
        pf::Range{0, shown->length()});
  text->textStorage().replaceCharacters(pf::Range{0, text->textStorage().length()}, *shown);
  ++redraws_;
  // Remembered only after the text was replaced: the early returns above keep the old value, so
  // the next update tries to draw again.
  statusReport_ = report;
}
