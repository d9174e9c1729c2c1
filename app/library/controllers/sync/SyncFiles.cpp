#include "app/library/controllers/sync/SyncFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IString.h"
#include "HVServices/IWideStringImp.h"
#include "Refloom/IAttachmentSrcDataSink.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IImageCollection.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IPdfCollection.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/library/controllers/sync/SyncSession.h"
#include "app/sync/Sync/CGetRecordData.h"
#include "app/sync/Sync/OZWebSync.h"
#include "app/sync/Sync/SyncResults.h"
#include "pf/TextConversion.h"

namespace {

namespace fs = std::filesystem;
using Sync = Refloom::IDatabaseSync;
using RecordFiles = SyncFiles::RecordFiles;

// The data of one download, handed to the library. The file lies in the download folder
// under the resource's GUID; it goes when the sink does, whatever the library made of it.
class SyncDownloadSink : public Refloom::IAttachmentSrcDataSink {
 public:
  SyncDownloadSink(const std::string& fileName, std::wstring proposedName)
      : m_proposed(std::move(proposedName)) {
    const fs::path path = OZWebSync::DownloadPath(fileName);
    if (!path.empty()) m_path = pf::utf8ToWideReplacing(path.string());
  }
  ~SyncDownloadSink() {
    std::error_code ec;
    if (!m_path.empty()) fs::remove(fs::path(pf::wideToUtf8Replacing(m_path)), ec);
  }
  SyncDownloadSink(const SyncDownloadSink&) = delete;
  SyncDownloadSink& operator=(const SyncDownloadSink&) = delete;

  const wchar_t* ProposedName() noexcept override {
    return m_proposed.empty() ? nullptr : m_proposed.c_str();
  }
  bool SrcIsFile() noexcept override { return true; }
  const wchar_t* GetFilepath() noexcept override { return m_path.c_str(); }
  HVServices::HVResult GetBuffer(const void**, std::int64_t*) noexcept override { return 0; }

  fs::path Path() const { return fs::path(pf::wideToUtf8Replacing(m_path)); }
  bool HasFile() const {
    std::error_code ec;
    return !m_path.empty() && fs::is_regular_file(fs::symlink_status(Path(), ec));
  }

 private:
  std::wstring m_path;
  std::wstring m_proposed;
};

std::wstring filesFieldText(Refloom::IParsedRecord* record, HVServices::FieldID field) {
  Ovalith::CBasePtr<HVServices::IWideString> text;
  if (!record || record->GetFieldText(field, text.Out()) != 0 || !text) return {};
  return text->c_str();
}

// The links of a file field as the library lists them, each with the file it names.
class FilesLinkLister : public Refloom::IPdfCollection::IGetLinkInfoSink {
 public:
  explicit FilesLinkLister(RecordFiles& files) : m_files(files) {}
  bool WriteLinkInfo(const wchar_t*, const wchar_t*) noexcept override { return true; }
  bool WriteLinkInfoEx(const wchar_t*, const wchar_t* path, bool,
                       const wchar_t* text) noexcept override {
    m_files.links.emplace_back(text ? text : L"");
    m_files.paths.push_back(pf::wideToUtf8Replacing(path ? path : L""));
    return true;
  }

 private:
  RecordFiles& m_files;
};

bool filesIsRegular(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(fs::symlink_status(path, ec));
}

// The decimal text of a file's checksum, empty when it cannot be made.
std::string filesChecksum(HVServices::IFileService* service, const std::string& path) {
  std::uint32_t sum = 0;
  if (!service || service->GetFileChecksum(path.c_str(), &sum) != 0) return {};
  return std::to_string(sum);
}

// The local file is the server's file: same size and, when the server gives one, the
// same checksum.
bool filesSameAsServer(HVServices::IFileService* service, const std::string& path,
                       const std::wstring& size, const std::wstring& checksum) {
  std::error_code ec;
  if (!filesIsRegular(path)) return false;
  const auto bytes = fs::file_size(path, ec);
  if (ec || std::to_wstring(bytes) != size || checksum.empty()) return false;
  const std::string local = filesChecksum(service, path);
  return !local.empty() && pf::utf8ToWideReplacing(local) == checksum;
}

// Seconds since 1970 of a file's last change, 0 when it has none.
std::int64_t filesTimestamp(const std::string& path) {
  struct stat info {};
  if (!filesIsRegular(path) || ::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::int64_t>(info.st_mtime);
}

// A name the server gives a file, cut to its last part; empty when nothing usable is left,
// so that no name from the server ever picks a folder.
std::wstring filesPlainName(const std::wstring& name) {
  std::wstring plain = name;
  const std::size_t slash = plain.find_last_of(L"/\\");
  if (slash != std::wstring::npos) plain = plain.substr(slash + 1);
  if (plain == L"." || plain == L".." || plain.find(L'\0') != std::wstring::npos) plain.clear();
  return plain;
}

std::wstring filesJoined(const std::vector<std::wstring>& links) {
  std::wstring joined;
  for (const std::wstring& link : links) {
    if (!joined.empty()) joined += L'\r';
    joined += link;
  }
  return joined;
}

// The details of one resource download: whose it is, which, and the name it had.
void setResourceRequest(Transfer::ITransferDetails* details, const std::string& recordId,
                        const std::string& guid, const std::string& usn, const wchar_t* nameKey,
                        const std::wstring& name) {
  Transfer::ThrowOnError(details->SetInfo(Transfer::akOZRecID, recordId.c_str()));
  Transfer::ThrowOnError(details->SetInfo(Transfer::akGUID, guid.c_str()));
  if (!usn.empty())
    Transfer::ThrowOnError(details->SetInfo(Transfer::akUpdateSequenceNum, usn.c_str()));
  if (!name.empty()) Transfer::ThrowOnError(details->SetInfo(nameKey, name.c_str()));
}

// A downloaded resource as the bag gives it: the reference, the GUID, the USN and its name.
struct FilesDownload {
  std::string recordId, guid, usn;
  std::wstring name;
  FilesDownload(Transfer::ITransferDetails* d, const wchar_t* nameKey)
      : recordId(SyncResults::Text(d, Transfer::akOZRecID)),
        guid(SyncResults::Text(d, Transfer::akGUID)),
        usn(SyncResults::Text(d, Transfer::akUpdateSequenceNum)),
        name(SyncResults::Wide(d, nameKey)) {}
};

}  // namespace

// ---- the reference's files as the library holds them ----------------------------------------

bool SyncFiles::FilesOf(const std::string& recordId, RecordFiles& files) {
  files = RecordFiles();
  Refloom::IRecordParser* parser = GetRecordParser();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<Refloom::IParsedRecord> record;
  if (!parser || !extension || recordId.empty() ||
      !CLibraryCoreController::get_database(recordId, files.db) || !files.db ||
      parser->OpenRecord(files.db.get(), recordId.c_str(), record.Out()) != 0 || !record ||
      !m_library.RecordNumber(recordId, files.recnum))
    return false;
  files.recordId = recordId;
  const std::wstring links = filesFieldText(record.get(), HVServices::Fields::kFileAttachments);
  Ovalith::CBasePtr<Refloom::IPdfCollection> collection;
  if (!links.empty()) {
    if (extension->GetPdfCollection(files.db.get(), collection.Out()) != 0 || !collection)
      return false;
    FilesLinkLister lister(files);
    if (collection->ListLinks(links.c_str(), &lister, 1) != 0) return false;
  }
  files.figure = filesFieldText(record.get(), HVServices::Fields::kFigure);
  if (!files.figure.empty()) {
    Ovalith::CBasePtr<Refloom::IImageCollection> figures;
    Ovalith::CBasePtr<HVServices::IWideStringImp> path(
        HVServices::IWideStringImp::CreateInstance(L""));
    if (extension->GetImageCollection(files.db.get(), figures.Out()) == 0 && figures && path &&
        figures->KeyToPath(files.figure.c_str(), path.get()) == 0)
      files.figurePath = pf::wideToUtf8Replacing(path->str());
  }
  return true;
}

bool SyncFiles::Store(const RecordFiles& files) {
  Refloom::IRecordParser* parser = GetRecordParser();
  Ovalith::CBasePtr<Refloom::IParsedRecord> record;
  if (!parser || !files.db ||
      parser->OpenRecord(files.db.get(), files.recordId.c_str(), record.Out()) != 0 || !record)
    return false;
  const std::wstring links = filesJoined(files.links);
  Ovalith::CBasePtr<HVServices::IString> key;
  using HVServices::Fields;
  return record->BeginField(Fields::kFileAttachments) == 0 &&
         record->AddFieldText(Fields::kFileAttachments, links.c_str(), {}) == 0 &&
         record->EndField(Fields::kFileAttachments) == 0 &&
         record->BeginField(Fields::kFigure) == 0 &&
         record->AddFieldText(Fields::kFigure, files.figure.c_str(), {}) == 0 &&
         record->EndField(Fields::kFigure) == 0 && record->Save(0, key.Out()) == 0;
}

bool SyncFiles::IsAbsoluteLink(const std::wstring& link) {
  return link.rfind(L"file:", 0) == 0 || link.rfind(L"/", 0) == 0;
}

bool SyncFiles::attachmentItem(const RecordFiles& files, std::size_t index,
                               SyncLibrary::ItemPtr& tracked) {
  SyncLibrary::CursorPtr cursor;
  return index < files.links.size() &&
         m_library.ItemsOf(Sync::kItemFile, files.recnum, files.links[index], cursor) &&
         SyncLibrary::First(cursor, tracked);
}

bool SyncFiles::figureItem(const RecordFiles& files, SyncLibrary::ItemPtr& tracked) {
  SyncLibrary::CursorPtr cursor;
  return !files.figure.empty() && m_library.ItemsOf(Sync::kItemFigure, files.recnum, L"", cursor) &&
         SyncLibrary::First(cursor, tracked);
}

bool SyncFiles::attachmentOf(const std::string& guid, const RecordFiles& files,
                             std::size_t* index) {
  for (std::size_t i = 0; i < files.links.size(); ++i) {
    SyncLibrary::ItemPtr tracked;
    std::string held;
    if (attachmentItem(files, i, tracked) && SyncLibrary::Guid(tracked, held) && held == guid) {
      if (index) *index = i;
      return true;
    }
  }
  return false;
}

bool SyncFiles::unloadViewers(const std::string& recordId) {
  Controller::ParameterVector v{Controller::Wire::Word(recordId.c_str())};
  return m_library.Send(Controller::WindowMsg::kUnloadPdfViewers, &v) != 0;
}

void SyncFiles::reloadViewers(const std::string& recordId) {
  Controller::ParameterVector v{Controller::Wire::Word(recordId.c_str())};
  (void)m_library.Send(Controller::WindowMsg::kReloadPdfViewers, &v);
}

// ---- fetching the resources of a server reference -------------------------------------------

bool SyncFiles::FetchFigure(CGetRecordData& item, const std::string& recordId, bool checkOnly) {
  CSyncChunk::FigureMap figures;
  RecordFiles files;
  if (!item.GetFigureInfo(figures) || !FilesOf(recordId, files)) return false;
  for (const auto& [guid, entry] : figures) {
    if (guid.empty() || !shouldGetFigure(guid, entry, files)) continue;
    if (checkOnly) return true;
    setResourceRequest(m_session.Bag(), recordId, guid, entry.updateSequenceNum,
                       Transfer::kFigureName, entry.name);
    m_session.Call(OZWebSync::kGetFigureResourceData, [this](Transfer::ITransferDetails* d) {
      const FilesDownload download(d, Transfer::kFigureName);
      SyncLibrary::SyncPtr sync;
      RecordFiles stored;
      if (!m_library.Tracking(sync) || sync->SetApplyingServerChanges(true) != 0) return true;
      (void)(FilesOf(download.recordId, stored) &&
             addFigure(stored, download.guid, download.usn, download.name));
      (void)sync->SetApplyingServerChanges(false);
      // Also a stored figure leaves the item: a second look could not tell it from the
      // server's when the checksums are made differently, and would fetch it again.
      if (!m_session.chunks.empty()) m_session.chunks.front().ClearFigure(download.guid);
      return true;
    });
    return true;
  }
  return false;
}

bool SyncFiles::FetchFile(CGetRecordData& item, const std::string& recordId, bool checkOnly) {
  CSyncChunk::FileMap fileMap;
  RecordFiles files;
  if (!item.GetFileInfo(fileMap) || !FilesOf(recordId, files)) return false;
  for (const auto& [guid, entry] : fileMap) {
    if (!guid.empty() && shouldGetFile(guid, entry, files)) {
      if (checkOnly) return true;
      setResourceRequest(m_session.Bag(), recordId, guid, entry.updateSequenceNum,
                         Transfer::kFileName, entry.name);
      m_session.Call(OZWebSync::kGetFileResourceData, [this](Transfer::ITransferDetails* d) {
        const FilesDownload download(d, Transfer::kFileName);
        SyncLibrary::SyncPtr sync;
        RecordFiles stored;
        if (!m_library.Tracking(sync) || sync->SetApplyingServerChanges(true) != 0) return true;
        const bool released = unloadViewers(download.recordId);
        (void)(FilesOf(download.recordId, stored) &&
               addAttachment(stored, download.guid, download.usn, download.name));
        if (released) reloadViewers(download.recordId);
        (void)sync->SetApplyingServerChanges(false);
        if (!m_session.chunks.empty()) m_session.chunks.front().ClearFile(download.guid);
        return true;
      });
      return true;
    }
    if (!checkOnly) item.ClearFile(guid);
  }
  return false;
}

bool SyncFiles::serverIsNewer(std::int64_t changed, std::int64_t serverUpdated) const {
  const std::int64_t localAge = changed ? (m_session.startTime - changed) * 1000 : 0;
  const std::int64_t serverAge = m_session.ServerTime() - serverUpdated;
  return !(0 < localAge && localAge < serverAge);
}

bool SyncFiles::shouldGetFigure(const std::string& guid, const CSyncChunk::FigureItem& entry,
                                const RecordFiles& files) {
  SyncLibrary::ItemPtr tracked, local;
  if (m_library.GuidExists(guid, &tracked) && SyncLibrary::IsExpunged(tracked)) return false;
  std::string held;
  const bool mine = figureItem(files, local) && SyncLibrary::Guid(local, held) && held == guid;
  if (mine && filesSameAsServer(m_session.generalService.get(), files.figurePath, entry.size,
                                entry.checksum))
    return false;
  return serverIsNewer(mine ? filesTimestamp(files.figurePath) : 0, entry.updated);
}

bool SyncFiles::shouldGetFile(const std::string& guid, const CSyncChunk::FileItem& entry,
                              const RecordFiles& files) {
  SyncLibrary::ItemPtr tracked;
  if (m_library.GuidExists(guid, &tracked) && SyncLibrary::IsExpunged(tracked)) return false;
  std::size_t index = 0;
  const bool mine = attachmentOf(guid, files, &index);
  if (mine && filesSameAsServer(m_session.generalService.get(), files.paths[index], entry.size,
                                entry.checksum))
    return false;
  return serverIsNewer(mine ? filesTimestamp(files.paths[index]) : 0, entry.updated);
}

// ---- storing what was fetched ----------------------------------------------------------------

bool SyncFiles::setFigureInfo(const RecordFiles& files, const std::string& guid,
                              const std::string& usn) {
  SyncLibrary::ItemPtr tracked;
  std::uint64_t n = 0;
  (void)std::from_chars(usn.data(), usn.data() + usn.size(), n);
  return figureItem(files, tracked) && tracked->Set(guid.c_str(), &n, nullptr) == 0;
}

bool SyncFiles::setAttachmentInfo(const RecordFiles& files, std::size_t index,
                                  const std::string& guid, const std::string& usn) {
  SyncLibrary::ItemPtr tracked;
  std::uint64_t n = 0;
  (void)std::from_chars(usn.data(), usn.data() + usn.size(), n);
  return attachmentItem(files, index, tracked) && tracked->Set(guid.c_str(), &n, nullptr) == 0;
}

bool SyncFiles::addFigure(RecordFiles& files, const std::string& guid, const std::string& usn,
                          const std::wstring& name) {
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<Refloom::IImageCollection> figures;
  SyncDownloadSink sink(guid, name);
  if (!extension || extension->GetImageCollection(files.db.get(), figures.Out()) != 0 || !figures ||
      !sink.HasFile())
    return false;
  // The library names a figure after its file: the download goes under the server's name
  // (its last part only) into a private folder first.
  std::wstring plain = filesPlainName(name);
  if (plain.empty()) plain = L"Figure";
  std::error_code ec;
  const fs::path folder = sink.Path().parent_path() / (guid + ".figure");
  fs::remove_all(folder, ec);
  if (!fs::create_directory(folder, ec)) return false;
  const fs::path named = folder / pf::wideToUtf8Replacing(plain);
  fs::rename(sink.Path(), named, ec);
  Ovalith::CBasePtr<HVServices::IWideStringImp> key(
      HVServices::IWideStringImp::CreateInstance(L""));
  const bool captured = !ec && key &&
                        figures->CaptureImage(pf::utf8ToWideReplacing(named.string()).c_str(),
                                              key.get(), false) == 0 &&
                        !key->str().empty();
  fs::remove_all(folder, ec);
  if (!captured) return false;
  const std::wstring old = files.figure;
  files.figure = key->str();
  if (!Store(files)) {
    (void)figures->DeleteImage(files.figure.c_str(), false);
    files.figure = old;
    return false;
  }
  if (!old.empty() && old != files.figure) (void)figures->DeleteImage(old.c_str(), false);
  return setFigureInfo(files, guid, usn);
}

bool SyncFiles::replaceStoredFile(RecordFiles& files, std::size_t index, const std::string& path,
                                  const std::string& guid, const std::string& usn) {
  // The attachment keeps its link and name; only a stored file inside the library's data
  // folder is written over, never one a link reaches elsewhere.
  Ovalith::CBasePtr<HVServices::IWideString> folder;
  Ovalith::CBasePtr<HVServices::IString> library;
  const std::string target = index < files.paths.size() ? files.paths[index] : std::string();
  if (IsAbsoluteLink(files.links[index]) || target.empty() ||
      files.db->GetPath(library.Out()) != 0 || !library ||
      Common::GetDatabaseService()->GetDataFolder(library->c_str(), 0, folder.Out()) != 0 ||
      !folder)
    return false;
  std::error_code ec;
  const fs::path data = fs::weakly_canonical(pf::wideToUtf8Replacing(folder->c_str()), ec);
  const fs::path where = fs::weakly_canonical(target, ec);
  const auto rel = where.lexically_relative(data);
  if (ec || rel.empty() || *rel.begin() == ".." || !filesIsRegular(where.string())) return false;
  const fs::path staged = where.parent_path() / (where.filename().string() + ".sync-new");
  fs::remove(staged, ec);
  if (!fs::copy_file(path, staged, ec)) return false;
  fs::rename(staged, where, ec);
  if (ec) {
    fs::remove(staged, ec);
    return false;
  }
  return setAttachmentInfo(files, index, guid, usn);
}

bool SyncFiles::addAttachment(RecordFiles& files, const std::string& guid, const std::string& usn,
                              const std::wstring& name) {
  std::size_t index = 0;
  const bool found = attachmentOf(guid, files, &index);
  SyncDownloadSink sink(guid, found ? std::wstring() : filesPlainName(name));
  if (!sink.HasFile()) return false;
  if (found) return replaceStoredFile(files, index, sink.Path().string(), guid, usn);
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<Refloom::IPdfCollection> collection;
  if (!extension || extension->GetPdfCollection(files.db.get(), collection.Out()) != 0 ||
      !collection)
    return false;
  const std::wstring joined = filesJoined(files.links);
  Ovalith::CBasePtr<HVServices::IWideStringImp> value(
      HVServices::IWideStringImp::CreateInstance(joined.c_str()));
  bool added = false;
  if (!value ||
      collection->AddLink(&sink, true, nullptr, nullptr, value.get(), &added, nullptr) != 0 ||
      !added)
    return false;
  RecordFiles updated = files;
  updated.links.clear();
  updated.paths.clear();
  FilesLinkLister lister(updated);
  if (collection->ListLinks(value->str().c_str(), &lister, 1) != 0 ||
      updated.links.size() != files.links.size() + 1 || !Store(updated)) {
    (void)collection->DeleteUnreferenced(value->str().c_str(), joined.c_str(), false);
    return false;
  }
  files = updated;
  return setAttachmentInfo(files, files.links.size() - 1, guid, usn);
}

// ---- deletions and names from the server ----------------------------------------------------

bool SyncFiles::ExpungeFile(const SyncLibrary::ItemPtr& tracked) {
  std::uint64_t recnum = 0;
  std::wstring link;
  std::string recordId;
  RecordFiles files;
  if (SyncLibrary::ItemId(tracked, recnum, link) && m_library.RecordKey(recnum, recordId) &&
      FilesOf(recordId, files)) {
    const auto at = std::find(files.links.begin(), files.links.end(), link);
    Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
    Ovalith::CBasePtr<Refloom::IPdfCollection> collection;
    if (at != files.links.end() && extension &&
        extension->GetPdfCollection(files.db.get(), collection.Out()) == 0 && collection) {
      const std::wstring removed = *at;
      files.links.erase(at);
      const std::wstring kept = filesJoined(files.links);
      // Only a stored file goes with its link; the library deletes nothing outside its data
      // folder.
      if (Store(files)) (void)collection->DeleteUnreferenced(removed.c_str(), kept.c_str(), false);
    }
  }
  return tracked && tracked->Remove() == 0;
}

bool SyncFiles::ExpungeFigure(const SyncLibrary::ItemPtr& tracked) {
  std::string recordId;
  RecordFiles files;
  if (m_library.RecordKeyOf(tracked, recordId) && FilesOf(recordId, files) &&
      !files.figure.empty()) {
    const std::wstring old = files.figure;
    files.figure.clear();
    Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
    Ovalith::CBasePtr<Refloom::IImageCollection> figures;
    if (Store(files) && extension &&
        extension->GetImageCollection(files.db.get(), figures.Out()) == 0 && figures)
      (void)figures->DeleteImage(old.c_str(), false);
  }
  return tracked && tracked->Remove() == 0;
}

bool SyncFiles::Rename(const CGetRecordData& item) {
  std::string guid, recordId;
  SyncLibrary::ItemPtr tracked;
  CSyncChunk::FileMap fileMap;
  RecordFiles files;
  if (!item.GetGuid(guid) || !m_library.GuidExists(guid, &tracked) ||
      !m_library.RecordKeyOf(tracked, recordId) || !item.GetFileInfo(fileMap) ||
      !FilesOf(recordId, files))
    return false;
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  bool result = false;
  const bool released = unloadViewers(files.recordId);
  for (const auto& [fileGuid, entry] : fileMap) {
    std::size_t index = 0;
    const std::wstring name = filesPlainName(entry.name);
    if (name.empty() || !attachmentOf(fileGuid, files, &index) ||
        IsAbsoluteLink(files.links[index]))
      continue;
    const std::wstring& link = files.links[index];
    const std::size_t slash = link.find_last_of(L'/');
    if (slash != std::wstring::npos && link.substr(slash + 1) == name) continue;
    SyncLibrary::ItemPtr fileItem;
    if (!extension || !attachmentItem(files, index, fileItem)) continue;
    const std::uint64_t usn = SyncLibrary::Usn(fileItem);
    if (extension->RenameAttachment(files.db.get(), files.recordId.c_str(),
                                    static_cast<std::int32_t>(index), name.c_str()) != 0)
      continue;
    RecordFiles renamed;
    if (!FilesOf(files.recordId, renamed) || renamed.links.size() != files.links.size()) continue;
    (void)fileItem->Remove();
    result = setAttachmentInfo(renamed, index, fileGuid, std::to_string(usn));
    files = renamed;
  }
  if (released) reloadViewers(files.recordId);
  return result;
}

// ---- sending new and changed files and figures ------------------------------------------------

bool SyncFiles::SendPending() {
  // The references that wait are read once and walked a call at a time; at the end of the
  // list they are read again, so that one made to wait meanwhile is not missed, and the step
  // ends when a fresh list has nothing to send.
  for (bool fresh = false; !fresh;) {
    if (!m_pending) {
      m_pendingAt = 0;
      if (!m_library.Items(SyncLibrary::kItemsResourcePending, Sync::kItemReference, m_pending)) {
        m_pending = nullptr;
        return false;
      }
      fresh = true;
    }
    // The references passed over leave the list in one change.
    const bool sent = m_library.WriteTracking([&] {
      for (; m_pendingAt < m_pending->GetCount(); ++m_pendingAt) {
        SyncLibrary::ItemPtr item;
        if (m_pending->MoveTo(m_pendingAt) != 0 || m_pending->GetItem(item.Out()) != 0) break;
        std::string guid, recordId;
        if (SyncLibrary::Guid(item, guid) && m_library.RecordKeyOf(item, recordId)) {
          Transfer::ThrowOnError(m_session.Bag()->SetInfo(Transfer::akReferenceGUID, guid.c_str()));
          // The reference is met again at the next call, for its next file.
          if (sendAttachments(recordId) || sendFigure(recordId)) return true;
        }
        (void)item->ClearStatus(Sync::kStatusResourcePending);
      }
      return false;
    });
    if (sent) return true;
    m_pending = nullptr;
  }
  return false;
}

bool SyncFiles::sendAttachments(const std::string& recordId) {
  RecordFiles files;
  if (!FilesOf(recordId, files)) return false;
  for (std::size_t i = 0; i < files.links.size(); ++i) {
    if (IsAbsoluteLink(files.links[i])) continue;
    SyncLibrary::ItemPtr tracked;
    std::string guid;
    if (!attachmentItem(files, i, tracked)) continue;
    if (SyncLibrary::Guid(tracked, guid)) {
      if (SyncLibrary::IsChanged(tracked) && uploadFile(files, i, &guid)) return true;
    } else if (uploadFile(files, i, nullptr)) {
      return true;
    }
  }
  return false;
}

bool SyncFiles::sendFigure(const std::string& recordId) {
  RecordFiles files;
  SyncLibrary::ItemPtr tracked;
  std::string guid;
  if (!FilesOf(recordId, files) || !figureItem(files, tracked)) return false;
  if (SyncLibrary::Guid(tracked, guid))
    return SyncLibrary::IsChanged(tracked) && uploadFigure(files, &guid);
  return !files.figurePath.empty() && uploadFigure(files, nullptr);
}

bool SyncFiles::SendChangedFile(const SyncLibrary::ItemPtr& tracked) {
  std::uint64_t recnum = 0;
  std::wstring link;
  std::string guid, referenceGuid, recordId;
  RecordFiles files;
  if (!SyncLibrary::ItemId(tracked, recnum, link) || !SyncLibrary::Guid(tracked, guid) ||
      !m_library.RecordKey(recnum, recordId) || !FilesOf(recordId, files) ||
      !m_library.GuidOfRecnum(recnum, referenceGuid))
    return false;
  std::size_t index = 0;
  if (!attachmentOf(guid, files, &index) || IsAbsoluteLink(files.links[index])) return false;
  Transfer::ThrowOnError(
      m_session.Bag()->SetInfo(Transfer::akReferenceGUID, referenceGuid.c_str()));
  return uploadFile(files, index, &guid);
}

bool SyncFiles::SendChangedFigure(const SyncLibrary::ItemPtr& tracked) {
  std::uint64_t recnum = 0;
  std::wstring id2;
  std::string guid, referenceGuid, recordId;
  RecordFiles files;
  if (!SyncLibrary::ItemId(tracked, recnum, id2) || !m_library.RecordKey(recnum, recordId) ||
      !FilesOf(recordId, files) || !m_library.GuidOfRecnum(recnum, referenceGuid))
    return false;
  Transfer::ThrowOnError(
      m_session.Bag()->SetInfo(Transfer::akReferenceGUID, referenceGuid.c_str()));
  return SyncLibrary::Guid(tracked, guid) && uploadFigure(files, &guid);
}

bool SyncFiles::uploadFile(const RecordFiles& files, std::size_t index, const std::string* guid) {
  if (index >= files.paths.size() || !filesIsRegular(files.paths[index])) return false;
  const std::string& path = files.paths[index];
  Transfer::ITransferDetails* bag = m_session.Bag();
  Transfer::ThrowOnError(bag->SetInfo(
      Transfer::kFileName, pf::utf8ToWideReplacing(fs::path(path).filename().string()).c_str()));
  Transfer::ThrowOnError(bag->SetInfo(Transfer::kFileData, pf::utf8ToWideReplacing(path).c_str()));
  if (guid) Transfer::ThrowOnError(bag->SetInfo(Transfer::akGUID, guid->c_str()));
  Transfer::ThrowOnError(bag->SetInfo(Transfer::akOZRecID, files.recordId.c_str()));
  if (!guid)
    Transfer::ThrowOnError(bag->SetInfo(Transfer::kStartIndex, static_cast<std::int64_t>(index)));
  const bool made = guid == nullptr;
  SyncResults::ForgetStored(bag);
  m_session.Call(made ? OZWebSync::kCreateFileResource : OZWebSync::kUpdateFileResource,
                 [this, made](Transfer::ITransferDetails* d) {
                   SyncResults::Stored stored;
                   if (!SyncResults::ReadStored(d, Transfer::akOZRecID, made, stored)) return false;
                   std::int64_t start = 0;
                   (void)d->GetInfo(Transfer::kStartIndex, start);
                   (void)m_library.WriteTracking([&] {
                     onFileUploaded(stored.id, stored.guid, stored.usn, start, made);
                     return true;
                   });
                   return true;
                 });
  return true;
}

bool SyncFiles::uploadFigure(const RecordFiles& files, const std::string* guid) {
  if (!filesIsRegular(files.figurePath)) return false;
  Transfer::ITransferDetails* bag = m_session.Bag();
  Transfer::ThrowOnError(bag->SetInfo(
      Transfer::kFigureName,
      pf::utf8ToWideReplacing(fs::path(files.figurePath).filename().string()).c_str()));
  Transfer::ThrowOnError(
      bag->SetInfo(Transfer::kFileData, pf::utf8ToWideReplacing(files.figurePath).c_str()));
  if (guid) Transfer::ThrowOnError(bag->SetInfo(Transfer::akGUID, guid->c_str()));
  Transfer::ThrowOnError(bag->SetInfo(Transfer::akOZRecID, files.recordId.c_str()));
  const bool made = guid == nullptr;
  SyncResults::ForgetStored(bag);
  m_session.Call(made ? OZWebSync::kCreateFigureResource : OZWebSync::kUpdateFigureResource,
                 [this, made](Transfer::ITransferDetails* d) {
                   SyncResults::Stored stored;
                   if (!SyncResults::ReadStored(d, Transfer::akOZRecID, made, stored)) return false;
                   (void)m_library.WriteTracking([&] {
                     onFigureUploaded(stored.id, stored.guid, stored.usn, made);
                     return true;
                   });
                   return true;
                 });
  return true;
}

void SyncFiles::onFileUploaded(const std::string& recordId, const std::string& guid,
                               const std::string& usn, std::int64_t index, bool made) {
  RecordFiles files;
  if (made) {
    if (index >= 0 && FilesOf(recordId, files))
      (void)setAttachmentInfo(files, static_cast<std::size_t>(index), guid, usn);
    return;
  }
  std::size_t at = 0;
  if (FilesOf(recordId, files) && attachmentOf(guid, files, &at) &&
      setAttachmentInfo(files, at, guid, usn))
    (void)m_library.ClearTrackedActions(guid);
}

void SyncFiles::onFigureUploaded(const std::string& recordId, const std::string& guid,
                                 const std::string& usn, bool made) {
  RecordFiles files;
  if (FilesOf(recordId, files) && setFigureInfo(files, guid, usn) && !made)
    (void)m_library.ClearTrackedActions(guid);
}
