/*
 * Shows the dialogs for compressing and expanding a library and turns the answers into paths and
 * button numbers. Both prompts convert the wide texts to platform strings, run a modal panel and
 * pass the chosen name through ToPath. Each returns false when the user cancels or the name gives
 * no usable path.
 */
#include "app/library/Window/Document/CompressedLibraryWindowUI.h"

#include "app/core/Common/Text/LocalString.h"
#include "app/library/Window/Dialogs/NewLibraryPanel.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/UserAgent.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Button.h"
#include "pf/ui/SavePanel.h"

using Ovalith::CP::v20::CPath;

namespace {

using Common::localized;

pf::String FromWide(const std::wstring& text) {
  // Text that cannot be converted becomes an empty string, so a dialog still opens with that text
  // blank.
  return pf::String::fromWide(text).value_or(pf::String());
}

bool ToPath(const pf::String& chosen, CPath& path) {
  const std::optional<std::string> utf8 = chosen.utf8();
  // Returning here leaves the caller's path as it was; it is assigned only once there is a name to
  // put in it.
  if (!utf8 || utf8->empty()) return false;
  path = CPath(*utf8);
  return !path.empty();
}

}  // namespace

CompressedLibraryWindowUI& CompressedLibraryWindowUI::Shared() {
  static CompressedLibraryWindowUI ui;
  return ui;
}

bool CompressedLibraryWindowUI::PromptCompressedLibrary(const CPath& folder,
                                                        const std::wstring& name, CPath& path) {
  auto panel = pf::make<pf::SavePanel>();
  panel->setTitle(localized("Save as Compressed Library (*.ozkx)"));
  panel->setAllowedFileTypes({"ozkx"});
  panel->setCanSelectHiddenExtension(true);
  panel->setExtensionHidden(true);
  panel->setDirectory(FromWide(folder.str()));
  panel->setNameFieldStringValue(FromWide(name));
  // Anything but OK counts as cancelling, and path is not touched.
  if (panel->runModal() != pf::PanelOK) return false;
  return ToPath(panel->filename(), path);
}

bool CompressedLibraryWindowUI::PromptExpandedLibrary(const CPath& folder, const std::wstring& name,
                                                      CPath& path) {
  const std::optional<pf::String> chosen =
      NewLibraryPanel::runPickerWithTitle_forDirectory_file_canSelectHiddenExtension(
          localized("Expand Compressed Library"), FromWide(folder.str()), FromWide(name), true);
  return chosen && ToPath(*chosen, path);
}

int CompressedLibraryWindowUI::Alert(const std::wstring& message, const std::wstring& informative,
                                     const std::vector<std::wstring>& buttons) {
  auto alert = pf::make<pf::Alert>();
  alert->window().setTitle(pf::String(u"Refloom"));
  alert->setMessageText(FromWide(message));
  alert->setInformativeText(FromWide(informative));
  for (const std::wstring& title : buttons)
    (void)alert->addButtonWithTitle(FromWide(title));
  // Buttons answer in the order they were added, counting from AlertFirstButtonReturn: the third
  // gives that value plus 2, so 2 is returned. A lower response becomes 0, which callers cannot
  // tell from the first button.
  const long response = alert->runModal();
  return response >= pf::AlertFirstButtonReturn
             ? static_cast<int>(response - pf::AlertFirstButtonReturn)
             : 0;
}
