/*
 * Signs in to the online account, obtains a request id, hands over the citations' records and
 * opens a page whose address carries the token and that id. The steps talk through one shared bag,
 * m_pDetails: each puts its input there and finds there what earlier steps left, so their order is
 * fixed. A step that fails throws Transfer::error, which DoVenuefit catches to show the message
 * held in the bag. The bag outlives a single command, so anything lent to it for one run has to be
 * taken out again.
 */
#include "wordaddin/addin/src/commands/CVenuefit.h"

#include <optional>

#include "formats/webcall/CSiteSettings.h"
#include "formats/webclient/Venuefit.h"
#include "formats/wt/AddinPrefs.h"
#include "mfc/AfxMessageBox.h"
#include "pf/SecretString.h"
#include "pf/TextConversion.h"
#include "pf/Url.h"
#include "pf/Workspace.h"
#include "wordaddin/addin/src/CMDLSinkImp.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/document/IDocument.h"
#include "wordaddin/document/WTProgress.h"
#include "wordaddin/online/HttpRetrieval.h"
#include "wordaddin/online/OnlineSession.h"

namespace WT {

Ovalith::CBasePtr<Transfer::ITransferDetails> CVenuefit::m_pDetails;

namespace {

// The site settings of the account's web site and of the journal-matching logs.
constexpr int kAccountSiteSetting = 12;
constexpr int kSyncLogsSetting = 2;

// A setting that is absent reads as empty text, so callers can compare or append without a null
// check.
std::wstring siteSetting(int number) {
  const std::wstring* text = CSiteSettings::Shared().Find(number);
  return text ? *text : std::wstring();
}

// The characters are overwritten before clear(), which by itself only resets the length and would
// leave them in the buffer.
void wipeWide(std::wstring& text) {
  pf::wipeMemory(text.data(), text.size() * sizeof(wchar_t));
  text.clear();
}

// Keeps the add-in's meter shown, indeterminate, for the length of the command.
class VenuefitMeter {
 public:
  VenuefitMeter() {
    WTProgress::EnableMeter(1, 1);
    WTProgress::SetIndeterminate(1);
  }
  ~VenuefitMeter() { WTProgress::DisableMeter(); }
  // A copy would take the meter down when it died, while the first object still counts on it being
  // shown.
  VenuefitMeter(const VenuefitMeter&) = delete;
  VenuefitMeter& operator=(const VenuefitMeter&) = delete;
};

std::string encoded(const std::wstring& value) {
  return EncodeURLSegment(pf::wideToUtf8Replacing(value));
}

}  // namespace

// The bag is set up by the first command and again by the first one after Release; in between,
// commands find it filled.
CVenuefit::CVenuefit() {
  if (!m_pDetails) Venuefit::VFHelper::init_settings(m_pDetails);
}

void CVenuefit::Release() {
  m_pDetails = nullptr;
}

// Turns the thrown failure of the sign-in into a returned code, so that authenticate can choose
// between asking again, giving up and throwing. A nonzero answer from SetInfo ends the attempt
// before anything is sent.
int CVenuefit::authenticate_credentials(const std::wstring& user, const std::wstring& password) {
  if (!m_pDetails) return Transfer::errNoSuchKey;
  if (const std::int32_t stored = m_pDetails->SetInfo(Transfer::kUser, user.c_str())) return stored;
  if (const std::int32_t stored = m_pDetails->SetInfo(Transfer::kPassword, password.c_str()))
    return stored;
  int code = 0;
  try {
    Venuefit::VFHelper::do_authorize(m_pDetails.get(), nullptr);
  } catch (Transfer::error error) {
    code = error;
  }
  // The password stays in the bag no longer than the sign-in.
  m_pDetails->SetInfo(Transfer::kPassword, L"");
  return code;
}

// Starts with the stored credentials and loops until a sign-in succeeds, the user gives up or a
// code comes back that new credentials would not cure. Each way out wipes the local password
// first.
bool CVenuefit::authenticate() {
  OnlineAccountPrefs account;
  std::wstring user = static_cast<const wchar_t*>(account.EmailAddress);
  std::wstring password = account.LoadPassword();
  for (;;) {
    const int code = authenticate_credentials(user, password);
    if (code == 0) {
      wipeWide(password);
      return true;
    }
    if (code == Transfer::errCancelled) {
      wipeWide(password);
      return false;
    }
    if (code != 6 && code != 7 && code != Transfer::errRegistration) {
      wipeWide(password);
      // Goes back to being an exception, so DoVenuefit reports it like a failure of the later
      // steps.
      throw static_cast<Transfer::error>(code);
    }
    // Refused: the person may give other credentials, for this run only.
    CocoaDialogs::CLoginDlg dialog(user, password, static_cast<bool>(account.UserCredentials));
    wipeWide(password);
    // Only 1001 accepts the dialog; any other answer counts as giving up, and what was typed is
    // wiped as well.
    if (dialog.DoModal() != 1001) {
      wipeWide(dialog.m_password);
      return false;
    }
    user = dialog.m_user;
    password = dialog.m_password;
    wipeWide(dialog.m_password);
  }
}

void CVenuefit::DoVenuefit(const std::vector<Citation>& citations) {
  // Optional so that the catch block can end the meter early; on the other paths it ends with the
  // function.
  std::optional<VenuefitMeter> meter(std::in_place);
  WT::OnlineTransportOptions options = WT::OnlineTransportOptions::Current();
  // "on", "true" and "1" choose the default log folder. Any other text, or no setting, keeps the
  // folder already in the options.
  options.journalLogFolder = siteSetting(kSyncLogsSetting) == L"on" ||
                                     siteSetting(kSyncLogsSetting) == L"true" ||
                                     siteSetting(kSyncLogsSetting) == L"1"
                                 ? WT::OnlineTransportOptions::DefaultJournalLogFolder()
                                 : options.journalLogFolder;
  WT::OnlineTransportOptions::Install(options);
  try {
    // Giving up is not an error: the command ends without a message.
    if (!authenticate()) return;
    std::wstring token;
    (void)Transfer::GetString(*m_pDetails, Transfer::kAuthToken, token);
    Venuefit::VFHelper::get_request_id(m_pDetails.get(), nullptr);
    std::wstring request;
    (void)Transfer::GetString(*m_pDetails, Transfer::kRequestID, request);

    // The bag receives only the address of this vector, so it must stay alive and in place while
    // add_citations runs.
    std::vector<std::wstring> records;
    records.reserve(citations.size());
    for (const Citation& citation : citations)
      records.emplace_back(citation.MDL.View());
    m_pDetails->SetInfo(Transfer::kCitations, static_cast<void*>(&records));
    // Clears that address on leaving the block, also when add_citations throws. Being declared
    // after records, it is destroyed before them, so the shared bag never keeps a pointer to a
    // dead vector.
    struct Unlist {
      Transfer::ITransferDetails* bag;
      ~Unlist() { bag->SetInfo(Transfer::kCitations, static_cast<void*>(nullptr)); }
    } unlist{m_pDetails.get()};
    Venuefit::VFHelper::add_citations(m_pDetails.get(), nullptr);

    // Each value is encoded where it is put in, so a title with "&" stays one value.
    std::string page = pf::wideToUtf8Replacing(siteSetting(kAccountSiteSetting)) +
                       "/recommendjournal?token=" + encoded(token) + "&req=" + encoded(request) +
                       "&partnerApp=Penwise&client_id=" + Venuefit::kClientId;
    if (!m_title.empty()) page += "&DTitle=" + encoded(m_title);
    // Already encoded value by value: opened as it is, not encoded again.
    if (const std::optional<pf::Url> url = pf::Url::parse(page))
      (void)pf::Workspace::shared().openURL(url->text());
  } catch (Transfer::error) {
    // The meter goes before the message box, which would otherwise wait for its answer with the
    // meter still running.
    meter.reset();
    std::wstring message;
    if (Transfer::GetString(*m_pDetails, Transfer::kMessage, message) == Transfer::errNone &&
        !message.empty())
      AfxMessageBox(message.c_str(), MessageBoxOK);
  }
}

void DoVenuefit() {
  ValidateActiveDocument();
  const Ovalith::CBasePtr<IDocument> document = IDocument::GetActiveDocument();
  if (!document) return;
  CMDLSinkImp sink(document->GetWordDocument());
  const std::vector<Citation> citations = sink.GetCitations();
  // Checked before the command is made, so a document without citations never leads to a sign-in.
  if (citations.empty()) {
    ShowMessage(kMsgNoCitationsToMatch);
    return;
  }
  CVenuefit command;
  const CString name = document->GetDocName();
  if (!name.IsEmpty()) command.m_title = std::wstring(name.View());
  command.DoVenuefit(citations);
}

}  // namespace WT
