/*
 * Answers Apple events from the add-in by calling an ILinkServer and packing what it returns into
 * the reply. Handle sorts events by ID, and the server and record set handlers then choose the
 * call by its dispatch number. Arguments are read by position, counted from 1, and an output goes
 * back under the position of its by-reference argument. Failures inside a call travel as an error
 * message in the reply, while the returned status stays kNoErr. A formatted bibliography is the
 * exception to this round trip: it leaves later as an event of its own.
 */
#include "wordaddin/link/LinkServer.h"

#include "mfc/CException.h"
#include "pf/MainQueue.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/ae/Manager.h"
#include "wordaddin/link/LinkArchive.h"
#include "wordaddin/link/LinkFormat.h"

namespace WT::Link {

namespace {

// A missing argument reads as empty text, so callers cannot tell an absent string from an empty
// one.
CString WideFromUtf8(const std::optional<std::string>& utf8) {
  return CString(std::wstring_view(pf::utf8ToWideReplacing(utf8.value_or(""))));
}

std::string Utf8(const CString& text) {
  return pf::wideToUtf8Replacing(text.View());
}

// Returns false both when argument n is missing and when its bytes do not load. Callers must then
// answer with kBadArguments and leave the value unused.
template <class T>
bool ArchiveArgumentOf(const pf::ae::Event& event, int n, T& value) {
  auto bytes = GetVariantBytes(event, n);
  return bytes && LoadArchiveBytes(*bytes, value);
}

constexpr const char* kBadArguments = "The add-in sent a call the application cannot read.";

}  // namespace

LinkServer::LinkServer(ILinkServer& server) : server_(server) {
  // Sends without waiting and drops the send status, so a notice that cannot be delivered goes
  // unreported.
  sender_ = [](const pf::ae::Event& event) {
    (void)pf::ae::Manager::shared().send(event, nullptr, pf::ae::SendMode::NoReply, 0);
  };
  defer_ = [](std::function<void()> block) {
    pf::Runtime::current().mainQueue().async(std::move(block));
  };
}

// The block holds its own copy of the sender and owns the event, so it does not touch this object
// when it runs. A sender set after this point does not affect events already queued.
void LinkServer::SendLater(pf::ae::Event event) {
  defer_([sender = sender_, event = std::move(event)] { sender(event); });
}

// Only a foreign event class or a missing dispatch ID is returned as not handled. From there on
// the status is kNoErr, and the add-in learns of a failure from the reply.
pf::ae::Status LinkServer::Handle(const pf::ae::Event& event, pf::ae::Event& reply) {
  if (event.eventClass() != kEventClass) return pf::ae::kErrEventNotHandled;
  // Answered before the dispatch ID is looked up, because a version request need not carry one.
  if (event.eventID() == kVersionRequest) {
    AddRequiredInterfaceVersion(reply);
    return pf::ae::kNoErr;
  }
  const auto dispatchID = DispatchIDOf(event);
  if (!dispatchID) return pf::ae::kErrEventNotHandled;
  try {
    if (event.eventID() == kServer) return HandleServer(*dispatchID, event, reply);
    // A missing object ID becomes 0, a value WTServer::SearchLibrary refuses as a record set id.
    if (event.eventID() == kRecordSet) {
      return HandleRecordSet(ObjectIDOf(event).value_or(0), *dispatchID, event, reply);
    }
    // Notices carry nothing back. Numbers without a case are accepted and ignored, unlike unknown
    // server calls, which get an error message.
    if (event.eventID() == kServerSink) {
      switch (*dispatchID) {
        case 1:
          server_.OnChangePrefs();
          break;
        case 2:
          server_.OnDocumentClosed(GetSInt32Value(event, 1).value_or(0));
          break;
        case 4:
          server_.OnApplicationChanged();
          break;
        default:
          break;
      }
      return pf::ae::kNoErr;
    }
  } catch (MacMFC::CException* e) {
    // MFC exceptions are thrown as pointers, so the handler that catches one must delete it or it
    // leaks.
    e->Delete();
    AddErrorMessage(reply, "An unknown error occurred.");
  } catch (const std::exception& e) {
    AddErrorMessage(reply, e.what());
  }
  return pf::ae::kNoErr;
}

// The case numbers are the dispatch numbers WTServer passes to Call, so both sides must change
// together.
pf::ae::Status LinkServer::HandleServer(std::int32_t dispatchID, const pf::ae::Event& event,
                                        pf::ae::Event& reply) {
  switch (dispatchID) {
    case 0:
      return pf::ae::kNoErr;
    case 1: {  // SearchLibrary (search, record set out, sink)
      SearchSpec search;
      if (!ArchiveArgumentOf(event, 1, search)) {
        AddErrorMessage(reply, kBadArguments);
        return pf::ae::kNoErr;
      }
      const auto set = server_.SearchLibrary(search, GetSInt32Value(event, 3).value_or(-1));
      // The id is added only when there is a set. The Boolean result tells the add-in whether to
      // look for it.
      if (set) AddResultUnsigned64(2, event, reply, *set);
      SetResult(reply, set.has_value());
      return pf::ae::kNoErr;
    }
    case 2: {  // ResolveUnformatted (text, citation in and out, sink, flag)
      Citation citation;
      if (!ArchiveArgumentOf(event, 2, citation)) {
        AddErrorMessage(reply, kBadArguments);
        return pf::ae::kNoErr;
      }
      const bool found = server_.ResolveUnformatted(WideFromUtf8(GetStringValue(event, 1)),
                                                    citation, GetSInt32Value(event, 3).value_or(-1),
                                                    GetBoolValue(event, 4).value_or(false));
      // Sent back whether or not a record matched, so the add-in also receives what the server
      // left in the citation after a failed match.
      AddResultBytes(2, event, reply, ArchiveBytesOf(citation));
      SetResult(reply, found);
      return pf::ae::kNoErr;
    }
    case 3: {  // FormatBibliography: answered now, the result follows as "FBIB"
      FormatSpec spec;
      if (!ArchiveArgumentOf(event, 1, spec)) {
        AddErrorMessage(reply, kBadArguments);
        return pf::ae::kNoErr;
      }
      // Formatting runs here, while the add-in still waits; only the sending is put off. An
      // exception from it therefore still reaches the add-in in this reply.
      const FormatResult result = server_.FormatBibliography(spec);
      // Addressed to the process that sent the request, so that the result reaches the instance
      // that asked even if others are running.
      pf::ae::Event fbib(kEventClass, kFormattedBibliography,
                         pf::ae::Descriptor::fromProcessID(event.senderPid()));
      fbib.putParam(ArgumentKeyword(1), ArchiveArgument(ArchiveBytesOf(result)));
      SendLater(std::move(fbib));
      return pf::ae::kNoErr;
    }
    case 15:
      // Library names use the string list format, not the archive format of the other lists, and
      // the add-in reads them with the matching loader.
      AddResultBytes(1, event, reply, StringListBytes(server_.GetLibList()));
      return pf::ae::kNoErr;
    case 17:
      server_.OpenLibrary(WideFromUtf8(GetStringValue(event, 1)));
      return pf::ae::kNoErr;
    case 18:
      SetResultText(reply, Utf8(server_.GetDefaultLibraryFolder()));
      return pf::ae::kNoErr;
    case 19:
      SetResult(reply, server_.CanService());
      return pf::ae::kNoErr;
    case 22:
      AddResultBytes(
          2, event, reply,
          ArchiveBytesOf(server_.GetRecordPreview(WideFromUtf8(GetStringValue(event, 1)))));
      return pf::ae::kNoErr;
    default:
      AddErrorMessage(reply, "This request is not supported by this version of Refloom.");
      return pf::ae::kNoErr;
  }
}

pf::ae::Status LinkServer::HandleRecordSet(std::uint64_t set, std::int32_t dispatchID,
                                           const pf::ae::Event& event, pf::ae::Event& reply) {
  switch (dispatchID) {
    case 0:
      server_.ReleaseRecordSet(set);
      return pf::ae::kNoErr;
    case 1: {
      const std::int32_t row = GetSInt32Value(event, 1).value_or(-1);
      // Asks for one row as a range whose two ends are equal, so row 4 is requested as 4 to 4. The
      // ends are inclusive, and an empty answer means there is no such row.
      const auto rows = server_.GetRange(set, row, row);
      if (rows.empty()) {
        AddErrorMessage(reply, "The search result has no such row.");
        return pf::ae::kNoErr;
      }
      AddResultBytes(2, event, reply, ArchiveBytesOf(rows.front()));
      return pf::ae::kNoErr;
    }
    case 2:
      // Missing bounds become 0 and -1, which with inclusive ends name no row. The rows go back
      // under position 3, behind the two bounds.
      AddResultBytes(3, event, reply,
                     ArchiveBytesOf(server_.GetRange(set, GetSInt32Value(event, 1).value_or(0),
                                                     GetSInt32Value(event, 2).value_or(-1))));
      return pf::ae::kNoErr;
    case 4:
      server_.Sort(set, GetSInt16Value(event, 1).value_or(0),
                   GetBoolValue(event, 2).value_or(true));
      return pf::ae::kNoErr;
    case 5:
      SetResult(reply, server_.GetCount(set));
      return pf::ae::kNoErr;
    case 6: {
      RecordID id;
      if (!ArchiveArgumentOf(event, 1, id)) {
        AddErrorMessage(reply, kBadArguments);
        return pf::ae::kNoErr;
      }
      SetResultText(reply, Utf8(server_.GetDatabase(set, id)));
      return pf::ae::kNoErr;
    }
    case 7: {
      RecordID id;
      if (!ArchiveArgumentOf(event, 1, id)) {
        AddErrorMessage(reply, kBadArguments);
        return pf::ae::kNoErr;
      }
      const auto citation = server_.GetCitation(set, id);
      // A vanished reference is reported as an error, so the add-in does not receive a blank
      // citation in its place.
      if (!citation) {
        AddErrorMessage(reply, "The reference is no longer in the library.");
        return pf::ae::kNoErr;
      }
      AddResultBytes(2, event, reply, ArchiveBytesOf(*citation));
      return pf::ae::kNoErr;
    }
    case 8: {
      RecordID id;
      if (!ArchiveArgumentOf(event, 1, id)) {
        AddErrorMessage(reply, kBadArguments);
        return pf::ae::kNoErr;
      }
      // An empty preview, which is also the interface's default, is sent as an empty list and not
      // as an error.
      AddResultBytes(2, event, reply, ArchiveBytesOf(server_.GetPreview(set, id)));
      return pf::ae::kNoErr;
    }
    default:
      AddErrorMessage(reply, "This request is not supported by this version of Refloom.");
      return pf::ae::kNoErr;
  }
}

}  // namespace WT::Link
