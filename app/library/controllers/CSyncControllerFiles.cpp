// Files, figures and comments of references on the wire: which server resources to
// fetch and how they are stored, local resources deleted on the server, and uploads of
// new and changed attachments and figures. A file or figure of a reference is tracked
// by its local identity: the record number, and for a file its link.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
#include "app/core/Records/OZRecordCommentsHelper.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CSyncController.h"
#include "app/sync/Sync/CSyncTask.h"
#include "app/sync/Sync/OZWebSync.h"
#include "pf/TextConversion.h"

namespace fs = std::filesystem;
using Sync = Refloom::IDatabaseSync;

// The data of one download, handed to the library. The file lies in the download folder
// under the resource's GUID; it goes when the sink does, whatever the library made of it.
class IAttachmentSrcDataSinkImp : public Refloom::IAttachmentSrcDataSink {
 public:
  // An empty download path leaves m_path empty. HasFile() then answers false and the destructor
  // has nothing to remove, so callers test HasFile() before they use the sink.
  IAttachmentSrcDataSinkImp(const std::string& fileName, std::wstring proposedName)
      : m_proposed(std::move(proposedName)) {
    const fs::path path = OZWebSync::DownloadPath(fileName);
    if (!path.empty()) m_path = pf::utf8ToWideReplacing(path.string());
  }
  ~IAttachmentSrcDataSinkImp() {
    std::error_code ec;
    if (!m_path.empty()) fs::remove(fs::path(pf::wideToUtf8Replacing(m_path)), ec);
  }
  // A copy would remove the same download a second time, or while the other sink still needs it,
  // so there is one owner per file.
  IAttachmentSrcDataSinkImp(const IAttachmentSrcDataSinkImp&) = delete;
  IAttachmentSrcDataSinkImp& operator=(const IAttachmentSrcDataSinkImp&) = delete;

  // An empty proposed name is given as null, not as empty text. _add_attachment uses this when it
  // writes over a file that keeps its own name.
  const wchar_t* ProposedName() noexcept override {
    return m_proposed.empty() ? nullptr : m_proposed.c_str();
  }
  bool SrcIsFile() noexcept override { return true; }
  const wchar_t* GetFilepath() noexcept override { return m_path.c_str(); }
  // The data is offered as a file, so this succeeds without touching its two outputs. A caller has
  // to ask SrcIsFile() first and then read GetFilepath().
  HVServices::HVResult GetBuffer(const void**, std::int64_t*) noexcept override { return 0; }

  fs::path Path() const { return fs::path(pf::wideToUtf8Replacing(m_path)); }
  // The status is taken without following links, so a symbolic link under the download's name does
  // not count as a file, and neither does a folder or a missing path.
  bool HasFile() const {
    std::error_code ec;
    return !m_path.empty() && fs::is_regular_file(fs::symlink_status(Path(), ec));
  }

 private:
  std::wstring m_path;
  std::wstring m_proposed;
};

namespace {

// Reads the leading digits of a USN. "57" gives 57 and "57x" also gives 57, while empty text, text
// without leading digits and a number too large for 64 bits all leave the 0 set here.
std::uint64_t filesUnsigned(const std::string& text) {
  std::uint64_t value = 0;
  (void)std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Gives empty text for a null record, a failed read and an empty field alike, so the result does
// not tell these cases apart.
std::wstring filesFieldText(Refloom::IParsedRecord* record, HVServices::FieldID field) {
  Ovalith::CBasePtr<HVServices::IWideString> text;
  if (!record || record->GetFieldText(field, text.Out()) != 0 || !text) return {};
  return text->c_str();
}

// The links of a file field as the library lists them, each with the file it names.
class FilesLinkLister : public Refloom::IPdfCollection::IGetLinkInfoSink {
 public:
  // The lister appends to the caller's lists and does not clear them. Callers hand it lists that
  // are already empty and keep the RecordFiles alive while ListLinks runs.
  explicit FilesLinkLister(CSyncController::RecordFiles& files) : m_files(files) {}
  bool WriteLinkInfo(const wchar_t*, const wchar_t*) noexcept override { return true; }
  bool WriteLinkInfoEx(const wchar_t*, const wchar_t* path, bool,
                       const wchar_t* text) noexcept override {
    // One entry goes into both lists on each call, with empty text in place of null, so links[i]
    // and paths[i] describe the same attachment. The rest of the code uses one index for both.
    m_files.links.emplace_back(text ? text : L"");
    m_files.paths.push_back(pf::wideToUtf8Replacing(path ? path : L""));
    return true;
  }

 private:
  CSyncController::RecordFiles& m_files;
};

// A symbolic link is judged as itself and not by its target, so it is neither compared with the
// server's file nor uploaded nor written over.
bool filesIsRegular(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(fs::symlink_status(path, ec));
}

// The decimal text of a file's checksum, empty when it cannot be made.
std::string filesChecksum(HVServices::IFileService* service, const std::string& path) {
  std::uint32_t sum = 0;
  // A null service or a failed checksum gives empty text, which filesSameAsServer treats as
  // different, so that doubt leads on to the comparison by time.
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
  // The cheap size test comes before the checksum, which has to read the file. A missing checksum
  // from the server also ends here with false, even when the sizes agree, and the timestamps then
  // decide.
  if (ec || std::to_wstring(bytes) != size || checksum.empty()) return false;
  const std::string local = filesChecksum(service, path);
  return !local.empty() && pf::utf8ToWideReplacing(local) == checksum;
}

// Seconds since 1970 of a file's last change, 0 when it has none.
std::int64_t filesTimestamp(const std::string& path) {
  struct stat info {};
  // The regular-file test comes first because stat follows symbolic links. The 0 returned here is
  // read by the callers as "no local copy to protect".
  if (!filesIsRegular(path) || ::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::int64_t>(info.st_mtime);
}

// Download unless the local copy changed after the server's (both ages in milliseconds).
bool filesServerIsNewer(std::int64_t localAge, std::int64_t serverAge) {
  // A smaller age means a later change. A local age of 10000 against a server age of 60000 keeps
  // the local copy; 60000 against 10000 downloads. Equal ages download too, and so does a local
  // age of 0 or less, which stands for no known local change.
  return !(0 < localAge && localAge < serverAge);
}

// A name the server gives a file, cut to its last part; empty when nothing usable is left,
// so that no name from the server ever picks a folder.
std::wstring filesPlainName(const std::wstring& name) {
  std::wstring plain = name;
  // Both kinds of slash count as separators on every platform: "a/b\c.pdf" becomes "c.pdf", and
  // "folder/" becomes empty because nothing follows the slash.
  const std::size_t slash = plain.find_last_of(L"/\\");
  if (slash != std::wstring::npos) plain = plain.substr(slash + 1);
  if (plain == L"." || plain == L".." || plain.find(L'\0') != std::wstring::npos) plain.clear();
  return plain;
}

// The details of one resource download: whose it is, which, and the name it had.
void setResourceRequest(Transfer::ITransferDetails* details, const std::string& recordId,
                        const std::string& guid, const std::string& usn, const wchar_t* nameKey,
                        const std::wstring& name) {
  Transfer::ThrowOnError(details->SetInfo(Transfer::akOZRecID, recordId.c_str()));
  Transfer::ThrowOnError(details->SetInfo(Transfer::akGUID, guid.c_str()));
  // An empty USN or name is not set at all. The name goes under the key the caller chose, since
  // figures and files use different ones.
  if (!usn.empty())
    Transfer::ThrowOnError(details->SetInfo(Transfer::akUpdateSequenceNum, usn.c_str()));
  if (!name.empty()) Transfer::ThrowOnError(details->SetInfo(nameKey, name.c_str()));
}

}  // namespace

// ---- the reference's files as the library holds them --------------------------------------

bool CSyncController::_get_record_files(const std::string& recordId, RecordFiles& files) {
  // Starts from an empty RecordFiles so that nothing of an earlier record survives. After success,
  // db, recnum and recordId are filled, links and paths run in parallel, and the figure's key and
  // path are set if the record has a figure. _store_record_files relies on a RecordFiles loaded
  // this way.
  files = RecordFiles();
  Refloom::IRecordParser* parser = GetRecordParser();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<Refloom::IParsedRecord> record;
  if (!parser || !extension || recordId.empty() || !get_database(recordId, files.db) || !files.db ||
      parser->OpenRecord(files.db.get(), recordId.c_str(), record.Out()) != 0 || !record ||
      !_get_record_number(recordId, files.recnum))
    return false;
  files.recordId = recordId;
  const std::wstring links = filesFieldText(record.get(), HVServices::Fields::kFileAttachments);
  Ovalith::CBasePtr<Refloom::IPdfCollection> collection;
  // A record without attachments needs no collection and still succeeds. When there are links,
  // failing to list them fails the whole call, because a partial list written back later would
  // drop attachments from the record.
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
    // A figure whose path cannot be found is not an error. The key stays in files.figure and
    // figurePath stays empty, which the file checks further on take as no file.
    if (extension->GetImageCollection(files.db.get(), figures.Out()) == 0 && figures && path &&
        figures->KeyToPath(files.figure.c_str(), path.get()) == 0)
      files.figurePath = pf::wideToUtf8Replacing(path->str());
  }
  return true;
}

// Writes both fields from the RecordFiles, even when just one of them was changed. The caller must
// therefore have loaded the other one with _get_record_files, or it would be overwritten with
// empty text.
bool CSyncController::_store_record_files(const RecordFiles& files) {
  Refloom::IRecordParser* parser = GetRecordParser();
  Ovalith::CBasePtr<Refloom::IParsedRecord> record;
  if (!parser || !files.db ||
      parser->OpenRecord(files.db.get(), files.recordId.c_str(), record.Out()) != 0 || !record)
    return false;
  // The links are joined with a carriage return between them and none at the end: "a" and "b"
  // become "a\rb", and no links give empty text, which empties the field.
  std::wstring links;
  for (const std::wstring& link : files.links) {
    if (!links.empty()) links += L'\r';
    links += link;
  }
  Ovalith::CBasePtr<HVServices::IString> key;
  using HVServices::Fields;
  // The chain stops at the first step that fails, and Save stands last, so a record with just one
  // of the two fields rewritten is not saved from here.
  return record->BeginField(Fields::kFileAttachments) == 0 &&
         record->AddFieldText(Fields::kFileAttachments, links.c_str(), {}) == 0 &&
         record->EndField(Fields::kFileAttachments) == 0 &&
         record->BeginField(Fields::kFigure) == 0 &&
         record->AddFieldText(Fields::kFigure, files.figure.c_str(), {}) == 0 &&
         record->EndField(Fields::kFigure) == 0 && record->Save(0, key.Out()) == 0;
}

bool CSyncController::_is_absolute_link(const std::wstring& link) {
  return link.rfind(L"file:", 0) == 0 || link.rfind(L"/", 0) == 0;
}

// False for an index past the end and also for an attachment whose link the library listed without
// a path. In the second case path has already been emptied.
bool CSyncController::_get_file_path(const RecordFiles& files, std::size_t index,
                                     std::string& path) {
  if (index >= files.paths.size()) return false;
  path = files.paths[index];
  return !path.empty();
}

// The link text is part of the identity, so after a rename the item has to be looked up under the
// new link. The index is checked first, which lets callers pass one that came from outside.
bool CSyncController::_get_attachment_item(const RecordFiles& files, std::size_t index,
                                           ItemPtr& tracked) {
  CursorPtr cursor;
  return index < files.links.size() &&
         _get_sync_items(Sync::kItemFile, files.recnum, files.links[index], cursor) &&
         cursor->MoveTo(0) == 0 && cursor->GetItem(tracked.Out()) == 0 && tracked;
}

// A figure is looked up by the record number with an empty second part, so the item does not say
// which image it stands for. Replacing the image keeps the same identity.
bool CSyncController::_get_figure_item(const RecordFiles& files, ItemPtr& tracked) {
  CursorPtr cursor;
  return !files.figure.empty() && _get_sync_items(Sync::kItemFigure, files.recnum, L"", cursor) &&
         cursor->MoveTo(0) == 0 && cursor->GetItem(tracked.Out()) == 0 && tracked;
}

// Looks for the GUID among the attachments of this one record, with a tracking lookup for each
// link until one matches. The index is written on a match only, and may be null when the caller
// just wants the answer.
bool CSyncController::_guid_exists(const std::string& guid, const RecordFiles& files,
                                   std::size_t* index) {
  for (std::size_t i = 0; i < files.links.size(); ++i) {
    ItemPtr tracked;
    std::string held;
    if (_get_attachment_item(files, i, tracked) && _get_guid(tracked, held) && held == guid) {
      if (index) *index = i;
      return true;
    }
  }
  return false;
}

// The result tells whether the message was answered with something other than zero. Callers use it
// to decide whether a reload has to follow.
bool CSyncController::send_unload_pdf_viewers(const std::string& recordId) {
  Controller::ParameterVector v{Controller::Wire::Word(recordId.c_str())};
  return send(kUnloadPdfViewers, &v) != 0;
}

bool CSyncController::send_reload_pdf_viewers(const std::string& recordId) {
  Controller::ParameterVector v{Controller::Wire::Word(recordId.c_str())};
  return send(kReloadPdfViewers, &v) != 0;
}

// ---- fetching the resources of a server reference -----------------------------------------

bool CSyncController::_get_resource_data(bool checkOnly) {
  // Each call works on the front of the queue and starts at most one download. True means that a
  // request was started, or would be when checkOnly is set. False can mean an empty queue or a
  // front item just finished, so it does not say that the queue is exhausted.
  if (m_chunks.empty()) return false;
  CGetRecordData& front = m_chunks.front();
  std::string guid, recordId;
  ItemPtr tracked;
  std::uint64_t recnum = 0;
  std::wstring id2;
  DatabasePtr db;
  Ovalith::CBasePtr<HVServices::IString> key;
  // The item must be a reference that is already tracked and whose record can be found in the
  // user's database, because its resources are stored into that record. One that fails is dropped
  // from the queue, unless this is a check.
  const bool qualifies = front.GetType() == kChunkReference && front.GetGuid(guid) &&
                         _guid_exists(guid, &tracked) && get_item_id(tracked, recnum, id2) &&
                         send_get_user_database(db) &&
                         db->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out()) == 0 && key;
  if (!qualifies) {
    if (!checkOnly) m_chunks.pop_front();
    return false;
  }
  recordId = key->c_str();
  // A check leaves the queued item as it is.
  CGetRecordData copy;
  // Both branches name an existing object, so item refers either to the local copy or to the
  // queue's own front. Clearing entries through it then changes the queue in a real pass.
  CGetRecordData& item = checkOnly ? (copy = front) : front;
  // The order is comments, figure, files, and the first that starts a request ends the call. Its
  // completion takes the entry out of the front item, so the next call moves on to the next
  // resource.
  if (_get_comments(item, recordId, checkOnly) ||
      _get_figure_resource_data(item, recordId, checkOnly) ||
      _get_file_resource_data(item, recordId, checkOnly))
    return true;
  if (checkOnly) return false;
  // Reached only when no comment, figure or file is left to fetch. The USN and the count are
  // therefore not updated while a download of this reference is still outstanding.
  if (m_pReceivedRecords) (void)m_pReceivedRecords->AddRecordKey(recordId.c_str());
  (void)_set_reference_usn(item, tracked);
  _update_client_count(item);
  // The pop comes last because item refers to the front element and is invalid afterwards.
  m_chunks.pop_front();
  return false;
}

// Requests the first comment worth fetching. The ones before it that need no fetch are cleared
// from the item on the way, so a later pass does not weigh them again.
bool CSyncController::_get_comments(CGetRecordData& item, const std::string& recordId,
                                    bool checkOnly) {
  CSyncChunk::CommentMap comments;
  if (!item.GetCommentInfo(comments)) return false;
  for (const auto& [guid, entry] : comments) {
    if (!guid.empty() && _should_get_comment(guid, entry)) {
      if (checkOnly) return true;
      // The entry is kept in a member because the details carry only a pointer to it, and because
      // OnGetCommentsComplete builds the library's comment from it after this method has returned.
      // A local copy would be gone by then.
      m_commentItem = entry;
      Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akOZRecID, recordId.c_str()));
      Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akGUID, guid.c_str()));
      Transfer::ThrowOnError(
          m_pDetails->SetInfo(Transfer::kComment, static_cast<void*>(&m_commentItem)));
      m_pSyncTask->DoGetComments(m_pDetails.get());
      return true;
    }
    if (!checkOnly) item.ClearComment(guid);
  }
  return false;
}

// Requests the first figure that should be fetched. Entries that are passed over stay in the item;
// a fetched one is taken out by OnGetFigureResourceDataComplete.
bool CSyncController::_get_figure_resource_data(CGetRecordData& item, const std::string& recordId,
                                                bool checkOnly) {
  CSyncChunk::FigureMap figures;
  RecordFiles files;
  // The map is asked for first, so a reference that came without figures does not cost the opening
  // of its record.
  if (!item.GetFigureInfo(figures) || !_get_record_files(recordId, files)) return false;
  for (const auto& [guid, entry] : figures) {
    if (guid.empty() || !_should_get_figure(guid, entry, files)) continue;
    if (checkOnly) return true;
    setResourceRequest(m_pDetails.get(), recordId, guid, entry.updateSequenceNum,
                       Transfer::kFigureName, entry.name);
    m_pSyncTask->DoGetFigureResourceData(m_pDetails.get());
    return true;
  }
  return false;
}

// Works like the comment pass: entries that need no download are cleared on the way and the first
// one that does is requested. The record's files are read once and serve every comparison in the
// loop.
bool CSyncController::_get_file_resource_data(CGetRecordData& item, const std::string& recordId,
                                              bool checkOnly) {
  CSyncChunk::FileMap fileMap;
  RecordFiles files;
  if (!item.GetFileInfo(fileMap) || !_get_record_files(recordId, files)) return false;
  for (const auto& [guid, entry] : fileMap) {
    if (!guid.empty() && _should_get_file(guid, entry, files)) {
      if (checkOnly) return true;
      setResourceRequest(m_pDetails.get(), recordId, guid, entry.updateSequenceNum,
                         Transfer::kFileName, entry.name);
      m_pSyncTask->DoGetFileResourceData(m_pDetails.get());
      return true;
    }
    if (!checkOnly) item.ClearFile(guid);
  }
  return false;
}

// Decides in a fixed order. The same USN means nothing new, and a comment marked as expunged here
// is not brought back. One without local changes takes the server's text, and only a comment
// changed on both sides, or one not tracked, is decided by time.
bool CSyncController::_should_get_comment(const std::string& guid,
                                          const CSyncChunk::CommentItem& entry) {
  ItemPtr tracked;
  if (_guid_exists(guid, &tracked)) {
    // The numbers are compared as text, so the server's USN has to be in plain decimal form to
    // match.
    if (std::to_string(_get_usn(tracked)) == entry.updateSequenceNum) return false;
    if (_is_expunged(tracked)) return false;
    // Changed on the server only: the server's text is the one.
    if (!_is_changed(tracked)) return true;
  }
  return _should_get_comment_by_timestamp(guid, entry);
}

bool CSyncController::_should_get_comment_by_timestamp(const std::string& guid,
                                                       const CSyncChunk::CommentItem& entry) {
  OZRecordComment comment;
  // The library's times are in seconds, so the difference is multiplied by 1000 to match the
  // server's. With a sync start of 1000 and a change at 940, the local age is 60000. A comment
  // that does not exist here gets age 0, which leads to a download.
  const std::int64_t localAge =
      _guid_exists(guid, comment)
          ? (m_syncStartTime - static_cast<std::int64_t>(comment.modified)) * 1000
          : 0;
  // Ages are compared and not dates. Each side is measured against its own current time, so a
  // difference between the two clocks does not decide who is newer.
  return filesServerIsNewer(localAge, _get_server_current_timestamp() - entry.updated);
}

// A figure marked as expunged here is not fetched again. Otherwise the download is spared when the
// record's present figure carries this GUID and its file matches in size and checksum; in the
// remaining cases the timestamps decide.
bool CSyncController::_should_get_figure(const std::string& guid,
                                         const CSyncChunk::FigureItem& entry,
                                         const RecordFiles& files) {
  ItemPtr tracked, local;
  if (_guid_exists(guid, &tracked) && _is_expunged(tracked)) return false;
  std::string held;
  if (_get_figure_item(files, local) && _get_guid(local, held) && held == guid &&
      filesSameAsServer(m_pGeneralService.get(), files.figurePath, entry.size, entry.checksum))
    return false;
  return _should_get_figure_by_timestamp(guid, entry, files);
}

bool CSyncController::_should_get_figure_by_timestamp(const std::string& guid,
                                                      const CSyncChunk::FigureItem& entry,
                                                      const RecordFiles& files) {
  ItemPtr local;
  std::string held;
  // The file's time counts only if the record's present figure carries this GUID. A different
  // figure says nothing about the age of this one, so the age stays 0 and the server's figure is
  // fetched.
  const bool mine = _get_figure_item(files, local) && _get_guid(local, held) && held == guid;
  const std::int64_t changed = mine ? filesTimestamp(files.figurePath) : 0;
  const std::int64_t localAge = changed ? (m_syncStartTime - changed) * 1000 : 0;
  return filesServerIsNewer(localAge, _get_server_current_timestamp() - entry.updated);
}

// The first lookup finds the tracking item by GUID, and the second finds which of the record's
// links holds it. A GUID tracked under none of the links goes on to the timestamps, where it has
// no local age and is downloaded.
bool CSyncController::_should_get_file(const std::string& guid, const CSyncChunk::FileItem& entry,
                                       const RecordFiles& files) {
  ItemPtr tracked;
  if (_guid_exists(guid, &tracked) && _is_expunged(tracked)) return false;
  std::size_t index = 0;
  if (_guid_exists(guid, files, &index) &&
      filesSameAsServer(m_pGeneralService.get(), files.paths[index], entry.size, entry.checksum))
    return false;
  return _should_get_file_by_timestamp(guid, entry, files);
}

bool CSyncController::_should_get_file_by_timestamp(const std::string& guid,
                                                    const CSyncChunk::FileItem& entry,
                                                    const RecordFiles& files) {
  std::size_t index = 0;
  // A missing file gives 0 here just as an unknown GUID does, so an attachment whose file has
  // vanished is downloaded again.
  const std::int64_t changed =
      _guid_exists(guid, files, &index) ? filesTimestamp(files.paths[index]) : 0;
  const std::int64_t localAge = changed ? (m_syncStartTime - changed) * 1000 : 0;
  return filesServerIsNewer(localAge, _get_server_current_timestamp() - entry.updated);
}

// ---- storing what was fetched ------------------------------------------------------------

bool CSyncController::_set_figure_info(const RecordFiles& files, const std::string& guid,
                                       const std::string& usn) {
  // The item is looked up and not created, so the record must already be stored with its figure
  // when this is called. An empty USN is written as 0.
  ItemPtr tracked;
  const std::uint64_t n = filesUnsigned(usn);
  return _get_figure_item(files, tracked) && tracked->Set(guid.c_str(), &n, nullptr) == 0;
}

// The same rule holds for attachments: files must hold the links as they are now, since the item
// is found through links[index].
bool CSyncController::_set_attachment_info(const RecordFiles& files, std::size_t index,
                                           const std::string& guid, const std::string& usn) {
  ItemPtr tracked;
  const std::uint64_t n = filesUnsigned(usn);
  return _get_attachment_item(files, index, tracked) &&
         tracked->Set(guid.c_str(), &n, nullptr) == 0;
}

// Replaces the record's figure in an order that can be undone: capture the new image, store the
// record, and only then delete the old image. False can also mean that the figure was stored but
// its tracking could not be set.
bool CSyncController::_add_figure(RecordFiles& files, const std::string& guid,
                                  const std::string& usn, const std::wstring& name) {
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<Refloom::IImageCollection> figures;
  // The sink is declared before the checks, so the download is removed on every way out, including
  // the early returns.
  IAttachmentSrcDataSinkImp sink(guid, name);
  if (!extension || extension->GetImageCollection(files.db.get(), figures.Out()) != 0 || !figures ||
      !sink.HasFile())
    return false;
  // The library names a figure after its file: the download goes under the server's name
  // (its last part only) into a private folder first.
  std::wstring plain = filesPlainName(name);
  // The server gave no usable name, so a fixed one is used to keep the file path valid.
  if (plain.empty()) plain = L"Figure";
  std::error_code ec;
  const fs::path folder = sink.Path().parent_path() / (guid + ".figure");
  // A folder left over from an interrupted run has to go first, because create_directory returns
  // false for a folder that already exists.
  fs::remove_all(folder, ec);
  if (!fs::create_directory(folder, ec)) return false;
  const fs::path named = folder / pf::wideToUtf8Replacing(plain);
  // Moves the download out from under the sink. The sink's destructor then finds nothing to
  // remove, and the folder's removal below takes care of the file.
  fs::rename(sink.Path(), named, ec);
  Ovalith::CBasePtr<HVServices::IWideStringImp> key(
      HVServices::IWideStringImp::CreateInstance(L""));
  // The error of the rename is tested here, before remove_all reuses ec. A capture that reports
  // success but gives an empty key counts as failed, since an empty key would mean "no figure" in
  // the record.
  const bool captured = !ec && key &&
                        figures->CaptureImage(pf::utf8ToWideReplacing(named.string()).c_str(),
                                              key.get(), false) == 0 &&
                        !key->str().empty();
  fs::remove_all(folder, ec);
  if (!captured) return false;
  const std::wstring old = files.figure;
  files.figure = key->str();
  // If the record cannot be stored, nothing refers to the new image, so it is deleted and the
  // caller's RecordFiles gets its old key back.
  if (!_store_record_files(files)) {
    (void)figures->DeleteImage(files.figure.c_str(), false);
    files.figure = old;
    return false;
  }
  // The old image goes only after the record points to the new one. If the capture gave the same
  // key again, deleting the old key would delete the image just stored.
  if (!old.empty() && old != files.figure) (void)figures->DeleteImage(old.c_str(), false);
  return _set_figure_info(files, guid, usn);
}

// Takes one of two ways. A GUID already held by one of the links has its file replaced in place,
// with link and name unchanged; any other GUID is added as a new link at the end of the list.
bool CSyncController::_add_attachment(RecordFiles& files, const std::string& guid,
                                      const std::string& usn, const std::wstring& name) {
  std::size_t index = 0;
  const bool found = _guid_exists(guid, files, &index);
  // A replaced file gets no proposed name because its own is kept. For a new one only the last
  // part of the server's name is passed on.
  IAttachmentSrcDataSinkImp sink(guid, found ? std::wstring() : filesPlainName(name));
  if (!sink.HasFile()) return false;
  if (found) {
    // The attachment keeps its link and name; only a stored file inside the library's data
    // folder is written over, never one a link reaches elsewhere.
    std::string target;
    Ovalith::CBasePtr<HVServices::IWideString> folder;
    Ovalith::CBasePtr<HVServices::IString> path;
    if (_is_absolute_link(files.links[index]) || !_get_file_path(files, index, target) ||
        files.db->GetPath(path.Out()) != 0 || !path ||
        Common::GetDatabaseService()->GetDataFolder(path->c_str(), 0, folder.Out()) != 0 || !folder)
      return false;
    std::error_code ec;
    // Both paths are resolved through symbolic links before they are compared, so a linked folder
    // is judged by where it really leads. The second call overwrites ec, but a failure of the
    // first gives an empty folder path, and rel is then empty as well.
    const fs::path data = fs::weakly_canonical(pf::wideToUtf8Replacing(folder->c_str()), ec);
    const fs::path where = fs::weakly_canonical(target, ec);
    // For a data folder /lib/x and a file /lib/x/PDF/a.pdf this gives PDF/a.pdf. For /lib/y/a.pdf
    // it gives ../y/a.pdf, whose first part shows that the file lies outside.
    const auto rel = where.lexically_relative(data);
    if (ec || rel.empty() || *rel.begin() == ".." || !filesIsRegular(where.string())) return false;
    // The new data is first written beside the target. A copy that fails halfway then leaves the
    // old file whole, and the rename stays within one folder. A leftover staged file is removed
    // first because copy_file refuses an existing target.
    const fs::path staged = where.parent_path() / (where.filename().string() + ".sync-new");
    fs::remove(staged, ec);
    if (!fs::copy_file(sink.Path(), staged, ec)) return false;
    fs::rename(staged, where, ec);
    if (ec) {
      fs::remove(staged, ec);
      return false;
    }
    return _set_attachment_info(files, index, guid, usn);
  }
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  Ovalith::CBasePtr<Refloom::IPdfCollection> collection;
  if (!extension || extension->GetPdfCollection(files.db.get(), collection.Out()) != 0 ||
      !collection)
    return false;
  // The present list is kept in joined as well as in value. AddLink extends value, and joined is
  // what the rollback below compares against.
  std::wstring joined;
  for (const std::wstring& link : files.links) {
    if (!joined.empty()) joined += L'\r';
    joined += link;
  }
  Ovalith::CBasePtr<HVServices::IWideStringImp> value(
      HVServices::IWideStringImp::CreateInstance(joined.c_str()));
  bool added = false;
  // The call can succeed without adding anything, so the flag is checked together with the result.
  if (!value ||
      collection->AddLink(&sink, true, nullptr, nullptr, value.get(), &added, nullptr) != 0 ||
      !added)
    return false;
  // The new list is built in a copy, and the caller's RecordFiles is replaced only after the
  // record has been stored. A failure leaves it as it was.
  RecordFiles updated = files;
  updated.links.clear();
  updated.paths.clear();
  FilesLinkLister lister(updated);
  // Exactly one more link is expected: two before, three after. With any other count, or if the
  // record cannot be stored, the file just added is deleted again by naming the new list against
  // the old one.
  if (collection->ListLinks(value->str().c_str(), &lister, 1) != 0 ||
      updated.links.size() != files.links.size() + 1 || !_store_record_files(updated)) {
    (void)collection->DeleteUnreferenced(value->str().c_str(), joined.c_str(), false);
    return false;
  }
  files = updated;
  // The new link is taken to be the last one, so with three links the GUID and USN go to index 2.
  return _set_attachment_info(files, files.links.size() - 1, guid, usn);
}

bool CSyncController::OnGetFigureResourceDataComplete(const char* recordId, const char* guid,
                                                      const char* usn, const wchar_t* name) {
  SyncPtr sync;
  RecordFiles files;
  if (!recordId || !guid || !get_database_sync(sync)) return false;
  // From here to the matching call with false there must be no return, or the database would stay
  // in the mode for server changes.
  if (sync->SetApplyingServerChanges(true) != 0) return false;
  // A null USN or name is passed on as empty text. Whether or not the figure could be stored, its
  // entry is cleared afterwards, so a failure is reported once and not repeated with the same
  // item.
  const bool stored = _get_record_files(recordId, files) &&
                      _add_figure(files, guid, usn ? usn : "", name ? name : L"");
  (void)sync->SetApplyingServerChanges(false);
  // Also a stored figure leaves the item: a second look could not tell it from the
  // server's when the checksums are made differently, and would fetch it again.
  if (!m_chunks.empty()) m_chunks.front().ClearFigure(guid);
  return stored;
}

bool CSyncController::OnGetFileResourceDataComplete(const char* recordId, const char* guid,
                                                    const char* usn, const wchar_t* name) {
  SyncPtr sync;
  RecordFiles files;
  if (!recordId || !guid || !get_database_sync(sync)) return false;
  if (sync->SetApplyingServerChanges(true) != 0) return false;
  // The viewers are told to let go of the record's files before one of them is replaced, and to
  // load again once the new file is in place. The reload is sent only if the unload was answered,
  // and also when storing failed.
  const bool released = send_unload_pdf_viewers(recordId);
  const bool stored = _get_record_files(recordId, files) &&
                      _add_attachment(files, guid, usn ? usn : "", name ? name : L"");
  if (released) (void)send_reload_pdf_viewers(recordId);
  (void)sync->SetApplyingServerChanges(false);
  // As with figures, the entry goes whether or not the file was stored, so that the next pass
  // moves on to the next resource.
  if (!m_chunks.empty()) m_chunks.front().ClearFile(guid);
  return stored;
}

// ---- comments ----------------------------------------------------------------------------

bool CSyncController::_get_comment_id(const ItemPtr& tracked, std::uint64_t& id) {
  // The first part of a tracked comment's identity is the record number, and the second is the
  // comment's number as text.
  std::uint64_t number = 0;
  std::wstring id2;
  if (!get_item_id(tracked, number, id2)) return false;
  const std::string text = pf::wideToUtf8Replacing(id2);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The whole text has to be a number: "12" is accepted, while "12a" and empty text are refused.
  // This keeps the identity of a file, whose second part is a link, from passing as a comment
  // number.
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool CSyncController::_get_comment(const std::string& recordId, std::uint64_t id,
                                   OZRecordComment& comment) {
  DatabasePtr db;
  if (!get_database(recordId, db) || !db) return false;
  OZRecordCommentsHelper helper(db.get(), recordId.c_str());
  return helper.GetComment(id, comment) == 0;
}

// Asks more than whether the GUID is tracked: the comment must also still exist in its record. A
// tracked comment that can no longer be read gives false, and OnGetCommentsComplete then creates
// it anew.
bool CSyncController::_guid_exists(const std::string& guid, OZRecordComment& comment) {
  ItemPtr tracked;
  std::uint64_t id = 0;
  if (!_guid_exists(guid, &tracked) || !_get_comment_id(tracked, id)) return false;
  std::uint64_t recnum = 0;
  std::wstring id2;
  DatabasePtr db;
  Ovalith::CBasePtr<HVServices::IString> key;
  if (!get_item_id(tracked, recnum, id2) || !send_get_user_database(db) ||
      db->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out()) != 0 || !key)
    return false;
  return _get_comment(key->c_str(), id, comment);
}

namespace {

CStyledString filesCommentText(const CSyncChunk::CommentItem& item) {
  CStyledString styled;
  CGetRecordData::GetParseStyleRun(L"comment", styled, item.styleRun, item.comment);
  // Style runs that do not fit the text are dropped, and the comment is kept as plain text so that
  // its words are not lost.
  if (!styled.StyleRunsAreValid()) styled = CStyledString(item.comment.c_str());
  return styled;
}

// The library keeps a comment's times in seconds; the server gives milliseconds.
std::uint64_t filesCommentSeconds(std::int64_t milliseconds) {
  // 1999 milliseconds become 1 second. A negative time becomes 0, since the conversion to unsigned
  // would otherwise turn it into a huge number.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, milliseconds) / 1000);
}

}  // namespace

// Works from m_commentItem, which _get_comments filled when it made the request. The return value
// is 0 in every case; success shows only in number, which is written when the comment was added.
std::int64_t CSyncController::_create_desktop_comment(const std::string& recordId,
                                                      std::uint64_t* number) {
  DatabasePtr db;
  if (!get_database(recordId, db) || !db) return 0;
  OZRecordCommentsHelper helper(db.get(), recordId.c_str());
  OZRecordComment comment;
  const std::uint64_t created = filesCommentSeconds(m_commentItem.created);
  // A comment must not seem modified before it was created. If the server gives 5000 as created
  // and 0 as updated, both times become 5 seconds.
  const std::uint64_t modified = std::max(created, filesCommentSeconds(m_commentItem.updated));
  comment.Set(0, created, modified, nullptr, nullptr, filesCommentText(m_commentItem));
  std::uint64_t added = 0;
  if (helper.AddComment(comment, added) == 0 && number) *number = added;
  return 0;
}

// Passes on the text and the modification time only, again from m_commentItem. The result of the
// update is not reported, and 0 is returned in every case.
std::int64_t CSyncController::_update_desktop_comment(std::uint64_t id,
                                                      const std::string& recordId) {
  DatabasePtr db;
  if (!get_database(recordId, db) || !db) return 0;
  OZRecordCommentsHelper helper(db.get(), recordId.c_str());
  const std::uint64_t modified = filesCommentSeconds(m_commentItem.updated);
  const CStyledString text = filesCommentText(m_commentItem);
  (void)helper.UpdateComment(id, nullptr, &modified, nullptr, nullptr, &text);
  return 0;
}

bool CSyncController::OnGetCommentsComplete(const char* recordId, const char* guid,
                                            const char* usn) {
  SyncPtr sync;
  if (!recordId || !guid || !get_database_sync(sync) || sync->SetApplyingServerChanges(true) != 0)
    return false;
  OZRecordComment comment;
  ItemPtr tracked;
  std::uint64_t id = 0, recnum = 0;
  // The first test asks whether the comment can still be read, and the second fetches its tracking
  // item. If the first fails, tracked stays null and a new comment is created, which is how the
  // code further down tells the two cases apart.
  if (_guid_exists(guid, comment) && _guid_exists(guid, &tracked) && _get_comment_id(tracked, id))
    (void)_update_desktop_comment(id, recordId);
  else
    (void)_create_desktop_comment(recordId, &id);
  (void)sync->SetApplyingServerChanges(false);
  // The comment is the server's now: tracked under its GUID and USN, with no local change,
  // so that it is neither fetched nor sent again.
  const std::string usnText = usn ? usn : "";
  if (tracked) {
    const std::uint64_t n = filesUnsigned(usnText);
    (void)tracked->Set(nullptr, &n, nullptr);
    (void)tracked->ClearActions(Sync::kActionAll);
  } else if (id != 0 && _get_record_number(recordId, recnum)) {
    (void)_set_comment_info(recnum, id, guid, usnText);
  }
  // The entry is cleared even if the comment could not be created, so the queue goes on to the
  // next one.
  if (!m_chunks.empty()) m_chunks.front().ClearComment(guid);
  return true;
}

// The record number and the comment's number both come from the tracking item, which must
// therefore be removed last. If the record's key cannot be found, the method stops early and the
// tracking stays.
bool CSyncController::_expunge_desktop_comment(const CGetRecordData& item) {
  std::string guid;
  ItemPtr tracked;
  std::uint64_t id = 0, recnum = 0;
  std::wstring id2;
  DatabasePtr db;
  Ovalith::CBasePtr<HVServices::IString> key;
  if (!item.GetGuid(guid) || !_guid_exists(guid, &tracked) || !_get_comment_id(tracked, id) ||
      !get_item_id(tracked, recnum, id2) || !send_get_user_database(db) ||
      db->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out()) != 0 || !key)
    return false;
  // The record's own database is looked up again by its key, because the comment is deleted
  // through the database that holds the record.
  DatabasePtr holder;
  if (get_database(key->c_str(), holder) && holder)
    (void)OZRecordCommentsHelper(holder.get(), key->c_str()).DeleteComment(id);
  return tracked->Remove() == 0;
}

// ---- deletions from the server -----------------------------------------------------------

bool CSyncController::_expunge_desktop_file(const ItemPtr& tracked) {
  // Removes the link from the record, then the stored file, then the tracking. If the record or
  // the link is already gone, just the tracking is removed, and the return value speaks for that
  // last step alone.
  std::uint64_t recnum = 0;
  std::wstring link;
  DatabasePtr db;
  Ovalith::CBasePtr<HVServices::IString> key;
  RecordFiles files;
  if (get_item_id(tracked, recnum, link) && send_get_user_database(db) &&
      db->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out()) == 0 && key &&
      _get_record_files(key->c_str(), files)) {
    const auto at = std::find(files.links.begin(), files.links.end(), link);
    Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
    Ovalith::CBasePtr<Refloom::IPdfCollection> collection;
    if (at != files.links.end() && extension &&
        extension->GetPdfCollection(files.db.get(), collection.Out()) == 0 && collection) {
      // The link is copied before the erase, which invalidates the iterator. It is needed
      // afterwards to name the file that may go.
      const std::wstring removed = *at;
      files.links.erase(at);
      // The remaining links are handed over too, so that a file one of them still uses is not
      // treated as unreferenced.
      std::wstring kept;
      for (const std::wstring& l : files.links) {
        if (!kept.empty()) kept += L'\r';
        kept += l;
      }
      // Only a stored file goes with its link; the library deletes nothing outside its data
      // folder.
      if (_store_record_files(files))
        (void)collection->DeleteUnreferenced(removed.c_str(), kept.c_str(), false);
    }
  }
  return tracked && tracked->Remove() == 0;
}

bool CSyncController::_expunge_desktop_figure(const ItemPtr& tracked) {
  std::uint64_t recnum = 0;
  std::wstring id2;
  DatabasePtr db;
  Ovalith::CBasePtr<HVServices::IString> key;
  RecordFiles files;
  if (get_item_id(tracked, recnum, id2) && send_get_user_database(db) &&
      db->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out()) == 0 && key &&
      _get_record_files(key->c_str(), files) && !files.figure.empty()) {
    // The key is kept before it is cleared because the image is deleted by that key. The record is
    // stored without the figure first, so it does not point to an image that is already gone.
    const std::wstring old = files.figure;
    files.figure.clear();
    Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
    Ovalith::CBasePtr<Refloom::IImageCollection> figures;
    if (_store_record_files(files) && extension &&
        extension->GetImageCollection(files.db.get(), figures.Out()) == 0 && figures)
      (void)figures->DeleteImage(old.c_str(), false);
  }
  // The tracking goes even when the record or its figure was not found, so a deletion on the
  // server does not leave an item behind.
  return tracked && tracked->Remove() == 0;
}

bool CSyncController::_update_desktop_attachments(const CGetRecordData& item) {
  // The server's names of the reference's files are the library's: a stored file whose
  // name differs is renamed, and its tracking follows the new link.
  std::string guid, recordId;
  ItemPtr tracked;
  std::uint64_t recnum = 0;
  std::wstring id2;
  DatabasePtr db;
  Ovalith::CBasePtr<HVServices::IString> key;
  CSyncChunk::FileMap fileMap;
  RecordFiles files;
  if (!item.GetGuid(guid) || !_guid_exists(guid, &tracked) || !get_item_id(tracked, recnum, id2) ||
      !send_get_user_database(db) ||
      db->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out()) != 0 || !key ||
      !item.GetFileInfo(fileMap) || !_get_record_files(key->c_str(), files))
    return false;
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  bool result = false;
  const bool released = send_unload_pdf_viewers(files.recordId);
  for (const auto& [fileGuid, entry] : fileMap) {
    std::size_t index = 0;
    const std::wstring name = filesPlainName(entry.name);
    // Skipped are names with nothing usable left, files this record does not hold, and absolute
    // links, whose files are not the library's to rename.
    if (name.empty() || !_guid_exists(fileGuid, files, &index) ||
        _is_absolute_link(files.links[index]))
      continue;
    const std::wstring& link = files.links[index];
    const std::size_t slash = link.find_last_of(L'/');
    // For the link "123/a.pdf" the part after the slash is "a.pdf". If the server's name is the
    // same, there is nothing to rename.
    if (slash != std::wstring::npos && link.substr(slash + 1) == name) continue;
    ItemPtr fileItem;
    std::uint64_t usn = 0;
    if (!extension || !_get_attachment_item(files, index, fileItem)) continue;
    // The USN is read before the rename, because the old item is removed afterwards and the item
    // of the new link has to carry the same number.
    usn = _get_usn(fileItem);
    if (extension->RenameAttachment(files.db.get(), files.recordId.c_str(),
                                    static_cast<std::int32_t>(index), name.c_str()) != 0)
      continue;
    RecordFiles renamed;
    // The list is read again, since the rename changed the link. The index still names the same
    // attachment only if the number of links is unchanged.
    if (!_get_record_files(files.recordId, renamed) || renamed.links.size() != files.links.size())
      continue;
    (void)fileItem->Remove();
    result = _set_attachment_info(renamed, index, fileGuid, std::to_string(usn));
    // Later rounds must search the new links, as the old ones no longer match the tracking. This
    // also ends the life of link, which refers into the replaced list.
    files = renamed;
  }
  if (released) (void)send_reload_pdf_viewers(files.recordId);
  return result;
}

// ---- sending new and changed files and figures ---------------------------------------------

bool CSyncController::_set_desktop_resource_pending(const ItemPtr& tracked) {
  // The mark is set on the reference and not on the file or figure itself.
  // _send_resource_pending_item later looks for marked references and works out what each of them
  // has to send.
  const std::uint32_t kind = _get_item_type(tracked);
  std::uint64_t recnum = 0;
  std::wstring id2;
  CursorPtr cursor;
  if ((kind != Sync::kItemFigure && kind != Sync::kItemFile) ||
      !get_item_id(tracked, recnum, id2) ||
      !_get_sync_items(Sync::kItemReference, recnum, L"", cursor))
    return false;
  return _set_items_status(cursor, Sync::kStatusResourcePending);
}

// Starts at most one upload and returns true. The reference keeps its mark in that case, so the
// next call returns to it for the next file; the mark is cleared once neither attachments nor
// figure have anything to send.
bool CSyncController::_send_resource_pending_item(std::uint32_t kind) {
  CursorPtr cursor;
  DatabasePtr db;
  if (kind != Sync::kItemReference || !_get_sync_items(kItemsResourcePending, kind, cursor) ||
      !send_get_user_database(db))
    return false;
  for (std::uint32_t i = 0; i < cursor->GetCount(); ++i) {
    ItemPtr item;
    if (cursor->MoveTo(i) != 0 || cursor->GetItem(item.Out()) != 0) break;
    std::uint64_t recnum = 0;
    std::wstring id2;
    std::string guid;
    Ovalith::CBasePtr<HVServices::IString> key;
    if (get_item_id(item, recnum, id2) && _get_guid(item, guid) &&
        db->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out()) == 0 && key) {
      // Set here because the methods that build the upload do not set it themselves. The
      // attachments come before the figure, which is tried only when no attachment started an
      // upload.
      Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akReferenceGUID, guid.c_str()));
      if (_build_attachment_data(key->c_str()) || _build_figure_data(key->c_str())) return true;
    }
    (void)item->ClearStatus(Sync::kStatusResourcePending);
  }
  return false;
}

// Sends the first attachment that needs it. One without a GUID is new to the server and is
// created; one with a GUID is sent only if it has changed. A file that cannot be read is passed
// over, and the loop goes on.
bool CSyncController::_build_attachment_data(const std::string& recordId) {
  RecordFiles files;
  if (!_get_record_files(recordId, files)) return false;
  for (std::size_t i = 0; i < files.links.size(); ++i) {
    if (_is_absolute_link(files.links[i])) continue;
    ItemPtr tracked;
    std::string guid;
    if (!_get_attachment_item(files, i, tracked)) continue;
    if (_get_guid(tracked, guid)) {
      if (_is_changed(tracked) && _update_file_resource(files, i, guid)) return true;
    } else if (_create_file_resource(files, i)) {
      return true;
    }
  }
  return false;
}

bool CSyncController::_build_figure_data(const std::string& recordId) {
  RecordFiles files;
  ItemPtr tracked;
  std::string guid;
  if (!_get_record_files(recordId, files) || !_get_figure_item(files, tracked)) return false;
  // A figure with a GUID is updated if it has changed and otherwise left alone; it is not created
  // a second time. Without a GUID it is created, provided its path is known.
  if (_get_guid(tracked, guid)) return _is_changed(tracked) && _update_figure_resource(files, guid);
  return !files.figurePath.empty() && _create_figure_resource(files);
}

bool CSyncController::_create_file_resource(const RecordFiles& files, std::size_t index) {
  std::string path;
  if (!_get_file_path(files, index, path) || !filesIsRegular(path)) return false;
  const fs::path file(path);
  Transfer::ThrowOnError(m_pDetails->SetInfo(
      Transfer::kFileName, pf::utf8ToWideReplacing(file.filename().string()).c_str()));
  // The details carry the path of the file and not its contents, so the file has to stay in place
  // until the task has read it.
  Transfer::ThrowOnError(
      m_pDetails->SetInfo(Transfer::kFileData, pf::utf8ToWideReplacing(path).c_str()));
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akOZRecID, files.recordId.c_str()));
  // The new file has no GUID yet, so its position in the list is sent along.
  // OnCreateFileResourceComplete uses it to find the attachment again.
  Transfer::ThrowOnError(
      m_pDetails->SetInfo(Transfer::kStartIndex, static_cast<std::int64_t>(index)));
  m_pSyncTask->DoCreateFileResource(m_pDetails.get());
  return true;
}

// The GUID names the resource here, so no position is sent. The completion finds the attachment
// through the GUID.
bool CSyncController::_update_file_resource(const RecordFiles& files, std::size_t index,
                                            const std::string& guid) {
  std::string path;
  if (!_get_file_path(files, index, path) || !filesIsRegular(path)) return false;
  const fs::path file(path);
  Transfer::ThrowOnError(m_pDetails->SetInfo(
      Transfer::kFileName, pf::utf8ToWideReplacing(file.filename().string()).c_str()));
  Transfer::ThrowOnError(
      m_pDetails->SetInfo(Transfer::kFileData, pf::utf8ToWideReplacing(path).c_str()));
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akGUID, guid.c_str()));
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akOZRecID, files.recordId.c_str()));
  m_pSyncTask->DoUpdateFileResource(m_pDetails.get());
  return true;
}

bool CSyncController::_create_figure_resource(const RecordFiles& files) {
  // An empty figurePath, left when the library could not resolve the key, is refused here as well.
  if (!filesIsRegular(files.figurePath)) return false;
  const fs::path file(files.figurePath);
  Transfer::ThrowOnError(m_pDetails->SetInfo(
      Transfer::kFigureName, pf::utf8ToWideReplacing(file.filename().string()).c_str()));
  Transfer::ThrowOnError(
      m_pDetails->SetInfo(Transfer::kFileData, pf::utf8ToWideReplacing(files.figurePath).c_str()));
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akOZRecID, files.recordId.c_str()));
  m_pSyncTask->DoCreateFigureResource(m_pDetails.get());
  return true;
}

bool CSyncController::_update_figure_resource(const RecordFiles& files, const std::string& guid) {
  // Checked before any detail is set, so a missing figure file starts no request and leaves the
  // shared details as they were.
  if (!filesIsRegular(files.figurePath)) return false;
  const fs::path file(files.figurePath);
  Transfer::ThrowOnError(m_pDetails->SetInfo(
      Transfer::kFigureName, pf::utf8ToWideReplacing(file.filename().string()).c_str()));
  Transfer::ThrowOnError(
      m_pDetails->SetInfo(Transfer::kFileData, pf::utf8ToWideReplacing(files.figurePath).c_str()));
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akGUID, guid.c_str()));
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akOZRecID, files.recordId.c_str()));
  m_pSyncTask->DoUpdateFigureResource(m_pDetails.get());
  return true;
}

// Starts from a tracking item where _build_attachment_data starts from a record. It therefore has
// to find the record, the reference's GUID and the attachment's position itself before it can hand
// over to _update_file_resource.
bool CSyncController::_send_changed_attachment(const ItemPtr& tracked) {
  std::uint64_t recnum = 0;
  std::wstring link;
  std::string guid, referenceGuid;
  DatabasePtr db;
  Ovalith::CBasePtr<HVServices::IString> key;
  RecordFiles files;
  if (!get_item_id(tracked, recnum, link) || !_get_guid(tracked, guid) ||
      !send_get_user_database(db) ||
      db->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out()) != 0 || !key ||
      !_get_record_files(key->c_str(), files) || !_guid_from_recnum(recnum, referenceGuid))
    return false;
  std::size_t index = 0;
  // The position is searched by GUID. An attachment that is no longer in the record, or that lies
  // outside the library, is not sent.
  if (!_guid_exists(guid, files, &index) || _is_absolute_link(files.links[index])) return false;
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akReferenceGUID, referenceGuid.c_str()));
  return _update_file_resource(files, index, guid);
}

bool CSyncController::_send_changed_figure(const ItemPtr& tracked) {
  std::uint64_t recnum = 0;
  std::wstring id2;
  std::string guid, referenceGuid;
  DatabasePtr db;
  Ovalith::CBasePtr<HVServices::IString> key;
  RecordFiles files;
  if (!get_item_id(tracked, recnum, id2) || !send_get_user_database(db) ||
      db->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out()) != 0 || !key ||
      !_get_record_files(key->c_str(), files) || !_guid_from_recnum(recnum, referenceGuid))
    return false;
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akReferenceGUID, referenceGuid.c_str()));
  // A figure without a GUID has nothing on the server to update, so it is not sent from here.
  // Creating it is the task of _build_figure_data.
  return _get_guid(tracked, guid) && _update_figure_resource(files, guid);
}

// ---- completions of uploads --------------------------------------------------------------

bool CSyncController::OnCreateFigureResourceComplete(const char* recordId, const char* guid,
                                                     const char* usn) {
  RecordFiles files;
  // The USN is required here, unlike after a download: without it the figure's tracking is left
  // untouched.
  return recordId && guid && usn && _get_record_files(recordId, files) &&
         _set_figure_info(files, guid, usn);
}

bool CSyncController::OnUpdateFigureResourceComplete(const char* recordId, const char* guid,
                                                     const char* usn) {
  const bool result = OnCreateFigureResourceComplete(recordId, guid, usn);
  // The recorded local changes are dropped only after the new USN is stored. If storing fails they
  // remain, so the change is not forgotten.
  if (result) (void)_clear_tracked_actions(guid);
  return result;
}

bool CSyncController::OnCreateFileResourceComplete(const char* recordId, const char* guid,
                                                   const char* usn, std::int64_t startIndex) {
  RecordFiles files;
  // The sign is checked before the conversion, since -1 would become a very large index. The upper
  // limit is checked by _get_attachment_item. The position holds only as long as the record's
  // links have kept their order since the upload began.
  return recordId && guid && usn && startIndex >= 0 && _get_record_files(recordId, files) &&
         _set_attachment_info(files, static_cast<std::size_t>(startIndex), guid, usn);
}

bool CSyncController::OnUpdateFileResourceComplete(const char* recordId, const char* guid,
                                                   const char* usn) {
  RecordFiles files;
  std::size_t index = 0;
  // The record is read again and the attachment found by its GUID, so it does not matter if its
  // position changed while the upload ran.
  const bool result = recordId && guid && usn && _get_record_files(recordId, files) &&
                      _guid_exists(guid, files, &index) &&
                      _set_attachment_info(files, index, guid, usn);
  if (result) (void)_clear_tracked_actions(guid);
  return result;
}
