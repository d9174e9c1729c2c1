#pragma once

#include <cstdint>

#include "formats/transfer/ITransferDetails.h"

// What the sync controller hears from its web calls (CSyncTask): one completion per
// call, then OnTaskComplete; or one OnTaskError. Texts are valid for the call only.
class ISyncSink {
 public:
  virtual ~ISyncSink() = default;

  virtual bool OnCreateCommentsComplete(const char*, const char*, const char*) { return true; }
  virtual bool OnCreateFigureResourceComplete(const char* recordId, const char* guid,
                                              const char* usn) = 0;
  virtual bool OnCreateFileResourceComplete(const char* recordId, const char* guid, const char* usn,
                                            std::int64_t startIndex) = 0;
  virtual bool OnCreateGroupComplete(const char* guid, const char* usn, const char* groupId) = 0;
  virtual bool OnCreateGroupSetComplete(const char* guid, const char* usn,
                                        const char* groupSetId) = 0;
  virtual bool OnCreateReferenceComplete(const char* guid, const char* usn,
                                         const char* recordId) = 0;
  virtual bool OnExpungeCommentsComplete() { return true; }
  virtual bool OnExpungeGroupComplete(const char* guid) = 0;
  virtual bool OnExpungeGroupSetComplete(const char* guid) = 0;
  virtual bool OnExpungeReferencesComplete() = 0;
  virtual bool OnExpungeResourceComplete(const char* guid) = 0;
  virtual bool OnGetAccountInfoComplete() = 0;
  virtual bool OnGetActivityFeedComplete() = 0;
  virtual bool OnGetCommentsComplete(const char* recordId, const char* guid, const char* usn) = 0;
  virtual bool OnGetFigureResourceDataComplete(const char* recordId, const char* guid,
                                               const char* usn, const wchar_t* name) = 0;
  virtual bool OnGetFileResourceDataComplete(const char* recordId, const char* guid,
                                             const char* usn, const wchar_t* name) = 0;
  virtual bool OnGetFilteredSyncChunkComplete() = 0;
  virtual bool OnGetSyncStateComplete(std::int64_t fullSyncBefore, std::int64_t recoverySyncBefore,
                                      std::int64_t updateCount) = 0;
  virtual void OnTaskComplete() = 0;
  virtual bool OnTaskError(Transfer::error code) = 0;
  virtual bool OnUpdateCommentsComplete(const char*, const char*, const char*) { return true; }
  virtual bool OnUpdateFigureResourceComplete(const char* recordId, const char* guid,
                                              const char* usn) = 0;
  virtual bool OnUpdateFileResourceComplete(const char* recordId, const char* guid,
                                            const char* usn) = 0;
  virtual bool OnUpdateGroupComplete(const char* guid, const char* usn, const char* groupId) = 0;
  virtual bool OnUpdateGroupSetComplete(const char* guid, const char* usn,
                                        const char* groupSetId) = 0;
  virtual bool OnUpdateReferenceComplete(const char* guid, const char* usn,
                                         const char* recordId) = 0;
};
