// The window side of the file-attachment helper: its panels, the pasteboard's files and
// opening attachments in the program's PDF window or on the desktop.
#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/core/Window/OZLinkOpener.h"
#include "app/pdfview/Window/PDFViewerWindow.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/Window/Fields/LinkToPdfAccViewCtrlr.h"
#include "app/references/Window/Fields/PdfFieldHelperDelegate.h"
#include "foundation/Common/CStyledString.h"
#include "foundation/Common/TextRule.h"
#include "pf/Url.h"
#include "pf/UserAgent.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/SavePanel.h"

namespace {

// Gives one entry for each item of the pasteboard's list. An item that is not a string stays in as
// an empty path, so CountFiles counts it as well. A null pasteboard, a missing type or a list that
// is not an array gives no files.
std::vector<std::wstring> pdfHelperFilesOn(pf::Pasteboard* pasteboard) {
  std::vector<std::wstring> files;
  if (!pasteboard || !pasteboard->hasType(pf::Pasteboard::kFileNamesType)) return files;
  const std::optional<pf::Value> list =
      pasteboard->propertyListForType(pf::Pasteboard::kFileNamesType);
  if (!list || !list->isArray()) return files;
  for (const pf::Value& entry : list->arrayValue()) {
    const std::string* path = entry.ifString();
    files.push_back(path ? Common::WidePath(*path) : std::wstring());
  }
  return files;
}

// The local file a link's address names, when it is one.
std::optional<std::filesystem::path> pdfHelperLocalFile(const std::string& address) {
  // Text that does not parse, a scheme other than file and a file address without a path all end
  // as nullopt, which the launch methods take as not being a local file.
  const std::optional<pf::Url> url = pf::Url::parse(address);
  if (!url || url->scheme() != "file") return std::nullopt;
  std::optional<std::string> path = url->filePath();
  if (!path) return std::nullopt;
  return std::filesystem::path(*path);
}

bool pdfHelperIsPdfName(const std::filesystem::path& path) {
  // Only this copy of the extension is lowered, so "A.PDF" and "a.pdf" both pass while the path
  // itself keeps its case.
  std::wstring ext = path.extension().wstring();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return ext == L".pdf";
}

}  // namespace

// --- panels

void CPdfFieldHelper::RunLinkToPdfDlg(pf::Window*, PdfFieldHelperDelegate* delegate) {
  if (!delegate) return;
  auto accessory = pf::make<LinkToPdfAccViewCtrlr>();
  auto panel = pf::make<pf::OpenPanel>();
  panel->setTitle(Common::localized("Select a file to link to the reference"));
  panel->setMessage(Common::localized("Select a file to link to the reference"));
  panel->setCanChooseFiles(true);
  panel->setCanChooseDirectories(false);
  panel->setAllowsMultipleSelection(false);
  // The box starts from the stored preference. The accessory goes to the delegate with the panel,
  // so the state the user leaves it in can be read there.
  accessory->createRelativeLink()->setState(GetCopyToPdfFolderPref() ? pf::OnState : pf::OffState);
  panel->setAccessoryView(pf::Ref<pf::View>(accessory->accView()));
  // The code is 1 only when the panel was accepted with at least one file. The delegate is called
  // after a cancel too, with 0, and gets panel and accessory as borrowed objects that this
  // function holds only until it returns.
  const long code = panel->runModal() == pf::PanelOK && !panel->URLs().empty() ? 1 : 0;
  delegate->linkToPDFDidEnd_returnCode_contextInfo(*panel, code, accessory.get());
}

void CPdfFieldHelper::RunSavePdfAsDlg(const std::wstring& text, int n, pf::Window*,
                                      PdfFieldHelperDelegate* delegate) {
  // No path for link n means there is nothing to save, so no panel is shown and the delegate is
  // not called.
  const std::optional<std::wstring> source = PdfPathToSave(text, n);
  if (!source || !delegate) return;
  const std::filesystem::path path(*source);
  auto panel = pf::make<pf::SavePanel>();
  std::string extension = path.extension().string();
  if (!extension.empty()) {
    // The path's extension carries its dot and the panel is given it without: ".pdf" becomes
    // "pdf". A file with no extension leaves the panel's types as they are.
    panel->setAllowedFileTypes({extension.substr(1)});
    panel->setAllowsOtherFileTypes(true);
  }
  // A name that cannot be converted leaves the field empty instead of stopping the save.
  panel->setNameFieldStringValue(
      pf::String::fromWide(path.filename().wstring()).value_or(pf::String()));
  const long code = panel->runModal() == pf::PanelOK && panel->URL() ? 1 : 0;
  delegate->saveAttachmentAsDidEnd_returnCode_contextInfo(*panel, code, nullptr);
}

// --- the pasteboard's files

long CPdfFieldHelper::CountFiles(pf::Pasteboard* pasteboard) {
  return static_cast<long>(pdfHelperFilesOn(pasteboard).size());
}

bool CPdfFieldHelper::AppendLinks(CStyledString& value, const OZRecord* record,
                                  pf::Pasteboard* pasteboard, bool commit) {
  return AppendLinks(value, record, pdfHelperFilesOn(pasteboard), commit);
}

// --- opening

void CPdfFieldHelper::LaunchLink(const std::wstring& text, int n) {
  const std::optional<std::string> address = GetNthLink(text, n);
  if (!address) return;
  const std::optional<std::filesystem::path> file = pdfHelperLocalFile(*address);
  // A PDF on the web, or any other kind of file, is the desktop's to open.
  if (!file || !pdfHelperIsPdfName(*file)) return LaunchLinkExtern(text, n);
  std::error_code error;
  // A window that already shows the file is brought forward instead of opening a second one. The
  // plain comparison comes first and also matches when the file is gone; equivalent then finds the
  // same file under another spelling of its path, and the error argument keeps it from throwing
  // when a path does not exist.
  for (pf::Window* window : pf::Application::shared().orderedWindows()) {
    auto* viewer = dynamic_cast<Refloom::PDFViewerWindow*>(window);
    if (viewer && (viewer->PDFURL() == file->string() ||
                   std::filesystem::equivalent(viewer->PDFURL(), *file, error))) {
      viewer->makeKeyAndOrderFront(nullptr);
      return;
    }
  }
  auto* host = dynamic_cast<Refloom::PDFViewerHost*>(libraryDocument());
  const std::string id = recordID();
  // Without a stored reference of a library no PDF window can keep its notes: the desktop
  // opens the file instead.
  if (!host || id.empty()) return LaunchLinkExtern(text, n);
  (void)host->showPDFViewer_refID(file->string(), id);
}

void CPdfFieldHelper::LaunchLinkExtern(const std::wstring& text, int n) {
  const std::optional<std::string> address = GetNthLink(text, n);
  if (!address) return;
  // A stored copy lies in the data folder: only programs and scripts there ask first.
  std::filesystem::path trusted;
  if (const std::optional<std::filesystem::path> file = pdfHelperLocalFile(*address)) {
    std::vector<LinkInfoRec> links;
    GetInfo(text, links);
    // A negative n turns into a huge unsigned number here and fails the bounds check. The folder
    // is passed on only when entry n is flagged and its path is the very file the address names;
    // otherwise it stays empty.
    if (std::size_t(n) < links.size() && links[std::size_t(n)].flag) {
      std::error_code error;
      if (std::filesystem::equivalent(links[std::size_t(n)].path, *file, error))
        trusted = file->parent_path();
    }
  }
  const OZLinkOpener::Outcome outcome = OZLinkOpener::openLink(*address, trusted);
  // Only these two outcomes bring up the alert below; any other ends quietly.
  if (outcome != OZLinkOpener::Outcome::Refused && outcome != OZLinkOpener::Outcome::NoHandler)
    return;
  std::vector<LinkInfoRec> links;
  std::vector<std::wstring> targets;
  (void)listLinks(text, links, 1, &targets);
  // The alert names the link by its listed target rather than by the address that was tried, and
  // shows nothing there when n lies past the list.
  const std::wstring shown = std::size_t(n) < targets.size() ? targets[std::size_t(n)] : L"";
  (void)OZBasicAlert(pf::String(u"Refloom"),
                     pf::String::format(Common::localized("IDS_URL_LAUNCHFAIL"),
                                        pf::String::fromWide(shown).value_or(pf::String())),
                     std::nullopt, std::nullopt, std::nullopt);
}
