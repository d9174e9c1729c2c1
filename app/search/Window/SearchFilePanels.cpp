/*
 * Installs three callbacks in the search settings that show the platform's modal save panel, open
 * panel and alert. The two panel callbacks make a fresh panel for each call and pass it to one
 * shared template, which sets its title, file type and folder, runs it and hands the picked path
 * on. That hand-over happens synchronously, before the callback returns.
 */
#include "app/search/Window/SearchFilePanels.h"

#include <filesystem>
#include <optional>
#include <string>

#include "app/core/Common/Text/LocalString.h"
#include "app/search/CGlobalSearchSettings.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/TextConversion.h"
#include "pf/UserAgent.h"
#include "pf/ui/Alert.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/SavePanel.h"
#include "pf/ui/Window.h"

namespace Refloom::Search {

namespace {

pf::String fromWide(const std::wstring& text) {
  return pf::String::fromWide(text).value_or(pf::String());
}

// Gives nullopt both for a name without a UTF-8 form and for an empty one, so run() does not hand
// on an empty path.
std::optional<std::filesystem::path> pathOf(const pf::String& chosen) {
  auto utf8 = chosen.utf8();
  if (!utf8 || utf8->empty()) return std::nullopt;
  return std::filesystem::path(*utf8);
}

template <class Panel>
void run(Panel& panel, const std::wstring& title, const std::filesystem::path& folder,
         const std::string& extension,
         const std::function<void(const std::filesystem::path&)>& chosen) {
  panel.setTitle(Common::localized(pf::wideToUtf8Replacing(title).c_str()));
  panel.setAllowedFileTypes({extension});
  panel.setDirectory(pf::String::fromUtf8(folder.string()).value_or(pf::String()));
  // Any result but OK returns without calling chosen, so the caller notices a cancelled panel only
  // because its callback did not run.
  if (panel.runModal() != pf::PanelOK) return;
  if (auto path = pathOf(panel.filename())) chosen(*path);
}

}  // namespace

void InstallSearchFilePanels() {
  CGlobalSearchSettings::FilePanels panels;
  panels.save = [](const std::wstring& title, const std::filesystem::path& folder,
                   const std::string& extension,
                   std::function<void(const std::filesystem::path&)> chosen) {
    auto panel = pf::make<pf::SavePanel>();
    run(*panel, title, folder, extension, chosen);
  };
  panels.open = [](const std::wstring& title, const std::filesystem::path& folder,
                   const std::string& extension,
                   std::function<void(const std::filesystem::path&)> chosen) {
    auto panel = pf::make<pf::OpenPanel>();
    // One existing file and no folder, because run() reads a single filename().
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(false);
    run(*panel, title, folder, extension, chosen);
  };
  panels.alert = [](const std::wstring& message) {
    auto alert = pf::make<pf::Alert>();
    alert->window().setTitle(pf::String(u"Refloom"));
    alert->setMessageText(fromWide(message));
    (void)alert->runModal();
  };
  CGlobalSearchSettings::SetFilePanels(std::move(panels));
}

}  // namespace Refloom::Search
