// Comments of references sent to the server: deletions first, then new comments of
// references the server knows, then changed ones, one call at a time. A comment is tracked
// by its record number and its comment number; the server's times are milliseconds, the
// library's seconds.
#include <algorithm>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IString.h"
#include "Ovalith/CBaseObject.h"
#include "app/core/Records/OZRecordCommentsHelper.h"
#include "app/library/controllers/CSyncController.h"
#include "app/sync/Sync/CGetRecordData.h"
#include "app/sync/Sync/CSyncTask.h"
#include "pf/TextConversion.h"

using Sync = Refloom::IDatabaseSync;

namespace {

// Looks up a comment's tracking by its local identity.
class CommentItemId : public Ovalith::CBaseObject<Sync::ISyncItemID> {
 public:
  // The comment number is kept as text in a member because `GetID2` hands out a pointer into it,
  // which must stay valid as long as this object.
  CommentItemId(std::uint64_t recnum, std::uint64_t number)
      : m_recnum(recnum), m_number(std::to_wstring(number)) {}
  std::uint32_t GetType() noexcept override { return Sync::kItemComment; }
  std::uint64_t GetID() noexcept override { return m_recnum; }
  const wchar_t* GetID2() noexcept override { return m_number.c_str(); }

 private:
  std::uint64_t m_recnum;
  std::wstring m_number;
};

// Any character that is not a digit makes the whole result 0: "42" gives 42, "4x" gives 0, and so
// does an empty text.
std::uint64_t commentsUnsigned(const std::string& text) {
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

// Gives the first tracked item that matches the pair. Comment number 0 is refused before the
// library is asked, which `OnCreateCommentsComplete` relies on after it has reset its numbers.
bool CSyncController::_get_comment_item(std::uint64_t recnum, std::uint64_t number,
                                        ItemPtr& tracked) {
  SyncPtr sync;
  CursorPtr cursor;
  Ovalith::CBasePtr<CommentItemId> id(new CommentItemId(recnum, number));
  return number != 0 && get_database_sync(sync) &&
         sync->GetItemsByID(id.get(), cursor.Out()) == 0 && cursor && cursor->GetCount() > 0 &&
         cursor->MoveTo(0) == 0 && cursor->GetItem(tracked.Out()) == 0 && tracked;
}

// The GUID and USN are stored before the pending actions are cleared. If storing fails the actions
// stay, so the comment still counts as having something to send.
bool CSyncController::_set_comment_info(std::uint64_t recnum, std::uint64_t number,
                                        const std::string& guid, const std::string& usn) {
  ItemPtr tracked;
  const std::uint64_t n = commentsUnsigned(usn);
  return !guid.empty() && _get_comment_item(recnum, number, tracked) &&
         tracked->Set(guid.c_str(), &n, nullptr) == 0 &&
         tracked->ClearActions(Sync::kActionAll) == 0;
}

// Returns true as soon as one request is under way and false when nothing could be sent, so it has
// to be called again after each completion. A comment that `_send_comment` turns down is passed
// over and does not hold up the ones after it.
bool CSyncController::_send_comment_changes() {
  if (_send_expunged_comments()) return true;
  for (const SyncItemsStatus state : {kItemsNew, kItemsChanged}) {
    CursorPtr cursor;
    if (!_get_sync_items(state, Sync::kItemComment, cursor)) continue;
    for (std::uint32_t i = 0; i < cursor->GetCount(); ++i) {
      ItemPtr item;
      if (cursor->MoveTo(i) != 0 || cursor->GetItem(item.Out()) != 0) break;
      if (_send_comment(item, state == kItemsNew)) return true;
    }
  }
  return false;
}

// Sends one batch of deletions. The GUIDs are collected in a member, not a local, because the bag
// receives just the address of the vector and the request may outlive this call.
bool CSyncController::_send_expunged_comments() {
  CursorPtr cursor;
  if (!_get_sync_items(kItemsExpunged, Sync::kItemComment, cursor)) return false;
  m_expungedGuids.clear();
  std::wstring limitText;
  Transfer::ThrowOnError(Transfer::GetString(*m_pDetails, Transfer::kExpungeLimit, limitText));
  // At least one GUID is allowed per batch, even if the limit reads as 0 or is not a number;
  // otherwise no deletion could go out. With a limit of 50 and 120 deletions this call takes the
  // first 50.
  const std::size_t limit =
      static_cast<std::size_t>(std::max<long>(1, std::wcstol(limitText.c_str(), nullptr, 10)));
  for (std::uint32_t i = 0; i < cursor->GetCount() && m_expungedGuids.size() < limit; ++i) {
    ItemPtr item;
    std::string guid;
    if (cursor->MoveTo(i) != 0 || cursor->GetItem(item.Out()) != 0) break;
    // An item without a GUID is left out and does not use up the limit.
    if (_get_guid(item, guid)) m_expungedGuids.push_back(guid);
  }
  if (m_expungedGuids.empty()) return false;
  Transfer::ThrowOnError(
      m_pDetails->SetInfo(Transfer::kGUIDs, static_cast<void*>(&m_expungedGuids)));
  m_pSyncTask->DoExpungeComments(m_pDetails.get());
  return true;
}

bool CSyncController::_send_comment(const ItemPtr& tracked, bool create) {
  std::uint64_t recnum = 0, number = 0;
  std::wstring id2;
  std::string referenceGuid, guid, recordId;
  DatabasePtr db;
  Ovalith::CBasePtr<HVServices::IString> key;
  OZRecordComment comment;
  // A comment goes out only once the server knows its reference.
  if (!get_item_id(tracked, recnum, id2) || !_get_comment_id(tracked, number) ||
      !_guid_from_recnum(recnum, referenceGuid) || !send_get_user_database(db) ||
      db->GetRecordKey(static_cast<std::int64_t>(recnum), key.Out()) != 0 || !key)
    return false;
  recordId = key->c_str();
  // A changed comment needs the GUID the server gave it; a new one has none yet, so `guid` stays
  // empty for it.
  if (!_get_comment(recordId, number, comment) || (!create && !_get_guid(tracked, guid)))
    return false;
  // Starts from a blank item so that no GUID, text or style run of the comment sent before is
  // carried over.
  m_commentItem = CSyncChunk::CommentItem();
  m_commentItem.guid = pf::utf8ToWideReplacing(guid);
  m_commentItem.comment = comment.text.text;
  CGetRecordData::StripNonValidXMLCharacters(m_commentItem.comment);
  (void)CGetRecordData::SetParseStyleRun(L"comment", comment.text, m_commentItem.styleRun);
  m_commentItem.created = static_cast<std::int64_t>(comment.created) * 1000;
  // A comment whose change time is missing or older than its creation counts as changed when it
  // was created: created 100 and modified 0 give 100000 for both times.
  m_commentItem.updated =
      static_cast<std::int64_t>(std::max(comment.modified, comment.created)) * 1000;
  Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akOZRecID, recordId.c_str()));
  Transfer::ThrowOnError(
      m_pDetails->SetInfo(Transfer::kComment, static_cast<void*>(&m_commentItem)));
  if (create) {
    Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akReferenceGUID, referenceGuid.c_str()));
    // The completion reports the server's GUID and USN but not which local comment they belong to.
    // These two members carry that over, and they have room for one create at a time.
    m_sentCommentRecnum = recnum;
    m_sentCommentNumber = number;
    m_pSyncTask->DoCreateComments(m_pDetails.get());
  } else {
    Transfer::ThrowOnError(m_pDetails->SetInfo(Transfer::akGUID, guid.c_str()));
    m_pSyncTask->DoUpdateComments(m_pDetails.get());
  }
  return true;
}

// The remembered numbers are reset whatever the result, so a later completion without a matching
// create cannot write its GUID to this comment again.
bool CSyncController::OnCreateCommentsComplete(const char*, const char* guid, const char* usn) {
  const bool result =
      guid && usn && _set_comment_info(m_sentCommentRecnum, m_sentCommentNumber, guid, usn);
  m_sentCommentRecnum = m_sentCommentNumber = 0;
  return result;
}

// An updated comment already has its GUID, so it is found by that and just its USN is written. Its
// pending actions are cleared last, once the USN is stored.
bool CSyncController::OnUpdateCommentsComplete(const char*, const char* guid, const char* usn) {
  ItemPtr tracked;
  const std::uint64_t n = commentsUnsigned(usn ? usn : "");
  return guid && usn && _guid_exists(guid, &tracked) && tracked->Set(nullptr, &n, nullptr) == 0 &&
         tracked->ClearActions(Sync::kActionAll) == 0;
}
