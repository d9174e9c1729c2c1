// The Export command of a reference list: a save panel with the export accessory chooses the
// file, the output style, the format and whether only the selected references go; the
// references are then written to that file in that style.
#include <string>

#include "HVServices/IRecordList.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/library/Window/Dialogs/OZImportExportController.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/ReferenceExport.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "foundation/Common/TextRule.h"
#include "pf/NotificationCenter.h"
#include "pf/Url.h"
#include "pf/UserAgent.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/SavePanel.h"

bool LibraryRecordList::chooseExportFile_exportSelected_fileType_exportStyle(
    std::filesystem::path& path, bool& selectedOnly, std::int32_t& format, std::wstring& style) {
  pf::Ref<OZImportExportController> controller = OZImportExportController::create();
  if (!controller) return false;
  controller->GetDefaultsForExport();
  const bool anySelected = m_table->numberOfSelectedRows() > 0;
  if (pf::Button* only = controller->exportSelectedReferences()) {
    only->setState(anySelected ? pf::OnState : pf::OffState);
    only->setEnabled(anySelected);
  }

  auto panel = pf::make<pf::SavePanel>();
  panel->setTitle(Common::localized("Export File Name"));
  panel->setAccessoryView(pf::Ref<pf::View>(controller->exportAccessoryView()));
  panel->setAllowedFileTypes({"txt"});
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (document && document->fileURL())
    if (std::optional<std::string> library = document->fileURL()->filePath()) {
      const std::filesystem::path file(*library);
      panel->setDirectory(pf::String::literal(file.parent_path().string()));
      panel->setNameFieldStringValue(pf::String::literal(file.stem().string()));
    }
  if (panel->runModal() != pf::PanelOK) return false;
  // The style chooser's own item (the first) is no style.
  const bool hasStyle =
      controller->stylePopup() && controller->stylePopup()->indexOfSelectedItem() > 0;
  const pf::String chosenStyle = hasStyle ? controller->exportStyle() : pf::String();
  const std::optional<pf::Url> url = panel->URL();
  const std::optional<std::string> file = url ? url->filePath() : std::nullopt;
  if (chosenStyle.empty() || !file) return false;

  controller->SetDefaultsForExport();
  const long item =
      controller->saveFileAsType() ? controller->saveFileAsType()->indexOfSelectedItem() : 0;
  format = ReferenceExport::FormatOfPopupItem(static_cast<int>(item))
               .value_or(ReferenceExport::kTaggedText);
  path = *file;
  style = Common::WideText(chosenStyle);
  selectedOnly = controller->exportSelectedReferences() &&
                 controller->exportSelectedReferences()->state() == pf::OnState;
  return true;
}

void LibraryRecordList::OnFileExport(pf::Object*) {
  std::filesystem::path path;
  bool selectedOnly = false;
  std::int32_t format = ReferenceExport::kTaggedText;
  std::wstring style;
  if (!chooseExportFile_exportSelected_fileType_exportStyle(path, selectedOnly, format, style))
    return;

  Ovalith::CBasePtr<HVServices::IRecordList> records;
  if (selectedOnly)
    records = GetSelectedRecordList();
  else
    records = Ovalith::CBasePtr<HVServices::IRecordList>(currentRecordList());
  const std::wstring previous = Ovalith::CGlobalStyleSettings::GetInstance().CurrentStyle();
  HVServices::HVResult rc = 0;
  {
    // The chosen style is the current one while the file is written, and the user's own
    // again afterwards, also when the writing fails.
    Ovalith::ScopedOutputStyle chosen(style);
    rc = ReferenceExport::ExportToFile(path, records.get(), format, style);
  }
  pf::NotificationCenter& centre = pf::NotificationCenter::defaultCenter();
  centre.post("StyleSelectionChanged",
              pf::Value(pf::String::fromWide(previous).value_or(pf::String()).utf8().value_or("")));
  centre.post("StyleFavoritesChanged", pf::Value());
  if (rc == 0) return;
  // Nothing was written: the file is left as it was, and the user is told why.
  std::string message = Common::LocalString("Unable to create the file \u201c%s\u201d.");
  if (const std::size_t at = message.find("%s"); at != std::string::npos)
    message.replace(at, 2, path.string());
  (void)OZBasicAlert(Common::localized("Export failed"), pf::String::literal(message), std::nullopt,
                     std::nullopt, std::nullopt);
}
