// Handing a library or a reference to the desktop's mail program.
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Coreshelf/FailureReporter.h"
#include "HVServices/FieldIds.h"
#include "HVServices/IWideStringImp.h"
#include "Refloom/IImageCollection.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/library/CompressedLibraryMaking.h"
#include "app/library/Window/Document/LibraryCompressRecsSource.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/Document/RecordListOutput.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "app/styles/Output/PrintStream.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/XdgMailer.h"

namespace fs = std::filesystem;

namespace {

// Both ways of mailing in this document end here. Opened is the one result taken as success; any
// other answer from compose leads to the same alert. Nothing is returned, so a caller cannot tell
// whether a mail window came up and must have nothing left to do that depends on it.
void composeMail(const pf::MailMessage& message) {
  if (pf::XdgMailer().compose(message) == pf::Workspace::OpenResult::Opened) return;
  (void)OZBasicAlert(Common::localized("Refloom Unable to Send E-mail"),
                     Common::localized("No e-mail program could take the message."), std::nullopt,
                     std::nullopt, std::nullopt);
}

// Both conversions can come back without a value, and either failure ends as an empty string. A
// caller therefore cannot tell failed text from empty text and has to treat an empty result as
// nothing usable.
std::string utf8Of(const std::wstring& text) {
  return pf::String::fromWide(text).value_or(pf::String()).utf8().value_or(std::string());
}

}  // namespace

// The dialog only gathers the choices. MailCompressedLibrary does the work with them and calls
// back with the archive's path, and the callback passes that path to LaunchOnFileSendMail.
void LibraryDocument::OnFileSendMail(pf::Object*) {
  LibraryCompressRecsSource source(this);
  auto dialog = pf::make<CompressRecsDlgController>(&source);
  // Only the answer 1 goes on; any other ends the command before the database or the selection is
  // looked up.
  if (dialog->doModal() != 1) return;
  Ovalith::CBasePtr<HVServices::IDatabase> database = getUserDatabase();
  if (!database) return;
  Ovalith::CBasePtr<HVServices::IRecordList> selection = GetSelectedRecordList();
  Ovalith::CP::v20::CPath destination;
  // The archive goes to the mail program only when it was made; the working files go
  // whatever happened, and a failure has been reported.
  (void)MailCompressedLibrary(database.get(), selection.get(), destination, dialog->saveOption(),
                              dialog->excludeAttachments(), utf8Of(dialog->groupID()),
                              dialog->isGroupSet(), dialog->emailCompressedLibrary(),
                              [this](const Ovalith::CP::v20::CPath& archive) {
                                // The archive's path arrives as wide text and is turned into UTF-8
                                // first, because fs::path keeps narrow text as the native form of
                                // the name.
                                LaunchOnFileSendMail(fs::path(utf8Of(archive.c_str())));
                              });
}

// Only the attachment is set. Subject and body keep the defaults of MailMessage.
void LibraryDocument::LaunchOnFileSendMail(const std::filesystem::path& file) {
  pf::MailMessage message;
  message.attachments.push_back(file);
  composeMail(message);
}

// Pending edits can sit in two places, the reference's own windows and the quick edit panels of
// the tabs, so both are walked. The answers of the saves are dropped: one window's answer does not
// keep the next one from being saved. A null or empty ID does nothing.
void LibraryDocument::saveBeforeEmailingPDF(const char* refID) {
  if (!refID || !*refID) return;
  for (const auto& window : m_referenceWindows.on(refID))
    (void)window->saveIfChanged_withCancel(true, false);
  // A tab's reference panel edits the same shared record: its pending edits would not be in
  // the mailed reference otherwise.
  if (LibraryTabsController* tabs = tabsController())
    for (const auto& list : tabs->recordLists())
      if (OZQuickEditController* panel = list ? list->quickEditController() : nullptr)
        if (panel->isDisplayingRecordID(refID) && panel->recordEdited())
          (void)panel->saveIfChanged_withCancel(true, false);
}

// Gives the formatted text, or nullopt when the record list cannot be had or the output fails.
// Both failures clear the queued errors first, since emailReference shows its own alert for
// nullopt and the user would otherwise be told twice.
std::optional<std::string> LibraryDocument::formattedRecordForMail(const std::string& refID) {
  Ovalith::CBasePtr<HVServices::IRecordList> records;
  try {
    records = recordListFromRecordID(refID.c_str());
  } catch (...) {
    // The engine's message would only repeat the one the caller shows.
    FailureReporter::shared().clearAllErrors();
    return std::nullopt;
  }
  std::ostringstream body;
  try {
    // A null list, a false answer and a thrown short all end in the same clean-up below.
    // Exceptions of other types are not caught here and pass to the caller.
    if (records && RecordListOutput::SaveRecordList(records.get(), PrintStream::kUtf8Text,
                                                    std::string(), body))
      return body.str();
  } catch (short) {
    // The caller tells the user that nothing could be formatted.
  }
  FailureReporter::shared().clearAllErrors();
  return std::nullopt;
}

// The steps run from what must succeed to what may be missing: the record and its formatted body
// first, each able to end the command, then the subject, and then the attachments, which are left
// out one by one when they cannot be used.
void LibraryDocument::emailReference(const char* recordID) {
  Ovalith::CBasePtr<HVServices::IRecordList> records;
  OZRecord record;
  try {
    records = recordListFromRecordID(recordID);
    readRecord_record(recordID, &record);
  } catch (...) {
    Common::LogCaught();
    return;  // the engine's message is queued
  }
  // The body: the reference as the output style formats it.
  std::optional<std::string> body = formattedRecordForMail(recordID);
  // This tests for a missing value and not for empty text: a record that formats to an empty
  // string still goes on to the mail program.
  if (!body) {
    (void)OZBasicAlert(pf::String(u"Refloom"),
                       Common::localized("No bibliographic style is initialized."), std::nullopt,
                       std::nullopt, std::nullopt);
    return;
  }
  pf::MailMessage message;
  message.body = std::move(*body);
  // Author and year fall back to empty text when they cannot be converted, so a record lacking
  // either still gets a subject built from the localized pattern.
  message.subject =
      pf::String::format(
          Common::localized("IDS_EMAIL_REFERENCE_SUBJECT"),
          pf::String::fromWide(FirstAuthor(record.GetField(HVServices::Fields::kAuthor).text))
              .value_or(pf::String()),
          pf::String::fromWide(record.GetField(HVServices::Fields::kYear).text)
              .value_or(pf::String()))
          .utf8()
          .value_or(std::string());

  // The attached files and the figure that are still there; the others are left out.
  std::error_code ec;
  CPdfFieldHelper files(m_pPdfs.get(), L"", nullptr);
  std::vector<IAttachmentFieldHelper::LinkInfoRec> links;
  files.GetInfo(record.GetField(HVServices::Fields::kFileAttachments).text, links);
  for (const IAttachmentFieldHelper::LinkInfoRec& link : links) {
    const fs::path path(utf8Of(link.path));
    // The overload with an error code answers false where the other would throw, so a file that
    // cannot be reached is skipped and the loop goes on to the next link.
    if (!link.path.empty() && fs::is_regular_file(path, ec)) message.attachments.push_back(path);
  }
  const std::wstring figure = record.GetField(HVServices::Fields::kFigure).text;
  Ovalith::CBasePtr<HVServices::IWideString> figurePath(
      HVServices::IWideStringImp::CreateInstance());
  // The order of the tests matters: the image collection and the string object must exist before
  // KeyToPath uses them, and the resulting text is checked for null because utf8Of builds a
  // std::wstring from it, which a null pointer does not allow. KeyToPath reports success as 0.
  if (!figure.empty() && m_pImages && figurePath &&
      m_pImages->KeyToPath(figure.c_str(), figurePath.get()) == 0 && figurePath->c_str()) {
    const fs::path path(utf8Of(figurePath->c_str()));
    if (fs::is_regular_file(path, ec)) message.attachments.push_back(path);
  }
  composeMail(message);
}
