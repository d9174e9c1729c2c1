#include "app/sync/Sync/SyncResults.h"

#include <charconv>

#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "app/sync/Sync/CGetRecordData.h"
#include "pf/TextConversion.h"

namespace SyncResults {

std::string Text(Transfer::ITransferDetails* details, const char* key) {
  Ovalith::CBasePtr<HVServices::IString> value;
  if (!details || details->GetInfo(key, value.Out()) != Transfer::errNone || !value) return {};
  return value->c_str();
}

std::wstring Wide(Transfer::ITransferDetails* details, const wchar_t* key) {
  Ovalith::CBasePtr<HVServices::IWideString> value;
  if (!details || details->GetInfo(key, value.Out()) != Transfer::errNone || !value) return {};
  return value->c_str();
}

std::int64_t Number(Transfer::ITransferDetails* details, const char* key) {
  const std::string value = Text(details, key);
  std::int64_t out = 0;
  (void)std::from_chars(value.data(), value.data() + value.size(), out);
  return out;
}

State ReadState(Transfer::ITransferDetails* details) {
  return {Number(details, Transfer::akFullSyncBefore),
          Number(details, Transfer::akRecoverySyncBefore),
          Number(details, Transfer::akSyncUpdateCount)};
}

bool TakeChunk(Transfer::ITransferDetails* details) {
  const std::wstring high = Wide(details, Transfer::kChunkHighUSN);
  if (high.empty()) return false;
  const std::int64_t reached = Number(details, Transfer::akChunkHighUSN);
  if (reached <= Number(details, Transfer::akAfterUSN) && reached > 0 &&
      reached < Number(details, Transfer::akUpdateCount))
    return false;
  (void)details->SetInfo(Transfer::kAfterUSN, high.c_str());
  return true;
}

void ForgetStored(Transfer::ITransferDetails* details) {
  if (details) (void)details->SetInfo(Transfer::akUpdateSequenceNum, "");
}

bool ReadStored(Transfer::ITransferDetails* details, const char* idKey, bool made, Stored& stored) {
  stored = {Text(details, Transfer::akGUID), Text(details, Transfer::akUpdateSequenceNum),
            Text(details, idKey)};
  return !stored.usn.empty() && (!made || !stored.guid.empty());
}

bool EachStoredRecord(Transfer::ITransferDetails* details,
                      const std::function<void(const Stored&)>& each) {
  void* pointer = nullptr;
  if (!details || details->GetInfo(Transfer::kRecordMap, &pointer) != Transfer::errNone || !pointer)
    return false;
  return EachStoredRecord(*static_cast<CGetRecordDataMap*>(pointer), each);
}

bool EachStoredRecord(const CGetRecordDataMap& records,
                      const std::function<void(const Stored&)>& each) {
  bool all = true;
  for (const auto& [key, record] : records) {
    Stored stored;
    (void)record.GetGuid(stored.guid);
    (void)record.GetUpdateSequenceNum(stored.usn);
    (void)record.GetID(stored.id);
    if (stored.guid.empty() || stored.usn.empty()) {
      all = false;
      continue;
    }
    each(stored);
  }
  return all;
}

CSyncChunk::CommentItem* CommentOf(Transfer::ITransferDetails* details) {
  void* pointer = nullptr;
  if (!details || details->GetInfo(Transfer::kComment, &pointer) != Transfer::errNone)
    return nullptr;
  return static_cast<CSyncChunk::CommentItem*>(pointer);
}

void ForgetSentComment(Transfer::ITransferDetails* details, bool made) {
  CSyncChunk::CommentItem* comment = CommentOf(details);
  if (!comment) return;
  if (made) comment->guid.clear();
  comment->updateSequenceNum.clear();
}

bool ReadSentComment(Transfer::ITransferDetails* details, bool made, Stored& stored) {
  const CSyncChunk::CommentItem* comment = CommentOf(details);
  if (!comment || comment->updateSequenceNum.empty() || (made && comment->guid.empty()))
    return false;
  stored = {made ? pf::wideToUtf8Replacing(comment->guid) : Text(details, Transfer::akGUID),
            comment->updateSequenceNum, Text(details, Transfer::akOZRecID)};
  return true;
}

}  // namespace SyncResults
