/*
 * Moves reference comments between the library and the server, with the comment of a fetch or send
 * call held in m_comment. Fetch picks the first comment worth taking, and its answer reaches
 * onFetched, which rewrites the local comment or adds a new one and then records the server's USN
 * on the tracked item. SendChanges starts at most one call each time, so a caller has to repeat it
 * until it returns false. Since m_comment, m_sentRecnum and m_sentNumber are shared by these
 * calls, a second fetch or send must not start before the first one has answered.
 */
#include "app/library/controllers/sync/SyncComments.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "HVServices/IDatabase.h"
#include "app/core/Records/OZRecordCommentsHelper.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/library/controllers/sync/SyncSession.h"
#include "app/sync/Sync/CGetRecordData.h"
#include "app/sync/Sync/SyncResults.h"
#include "pf/TextConversion.h"

namespace {

using Sync = Refloom::IDatabaseSync;

// Reads a USN strictly: an empty text or a single character that is no digit gives 0, so "12a" is
// 0 and not 12.
std::uint64_t commentsUnsigned(const std::string& text) {
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

CStyledString commentsText(const CSyncChunk::CommentItem& item) {
  CStyledString styled;
  CGetRecordData::GetParseStyleRun(L"comment", styled, item.styleRun, item.comment);
  // Style runs that do not fit the text are dropped and the plain comment is used, so the words
  // survive a bad style.
  if (!styled.StyleRunsAreValid()) styled = CStyledString(item.comment.c_str());
  return styled;
}

// The library keeps a comment's times in seconds; the server gives milliseconds.
std::uint64_t commentsSeconds(std::int64_t milliseconds) {
  // A negative time becomes 0 rather than wrapping to a huge unsigned value; 1999 milliseconds
  // become 1 second.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, milliseconds) / 1000);
}

// Download unless the local copy changed after the server's (both ages in milliseconds).
bool commentsServerIsNewer(std::int64_t localAge, std::int64_t serverAge) {
  // With a local age of 5000 and a server age of 9000 the local edit is the later one and stays. A
  // local age of 0, which shouldFetch passes when no local comment can be read, gives way to the
  // server, and so do equal ages.
  return !(0 < localAge && localAge < serverAge);
}

}  // namespace

// ---- lookups ---------------------------------------------------------------------------------

bool SyncComments::numberOf(const SyncLibrary::ItemPtr& tracked, std::uint64_t& number) {
  std::uint64_t recnum = 0;
  std::wstring id2;
  if (!SyncLibrary::ItemId(tracked, recnum, id2)) return false;
  const std::string text = pf::wideToUtf8Replacing(id2);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole id must be a number: "7" passes, while "7b" and an empty text do not.
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool SyncComments::commentOf(const std::string& recordId, std::uint64_t number,
                             OZRecordComment& comment) {
  SyncLibrary::DatabasePtr db;
  if (!CLibraryCoreController::get_database(recordId, db) || !db) return false;
  OZRecordCommentsHelper helper(db.get(), recordId.c_str());
  return helper.GetComment(number, comment) == 0;
}

bool SyncComments::commentOf(const std::string& guid, OZRecordComment& comment) {
  SyncLibrary::ItemPtr tracked;
  std::uint64_t number = 0;
  std::string recordId;
  return m_library.GuidExists(guid, &tracked) && numberOf(tracked, number) &&
         m_library.RecordKeyOf(tracked, recordId) && commentOf(recordId, number, comment);
}

bool SyncComments::itemOf(std::uint64_t recnum, std::uint64_t number,
                          SyncLibrary::ItemPtr& tracked) {
  SyncLibrary::CursorPtr cursor;
  return number != 0 &&
         m_library.ItemsOf(Sync::kItemComment, recnum, std::to_wstring(number), cursor) &&
         SyncLibrary::First(cursor, tracked);
}

bool SyncComments::setInfo(std::uint64_t recnum, std::uint64_t number, const std::string& guid,
                           const std::string& usn) {
  SyncLibrary::ItemPtr tracked;
  const std::uint64_t n = commentsUnsigned(usn);
  // The actions are cleared last and only once the GUID and USN are stored; if Set fails, the
  // local change stays marked.
  return !guid.empty() && itemOf(recnum, number, tracked) &&
         tracked->Set(guid.c_str(), &n, nullptr) == 0 &&
         tracked->ClearActions(Sync::kActionAll) == 0;
}

// ---- fetching --------------------------------------------------------------------------------

bool SyncComments::Fetch(CGetRecordData& item, const std::string& recordId, bool checkOnly) {
  CSyncChunk::CommentMap comments;
  if (!item.GetCommentInfo(comments)) return false;
  for (const auto& [guid, entry] : comments) {
    if (!guid.empty() && shouldFetch(guid, entry)) {
      if (checkOnly) return true;
      // The copy outlives this method, which the call needs: comments is a local map, and the bag
      // gets only a pointer.
      m_comment = entry;
      Transfer::ITransferDetails* bag = m_session.Bag();
      Transfer::ThrowOnError(bag->SetInfo(Transfer::akOZRecID, recordId.c_str()));
      Transfer::ThrowOnError(bag->SetInfo(Transfer::akGUID, guid.c_str()));
      Transfer::ThrowOnError(bag->SetInfo(Transfer::kComment, static_cast<void*>(&m_comment)));
      m_session.Call(OZWebSync::kGetComments, [this](Transfer::ITransferDetails* d) {
        const CSyncChunk::CommentItem* comment = SyncResults::CommentOf(d);
        if (!comment) return false;
        onFetched(SyncResults::Text(d, Transfer::akOZRecID), SyncResults::Text(d, Transfer::akGUID),
                  comment->updateSequenceNum);
        return true;
      });
      return true;
    }
    if (!checkOnly) item.ClearComment(guid);
  }
  return false;
}

bool SyncComments::shouldFetch(const std::string& guid, const CSyncChunk::CommentItem& entry) {
  SyncLibrary::ItemPtr tracked;
  if (m_library.GuidExists(guid, &tracked)) {
    // An equal USN means the library already holds this version. A comment deleted here is passed
    // over as well, so that a fetch does not bring it back before sendExpunged has told the
    // server.
    if (std::to_string(SyncLibrary::Usn(tracked)) == entry.updateSequenceNum) return false;
    if (SyncLibrary::IsExpunged(tracked)) return false;
    // Changed on the server only: the server's text is the one.
    if (!SyncLibrary::IsChanged(tracked)) return true;
  }
  OZRecordComment comment;
  // Ages are compared, not times, and each side is measured by its own clock, so an offset between
  // the two clocks cancels out. With startTime 1000 and modified 940, the local age is 60000
  // milliseconds.
  const std::int64_t localAge =
      commentOf(guid, comment)
          ? (m_session.startTime - static_cast<std::int64_t>(comment.modified)) * 1000
          : 0;
  return commentsServerIsNewer(localAge, m_session.ServerTime() - entry.updated);
}

void SyncComments::onFetched(const std::string& recordId, const std::string& guid,
                             const std::string& usn) {
  SyncLibrary::SyncPtr sync;
  if (!m_library.Tracking(sync) || sync->SetApplyingServerChanges(true) != 0) return;
  OZRecordComment comment;
  SyncLibrary::ItemPtr tracked;
  std::uint64_t number = 0, recnum = 0;
  // tracked is filled only when the comment itself can be read. A tracked GUID whose comment is
  // gone leaves it null, so the text is added anew and it is left to setInfo to tie the GUID to
  // the new number.
  if (commentOf(guid, comment) && m_library.GuidExists(guid, &tracked) && numberOf(tracked, number))
    update(number, recordId);
  else
    create(recordId, &number);
  (void)sync->SetApplyingServerChanges(false);
  // The comment is the server's now: tracked under its GUID and USN, with no local change,
  // so that it is neither fetched nor sent again.
  if (tracked) {
    const std::uint64_t n = commentsUnsigned(usn);
    (void)tracked->Set(nullptr, &n, nullptr);
    (void)tracked->ClearActions(Sync::kActionAll);
  } else if (number != 0 && m_library.RecordNumber(recordId, recnum)) {
    (void)setInfo(recnum, number, guid, usn);
  }
  if (!m_session.chunks.empty()) m_session.chunks.front().ClearComment(guid);
}

void SyncComments::create(const std::string& recordId, std::uint64_t* number) {
  SyncLibrary::DatabasePtr db;
  if (!CLibraryCoreController::get_database(recordId, db) || !db) return;
  OZRecordCommentsHelper helper(db.get(), recordId.c_str());
  OZRecordComment comment;
  const std::uint64_t created = commentsSeconds(m_comment.created);
  // The modified time is not let fall before the created time: created 5000 and updated 3000
  // milliseconds give 5 and 5 seconds.
  const std::uint64_t modified = std::max(created, commentsSeconds(m_comment.updated));
  comment.Set(0, created, modified, nullptr, nullptr, commentsText(m_comment));
  std::uint64_t added = 0;
  if (helper.AddComment(comment, added) == 0 && number) *number = added;
}

void SyncComments::update(std::uint64_t number, const std::string& recordId) {
  SyncLibrary::DatabasePtr db;
  if (!CLibraryCoreController::get_database(recordId, db) || !db) return;
  OZRecordCommentsHelper helper(db.get(), recordId.c_str());
  const std::uint64_t modified = commentsSeconds(m_comment.updated);
  const CStyledString text = commentsText(m_comment);
  (void)helper.UpdateComment(number, nullptr, &modified, nullptr, nullptr, &text);
}

bool SyncComments::Expunge(const CGetRecordData& item) {
  std::string guid, recordId;
  SyncLibrary::ItemPtr tracked;
  std::uint64_t number = 0;
  if (!item.GetGuid(guid) || !m_library.GuidExists(guid, &tracked) || !numberOf(tracked, number) ||
      !m_library.RecordKeyOf(tracked, recordId))
    return false;
  SyncLibrary::DatabasePtr holder;
  if (CLibraryCoreController::get_database(recordId, holder) && holder)
    (void)OZRecordCommentsHelper(holder.get(), recordId.c_str()).DeleteComment(number);
  // The tracked item goes last, because the comment number and the record key are read through it.
  // Its removal alone decides the result; a comment that could not be deleted from the record does
  // not make this false.
  return tracked->Remove() == 0;
}

// ---- sending ---------------------------------------------------------------------------------

bool SyncComments::SendChanges() {
  if (sendExpunged()) return true;
  for (const SyncLibrary::ItemsState state : {SyncLibrary::kItemsNew, SyncLibrary::kItemsChanged}) {
    SyncLibrary::CursorPtr cursor;
    if (!m_library.Items(state, Sync::kItemComment, cursor)) continue;
    bool sent = false;
    // Items that send turns down, such as a comment whose reference has no GUID yet, are passed
    // over; the walk ends at the first one that starts a call.
    SyncLibrary::Each(cursor, [&](const SyncLibrary::ItemPtr& item) {
      sent = send(item, state == SyncLibrary::kItemsNew);
      return !sent;
    });
    if (sent) return true;
  }
  return false;
}

bool SyncComments::sendExpunged() {
  SyncLibrary::CursorPtr cursor;
  if (!m_library.Items(SyncLibrary::kItemsExpunged, Sync::kItemComment, cursor)) return false;
  // The list lives in the session because the answer reads it through the bag's pointer, when this
  // method may have returned.
  std::vector<std::string>& guids = m_session.expunged;
  guids.clear();
  const std::size_t limit = m_session.ExpungeLimit();
  SyncLibrary::Each(cursor, [&](const SyncLibrary::ItemPtr& item) {
    std::string guid;
    if (SyncLibrary::Guid(item, guid)) guids.push_back(guid);
    // Items without a GUID do not count towards the limit. What exceeds it waits for a later
    // SendChanges, after the answer has taken these items out of tracking.
    return guids.size() < limit;
  });
  if (guids.empty()) return false;
  Transfer::ThrowOnError(m_session.Bag()->SetInfo(Transfer::kGUIDs, static_cast<void*>(&guids)));
  m_session.Call(OZWebSync::kExpungeComments, [this](Transfer::ITransferDetails* d) {
    void* pointer = nullptr;
    if (d->GetInfo(Transfer::kGUIDs, &pointer) != Transfer::errNone || !pointer) return true;
    for (const std::string& guid : *static_cast<std::vector<std::string>*>(pointer))
      (void)m_library.RemoveTracked(guid);
    return true;
  });
  return true;
}

bool SyncComments::send(const SyncLibrary::ItemPtr& tracked, bool create) {
  std::uint64_t recnum = 0, number = 0;
  std::wstring id2;
  std::string referenceGuid, guid, recordId;
  OZRecordComment comment;
  // A comment goes out only once the server knows its reference.
  if (!SyncLibrary::ItemId(tracked, recnum, id2) || !numberOf(tracked, number) ||
      !m_library.GuidOfRecnum(recnum, referenceGuid) || !m_library.RecordKey(recnum, recordId))
    return false;
  // A new comment has no GUID yet, so only a changed one is refused for lacking it.
  if (!commentOf(recordId, number, comment) || (!create && !SyncLibrary::Guid(tracked, guid)))
    return false;
  m_comment = CSyncChunk::CommentItem();
  m_comment.guid = pf::utf8ToWideReplacing(guid);
  m_comment.comment = comment.text.text;
  CGetRecordData::StripNonValidXMLCharacters(m_comment.comment);
  (void)CGetRecordData::SetParseStyleRun(L"comment", comment.text, m_comment.styleRun);
  m_comment.created = static_cast<std::int64_t>(comment.created) * 1000;
  // Seconds go out as milliseconds, and updated is never below created: created 1200 and modified
  // 1100 both give 1200000.
  m_comment.updated = static_cast<std::int64_t>(std::max(comment.modified, comment.created)) * 1000;
  Transfer::ITransferDetails* bag = m_session.Bag();
  Transfer::ThrowOnError(bag->SetInfo(Transfer::akOZRecID, recordId.c_str()));
  Transfer::ThrowOnError(bag->SetInfo(Transfer::kComment, static_cast<void*>(&m_comment)));
  if (create) {
    Transfer::ThrowOnError(bag->SetInfo(Transfer::akReferenceGUID, referenceGuid.c_str()));
    // The answer to a create brings a GUID that the library does not know yet, so the local
    // comment is remembered by its two numbers for setInfo.
    m_sentRecnum = recnum;
    m_sentNumber = number;
  } else {
    Transfer::ThrowOnError(bag->SetInfo(Transfer::akGUID, guid.c_str()));
  }
  SyncResults::ForgetSentComment(bag, create);
  m_session.Call(
      create ? OZWebSync::kCreateComments : OZWebSync::kUpdateComments,
      [this, create](Transfer::ITransferDetails* d) {
        SyncResults::Stored stored;
        if (!SyncResults::ReadSentComment(d, create, stored)) return false;
        if (create) {
          (void)setInfo(m_sentRecnum, m_sentNumber, stored.guid, stored.usn);
          m_sentRecnum = m_sentNumber = 0;
          return true;
        }
        SyncLibrary::ItemPtr sent;
        // An update's answer is matched by GUID, and the local change is cleared only after the
        // new USN is stored.
        const std::uint64_t n = commentsUnsigned(stored.usn);
        if (m_library.GuidExists(stored.guid, &sent) && sent->Set(nullptr, &n, nullptr) == 0)
          (void)sent->ClearActions(Sync::kActionAll);
        return true;
      });
  return true;
}
