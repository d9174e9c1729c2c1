// The PDF side of the import controller: one PDF file, a folder of them (with a
// group per subfolder when asked) and the watched folder of the auto-import.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include "HVServices/FieldIds.h"
#include "HVServices/IGroupSets.h"
#include "HVServices/IGroups.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/IWideStringImp.h"
#include "HVServices/ServiceIds.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IPdfCollection.h"
#include "Refloom/IPdfFileService.h"
#include "Refloom/IRecordParser.h"
#include "Refloom/ImportTypes.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Common/Search/SearchTerm.h"
#include "app/core/Controllers/IStringListImp.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/CDoiSearchHelper.h"
#include "app/library/CPdfAutoImportTrigger.h"
#include "app/library/OpenedFileKind.h"
#include "app/library/controllers/CImportController.h"
#include "app/references/IRenameSinkImp.h"
#include "app/references/SharedRecords/PdfAutoRename.h"
#include "app/references/SrcFileSink.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/Dispatch.h"
#include "pf/FileInfo.h"
#include "pf/FileOps.h"
#include "pf/TextConversion.h"
#include "pf/UserDefaults.h"
#include "pf/XmlEscaping.h"
#include "pf/fsevents/FolderWatcher.h"

namespace Controller {

namespace fs = std::filesystem;

namespace {

// Bounds the search for a free name in MoveImportedFile: with the file's own name first, at most
// 8192 names are tried before the move counts as failed.
constexpr int kMaxMoveSuffix = 8191;
constexpr int kContentProbeEntries = 48;

// The watched folder for which the missing-folder error was shown last.
std::wstring& LastMissingAutoImportFolder() {
  // A single space rather than an empty string, so that even an empty folder setting differs from
  // it and is reported the first time.
  static std::wstring path = L" ";
  return path;
}

// The watched folder's unreadable files already told to the user.
std::set<fs::path>& AutoImportUnreadableTold() {
  // Kept until the program ends and only added to: a file told once is not told again, even if it
  // was repaired and failed anew.
  static std::set<fs::path> told;
  return told;
}

}  // namespace

bool CImportController::CopyToPdfFolderPref() {
  auto& defaults = pf::UserDefaults::standard();
  // The object is asked for first, so that a default never set counts as on, whatever boolForKey
  // answers for it.
  return !defaults.objectForKey("pdfCreateRelativeLinks") ||
         defaults.boolForKey("pdfCreateRelativeLinks");
}

bool CImportController::IsPdfFile(const fs::path& path) {
  // The leading :: picks the free function; without it the name would find this member and call
  // itself without end.
  return ::IsPdfFile(path);
}

bool CImportController::MayTakeFile(const fs::path& path) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link is refused even when it points to a regular
  // file.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (::access(path.c_str(), R_OK) != 0) return false;
  // Taking a file out of a folder needs write and search rights on the folder, not on the file. A
  // bare file name has an empty parent, for which the current folder stands in.
  const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  if (::access(parent.c_str(), W_OK | X_OK) != 0) return false;
  auto file = pf::FileInfo::of(path.string());
  // A file whose information cannot be had counts as not to be taken.
  return file && !file->isImmutable();
}

bool CImportController::MoveImportedFile(const fs::path& file, const fs::path& subfolder) {
  std::error_code ec;
  // The file itself must not be a link, while the subfolder may be one: is_directory follows it.
  if (!fs::is_regular_file(fs::symlink_status(file, ec)) || !fs::is_directory(subfolder, ec))
    return false;
  const fs::path name = file.filename();
  bool moved =
      pf::FileOps::current().moveNoReplace(file.string(), (subfolder / name).string()) == 0;
  // The number goes between stem and extension: "paper.pdf" is tried as "paper_1.pdf", then
  // "paper_2.pdf".
  const std::string stem = name.stem().string();
  const std::string ext = name.extension().string();
  // Only a name already taken (EEXIST from the last move) asks for the next number; an error such
  // as a missing right ends the loop at once, since another name would not help.
  for (int n = 1; !moved && n <= kMaxMoveSuffix && errno == EEXIST; ++n)
    moved = pf::FileOps::current().moveNoReplace(
                file.string(), (subfolder / (stem + "_" + std::to_string(n) + ext)).string()) == 0;
  // The watched folder's change is this program's own, not a new file to import.
  if (moved) pf::FolderWatcher::noteOwnChange(file.string());
  return moved;
}

bool CImportController::IsValidFolder(const fs::path& folder) {
  std::error_code ec;
  // A link to a folder stands for an alias: not walked, so that no walk loops.
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return false;
  // "Refs.Data" is left out when "Refs.ozk" lies beside it, so the attachments a library keeps are
  // not imported as new files. Without that neighbour it is an ordinary folder.
  if (folder.extension() == ".Data") {
    fs::path library = folder;
    library.replace_extension(".ozk");
    if (fs::exists(library, ec)) return false;  // the data folder of a library
  }
  return true;
}

// Appends to m_gatheredFiles without emptying it, because the calls for subfolders add to the same
// list. _do_pdf_autoimport therefore clears the list before its own call.
bool CImportController::GatherFiles(const fs::path& folder, bool includeSubfolders,
                                    HVServices::IProgress* progress) {
  // With an error code, a folder that cannot be opened gives an empty listing instead of an
  // exception.
  std::error_code ec;
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    entries.push_back(entry.path());
  // A directory listing comes in no fixed order; sorting makes the order of import, and so that of
  // the groups made on the way, the same at each run.
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries) {
    if (progress && !progress->CheckProgress()) return false;
    if (includeSubfolders && IsValidFolder(entry)) {
      if (!GatherFiles(entry, true, progress)) return false;
    } else if (IsPdfFile(entry)) {
      m_gatheredFiles.push_back(entry);
    }
    if (progress) (void)progress->IncrementProgress();
  }
  return !m_gatheredFiles.empty() && (!progress || progress->CheckProgress());
}

// Works in two passes: GatherFiles first collects the PDFs, then each goes through FileImport as a
// request of its own. Folder groups and the moving of imported files are added around that call,
// so a failure there does not undo an import.
std::int64_t CImportController::_do_import_folder(
    std::int64_t type, const fs::path& folder, const std::wstring& filter, std::int64_t duplicates,
    const std::wstring& translation, bool includeSubfolders, bool folderGroups, bool autoImport) {
  try {
    HVServices::IProgress* progress = GetProgressService();
    // The number of files is not known while the folder is walked, so the range is empty here; a
    // second progress with the real count follows.
    if (progress) progress->BeginProgress(0, 0, L"Importing...");
    const auto endProgress = [&] {
      if (progress) (void)progress->EndProgress();
    };
    if (type != Refloom::ImportType::kRecordXml || !IsValidFolder(folder) ||
        !GatherFiles(folder, includeSubfolders, progress)) {
      endProgress();
      return 0;
    }
    endProgress();
    Ovalith::CBasePtr<HVServices::IDatabase> user;
    const bool haveUser = send_get_user_database(user);
    FolderGroupSet groupSet;
    FolderGroupSet* groups = nullptr;
    if (folderGroups && haveUser) {
      Ovalith::CBasePtr<HVServices::IGroups> store;
      Ovalith::CBasePtr<HVServices::IGroupSets> sets;
      Ovalith::CBasePtr<HVServices::IString> id;
      // A path ending in a slash has an empty last part: for "/a/Papers/" the name comes from the
      // parent path "/a/Papers", which gives "Papers".
      groupSet.name = fs::path(folder).lexically_normal().filename().string();
      if (groupSet.name.empty()) groupSet.name = folder.parent_path().filename().string();
      if (user->GetGroups(store.Out()) == 0 && store->GetGroupSets(sets.Out()) == 0 &&
          sets->WriteGroupSet(nullptr, groupSet.name.c_str(), nullptr, id.Out()) == 0 && id) {
        // Set only when the group set was written and its id came back. If a step failed, groups
        // stays null and the files are imported without groups.
        groupSet.id = id->c_str();
        groups = &groupSet;
      }
    }
    const fs::path subfolder = [&] {
      std::wstring name;
      return autoImport && LoadString(kAutoImportSubfolderName, name)
                 ? folder / pf::wideToUtf8Replacing(name)
                 : fs::path();
    }();
    if (progress)
      progress->BeginProgress(0, static_cast<std::int32_t>(m_gatheredFiles.size()),
                              L"Importing...");
    std::int64_t total = 0;
    // A copy, so that the loop holds whatever an import does to the member. The member stays
    // filled meanwhile: ImportBareReference and search_data_source take a non-empty list as the
    // sign that progress is already being shown.
    const std::vector<fs::path> files = m_gatheredFiles;
    for (std::size_t i = 0; i < files.size(); ++i) {
      // A cancel ends the loop but keeps what was imported so far, and the total still counts it.
      if (progress && !progress->UpdateProgress(static_cast<std::int32_t>(i))) break;
      const fs::path& file = files[i];
      // Asked again although _do_pdf_autoimport asked before: the files may have changed while the
      // PDFs were being read.
      if (autoImport && !MayTakeFile(file)) continue;
      // The importer takes names as text: one that is not would reach it as another name.
      if (!pf::utf8ToWide(file.string())) {
        m_badlyNamed.push_back(file);
        continue;
      }
      ImportSpec one;
      one.importOption = Refloom::ImportType::kRecordXml;
      one.path = pf::utf8ToWideReplacing(file.string());
      one.filter = filter;
      one.duplicates = duplicates;
      one.textTranslation = translation;
      const std::int64_t imported = FileImport(one, folder, groups, autoImport);
      // A negative answer, such as the -1 of an online search that gave up, must not lower the
      // total.
      if (imported > 0) total += imported;
      // Only a file that became (part of) a reference leaves the watched folder:
      // one that failed stays where the user put it.
      if (autoImport && imported > 0 && !MoveImportedFile(file, subfolder)) {
        std::wstring text, subName;
        if (LoadString(kAutoImportMoveError, text) &&
            LoadString(kAutoImportSubfolderName, subName)) {
          (void)replace_placeholder(L"%2", pf::utf8ToWideReplacing(file.string()), text);
          (void)replace_placeholder(L"%1", subName, text);
          std::int32_t answer = 0;
          (void)DisplayError(text, answer, 1);
        }
      }
    }
    endProgress();
    return total;
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

// Finds or makes the group for one file and leaves it in m_folderGroup. It looks only among the
// ids collected in groupSet, so a group of the same name elsewhere in the library is not taken
// over.
void CImportController::PlaceFolderGroup(const fs::path& file, const fs::path& root,
                                         FolderGroupSet& groupSet) {
  // Cleared first, so that an early return leaves no group rather than the previous file's.
  m_folderGroup = nullptr;
  // With root "/a/Papers", the file "/a/Papers/x.pdf" has one part and goes to "Papers";
  // "/a/Papers/2019/May/x.pdf" has three and goes to "2019".
  const fs::path relative = file.lexically_normal().lexically_relative(root.lexically_normal());
  // Without a relative path, or with one that leads out of the root, the file belongs to no folder
  // group.
  if (relative.empty() || *relative.begin() == "..") return;
  // Directly in the chosen folder: the folder's own group; deeper: its top-level subfolder's.
  std::string name = std::distance(relative.begin(), relative.end()) == 1
                         ? root.lexically_normal().filename().string()
                         : relative.begin()->string();
  if (name.empty()) name = root.lexically_normal().parent_path().filename().string();
  if (name.empty()) return;
  Ovalith::CBasePtr<HVServices::IDatabase> user;
  Ovalith::CBasePtr<HVServices::IGroups> store;
  if (!send_get_user_database(user) || user->GetGroups(store.Out()) != 0) return;
  // Names are compared as the file system compares them: byte for byte.
  for (const std::string& id : groupSet.groupIds) {
    Ovalith::CBasePtr<HVServices::IGroup> group;
    Ovalith::CBasePtr<HVServices::IString> groupName;
    if (store->GetGroup(id.c_str(), group.Out()) == 0 && group->GetName(groupName.Out()) == 0 &&
        groupName && name == groupName->c_str()) {
      m_folderGroup = group;
      return;
    }
  }
  Ovalith::CBasePtr<HVServices::IGroup> made;
  Ovalith::CBasePtr<HVServices::IString> id;
  if (store->CreateGroup(name.c_str(), 3, nullptr, made.Out()) != 0 || !made ||
      made->GetID(id.Out()) != 0 || !id)
    return;
  groupSet.groupIds.emplace_back(id->c_str());
  // Taken before the set is written: if a step below fails, the file still gets its group, though
  // the set does not list it.
  m_folderGroup = made;
  Ovalith::CBasePtr<HVServices::IGroupSets> sets;
  // The set is written with its full list of members, the earlier groups and the new one, under
  // the id it was given when made.
  Ovalith::CBasePtr<HVServices::IStringList> members(HVServices::IStringListImp::CreateInstance());
  if (!members || store->GetGroupSets(sets.Out()) != 0) return;
  for (const std::string& gid : groupSet.groupIds)
    members->push_back(gid.c_str());
  (void)sets->WriteGroupSet(groupSet.id.c_str(), groupSet.name.c_str(), members.get(), nullptr);
}

// Tries the ways to a reference in order and stops at the first that works: attach the PDF to a
// record already in the library with one of its DOIs, look the DOIs up in the online sources, and
// at last make a reference from the file name. Reading the DOIs has to come first, as all three
// use them.
std::int64_t CImportController::_import_pdf(const fs::path& path, std::int64_t duplicates,
                                            bool copy) {
  try {
    if (!IsPdfFile(path)) return 0;
    // Dropped at once, so that an early return does not leave the previous file's DOIs behind.
    m_doiList = nullptr;
    // Compared later to tell "found, but a duplicate" from "not found", since both give a result
    // of 0.
    const std::int64_t duplicatesBefore = m_duplicateCount;
    Refloom::IPdfFileService* pdfs = GetPdfFileService();
    if (!pdfs) return 0;
    Ovalith::CBasePtr<HVServices::IStringList> dois;
    HVServices::HVResult read = 0;
    if (m_useReadAhead) {
      // Come after the auto-import read the folder: left for its next run.
      const auto it = m_readAhead.find(path);
      if (it == m_readAhead.end()) return 0;
      read = it->second.result;
      dois = it->second.dois;
    } else {
      read = pdfs->GetDOIs(path.c_str(), dois.Out());
    }
    if (read != 0) {
      // Not readable as a PDF: told to the user after the import, left where it is.
      m_unreadable.push_back(path);
      // The path stays in m_unreadable as well; ReportUnreadable sorts the two special kinds out
      // of that list.
      if (read == HVServices::kErrFileAccessDenied) m_protected.push_back(path);
      if (read == HVServices::kErrMemory) m_tooLarge.push_back(path);
      return 0;
    }
    m_doiList = dois;
    const bool attachCopy = copy || CopyToPdfFolderPref();
    if (dois && dois->size() > 0) {
      Ovalith::CBasePtr<HVServices::IDatabase> user;
      if (send_get_user_database(user)) {
        CDoiSearchHelper search(user.get(), dois.get());
        Ovalith::CBasePtr<HVServices::IRecordList> match;
        Ovalith::CBasePtr<HVServices::IString> key;
        // If the attaching fails, the search goes on as if no record had matched.
        if (search.GetMatchingRecord(match.Out(), true) && match->GetRecordKey(0, key.Out()) == 0 &&
            key && AttachFile(user.get(), key->c_str(), path, attachCopy)) {
          // No new record is made here, yet the matching one joins the imported records and counts
          // as 1, so that an auto-import moves the file away.
          AddRecords(m_importedRecords, match.get(), true);
          return 1;
        }
      }
      for (const data_source& source : m_dataSources) {
        for (std::uint32_t i = 0; i < dois->size(); ++i) {
          // make_query takes the DOI from this member, so it must be set before each search.
          m_currentDoi = dois->item(static_cast<std::int32_t>(i));
          std::int64_t result = 0;
          (void)search_data_source(MenuId::kFileImport, source, path, duplicates, copy, result);
          // Any answer but 0 ends the search: a positive one is an import, and -1 means the search
          // gave up, after which no bare reference is made either.
          if (result != 0) return result;
        }
        // The source did deliver the reference, but it was a duplicate: asking further sources or
        // making a bare reference would bring in the same work again.
        if (m_duplicateCount != duplicatesBefore) return 0;
      }
    }
    if (m_duplicateCount != duplicatesBefore) return 0;
    return ImportBareReference(path, duplicates, copy);
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

std::int64_t CImportController::ImportBareReference(const fs::path& path, std::int64_t duplicates,
                                                    bool copy) {
  // The angle brackets are part of the title and are escaped with the name: "paper.pdf" becomes
  // the title "<paper.pdf>".
  std::string record = "<record><titles><title>" +
                       pf::xmlEscaped("<" + path.filename().string() + ">") + "</title></titles>";
  // Several DOIs share one element, a line each; they are joined before the escaping, so that the
  // whole text is escaped once.
  if (m_doiList && m_doiList->size() > 0) {
    std::string joined;
    for (std::uint32_t i = 0; i < m_doiList->size(); ++i) {
      if (i) joined += '\n';
      joined += m_doiList->item(static_cast<std::int32_t>(i));
    }
    record += "<electronic-resource-num>" + pf::xmlEscaped(joined) + "</electronic-resource-num>";
  }
  record += "</record>";
  const std::string xml = "<xml><records>" + record + "</records></xml>";
  // Within a folder import the list is filled and that import shows its own progress, so none is
  // passed on.
  HVServices::IProgress* progress = m_gatheredFiles.empty() ? GetProgressService() : nullptr;
  // Set just before import_xml and cleared after it, so that a later import of XML is not tied to
  // this PDF.
  m_currentSource = path;
  m_copyCurrentSource = copy;
  const std::int64_t imported = import_xml(Refloom::ImportType::kRecordXml, xml.c_str(), duplicates,
                                           progress, pf::utf8ToWideReplacing(path.string()), copy);
  m_currentSource.clear();
  return imported;
}

// Adds the file to a record's links: the present link text is read, AddLink extends it, and the
// whole text is written back to the field. Nothing is saved to the record unless each step
// succeeded.
bool CImportController::AttachFile(HVServices::IDatabase* database, const std::string& recordId,
                                   const fs::path& file, bool copy) {
  Refloom::IRecordParser* parser = GetRecordParser();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<Refloom::IParsedRecord> record;
  Ovalith::CBasePtr<HVServices::IWideString> links;
  Ovalith::CBasePtr<Refloom::IPdfCollection> files;
  if (!parser || !extension || !database ||
      parser->OpenRecord(database, recordId.c_str(), record.Out()) != 0 ||
      record->GetFieldText(HVServices::Fields::kFileAttachments, links.Out()) != 0 || !links ||
      extension->GetPdfCollection(database, files.Out()) != 0 || !files)
    return false;
  Refloom::SrcFileSink source(pf::utf8ToWideReplacing(file.string()));
  // A copy takes the name the PDF handling preferences give it, from the reference's fields.
  const Refloom::PdfAutoRename naming = Refloom::PdfAutoRename::FromPreferences();
  // A new name applies only to a copy. When the file is linked where it lies, neither the options
  // nor the sink is passed and the record's fields are not loaded.
  const std::optional<HVServices::IRecordAttachments::RenameOptions> rename = naming.options();
  OZRecord fields;
  if (rename && copy) LoadXML(database, recordId.c_str(), fields);
  Refloom::IRenameSinkImp sink(fields);
  bool added = false;
  if (files->AddLink(&source, copy, rename && copy ? &*rename : nullptr,
                     rename && copy ? &sink : nullptr, links.get(), &added, nullptr) != 0 ||
      !added)
    return false;
  Ovalith::CBasePtr<HVServices::IString> key;
  // The chain stops at the first step that fails, so Save is reached only with the field
  // completely written.
  return record->BeginField(HVServices::Fields::kFileAttachments) == 0 &&
         record->AddFieldText(HVServices::Fields::kFileAttachments, links->c_str(), {}) == 0 &&
         record->EndField(HVServices::Fields::kFileAttachments) == 0 &&
         record->Save(0, key.Out()) == 0;
}

bool CImportController::get_remote_field_name(Refloom::IFilter* connection,
                                              const std::wstring& fieldName,
                                              std::wstring& remoteName) {
  remoteName.clear();
  if (!connection) return false;
  constexpr std::int32_t kSearchFields = 55;
  constexpr std::int32_t kRemoteNames = 67;
  // The number of entries is not asked for: the loop ends when GetParam fails or gives no entry.
  for (std::int32_t index = 0;; ++index) {
    Ovalith::CBasePtr<HVServices::IWideString> entry;
    if (connection->GetParam(kSearchFields, index, entry.Out()) != 0 || !entry) return false;
    // "first/a/b/c/d": after the first field, pairs of fields; the last runs to the end.
    std::vector<std::wstring> parts;
    const std::wstring text = entry->c_str();
    // Cuts the text at its slashes; what follows the last one becomes the final part. A text
    // without a slash gives a single part and so no pairs.
    std::size_t at = 0;
    for (std::size_t slash; (slash = text.find(L'/', at)) != std::wstring::npos; at = slash + 1)
      parts.push_back(text.substr(at, slash - at));
    parts.push_back(text.substr(at));
    // Starts after the first field and goes in twos. "A/1/B/0/C" gives the pairs (1, B) and (0,
    // C): "B" is found, "C" is not, since its pair does not hold "1". A last part without a
    // partner is passed over.
    for (std::size_t i = 1; i + 1 < parts.size(); i += 2) {
      if (parts[i] != L"1" || parts[i + 1] != fieldName) continue;
      Ovalith::CBasePtr<HVServices::IWideString> remote;
      if (connection->GetParam(kRemoteNames, index, remote.Out()) != 0 || !remote) return false;
      remoteName = remote->c_str();
      // A matching entry with an empty remote name counts as not found, and no later entry is
      // tried.
      return !remoteName.empty();
    }
  }
}

bool CImportController::make_query(std::int64_t, Refloom::IFilter* connection,
                                   const data_source& source, std::string& query) {
  Common::SearchSpec spec;
  for (const search_pair& pair : source.pairs) {
    Common::SearchTerm term;
    // Each term carries the same DOI and differs only in its field. If the connection has no such
    // field, the name stays empty, because the lookup clears it first, and the term is added all
    // the same.
    term.value = pf::utf8ToWideReplacing(m_currentDoi);
    (void)get_remote_field_name(connection, pair.fieldName, term.fieldName);
    term.fieldID = pair.fieldId;
    spec.terms.push_back(term);
  }
  query.clear();
  return spec.make_xml_query(query);
}

// The return value tells whether the source could be searched, result what came of it. True with a
// result of 0 covers a query that could not be made, no hit or several, and a single hit without
// record text.
bool CImportController::search_data_source(std::int64_t menuId, const data_source& source,
                                           const fs::path& path, std::int64_t duplicates, bool copy,
                                           std::int64_t& result) {
  result = 0;
  // The session ends with the search, whichever way it ends.
  struct Session {
    CImportController& owner;
    // Runs on each way out, also when open_connection failed, so close_connection has to cope with
    // a session that never began.
    ~Session() { owner.close_connection(); }
  } session{*this};
  try {
    Ovalith::CBasePtr<Refloom::IFilter> connection;
    if (!open_connection(source.name, connection) || !connection) return false;
    // Shown only for a single PDF: a folder import has its own progress, and a lookup without a
    // file shows none.
    HVServices::IProgress* progress =
        m_gatheredFiles.empty() && !path.empty() ? GetProgressService() : nullptr;
    std::string query;
    if (!make_query(menuId, connection.get(), source, query)) return true;
    // Emptied before the search, so that record text left by an earlier one is not taken for its
    // answer.
    m_remoteResult.clear();
    std::int32_t hits = 0;
    std::string records;
    if (!remote_search(connection.get(), source, query, progress, hits, records)) return false;
    // Only a single hit is the PDF's own reference.
    if (hits != 1) {
      // Three hits give 0, and _import_pdf goes on to the next DOI; -1 is passed on and makes it
      // stop.
      result = hits == -1 ? -1 : 0;
      return true;
    }
    if (records.empty()) return true;
    m_currentSource = path;
    m_copyCurrentSource = copy;
    result = import_xml(Refloom::ImportType::kRecordXml, records.c_str(), duplicates, progress,
                        pf::utf8ToWideReplacing(path.string()), copy);
    m_currentSource.clear();
    return true;
  } catch (...) {
    Common::LogCaught();
    // Cleared here too, since import_xml may have thrown before the line above was reached.
    m_currentSource.clear();
    return false;
  }
}

void CImportController::ReportUnreadable(bool autoImport) {
  // Works on copies, so that UnreadableFiles() and BadlyNamedFiles() still give the complete lists
  // after the report.
  std::vector<fs::path> files = m_unreadable;
  std::vector<fs::path> badlyNamed = m_badlyNamed;
  if (autoImport) {
    // insert tells whether the path was new, so one call both tests and records it; paths already
    // in the set drop out of this report.
    std::set<fs::path>& told = AutoImportUnreadableTold();
    for (std::vector<fs::path>* list : {&files, &badlyNamed})
      std::erase_if(*list, [&](const fs::path& file) { return !told.insert(file).second; });
  }
  // Those protected by a password or too large are told apart: what the user can do
  // about them differs.
  std::vector<fs::path> locked, large;
  // Moves paths out of files, so that each is named in one message only. As it takes them only
  // from there, a file already told is not brought back by m_protected or m_tooLarge.
  const auto setApart = [&](const std::vector<fs::path>& kind, std::vector<fs::path>& into) {
    std::erase_if(files, [&](const fs::path& file) {
      if (std::find(kind.begin(), kind.end(), file) == kind.end()) return false;
      into.push_back(file);
      return true;
    });
  };
  setApart(m_protected, locked);
  setApart(m_tooLarge, large);
  for (const auto& [id, list] : {std::pair{kPdfUnreadable, &files},
                                 {kPdfPasswordProtected, &locked},
                                 {kPdfTooLarge, &large},
                                 {kPdfNameNotText, &badlyNamed}}) {
    // One message for each kind that has files, with their paths on lines of their own in place of
    // %1.
    std::wstring text;
    if (list->empty() || !LoadString(id, text)) continue;
    std::wstring names;
    for (const fs::path& file : *list)
      names += L"\n" + pf::utf8ToWideReplacing(file.string());
    (void)replace_placeholder(L"%1", names, text);
    std::int32_t answer = 0;
    (void)DisplayError(text, answer, 1);
  }
}

std::int64_t CImportController::_do_pdf_autoimport() {
  // The trigger waits until this import is done, which is later when PDFs are read first.
  struct StTriggerPaused {
    // While true, any return or exception resets the trigger. It turns false only once the queued
    // work has taken over that duty.
    bool held = true;
    StTriggerPaused() { CPdfAutoImportTrigger::DisableTrigger(); }
    ~StTriggerPaused() {
      if (held) CPdfAutoImportTrigger::ResetTrigger();
    }
  } paused;
  try {
    if (m_autoImportReading) return 0;
    const std::wstring folderText(
        static_cast<const wchar_t*>(Common::Preferences::strPdfAutoImportFolder));
    const fs::path folder(pf::wideToUtf8Replacing(folderText));
    std::error_code ec;
    if (folderText.empty() || !fs::is_directory(folder, ec)) {
      // The error is shown once for a folder setting, not at every run; it comes again when a
      // different setting is found missing.
      if (LastMissingAutoImportFolder() != folderText) {
        LastMissingAutoImportFolder() = folderText;
        std::wstring text;
        if (LoadString(kAutoImportFolderError, text)) {
          (void)replace_placeholder(L"%1", folderText, text);
          std::int32_t answer = 0;
          (void)DisplayError(text, answer, 1);
        }
      }
      return 0;
    }
    // Something to import: a PDF that may be taken, or more than a few other entries.
    bool something = false;
    int others = 0;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (entry.is_regular_file(ec) && IsPdfFile(entry.path()) && MayTakeFile(entry.path())) {
        something = true;
        break;
      }
      // Counts entries that are not PDFs to take, subfolders among them. The 49th ends the probe
      // with a yes, and the full listing below then decides.
      if (++others > kContentProbeEntries) {
        something = true;
        break;
      }
    }
    if (!something) return 0;
    std::wstring subName;
    if (!LoadString(kAutoImportSubfolderName, subName)) return 0;
    const fs::path subfolder = folder / pf::wideToUtf8Replacing(subName);
    if (!fs::is_directory(subfolder, ec)) {
      // The new subfolder lies in the watched folder, so it is noted as the program's own change.
      if (::mkdir(subfolder.c_str(), 0755) == 0)
        pf::FolderWatcher::noteOwnChange(subfolder.string());
      // The folder's presence decides, not the answer of mkdir: one that something else made in
      // the meantime will do.
      if (!fs::is_directory(subfolder, ec)) {
        std::wstring text;
        if (LoadString(kAutoImportSubfolderError, text)) {
          (void)replace_placeholder(L"%2", pf::utf8ToWideReplacing(subfolder.string()), text);
          (void)replace_placeholder(L"%1", subName, text);
          std::int32_t answer = 0;
          (void)DisplayError(text, answer, 1);
        }
        return 0;
      }
    }
    // The PDFs are read on the global queue: a large or hostile one takes its time
    // there, and the main queue gets what was read.
    m_gatheredFiles.clear();
    // Subfolders are left out, so that files already moved into the imported subfolder are not
    // taken again.
    if (!GatherFiles(folder, false, nullptr)) return 0;
    std::vector<fs::path> files;
    for (const fs::path& file : m_gatheredFiles)
      if (MayTakeFile(file)) files.push_back(file);
    // Emptied again because Import gathers the folder anew later; until then a filled list would
    // make a single import go without its progress.
    m_gatheredFiles.clear();
    Refloom::IPdfFileService* pdfs = GetPdfFileService();
    if (files.empty() || !pdfs) return 0;
    // Lets the block on the main queue see whether the controller still exists. The work on the
    // global queue carries this along but does not use it.
    const std::weak_ptr<int> alive = m_alive;
    pf::dispatch::global().async([this, alive, pdfs, files = std::move(files)] {
      auto reads = std::make_shared<PdfReads>();
      for (const fs::path& file : files) {
        // An entry is made for a failed read too, so that _import_pdf can record the error; a file
        // without an entry is left for the next run.
        PdfRead& read = (*reads)[file];
        read.result = pdfs->GetDOIs(file.c_str(), read.dois.Out());
      }
      pf::dispatch::main().async([this, alive, reads] {
        if (alive.expired()) {
          // The controller is gone, but the trigger is not part of it and would otherwise stay
          // paused.
          CPdfAutoImportTrigger::ResetTrigger();
          return;
        }
        FinishPdfAutoImport(std::move(*reads));
      });
    });
    // Only the main queue answers, after this returns: the trigger stays paused till then.
    m_autoImportReading = true;
    // Comes after the queuing, so that an exception there still resets the trigger.
    paused.held = false;
    return 1;
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

// The import is enabled, writable and idle only if that still holds now, as any of it may have
// changed during the reading; otherwise the reads are dropped and the files stay for a later run.
void CImportController::FinishPdfAutoImport(PdfReads reads) {
  m_autoImportReading = false;
  // An import already under way (this block came in while it waited) goes on alone:
  // the trigger asks again later.
  if (m_importDepth == 0 && Common::Preferences::bPdfAutoImportEnabled &&
      !send_library_is_read_only()) {
    m_readAhead = std::move(reads);
    // From here on _import_pdf answers from the map instead of opening PDFs on the main queue.
    m_useReadAhead = true;
    try {
      ImportSpec spec;
      spec.importOption = Refloom::ImportType::kRecordXml;
      // The preference is read afresh: if the folder was changed during the reading, the PDFs of
      // the new one are not in the map and are passed over.
      spec.path = static_cast<const wchar_t*>(Common::Preferences::strPdfAutoImportFolder);
      spec.findFullTextAfterImport = false;
      m_autoImported = Import(spec, true);
    } catch (...) {
      Common::LogCaught();
      m_autoImported = 0;
    }
    // Reached after an exception as well. Left on, it would make later imports of a single PDF
    // look in the map and end with 0.
    m_useReadAhead = false;
    m_readAhead.clear();
  }
  // Makes up for the reset that _do_pdf_autoimport gave up, so it has to be reached whether or not
  // the import ran.
  CPdfAutoImportTrigger::ResetTrigger();
}

}  // namespace Controller
