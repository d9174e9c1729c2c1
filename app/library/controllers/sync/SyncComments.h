#pragma once

#include <cstdint>
#include <string>

#include "app/core/Records/OZRecordComment.h"
#include "app/library/controllers/sync/SyncLibrary.h"
#include "app/sync/Sync/CSyncChunk.h"

class CGetRecordData;
class SyncSession;

// Comments of references on the wire. A server reference's comments are fetched one call at
// a time (the server's text is taken unless the local one changed later); comments the
// server deleted go here too. Local ones are sent after files and figures, only of
// references the service knows: deletions first, then new comments, then changed ones. A
// comment is tracked by its record number and its comment number; the server's times are
// milliseconds, the library's seconds.
class SyncComments {
 public:
  SyncComments(SyncLibrary& library, SyncSession& session)
      : m_library(library), m_session(session) {}

  // The first of the server item's comments to fetch starts its call (only looked for with
  // checkOnly); true when there was one. A comment that need not be fetched leaves the item.
  bool Fetch(CGetRecordData& item, const std::string& recordId, bool checkOnly);
  // A comment the server deleted (the item names its GUID).
  bool Expunge(const CGetRecordData& item);
  // One call of the comments to send; true when a call was started.
  bool SendChanges();

 private:
  bool shouldFetch(const std::string& guid, const CSyncChunk::CommentItem& entry);
  void onFetched(const std::string& recordId, const std::string& guid, const std::string& usn);
  bool sendExpunged();
  bool send(const SyncLibrary::ItemPtr& tracked, bool create);
  // The comment a tracked item stands for.
  static bool numberOf(const SyncLibrary::ItemPtr& tracked, std::uint64_t& number);
  bool commentOf(const std::string& recordId, std::uint64_t number, OZRecordComment& comment);
  bool commentOf(const std::string& guid, OZRecordComment& comment);
  // The tracked item of a record's comment (tracked or not yet).
  bool itemOf(std::uint64_t recnum, std::uint64_t number, SyncLibrary::ItemPtr& tracked);
  bool setInfo(std::uint64_t recnum, std::uint64_t number, const std::string& guid,
               const std::string& usn);
  // The comment on the wire into the library; the new comment's number goes to `number`.
  void create(const std::string& recordId, std::uint64_t* number);
  void update(std::uint64_t number, const std::string& recordId);

  SyncLibrary& m_library;
  SyncSession& m_session;
  // The comment of the call on the wire.
  CSyncChunk::CommentItem m_comment;
  // The local comment of the create call in flight: its record number and comment number.
  std::uint64_t m_sentRecnum = 0;
  std::uint64_t m_sentNumber = 0;
};
