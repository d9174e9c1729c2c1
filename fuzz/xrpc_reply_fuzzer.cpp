// Fuzzes the sync client's reply readers: any bytes as a reply of the sync service, read
// by the transport's parser and then by every reader, as the client's completions run
// them. A reader may refuse a reply with an exception (the client turns it into a failed
// call); it must never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include <stdsoap2.h>

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDbSyncActivity.h"
#include "app/sync/Sync/OZWebSync.h"
#include "app/sync/Sync/gSOAP/XrpcMessages.h"
#include "formats/transfer/ITransferDetailsImp.h"
#include "formats/webcall/SoapRuntime.h"

namespace {

// Counts the activities that are added and keeps none of their data. GetItem therefore has nothing
// to hand out: it returns 1 and leaves its output arguments untouched.
class Activities : public Ovalith::CBaseObject<Refloom::IDbSyncActivity::ISyncActivityList> {
 public:
  std::int64_t Count() noexcept override { return count; }
  HVServices::HVResult AddActivity(const char*, const char*,
                                   Refloom::IDbSyncActivity::ActivityItemType,
                                   Refloom::IDbSyncActivity::ActivityItemAction, std::uint64_t,
                                   const char*, std::uint64_t, std::uint64_t,
                                   const char*) noexcept override {
    ++count;
    return 0;
  }
  HVServices::HVResult GetItem(std::int64_t, HVServices::IStringList**,
                               Refloom::IDbSyncActivity::ActivityItemType*,
                               Refloom::IDbSyncActivity::ActivityItemAction*, std::uint64_t*,
                               HVServices::IString**, std::uint64_t*, HVServices::IStringList**,
                               std::uint64_t*) noexcept override {
    return 1;
  }
  std::int64_t count = 0;
};

// Catches everything a reader throws, so a refusal by one does not keep the later ones from
// running. A crash is no C++ exception and still ends the process.
template <class Reader>
void runReader(Reader&& reader) {
  try {
    reader();
  } catch (...) {
    // The client ends the call as a failed one.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The context gets the client's own input and output modes, so the parser works under the same
  // settings as in the client.
  struct soap* soap = SoapRuntime::NewContext(OZWebSync::kInputMode, OZWebSync::kOutputMode);
  if (!soap) return 0;
  {
    // The reply, the bag and the containers live in this inner block so that their destructors run
    // while the context still exists; it is released only after the block.
    OZWebSync::response reply;
    // Copied with its explicit length, so zero bytes inside the input stay part of the reply.
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (OZWebSync::ParseReplyText(soap, text, reply) == SOAP_OK) {
      Ovalith::CBasePtr<Transfer::ITransferDetails> bag(
          Transfer::ITransferDetailsImp::CreateInstance());
      bag->SetInfo(Transfer::akServer, "https://sync.refloom.example/ozwservices/xrpc?clientid=f");
      Ovalith::CBasePtr<Activities> activities(new Activities);
      CSyncChunk::CommentItem comment;
      Transfer::RetractionWatch::NoticeList notices;
      // A void pointer carries no type, so the list is cast to its interface first. Casting back
      // to that interface is right only from this address.
      bag->SetInfo(Transfer::kActivityList,
                   static_cast<void*>(static_cast<Refloom::IDbSyncActivity::ISyncActivityList*>(
                       activities.get())));
      // The bag gets the bare address of a local here, as with the notices below; both stay valid
      // through all the reader calls.
      bag->SetInfo(Transfer::kComment, static_cast<void*>(&comment));
      bag->SetInfo(Transfer::RetractionWatch::kRetractions, static_cast<void*>(&notices));
      Transfer::ITransferDetails* b = bag.get();
      CGetRecordDataMap records;
      CGetRecordDataMap sent;
      // StoreReferencesComplete gets a map that already holds two records, under the keys 1 and 2,
      // while the map for GetReferencesComplete starts empty.
      sent["1"] = CGetRecordData();
      sent["2"] = CGetRecordData();
      OZWebSync::SyncChunkQueue chunks;
      OZWebSync::SharedLibraryMap libraries;
      OZWebSync::SharedGroupMap groups;
      OZWebSync::SharedUserList users;
      // The same reply goes to every reader, whichever call it would answer, so most meet a reply
      // of another shape than their own. The readers that take the bag share one, so what one sets
      // there is present for the next.
      runReader([&] { OZWebSync::FailXRPCError(reply); });
      runReader([&] { OZWebSync::AuthenticateComplete(b, reply); });
      runReader([&] { OZWebSync::GetSyncStateComplete(b, reply); });
      runReader([&] { OZWebSync::GetAccountInfoComplete(b, reply); });
      runReader([&] { OZWebSync::GetReferencesComplete(reply, &records); });
      runReader([&] { OZWebSync::GetCurrentUsageComplete(b, reply); });
      runReader([&] { OZWebSync::GetFilteredSyncChunkComplete(b, reply, &chunks); });
      runReader([&] { OZWebSync::StoreReferencesComplete(b, reply, &sent); });
      runReader([&] { OZWebSync::CreateGroupComplete(b, reply); });
      runReader([&] { OZWebSync::CreateGroupSetComplete(b, reply); });
      runReader([&] { OZWebSync::CreateFileResourceComplete(b, reply); });
      runReader([&] { OZWebSync::CreateFigureResourceComplete(b, reply); });
      runReader([&] { OZWebSync::UpdateSequenceNumComplete(b, reply); });
      runReader([&] { OZWebSync::GetActivityFeedComplete(b, reply); });
      runReader([&] { OZWebSync::GetCommentsComplete(b, reply); });
      runReader([&] { OZWebSync::GetRetractionWatchComplete(b, reply); });
      runReader([&] { OZWebSync::GetRetractionWatchStatusComplete(b, reply); });
      runReader([&] { OZWebSync::ListSharedLibrariesComplete(reply, &libraries); });
      runReader([&] { OZWebSync::ListSharedGroupsComplete(reply, &groups); });
      runReader([&] { OZWebSync::GetLibraryDetailsComplete(b, reply, &users); });
      runReader([&] { OZWebSync::GetSharedGroupDetailsComplete(reply, &users); });
      // What the readers stored is read back as the sync controller would.
      for (CGetRecordData& item : chunks) {
        std::wstring styleRun;
        item.GetStyleRun(styleRun);
        CStyledString styled;
        // The style run comes from the reply but the text is a fixed 19 characters, so the two
        // need not fit each other. This runs outside runReader: an exception here is not caught.
        CGetRecordData::GetParseStyleRun(L"title", styled, styleRun, L"Any plain text here");
      }
    }
  }
  // The order matters: soap_destroy deletes the C++ objects the context manages, soap_end frees
  // its remaining data, and soap_free releases the context itself.
  soap_destroy(soap);
  soap_end(soap);
  soap_free(soap);
  return 0;
}
