// E-mail of the PDF a pane shows: the reference, as the output style formats it, is the
// message's text, and the file goes with it while it is still there.
#include <filesystem>
#include <optional>
#include <string>

#include "app/pdfview/Window/PDFContainerBase.h"
#include "app/pdfview/Window/PDFViewerWindow.h"
#include "foundation/Common/TextRule.h"
#include "pf/XdgMailer.h"
#include "pf/ui/Alert.h"

namespace Refloom {

namespace {

pf::String mailText(const char* key) {
  return Common::PlatformText(Common::LocalizedText(key));
}

void mailFailed(const char* message, const char* information) {
  auto alert = pf::make<pf::Alert>();
  alert->setMessageText(mailText(message));
  alert->setInformativeText(mailText(information));
  (void)alert->addButtonWithTitle(pf::String::literal("OK"));
  (void)alert->runModal();
}

}  // namespace

bool PDFContainerBase::emailPDF(const std::string& path, const std::string& refID) {
  PDFViewerHost* library = m_pLibraryDocument;
  if (!library || refID.empty()) return false;
  // The message carries the reference as it is in the library: an open editor saves first.
  library->saveBeforeEmailingPDF(refID.c_str());
  const std::optional<std::string> body = library->formattedRecordForMail(refID);
  // Each failure says what failed: a reference that does not format is not a mail problem.
  if (!body) {
    mailFailed("Refloom Unable to Send E-mail", "No bibliographic style is initialized.");
    return false;
  }
  pf::MailMessage message;
  message.subject = mailText("IDS_EMAIL_ATTACHMENT_SUBJECT").utf8().value_or(std::string());
  message.body = *body;
  std::error_code error;
  if (!path.empty() && std::filesystem::is_regular_file(path, error))
    message.attachments.emplace_back(path);
  if (pf::XdgMailer().compose(message) == pf::Workspace::OpenResult::Opened) return true;
  mailFailed("Refloom Unable to Send E-mail",
             "An error was encountered while composing the mail message.");
  return false;
}

}  // namespace Refloom
