#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/library/controllers/sync/SyncLibrary.h"
#include "app/sync/Sync/CSyncChunk.h"

class CGetRecordData;
class SyncSession;

// File attachments and figures of references on the wire: which of a server reference's
// resources to fetch and how a download is stored (inside the library's data folder
// whatever name the server gives it), resources the server deleted, the server's names of
// the files, and uploads of new and changed attachments and figures. A file or figure is
// tracked by its local identity: the record number, and for a file its link. While sync
// replaces a reference's files, the window lets go of the PDF viewers that show it.
class SyncFiles {
 public:
  // A reference's file attachments and figure as the library holds them: the links of its
  // file field in order, the file each names (empty for a web link), and the figure.
  struct RecordFiles {
    SyncLibrary::DatabasePtr db;
    std::string recordId;
    std::uint64_t recnum = 0;
    std::vector<std::wstring> links;
    std::vector<std::string> paths;
    std::wstring figure;
    std::string figurePath;
  };

  SyncFiles(SyncLibrary& library, SyncSession& session) : m_library(library), m_session(session) {}

  bool FilesOf(const std::string& recordId, RecordFiles& files);
  // Writes the file field and the figure of a reference; false when the library refuses.
  bool Store(const RecordFiles& files);

  // Fetching the server item's figure and files: the first one to fetch starts its call
  // (only looked for with checkOnly); true when there was one. A file that need not be
  // fetched leaves the item.
  bool FetchFigure(CGetRecordData& item, const std::string& recordId, bool checkOnly);
  bool FetchFile(CGetRecordData& item, const std::string& recordId, bool checkOnly);

  // Deleted on the server: the file (its link and a stored file) or the figure goes here too.
  bool ExpungeFile(const SyncLibrary::ItemPtr& tracked);
  bool ExpungeFigure(const SyncLibrary::ItemPtr& tracked);
  // The server's names of a reference's files are the library's: a stored file whose name
  // differs is renamed, and its tracking follows the new link.
  bool Rename(const CGetRecordData& item);

  // Sending: the first new or changed file or figure of a reference whose resources wait
  // (a call started: true), and a changed file or figure of its own.
  bool SendPending();
  // A run begins: the references that wait are read afresh.
  void BeginRun() { m_pending = nullptr; }
  bool SendChangedFile(const SyncLibrary::ItemPtr& tracked);
  bool SendChangedFigure(const SyncLibrary::ItemPtr& tracked);

  static bool IsAbsoluteLink(const std::wstring& link);

 private:
  bool shouldGetFigure(const std::string& guid, const CSyncChunk::FigureItem& entry,
                       const RecordFiles& files);
  bool shouldGetFile(const std::string& guid, const CSyncChunk::FileItem& entry,
                     const RecordFiles& files);
  // Download unless the local copy changed after the server's.
  bool serverIsNewer(std::int64_t changed, std::int64_t serverUpdated) const;
  bool attachmentItem(const RecordFiles& files, std::size_t index, SyncLibrary::ItemPtr& tracked);
  bool figureItem(const RecordFiles& files, SyncLibrary::ItemPtr& tracked);
  // The attachment of the reference that carries the GUID, and its index.
  bool attachmentOf(const std::string& guid, const RecordFiles& files, std::size_t* index);
  bool setFigureInfo(const RecordFiles& files, const std::string& guid, const std::string& usn);
  bool setAttachmentInfo(const RecordFiles& files, std::size_t index, const std::string& guid,
                         const std::string& usn);
  bool addFigure(RecordFiles& files, const std::string& guid, const std::string& usn,
                 const std::wstring& name);
  bool addAttachment(RecordFiles& files, const std::string& guid, const std::string& usn,
                     const std::wstring& name);
  bool replaceStoredFile(RecordFiles& files, std::size_t index, const std::string& path,
                         const std::string& guid, const std::string& usn);
  void fetched(bool figure);

  bool sendAttachments(const std::string& recordId);
  bool sendFigure(const std::string& recordId);
  bool uploadFile(const RecordFiles& files, std::size_t index, const std::string* guid);
  bool uploadFigure(const RecordFiles& files, const std::string* guid);
  void onFileUploaded(const std::string& recordId, const std::string& guid, const std::string& usn,
                      std::int64_t index, bool made);
  void onFigureUploaded(const std::string& recordId, const std::string& guid,
                        const std::string& usn, bool made);

  // The window's PDF viewers of a reference: let go of while its files change (true when
  // any were), and the reload sent only after a release.
  bool unloadViewers(const std::string& recordId);
  void reloadViewers(const std::string& recordId);

  SyncLibrary& m_library;
  SyncSession& m_session;
  // The references whose files wait, as SendPending walks them.
  SyncLibrary::CursorPtr m_pending;
  std::uint32_t m_pendingAt = 0;
};
