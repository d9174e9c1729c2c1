#include "app/library/Window/List/LibraryListToolbarController.h"

#include <algorithm>

#include "HVServices/IRecordList.h"
#include "app/core/Application/CIdleUpdateTask.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/library/Window/List/LibraryListSearch.h"
#include "app/library/Window/List/LibraryListToolbarHost.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"
#include "pf/ui/Formatter.h"

namespace {

constexpr double kListToolbarGap = 4;

pf::Ref<pf::TextField> listToolbarLabel(pf::Rect frame, const char* identifier,
                                        const char* text = "") {
  auto field = pf::make<pf::TextField>(frame, pf::String::literal(text));
  field->setEditable(false);
  field->setSelectable(false);
  field->setIdentifier(identifier);
  return field;
}

pf::Ref<pf::Button> listToolbarButton(pf::Rect frame, const char* identifier, const char* title,
                                      bool bordered) {
  auto button = pf::make<pf::Button>(frame, pf::String::literal(title));
  button->setIdentifier(identifier);
  button->setBordered(bordered);
  return button;
}

}  // namespace

LibraryListToolbarController::LibraryListToolbarController(LibraryListToolbarHost* host)
    : host_(host) {}

LibraryListToolbarController::~LibraryListToolbarController() {
  if (isObservingIdleUpdates_) pf::NotificationCenter::defaultCenter().removeObserver(this);
}

LibraryListSearch* LibraryListToolbarController::search() const {
  return host_ ? host_->searchController() : nullptr;
}

int LibraryListToolbarController::listDisplayMode() const {
  return host_ ? host_->displayMode() : displayMode_;
}

long LibraryListToolbarController::shownTab() const {
  return toolbarTabs_ ? toolbarTabs_->indexOfSelectedTabViewItem() : -1;
}

void LibraryListToolbarController::showTab(long tab) {
  if (toolbarTabs_ && tab >= 0)
    toolbarTabs_->selectTabViewItemAtIndex(static_cast<std::size_t>(tab));
}

void LibraryListToolbarController::loadView() {
  pf::View* holder = placeholder();
  const double width = holder ? holder->bounds().width() : 600;
  // Built at the height it is shown at: a line of text never reaches past the bar's top.
  const double height =
      holder && holder->bounds().height() > 0 ? holder->bounds().height() : kBarHeight;
  auto bar = pf::make<pf::View>(pf::Rect(0, 0, width, height));
  bar->setIdentifier("LibraryListToolbar");
  toolbarTabs_ = pf::make<pf::TabView>(bar->bounds());
  toolbarTabs_->setIdentifier("ListToolbarTabs");
  toolbarTabs_->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  bar->addSubview(toolbarTabs_);

  // Two lines, the title above the count line, or the title alone in the middle.
  const double line = 16;
  const double gap = std::max(0.0, (height - 2 * line) / 3);
  const pf::Rect headerFrame(8, 2 * gap + line, width - 16, line);
  const pf::Rect subheaderFrame(8, gap, 120, line);
  const double middle = (height - line) / 2;
  std::array<pf::Ref<pf::View>, kTabCount> pages;
  for (long i = 0; i < kTabCount; ++i) {
    pages[size_t(i)] = pf::make<pf::View>(pf::Rect(0, 0, width, height));
    pages[size_t(i)]->setIdentifier("ListToolbarTab" + std::to_string(i));
  }
  // Title and count line of the pages that show them.
  for (long i : {kLibraryTab, kTrashTab, kOnlineIdleTab, kSharedGroupsTab}) {
    pages[size_t(i)]->addSubview(listToolbarLabel(headerFrame, "Header"));
    auto sub = listToolbarLabel(subheaderFrame, "Subheader");
    if (i == kLibraryTab) defaultSubheader_ = sub;
    pages[size_t(i)]->addSubview(sub);
  }
  for (long i : {kOnlineRunningTab, kOnlineFinishedTab})
    pages[size_t(i)]->addSubview(listToolbarLabel(headerFrame, "Header"));
  pages[kSyncTab]->addSubview(
      listToolbarLabel(pf::Rect(8, middle, std::max(0.0, width - 16 - 96), line), "Header"));

  sharedGroup_ = listToolbarButton(pf::Rect(132, 2, 20, 20), "SharedGroup", "", false);
  pages[kLibraryTab]->addSubview(sharedGroup_);

  progressIndicator_ = pf::make<pf::ProgressIndicator>(pf::Rect(8, gap + 2, 160, 12));
  progressIndicator_->setIdentifier("SearchProgress");
  cancelBtn_ = listToolbarButton(pf::Rect(176, 2, 72, 20), "Cancel", "Cancel", true);
  cancelBtn_->setTarget(this);
  cancelBtn_->setAction("onCancel:");
  pauseBtn_ = listToolbarButton(pf::Rect(252, 2, 72, 20), "Pause", "Pause", true);
  pauseBtn_->setTarget(this);
  pauseBtn_->setAction("onPause:");
  pages[kOnlineRunningTab]->addSubviews({progressIndicator_, cancelBtn_, pauseBtn_});

  dowloadSubheader_ = listToolbarLabel(subheaderFrame, "DownloadSubheader", "Download:");
  pages[kOnlineFinishedTab]->addSubview(dowloadSubheader_);
  const char* const downloadIds[] = {"Download25", "Download50", "Download100", "Download500",
                                     "DownloadAll"};
  const char* const downloadActions[] = {
      nullptr, "onDownload50Btn:", "onDownload100Btn:", "onDownload500Btn:", "onDownloadAllBtn:"};
  for (size_t i = 0; i < downloadBtns_.size(); ++i) {
    downloadBtns_[i] = listToolbarButton(pf::Rect(0, 2, 30, 18), downloadIds[i], "", false);
    if (downloadActions[i]) {
      downloadBtns_[i]->setTarget(this);
      downloadBtns_[i]->setAction(downloadActions[i]);
    }
    pages[kOnlineFinishedTab]->addSubview(downloadBtns_[i]);
  }

  syncNowBtn_ = listToolbarButton(pf::Rect(width - 96, (height - 20) / 2, 88, 20), "SyncNow",
                                  "Sync Now", true);
  syncNowBtn_->setAutoresizingMask(pf::View::MinXMargin);
  // The library window's sync command: it signs in first when no account is set up.
  syncNowBtn_->setAction("OnSync:");
  pages[kSyncTab]->addSubview(syncNowBtn_);
  syncStatusMessage_ = listToolbarLabel(headerFrame, "SyncStatusMessage");
  syncStatusProgress_ = pf::make<pf::ProgressIndicator>(pf::Rect(8, gap + 2, width - 16, 12));
  syncStatusProgress_->setIdentifier("SyncStatusProgress");
  syncStatusProgress_->setAutoresizingMask(pf::View::WidthSizable);
  pages[kSyncRunningTab]->addSubviews({syncStatusMessage_, syncStatusProgress_});

  for (long i = 0; i < kTabCount; ++i) {
    for (const pf::Ref<pf::View>& v : pages[size_t(i)]->subviews())
      if (v->identifier() == "Header" || v->identifier() == "SyncStatusMessage")
        v->setAutoresizingMask(pf::View::WidthSizable);
    auto item = pf::make<pf::TabViewItem>(std::to_string(i));
    item->setView(pages[size_t(i)]);
    toolbarTabs_->addTabViewItem(item);
  }
  setView(bar);
}

void LibraryListToolbarController::viewDidLoad() {
  pf::View* holder = placeholder();
  if (!holder || !isViewLoaded()) return;
  pf::View* bar = view();
  holder->addSubview(pf::Ref<pf::View>(bar));
  bar->setFrame(holder->bounds());
  bar->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
}

void LibraryListToolbarController::viewWillAppear() {
  if (isObservingIdleUpdates_) return;
  pf::NotificationCenter::defaultCenter().addObserver(
      this, CIdleUpdateTask::kNotificationName, {},
      [this](const pf::Notification&) { idleUpdate(); });
  isObservingIdleUpdates_ = true;
}

void LibraryListToolbarController::viewWillDisappear() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  isObservingIdleUpdates_ = false;
}

void LibraryListToolbarController::setDisplayMode(int mode) {
  if (!isViewLoaded()) (void)view();
  switch (mode) {
    case 0:
      showTab(kLibraryTab);
      break;
    case 1:
      showTab(kTrashTab);
      break;
    case 3:
      showTab(kOnlineIdleTab);
      break;
    case 5:
      showTab(kSharedGroupsTab);
      break;
    case 2: {
      LibraryListSearch* sc = search();
      if (sc && sc->IsRunning()) {
        showTab(kOnlineRunningTab);
        if (sc->RecordsRemaining() == sc->RecordsRequested())
          progressIndicator_->setIndeterminate(true);
        if (sc->ValidateOperation(LibraryListSearch::kResumeOperation)) {
          pauseBtn_->setTitle(Common::localized("Resume"));
          pauseBtn_->setAction("onResume:");
        } else if (sc->ValidateOperation(LibraryListSearch::kPauseOperation)) {
          pauseBtn_->setTitle(Common::localized("Pause"));
          pauseBtn_->setAction("onPause:");
        }
      } else if (sc && sc->HasExecutedSearch()) {
        showTab(kOnlineFinishedTab);
        updateDownloadLinkButtons();
      } else {
        showTab(kOnlineIdleTab);
      }
      setHeader(host_ ? host_->panelTitle() : pf::String());
      setSubheader(pf::String());
      break;
    }
    case 4:
      showTab(host_ && host_->isSyncActive() ? kSyncRunningTab : kSyncTab);
      break;
    default:
      break;
  }
  displayMode_ = mode;
}

void LibraryListToolbarController::setHeader(const pf::String& header) {
  pf::TextField* field =
      listDisplayMode() == 4 && toolbarTabs_
          ? textFieldWithIdentifier_tabView("Header", toolbarTabs_->tabViewItemAtIndex(kSyncTab))
          : currentHeader();
  if (field) field->setStringValue(header);
}

void LibraryListToolbarController::setSubheader(const pf::String& subheader) {
  pf::TextField* field = currentSubHeader();
  if (!field) return;
  field->setStringValue(subheader);
  if (field != defaultSubheader_.get()) return;
  field->sizeToFit();
  pf::Rect f = sharedGroup_->frame();
  f.origin.x = field->frame().minX() + field->frame().width() + kListToolbarGap;
  sharedGroup_->setFrame(f);
}

void LibraryListToolbarController::displayedReferencesDidChange(HVServices::IRecordList* list) {
  displayedReferenceCountDidChange(list ? list->GetCount() : 0);
}

void LibraryListToolbarController::displayedReferenceCountDidChange(std::int64_t count) {
  if (listDisplayMode() == 5) return;
  LibraryListSearch* sc = search();
  if (sc && sc->IsRunning()) {
    progressIndicator_->setIndeterminate(false);
    progressIndicator_->setMinValue(0);
    progressIndicator_->setMaxValue(double(sc->RecordsRequested()));
    progressIndicator_->setDoubleValue(double(sc->RecordsRequested() - sc->RecordsRemaining()));
    return;
  }
  setSubheader(formattedSubheader(count));
}

void LibraryListToolbarController::displaySharedGroups(std::int64_t sharedItemCount) {
  setSubheader(formattedSubheader(sharedItemCount));
}

pf::String LibraryListToolbarController::subheaderFormatString(std::int64_t count) {
  const bool one = count == 1;
  switch (listDisplayMode()) {
    case 1:
      return Common::localized(one ? "%@ item in trash" : "%@ items in trash");
    case 2:
      return pf::String();
    case 5:
      return Common::localized(one ? "%@ Shared Group" : "%@ Shared Groups");
    default:
      break;
  }
  LibraryListSearch* sc = search();
  if (sc && sc->HasExecutedSearch()) return Common::localized(one ? "%@ Result" : "%@ Results");
  return Common::localized(one ? "%@ Reference" : "%@ References");
}

pf::Ref<pf::AttributedString> LibraryListToolbarController::attributedStringFromString(
    const pf::String& s) {
  return pf::make<pf::AttributedString>(
      s, pf::AttributedString::Attributes{
             {pf::FontAttributeName,
              pf::Value(pf::Font::systemFontOfSize(pf::Font::systemFontSize()))},
             {pf::ForegroundColorAttributeName, pf::Value(pf::Color::textColor())}});
}

pf::String LibraryListToolbarController::formattedSubheader(std::int64_t count) {
  return pf::String::format(subheaderFormatString(count),
                            pf::NumberFormatter::localizedDecimalString(count));
}

pf::TextField* LibraryListToolbarController::textFieldWithIdentifier(
    const std::string& identifier) {
  return toolbarTabs_
             ? textFieldWithIdentifier_tabView(identifier, toolbarTabs_->selectedTabViewItem())
             : nullptr;
}

pf::TextField* LibraryListToolbarController::textFieldWithIdentifier_tabView(
    const std::string& identifier, pf::TabViewItem* item) {
  if (!item || !item->view()) return nullptr;
  for (const pf::Ref<pf::View>& v : item->view()->subviews())
    if (v->identifier() == identifier) return dynamic_cast<pf::TextField*>(v.get());
  return nullptr;
}

void LibraryListToolbarController::onDownload50Btn(pf::Object*) {
  if (LibraryListSearch* sc = search())
    downloadBatch(std::min<std::int64_t>(sc->DisplayedRecordsFound(), 50));
}

void LibraryListToolbarController::onDownload100Btn(pf::Object*) {
  if (LibraryListSearch* sc = search())
    downloadBatch(std::min<std::int64_t>(sc->DisplayedRecordsFound(), 100));
}

void LibraryListToolbarController::onDownload500Btn(pf::Object*) {
  if (LibraryListSearch* sc = search())
    downloadBatch(std::min<std::int64_t>(sc->DisplayedRecordsFound(), 500));
}

void LibraryListToolbarController::onDownloadAllBtn(pf::Object*) {
  if (LibraryListSearch* sc = search()) downloadBatch(sc->DisplayedRecordsFound());
}

void LibraryListToolbarController::onCancel(pf::Object*) {
  if (LibraryListSearch* sc = search()) sc->OnCancel();
}

void LibraryListToolbarController::onPause(pf::Object*) {
  if (LibraryListSearch* sc = search()) sc->OnPause();
  refreshToolbar();
}

void LibraryListToolbarController::onResume(pf::Object*) {
  if (LibraryListSearch* sc = search()) sc->OnResume();
  refreshToolbar();
}

void LibraryListToolbarController::idleUpdate() {
  if (displayMode_ != 4 || !host_) return;
  std::optional<LibraryListToolbarHost::SyncProgress> progress = host_->syncProgress();
  if (!progress || progress->message.empty()) {
    hideSyncProgress();
    return;
  }
  showSyncProgress();
  syncStatusMessage_->setStringValue(progress->message);
  syncStatusProgress_->setMinValue(progress->minValue);
  syncStatusProgress_->setMaxValue(progress->maxValue);
  syncStatusProgress_->setDoubleValue(progress->value);
  syncStatusProgress_->setIndeterminate(progress->isIndeterminate);
  syncStatusProgress_->setUsesThreadedAnimation(false);
  if (progress->isIndeterminate)
    syncStatusProgress_->startAnimation();
  else
    syncStatusProgress_->stopAnimation();
}

void LibraryListToolbarController::showSyncProgress() {
  if (shownTab() == kSyncTab) showTab(kSyncRunningTab);
}

void LibraryListToolbarController::hideSyncProgress() {
  if (shownTab() == kSyncRunningTab) showTab(kSyncTab);
}

void LibraryListToolbarController::updateDownloadLinkButtons() {
  LibraryListSearch* sc = search();
  const std::int64_t found = sc ? sc->DisplayedRecordsFound() : 0;
  const std::int64_t shown = sc ? sc->RecordsDisplayed() : 0;
  if (found == 0) {
    for (const pf::Ref<pf::Button>& b : downloadBtns_) {
      b->setTitle(pf::String());
      b->setEnabled(false);
      b->sizeToFit();
    }
  } else {
    bool hideRest = false;
    for (size_t i = 0; i < downloadBtns_.size(); ++i) {
      pf::Button& b = *downloadBtns_[i];
      const std::int64_t threshold = kDownloadThresholds[i];
      b.setHidden(hideRest);
      if (hideRest) {
        b.setTitle(pf::String());
        b.setEnabled(false);
      } else if (threshold < found) {
        b.setTitle(pf::NumberFormatter::localizedDecimalString(threshold));
        b.setEnabled(shown < threshold);
      } else {
        b.setTitle(pf::NumberFormatter::localizedDecimalString(found));
        b.setEnabled(shown < found);
        hideRest = true;
      }
      b.sizeToFit();
    }
  }
  dowloadSubheader_->sizeToFit();
  pf::View* previous = dowloadSubheader_.get();
  for (const pf::Ref<pf::Button>& b : downloadBtns_) {
    pf::Rect f = b->frame();
    f.origin.x = previous->frame().minX() + previous->frame().width() + kListToolbarGap;
    b->setFrame(f);
    previous = b.get();
  }
}

void LibraryListToolbarController::downloadBatch(std::int64_t n) {
  LibraryListSearch* sc = search();
  if (!sc) return;
  const std::int64_t shown = sc->RecordsDisplayed();
  Common::SearchSpec spec = sc->RemoteSearchSpec();
  sc->SearchRemote(
      spec, [shown, n](std::int64_t found, std::int64_t& first, std::int64_t& last, bool& flag) {
        first = std::min(found, shown + 1);
        last = std::min(found, n);
        flag = false;
        return true;
      });
  refreshToolbar();
}

const pf::MethodTable& LibraryListToolbarController::classMethods() {
  static const auto t =
      pf::MethodTable::of<LibraryListToolbarController>(pf::ViewController::classMethods())
          .action("onDownload50Btn:", &LibraryListToolbarController::onDownload50Btn)
          .action("onDownload100Btn:", &LibraryListToolbarController::onDownload100Btn)
          .action("onDownload500Btn:", &LibraryListToolbarController::onDownload500Btn)
          .action("onDownloadAllBtn:", &LibraryListToolbarController::onDownloadAllBtn)
          .action("onCancel:", &LibraryListToolbarController::onCancel)
          .action("onPause:", &LibraryListToolbarController::onPause)
          .action("onResume:", &LibraryListToolbarController::onResume);
  return t;
}

const pf::MethodTable& LibraryListToolbarController::methods() const {
  return classMethods();
}
