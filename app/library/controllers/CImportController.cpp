/*
 * Imports references from files, folders and other libraries into the user's library, and turns a
 * dropped or typed link into a field value. Import clears the state of the last run, sends the
 * work to the folder import or to FileImport, then reports. What the importer stored goes through
 * TakeStored, which attaches or converts linked files and adds the records to the lists that
 * ReportResults shows and the follow-up searches use. Those lists, the duplicate count and the
 * duplicates library are members shared by the steps, so the reset must come first and the report
 * after the last file.
 */
#include "app/library/controllers/CImportController.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cwctype>

#include "HVServices/FieldIds.h"
#include "HVServices/IString.h"
#include "HVServices/IWideStringImp.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IImportTranslation.h"
#include "Refloom/IImporter.h"
#include "Refloom/IPdfCollection.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/ErrorToResource.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Http/HttpGet.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/LibraryMessages.h"
#include "app/references/IRenameSinkImp.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/FileInfo.h"
#include "pf/TextConversion.h"
#include "pf/Url.h"

namespace Controller {

namespace fs = std::filesystem;
namespace T = Refloom::ImportType;

namespace {

// Null when there is no request, no such service, or the service is of another type, so the result
// has to be tested before use.
Refloom::IImportTranslation* importTranslation() {
  HVServices::IRequest* request = GetRequest();
  return request ? dynamic_cast<Refloom::IImportTranslation*>(
                       request->GetService(HVServices::ServiceID::kImportTranslation))
                 : nullptr;
}

Refloom::IImporter* importer() {
  HVServices::IRequest* request = GetRequest();
  return request ? dynamic_cast<Refloom::IImporter*>(
                       request->GetExtension(HVServices::ExtensionID::kImporter))
                 : nullptr;
}

// Only the text is lowered, so the prefix must be given in lower case.
bool startsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (static_cast<wchar_t>(std::towlower(text[i])) != prefix[i]) return false;
  return true;
}

// True for a letter followed by letters, digits, "+", "-" or "." up to the first colon.
// "doi:10.1/x" has a scheme; "see: x" has one too, but "see also: x" has not, because of the
// space. One letter before the colon is enough.
bool hasScheme(const std::wstring& text) {
  const std::size_t colon = text.find(L':');
  if (colon == std::wstring::npos || colon == 0) return false;
  if (!std::iswalpha(text[0])) return false;
  for (std::size_t i = 1; i < colon; ++i)
    if (!std::iswalnum(text[i]) && text[i] != L'+' && text[i] != L'-' && text[i] != L'.')
      return false;
  return true;
}

}  // namespace

void CImportController::Initialize(const DatabasePtr&) {
  m_dataSources.push_back({L"PubMed (NLM)", {{L"AID", HVServices::Fields::kDoi}}, true});
  m_dataSources.push_back({L"CrossRef", {{L"id", HVServices::Fields::kDoi}}, false});
  // AcceptMessage answers these three codes and returns 0 for others, so a new message needs a
  // Listen here and a case there.
  Listen(ImportMsg::kCode);
  Listen(BusMsg::kPdfAutoImport);
  Listen(ConvertLinkMsg::kCode);
}

void CImportController::Menu(std::int64_t menuId, bool) {
  if (menuId == MenuId::kFileImport)
    (void)send_show_dialog(DialogId::kImport);
  else if (menuId == MenuId::kFileImportOther)
    (void)send_show_dialog(DialogId::kImportOther);
}

// An import writes, so it needs both an open user library and one that is not read-only.
bool CImportController::IsMenuEnabled(std::int64_t menuId, bool, std::wstring&, std::int64_t&) {
  if (!IsMenuHandled(menuId)) return false;
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  return send_get_user_database(database) && !send_library_is_read_only();
}

bool CImportController::IsMenuHandled(std::int64_t menuId) {
  return menuId == MenuId::kFileImport || menuId == MenuId::kFileImportOther;
}

std::int64_t CImportController::AcceptMessage(std::int64_t code, ParameterVector* params) {
  try {
    // The auto-import takes no parameters.
    if (code == BusMsg::kPdfAutoImport)
      return Common::Preferences::bPdfAutoImportEnabled && !send_library_is_read_only()
                 ? _do_pdf_autoimport()
                 : 0;
    // The remaining messages carry their data in the parameters; this test must stay below the
    // auto-import, which would otherwise be turned away.
    if (!params || params->empty()) return 0;
    switch (code) {
      case ImportMsg::kCode: {
        auto request = ImportMsg::Unpack(params);
        if (!request) return 0;
        const std::int64_t imported = Import(*request->spec);
        // Import resets this flag at its start and FileImport sets it on a failed read, so it is
        // copied only after the call. It lets the sender tell a file that could not be read from
        // one that held no references.
        request->spec->unreadable = m_readRefused;
        return imported;
      }
      case ConvertLinkMsg::kCode: {
        auto request = ConvertLinkMsg::Unpack(params);
        return request && ConvertLink(*request->text, *request->field) ? 1 : 0;
      }
      default:
        return 0;
    }
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

// Asks the user for a login through a dialog that is given the two output pointers to fill. Null
// address or realm become empty text, and false means no login: missing outputs, a dialog answer
// of 0 or an exception.
bool CImportController::OnAuthorizationRequired(AuthType type, const wchar_t* address,
                                                const wchar_t* realm,
                                                HVServices::IWideString** user,
                                                HVServices::IWideString** password) {
  if (!user || !password) return false;
  try {
    return send_show_dialog(LoginMsg{static_cast<std::int64_t>(type), address ? address : L"",
                                     realm ? realm : L"", user, password}) != 0;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

std::int64_t CImportController::Import(const ImportSpec& spec, bool autoImport) {
  // Counts the imports under way. The destructor lowers the count on each way out, also when an
  // exception is caught below, so the count cannot stay raised.
  struct StRunning {
    int& depth;
    explicit StRunning(int& d) : depth(d) { ++depth; }
    ~StRunning() { --depth; }
  } running(m_importDepth);
  try {
    m_duplicateCount = 0;
    m_readRefused = false;
    m_gatheredFiles.clear();
    m_unreadable.clear();
    m_protected.clear();
    m_badlyNamed.clear();
    m_tooLarge.clear();
    m_folderGroup = nullptr;
    m_groupWritten = false;
    // The lists are emptied rather than released, so AddRecords appends to the same objects on the
    // next import.
    if (m_importedRecords) (void)m_importedRecords->RemoveAll();
    if (m_duplicateRecords) (void)m_duplicateRecords->RemoveAll();
    std::error_code ec;
    const fs::path path(pf::wideToUtf8Replacing(spec.path));
    const bool folder = fs::is_directory(path, ec);
    // A folder's files gather into one group, made once they all are.
    m_groupWithImport = spec.groupWithImport && !folder;
    const std::int64_t imported =
        folder ? _do_import_folder(spec.importOption, path, spec.filter, spec.duplicates,
                                   spec.textTranslation, spec.includeSubfolders,
                                   spec.createFolderGroups, autoImport)
               : FileImport(spec);
    // Cleared before reporting, so that a later read outside this call does not write the import
    // group.
    m_groupWithImport = false;
    // Reporting comes before the follow-up searches, which may then work on a list the user
    // already sees.
    ReportResults(spec.duplicates);
    ReportUnreadable(autoImport);
    if (imported > 0) {
      if (spec.findFullTextAfterImport) (void)send_find_full_text(m_importedRecords.get());
      if (spec.importOption == T::kRecordXmlFile || spec.importOption == T::kOtherLibrary)
        (void)send_find_missing_links(m_importedRecords.get());
    }
    return imported;
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

// Imports one file and returns the number of references stored. Bare PDF references go to
// _import_pdf, another library goes to LibraryImport, and the rest is read and stored by the
// importer in one call. The root and group set serve a folder import, where they place the file's
// references in a group of its folder.
std::int64_t CImportController::FileImport(const ImportSpec& spec, const fs::path& root,
                                           FolderGroupSet* groupSet, bool autoImport) {
  Refloom::IImportTranslation* translation = importTranslation();
  Refloom::IImporter* files = importer();
  if (!translation || !files) return 0;
  const fs::path path(pf::wideToUtf8Replacing(spec.path));
  if (spec.importOption == T::kRecordXml || (spec.importOption == T::kAnyFile && IsPdfFile(path))) {
    if (spec.importOption == T::kRecordXml && groupSet) PlaceFolderGroup(path, root, *groupSet);
    const std::int64_t imported = _import_pdf(path, spec.duplicates, autoImport);
    // Let go after the one file, since AddRecords appends to this group whenever it is set and
    // would put the next file's references there as well.
    m_folderGroup = nullptr;
    return imported;
  }
  Ovalith::CBasePtr<HVServices::IDatabase> user;
  if (!send_get_user_database(user)) return 0;
  // While a folder's gathered files are being worked through, the single file gets no progress of
  // its own.
  HVServices::IProgress* progress = m_gatheredFiles.empty() ? GetProgressService() : nullptr;
  if (spec.importOption == T::kOtherLibrary) return LibraryImport(spec, user.get(), progress);
  // The file is read and stored a part at a time, in one transaction.
  Ovalith::CBasePtr<HVServices::IString> message, duplicatesXml, duplicatesPath;
  Ovalith::CBasePtr<HVServices::IRecordList> stored;
  // The group is asked for only if wanted, its name loads and the importer accepts it. The outcome
  // is kept apart from m_groupWritten, which must become true only once the file is really stored;
  // otherwise ReportResults would leave out a group that nobody wrote.
  std::wstring groupName;
  const bool group = m_groupWithImport && LoadString(kImportedGroupName, groupName) &&
                     files->SetImportedGroup(pf::wideToUtf8Replacing(groupName).c_str(),
                                             kImportedIcon, kImportedIconLarge) == 0;
  const HVServices::HVResult rc = files->ImportFileInto(
      translation, static_cast<std::int32_t>(spec.importOption), spec.path.c_str(),
      spec.filter.c_str(), spec.textTranslation.c_str(), user.get(),
      static_cast<std::int32_t>(spec.duplicates), progress, stored.Out(), duplicatesXml.Out(),
      duplicatesPath.Out(), &m_duplicateCount, message.Out());
  if (rc != 0) {
    m_readRefused = true;
    std::int32_t answer = 0;
    // The importer's own text says more than a result code, so the general message for the code is
    // used only when that text is missing or empty.
    if (message && *message->c_str())
      (void)DisplayError(pf::utf8ToWideReplacing(message->c_str()), answer, 1);
    else
      ReportError(rc);
    return 0;
  }
  // The importer has put the references it stored into the group.
  m_groupWritten = group;
  const std::int64_t imported =
      TakeStored(spec.importOption, user.get(), stored.get(), duplicatesXml.get(),
                 duplicatesPath.get(), spec.duplicates, progress, spec.path);
  // What the file held that could not be imported.
  Ovalith::CBasePtr<HVServices::IString> notes;
  if (imported > 0 && files->GetNotes(notes.Out()) == 0 && notes && *notes->c_str()) {
    std::int32_t answer = 0;
    (void)DisplayWarning(pf::utf8ToWideReplacing(notes->c_str()), answer, 1);
  }
  return imported;
}

// Works in two steps that belong together: ImportFile reads the other library, and import_xml with
// null text then stores what was read. No other read by the importer may come between them.
// FileImport has already tested that the translation and the importer are there.
std::int64_t CImportController::LibraryImport(const ImportSpec& spec, HVServices::IDatabase* user,
                                              HVServices::IProgress* progress) {
  Refloom::IImportTranslation* translation = importTranslation();
  Refloom::IImporter* files = importer();
  Ovalith::CBasePtr<HVServices::IString> result;
  const HVServices::HVResult rc = files->ImportFile(
      translation, static_cast<std::int32_t>(spec.importOption), spec.path.c_str(),
      spec.filter.c_str(), spec.textTranslation.c_str(), nullptr, user, progress, result.Out());
  if (rc != 0) {
    if (result && *result->c_str()) {
      std::int32_t answer = 0;
      (void)DisplayError(pf::utf8ToWideReplacing(result->c_str()), answer, 1);
    }
    return 0;
  }
  return import_xml(spec.importOption, nullptr, spec.duplicates, progress, spec.path, false);
}

// With text, the importer parses and stores that text; with null, it stores what an earlier
// ImportFile has read. Returns the number of references stored, or 0 when a service or the user's
// library is missing or an exception is caught.
std::int64_t CImportController::import_xml(std::int64_t type, const char* xml,
                                           std::int64_t duplicates, HVServices::IProgress* progress,
                                           const std::wstring& sourcePath, bool) {
  try {
    Refloom::IImportTranslation* translation = importTranslation();
    Refloom::IImporter* files = importer();
    Ovalith::CBasePtr<HVServices::IDatabase> user;
    if (!GetRequest() || !translation || !files || !send_get_user_database(user)) return 0;
    Ovalith::CBasePtr<HVServices::IRecordList> imported;
    Ovalith::CBasePtr<HVServices::IString> duplicatesXml, duplicatesPath;
    // A failure is reported but does not return here: TakeStored takes a null list as zero records
    // and deals with whatever was stored before the failure.
    ReportError(
        xml ? files->ImportXML(translation, static_cast<std::int32_t>(type), sourcePath.c_str(),
                               xml, user.get(), static_cast<std::int32_t>(duplicates), progress,
                               imported.Out(), duplicatesXml.Out(), duplicatesPath.Out(),
                               &m_duplicateCount)
            : files->ImportRead(translation, user.get(), static_cast<std::int32_t>(duplicates),
                                progress, imported.Out(), duplicatesXml.Out(), duplicatesPath.Out(),
                                &m_duplicateCount));
    return TakeStored(type, user.get(), imported.get(), duplicatesXml.get(), duplicatesPath.get(),
                      duplicates, progress, sourcePath);
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

// Finishes what the importer has stored and returns the count for the user's library only. If 7
// references were stored and 3 held back as duplicates, the result is 7, and with option 2 the 3
// go to the duplicates library and into m_duplicateRecords.
std::int64_t CImportController::TakeStored(std::int64_t type, HVServices::IDatabase* user,
                                           HVServices::IRecordList* imported,
                                           HVServices::IString* duplicatesXml,
                                           HVServices::IString* duplicatesPath,
                                           std::int64_t duplicates, HVServices::IProgress* progress,
                                           const std::wstring& sourcePath) {
  Refloom::IImportTranslation* translation = importTranslation();
  Refloom::IImporter* files = importer();
  const std::int64_t count = imported ? imported->GetCount() : 0;
  // Comes first because the block for duplicates below runs only with that library open.
  if (duplicatesPath && *duplicatesPath->c_str())
    (void)OpenDuplicatesLibrary(duplicatesPath->c_str());
  if (count > 0) {
    // Files are attached and links converted while the list still holds just this file's records;
    // m_importedRecords holds those of the whole import.
    AttachSource(type, user, imported);
    ConvertImportedLinks(type, user, imported, progress);
    AddRecords(m_importedRecords, imported, true);
  }
  if (duplicates == 2 && m_duplicatesLibrary && m_duplicateCount > 0 && duplicatesXml &&
      translation && files) {
    Ovalith::CBasePtr<HVServices::IRecordList> moved;
    Ovalith::CBasePtr<HVServices::IString> path;
    // The held-back references are imported with duplicate option 0 and no output for further
    // duplicates, so this second pass does not hand any back again.
    ReportError(files->ImportXML(translation, static_cast<std::int32_t>(type), sourcePath.c_str(),
                                 duplicatesXml->c_str(), m_duplicatesLibrary.get(), 0, progress,
                                 moved.Out(), nullptr, path.Out(), nullptr));
    if (moved && moved->GetCount() > 0) {
      AttachSource(type, m_duplicatesLibrary.get(), moved.get());
      ConvertImportedLinks(type, m_duplicatesLibrary.get(), moved.get(), progress);
      AddRecords(m_duplicateRecords, moved.get());
    }
  }
  return count;
}

// The first records make the list as a copy, later ones are appended. The folder group is touched
// only when that succeeded, and any failure is reported as the general error, whatever its code
// was.
void CImportController::AddRecords(Ovalith::CBasePtr<HVServices::IRecordList>& to,
                                   HVServices::IRecordList* added, bool intoFolderGroup) {
  HVServices::HVResult rc = 0;
  if (!to)
    rc = added->Copy(to.Out());
  else
    rc = to->AppendList(added);
  if (rc == 0 && intoFolderGroup && m_folderGroup) rc = m_folderGroup->AppendList(added);
  if (rc != 0) ReportError(HVServices::kErrGeneric);
}

void CImportController::AttachSource(std::int64_t type, HVServices::IDatabase* database,
                                     HVServices::IRecordList* records) {
  // The PDF a bare reference was made for goes to the first record only.
  if (type != T::kRecordXml || m_currentSource.empty() || !records) return;
  Ovalith::CBasePtr<HVServices::IString> key;
  // Without a key there is no record to attach to; the reference itself stays imported.
  if (records->GetRecordKey(0, key.Out()) != 0 || !key) return;
  (void)AttachFile(database, key->c_str(), m_currentSource,
                   m_copyCurrentSource || CopyToPdfFolderPref());
}

void CImportController::ConvertImportedLinks(std::int64_t type, HVServices::IDatabase* database,
                                             HVServices::IRecordList* records,
                                             HVServices::IProgress* progress) {
  // A bare reference made for a PDF has its file attached already; the files that other
  // imports link are copied into the library's data folder when the user keeps them there.
  if (type == T::kRecordXml || !database || !records || !CopyToPdfFolderPref()) return;
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!extension) return;
  // The importer counted the links of the records it stored: without any, the records
  // are not read again to find none.
  std::int64_t linked = -1;
  Refloom::IImporter* files = importer();
  // The count starts at -1 for unknown, so only a successful answer of exactly 0 skips the work.
  // If the importer is missing or the call fails, the links are converted as usual.
  if (files && files->GetLinkedCount(&linked) == 0 && linked == 0) return;
  std::int64_t changed = 0, converted = 0, unconverted = 0;
  // A link whose file is missing stays as it is; the import itself has succeeded.
  (void)extension->ConvertLinksToStored(database, records, progress, 0, &changed, &converted,
                                        &unconverted);
}

// Does two different jobs. With a path it opens the library and holds it, keeping one that is
// already open; with an empty path it hands the held library to a window of its own. Either way
// the result tells whether a library is held afterwards, so ReportResults can use
// m_duplicatesLibrary right after a true answer.
bool CImportController::OpenDuplicatesLibrary(const std::string& path) {
  if (!path.empty()) {
    HVServices::IDatabaseService* service = GetDatabaseService();
    if (!m_duplicatesLibrary && service)
      (void)service->OpenDatabase(path.c_str(), 1, m_duplicatesLibrary.Out());
    return static_cast<bool>(m_duplicatesLibrary);
  }
  // Shown in a window of its own, as the window opens it; when the window cannot open it,
  // it is not held any more and nothing is said about it.
  if (m_duplicatesLibrary) {
    // The library stays open until the window answers: its records are still listed.
    const Ovalith::CBasePtr<HVServices::IDatabase> held = std::move(m_duplicatesLibrary);
    // The path is read from the library just taken out of the member, as the argument is empty
    // here. The member is set again only with the library the window gives back.
    Ovalith::CBasePtr<HVServices::IString> heldPath;
    Ovalith::CBasePtr<HVServices::IDatabase> shown;
    if (held->GetPath(heldPath.Out()) == 0 && heldPath &&
        send_request_another_library(false, shown, pf::utf8ToWideReplacing(heldPath->c_str())))
      m_duplicatesLibrary = shown;
  }
  return static_cast<bool>(m_duplicatesLibrary);
}

// Shows the imported references, then tells what became of the duplicates: option 1 says they were
// discarded, option 2 shows them in their own library. Other options get no message.
void CImportController::ReportResults(std::int64_t duplicates) {
  // Loaded below even when the importer has written the group already, because the duplicates'
  // group uses the same name.
  std::wstring groupName;
  const std::int64_t imported = m_importedRecords ? m_importedRecords->GetCount() : 0;
  // Without a group controller to take the group, the window shows the imported
  // references as its list; the import itself may have written the group already.
  if (imported > 0 && LoadString(kImportedGroupName, groupName) && !m_groupWritten &&
      !display_as_autogroup(groupName, m_importedRecords.get(), kImportedIcon, kImportedIconLarge,
                            nullptr))
    send_display_list(m_importedRecords.get(), nullptr, true);
  if (m_duplicateCount <= 0) return;
  Ovalith::CBasePtr<HVServices::IDatabase> user;
  std::wstring title;
  if (!send_get_user_database(user) || !get_database_title(user.get(), title)) return;
  if (duplicates == 1) {
    ShowMessage(kImportDiscardMessage,
                {std::to_wstring(imported), title, std::to_wstring(m_duplicateCount), L""});
  } else if (duplicates == 2 && OpenDuplicatesLibrary({})) {
    // The library was handed to its window by the test above, so the member now is the one that
    // window gave back, and title and group are taken from it.
    std::wstring duplicatesTitle;
    if (!get_database_title(m_duplicatesLibrary.get(), duplicatesTitle)) return;
    if (m_duplicateRecords && m_duplicateRecords->GetCount() > 0 && !groupName.empty())
      (void)display_as_autogroup(groupName, m_duplicateRecords.get(), kImportedIcon,
                                 kImportedIconLarge, m_duplicatesLibrary.get());
    ShowMessage(kImportDupesMessage, {std::to_wstring(imported), title,
                                      std::to_wstring(m_duplicateCount), duplicatesTitle});
  }
}

// Fills %1, %2 and so on from the values in order; if the text cannot be loaded, nothing is shown.
void CImportController::ShowMessage(std::int64_t stringId,
                                    const std::vector<std::wstring>& values) {
  std::wstring text;
  if (!LoadString(stringId, text)) return;
  // Counts down so that longer numbers go first: a plain search for %1 would also hit the start of
  // %12.
  for (std::size_t i = values.size(); i > 0; --i)
    (void)replace_placeholder(L"%" + std::to_wstring(i), values[i - 1], text);
  std::int32_t answer = 0;
  (void)DisplayMessage(text, answer, 1);
}

// Success and a cancel by the user are silent, so callers can pass a result on without testing it
// first.
void CImportController::ReportError(std::int16_t code) {
  if (code == 0 || code == HVServices::kErrCancelled) return;
  std::int32_t answer = 0;
  (void)DisplayError(ErrorToResource(code), answer, 1);
}

// --- links

fs::path CImportController::PrivateDownloadFile(const std::string& url) {
  // The last path item of the address, without its query, made safe as one file name
  // in a folder of its own that nothing else uses.
  std::string name = url.substr(0, url.find('?'));
  // For a path ending in "a/b%2Fc.pdf?x=1" the query is cut first, the last item is "b%2Fc.pdf",
  // decoding gives "b/c.pdf" and the file is named "b_c.pdf". An address without a path yields its
  // host name.
  name = name.substr(0, name.find('#'));
  while (!name.empty() && name.back() == '/')
    name.pop_back();
  name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
  // Decoding comes after the split, so an encoded slash does not move the split point, and before
  // the replacement below, which then also catches slashes and control characters that were
  // encoded. A name that cannot be decoded is used as it is.
  if (auto decoded = pf::Url::percentDecode(name)) name = *decoded;
  for (char& c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  // Leading dots go, so the name is neither hidden nor "." or ".."; a name of dots alone ends up
  // empty and becomes "download".
  while (!name.empty() && name.front() == '.')
    name.erase(0, 1);
  // Common file systems allow 255 bytes for a name; 200 stays below that.
  if (name.size() > 200) name.resize(200);
  if (name.empty()) name = "download";
  // mkdtemp writes the chosen letters over the six X characters in this very string, so it must be
  // a writable buffer and holds the real folder name afterwards. The folder is open to its owner
  // only.
  std::string folder = (fs::temp_directory_path() / "refloom-download-XXXXXX").string();
  if (!::mkdtemp(folder.data())) return {};
  const fs::path file = fs::path(folder) / name;
  // O_EXCL together with O_CREAT makes the call fail if the name already exists, and mode 0600
  // keeps the file to its owner.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  ::close(fd);
  return file;
}

namespace {

// The prefixes are in lower case and only the address is lowered. The cast to unsigned char is
// needed because tolower is undefined for negative values.
bool isWebAddress(const std::string& url) {
  auto starts = [&url](const char* prefix) {
    const std::size_t n = std::char_traits<char>::length(prefix);
    if (url.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

// The body of a linked file, written as it arrives; redirects stay on the web.
class LinkDownload final : public HttpGetObserver {
 public:
  // The stream is borrowed: download_url opens it, closes it and must keep it open until HttpGet
  // has returned.
  explicit LinkDownload(std::FILE* file) : m_file(file) {}
  bool OnRedirect(const std::string& url) override {
    // Remembered as well as answered, so that OnResponse can turn down the body of the redirect
    // reply itself.
    m_refused = !isWebAddress(url);
    return !m_refused;
  }
  // A redirect that was not followed is no file.
  bool OnResponse(std::uint64_t, const std::string&, const std::string&,
                  const std::string&) override {
    return !m_refused;
  }
  bool OnData(const char* bytes, std::size_t length) override {
    // A short write, as on a full disk, answers false and so counts as a failure instead of
    // leaving a cut-off file.
    return std::fwrite(bytes, 1, length, m_file) == length;
  }

 private:
  std::FILE* m_file;
  bool m_refused = false;
};

}  // namespace

// Fetches the address into the target and returns true only for a complete file. On a failed fetch
// or write the target is removed, but its folder is left to the caller.
bool CImportController::download_url(const std::string& url, const fs::path& target) {
  if (!isWebAddress(url)) return false;
  // The target was made empty and private for this download.
  std::FILE* file = std::fopen(target.c_str(), "wb");
  if (!file) return false;
  LinkDownload sink(file);
  // A constant false, as HttpGet wants a flag to watch: this download offers no way to cancel it.
  const std::atomic<bool> cancelled{false};
  std::string error;
  HttpGetOptions options;
  options.acceptErrorPages = false;
  const bool fetched = HttpGet(url, options, sink, cancelled, error);
  // Closed before the result is judged, because buffered bytes are written out only now and that
  // write can fail too.
  const bool written = std::fclose(file) == 0;
  std::error_code ec;
  if (fetched && written && fs::is_regular_file(target, ec)) return true;
  fs::remove(target, ec);
  return false;
}

// Has the library's file collection take over the downloaded file and replaces the link with the
// stored form. On false the link is unchanged and still names the download.
bool CImportController::StoreDownloadedLink(std::wstring& link) {
  Ovalith::CBasePtr<HVServices::IDatabase> user;
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<Refloom::IPdfCollection> files;
  if (!extension || !send_get_user_database(user) || !user ||
      extension->GetPdfCollection(user.get(), files.Out()) != 0 || !files)
    return false;
  Ovalith::CBasePtr<HVServices::IWideStringImp> value(
      HVServices::IWideStringImp::CreateInstance(link.c_str()));
  Ovalith::CBasePtr<HVServices::IWideStringImp> added(
      HVServices::IWideStringImp::CreateInstance(L""));
  if (!value || !added) return false;
  // Braces are needed: with round brackets this line would declare a function instead of an
  // object.
  Refloom::IRenameSinkImp fields{OZRecord()};
  std::int64_t converted = 0, unconverted = 0;
  // Success of the call is not enough; at least one link must have been converted for the value to
  // be a stored one.
  if (files->MakeRelative(0, &fields, value.get(), added.get(), &converted, &unconverted) != 0 ||
      converted < 1)
    return false;
  link = value->str();
  return true;
}

// Trims the text in place and picks the field it belongs in. An address with a scheme goes to the
// URL field, unless it is a web address whose file can be downloaded, which becomes an attachment;
// the path of an existing file becomes an attachment; anything else is a note. Each way out
// returns true, so a failed download is not an error but leaves the address as a URL.
bool CImportController::ConvertLink(std::wstring& text, HVServices::FieldID& field) {
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
  while (!text.empty() && blank(text.front()))
    text.erase(0, 1);
  while (!text.empty() && blank(text.back()))
    text.pop_back();
  if (hasScheme(text)) {
    // Set before the download is tried, so that the early returns below leave the trimmed address
    // with the right field.
    field = HVServices::Fields::kUrl;
    if (!startsWithNoCase(text, L"http://") && !startsWithNoCase(text, L"https://")) return true;
    const std::string url = pf::wideToUtf8Replacing(text);
    const fs::path target = PrivateDownloadFile(url);
    if (target.empty()) return true;
    std::error_code ec;
    if (!download_url(url, target)) {
      // The folder was made for this one download, so it goes as a whole.
      fs::remove_all(target.parent_path(), ec);
      return true;
    }
    field = HVServices::Fields::kFileAttachments;
    // From here the text names the local file. If the library does not take it over, the folder
    // must stay, since the attachment points into it.
    text = pf::utf8ToWideReplacing(target.string());
    if (text.find(L"file://") == std::wstring::npos) text = L"file://" + text;
    // Stored in the library's data folder, the download itself is no longer needed.
    if (StoreDownloadedLink(text)) fs::remove_all(target.parent_path(), ec);
    return true;
  }
  std::error_code ec;
  const fs::path path(pf::wideToUtf8Replacing(text));
  // The form with an error code does not throw: text that is no usable path, or a path that cannot
  // be read, counts as no file and becomes a note.
  if (fs::is_regular_file(path, ec)) {
    field = HVServices::Fields::kFileAttachments;
    if (text.find(L"file://") == std::wstring::npos) text = L"file://" + text;
  } else {
    field = HVServices::Fields::kNotes;
  }
  return true;
}

}  // namespace Controller
