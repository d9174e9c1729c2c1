/*
 * Serves the calls an add-in sends over the link: it reads the arguments out of an event, runs the
 * matching ILinkServer method and writes the answer into the reply event. Handle is the entry; the
 * event id picks the interface and the dispatch id picks the operation. Searching and resolving
 * run inside WithDocument, which lets the server put questions back to the calling add-in while
 * its call is still open. Unreadable arguments and exceptions become error text in the reply, not
 * a failed status. Messages that expect no answer leave through SendLater, after being queued.
 */
#include "formats/link/LinkServer.h"

#include <limits>

#include "formats/link/LinkArchive.h"
#include "formats/link/LinkFormat.h"
#include "mfc/CException.h"
#include "pf/MainQueue.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/ae/Manager.h"
#include "pf/ae/Wire.h"

namespace WT::Link {

namespace {

// A missing argument becomes an empty string here, so the server methods cannot tell an absent
// text from an empty one.
CString WideFromUtf8(const std::optional<std::string>& utf8) {
  return CString(std::wstring_view(pf::utf8ToWideReplacing(utf8.value_or(""))));
}

std::string Utf8(const CString& text) {
  return pf::wideToUtf8Replacing(text.View());
}

// Returns false both for an argument that is not there and for bytes that do not load as T. An
// argument of the wrong kind makes GetVariantBytes throw instead, and Handle turns that into error
// text.
template <class T>
bool ArchiveArgumentOf(const pf::ae::Event& event, int n, T& value) {
  auto bytes = GetVariantBytes(event, n);
  return bytes && LoadArchiveBytes(*bytes, value);
}

// Sent when a required archive is missing or does not load. Missing numbers, flags and texts are
// not refused this way; each falls back to a default at its call.
constexpr const char* kBadArguments = "The add-in sent a call the application cannot read.";

// The add-in's document, asked over the link: each question is one "MSID" call to the
// process that made the call being served, naming the document by the id it passed.
class RemoteDocument : public IDocumentSink {
 public:
  // Keeps a reference to the caller function, not a copy, so the object must not outlive the
  // LinkServer that owns it. WithDocument meets this by making it a local variable.
  RemoteDocument(pid_t peer, std::int32_t id, const LinkServer::Caller& caller)
      : peer_(peer), id_(id), caller_(caller) {}

  std::optional<std::wstring> GetDocName() override {
    auto reply = Ask(1, {});
    auto text = reply ? GetResultText(*reply) : std::nullopt;
    if (!text) return std::nullopt;
    return pf::utf8ToWideReplacing(*text);
  }
  std::optional<std::int32_t> GetDocID() override {
    auto reply = Ask(2, {});
    return reply ? GetResultLong(*reply) : std::nullopt;
  }
  std::optional<std::vector<Citation>> GetCitations() override {
    // The token only has to match between this call and its own reply, so a constant is enough.
    // GetByRefBytes gives nothing when the reply carries another one.
    constexpr std::uint64_t kToken = 1;
    auto reply = Ask(3, {ArchiveByRefArgument("", kToken)});
    // The archive's counts are checked against its length before anything is made.
    auto bytes = reply ? GetByRefBytes(*reply, 1, kToken) : std::nullopt;
    std::vector<Citation> citations;
    // A failed question gives nullopt, which keeps it distinct from a document that has no
    // citations and gives an empty vector.
    if (!bytes || !LoadArchiveBytes(*bytes, citations)) return std::nullopt;
    return citations;
  }

 private:
  // Sends one question and waits for its reply. No caller function, a failed send, an error number
  // in the reply and an exception parameter are folded into nullopt, so the question methods need
  // a single check.
  std::optional<pf::ae::Event> Ask(std::int32_t dispatchID,
                                   const std::vector<pf::ae::Descriptor>& args) {
    // The id is not negative here, because WithDocument builds no document otherwise, so the cast
    // keeps its value when it widens to the 64-bit object id.
    const pf::ae::Event call =
        MakeCall(peer_, kDocumentSink, static_cast<std::uint32_t>(id_), dispatchID, args);
    pf::ae::Event reply;
    if (!caller_ || caller_(call, reply) != pf::ae::kNoErr || reply.errorNumber() != 0 ||
        reply.hasParam(kException))
      return std::nullopt;
    return reply;
  }

  pid_t peer_;
  std::int32_t id_;
  const LinkServer::Caller& caller_;
};

}  // namespace

// Installs the default ways out: sender_ posts an event and drops the status, defer_ queues a
// block on the main queue, and caller_ sends an event and blocks for the reply up to the timeout.
LinkServer::LinkServer(ILinkServer& server) : server_(server) {
  sender_ = [](const pf::ae::Event& event) {
    (void)pf::ae::Manager::shared().send(event, nullptr, pf::ae::SendMode::NoReply, 0);
  };
  defer_ = [](std::function<void()> block) {
    pf::Runtime::current().mainQueue().async(std::move(block));
  };
  caller_ = [](const pf::ae::Event& event, pf::ae::Event& reply) {
    // The add-in waits for the call being served and answers at once.
    return pf::ae::Manager::shared().send(event, &reply, pf::ae::SendMode::WaitReply,
                                          kDocumentTimeoutSeconds);
  };
}

// Runs serve with the add-in's document set as the server's current one. Use it only for calls
// whose argument 3 is the document sink, as in dispatch ids 1 and 2.
pf::ae::Status LinkServer::WithDocument(const pf::ae::Event& event,
                                        const std::function<pf::ae::Status()>& serve) {
  const std::int32_t id = GetSInt32Value(event, 3).value_or(-1);
  // Without a document id, or without a sender process to ask, the call is still served, but with
  // no current document and no release afterwards.
  if (id < 0 || event.senderPid() == 0) return serve();
  RemoteDocument document(event.senderPid(), id, caller_);
  // The server gets a pointer to a local variable, so both ways out below must clear it before
  // this function returns or rethrows.
  server_.SetCurrentDocument(&document);
  pf::ae::Status status = pf::ae::kNoErr;
  try {
    status = serve();
  } catch (...) {
    // The same clean-up as on the normal path: the pointer is cleared and the release, dispatch id
    // 0, is queued. The rethrow then lets Handle put the error into the reply.
    server_.SetCurrentDocument(nullptr);
    SendLater(MakeCall(event.senderPid(), kDocumentSink, static_cast<std::uint32_t>(id), 0, {}));
    throw;
  }
  server_.SetCurrentDocument(nullptr);
  // The add-in holds the document for the application until this release.
  SendLater(MakeCall(event.senderPid(), kDocumentSink, static_cast<std::uint32_t>(id), 0, {}));
  return status;
}

void LinkServer::SendLater(pf::ae::Event event) {
  // The block owns the event and a copy of sender_, so it does not need this object to exist when
  // the queue runs it.
  defer_([sender = sender_, event = std::move(event)] { sender(event); });
}

// Returns kErrEventNotHandled for a foreign event class or a missing dispatch id. Past that point
// the status is kNoErr even when the work fails, so the add-in must look in the reply for an
// error.
pf::ae::Status LinkServer::Handle(const pf::ae::Event& event, pf::ae::Event& reply) {
  if (event.eventClass() != kEventClass) return pf::ae::kErrEventNotHandled;
  // Answered before the dispatch id is read, since a version request need not carry one and would
  // otherwise be turned away as not handled.
  if (event.eventID() == kVersionRequest) {
    AddRequiredInterfaceVersion(reply);
    return pf::ae::kNoErr;
  }
  const auto dispatchID = DispatchIDOf(event);
  if (!dispatchID) return pf::ae::kErrEventNotHandled;
  try {
    if (event.eventID() == kServer) return HandleServer(*dispatchID, event, reply);
    if (event.eventID() == kRecordSet) {
      // A missing object id is passed on as record set 0.
      return HandleRecordSet(ObjectIDOf(event).value_or(0), *dispatchID, event, reply);
    }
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
        case 5: {
          HotKeys keys;
          // Keys that do not load are dropped without an error message, and the current ones are
          // left alone.
          if (ArchiveArgumentOf(event, 1, keys)) server_.OnChangeSandboxedPrefs(keys);
          break;
        }
        // Unknown notifications are accepted silently, unlike unknown requests to the server or a
        // record set, which get an error message.
        default:
          break;
      }
      return pf::ae::kNoErr;
    }
  } catch (MacMFC::CException* e) {
    // MFC exceptions are thrown by pointer, and the handler that ends one must delete it. They
    // need their own clause because the std::exception one would not catch a pointer.
    e->Delete();
    AddErrorMessage(reply, "An unknown error occurred.");
  } catch (const std::exception& e) {
    // Also the way out for the LinkValueError that the argument readers throw, whose text goes
    // back to the add-in.
    AddErrorMessage(reply, e.what());
  }
  return pf::ae::kNoErr;
}

pf::ae::Status LinkServer::SearchLibrary(const pf::ae::Event& event, pf::ae::Event& reply) {
  SearchSpec search;
  if (!ArchiveArgumentOf(event, 1, search)) {
    AddErrorMessage(reply, kBadArguments);
    return pf::ae::kNoErr;
  }
  // Argument 3 is the sink id that WithDocument has already read; here it goes to the server as a
  // number, with -1 for no document.
  const auto set = server_.SearchLibrary(search, GetSInt32Value(event, 3).value_or(-1));
  // The set's number goes back in argument 2, and later "RSSE" events name the set by it as their
  // object id. When the search gives no set, argument 2 is left out and the result is false.
  if (set) AddResultUnsigned64(2, event, reply, *set);
  SetResult(reply, set.has_value());
  return pf::ae::kNoErr;
}

pf::ae::Status LinkServer::ResolveUnformatted(const pf::ae::Event& event, pf::ae::Event& reply) {
  Citation citation;
  if (!ArchiveArgumentOf(event, 2, citation)) {
    AddErrorMessage(reply, kBadArguments);
    return pf::ae::kNoErr;
  }
  // The citation is both input and output: the server may change it in place.
  const bool found = server_.ResolveUnformatted(WideFromUtf8(GetStringValue(event, 1)), citation,
                                                GetSInt32Value(event, 3).value_or(-1),
                                                GetBoolValue(event, 4).value_or(false));
  // Sent back whether or not a match was found; the boolean result tells the two apart.
  AddResultBytes(2, event, reply, ArchiveBytesOf(citation));
  SetResult(reply, found);
  return pf::ae::kNoErr;
}

// The case numbers are the dispatch ids of the wire protocol, so they must not be renumbered. Ids
// without a case, such as 5, 8 and 9, end in the default and its error message.
pf::ae::Status LinkServer::HandleServer(std::int32_t dispatchID, const pf::ae::Event& event,
                                        pf::ae::Event& reply) {
  switch (dispatchID) {
    case 0:
      return pf::ae::kNoErr;
    case 1:  // SearchLibrary (search, record set out, sink)
      return WithDocument(event, [&] { return SearchLibrary(event, reply); });
    case 2:  // ResolveUnformatted (text, citation in and out, sink, flag)
      return WithDocument(event, [&] { return ResolveUnformatted(event, reply); });
    case 3: {  // FormatBibliography: answered now, the result follows as "FBIB"
      FormatSpec spec;
      if (!ArchiveArgumentOf(event, 1, spec)) {
        AddErrorMessage(reply, kBadArguments);
        return pf::ae::kNoErr;
      }
      // Formatting finishes before this call is answered; only the delivery of the result is put
      // off.
      const FormatResult result = server_.FormatBibliography(spec);
      // Built directly and not with MakeCall, so it carries just argument 1, without version,
      // object id or dispatch id. It is addressed to the process that made the call.
      pf::ae::Event fbib(kEventClass, kFormattedBibliography,
                         pf::ae::Descriptor::fromProcessID(event.senderPid()));
      fbib.putParam(ArgumentKeyword(1), ArchiveArgument(ArchiveBytesOf(result)));
      // Sent later without a reply: a result the link cannot carry would never arrive, so the
      // add-in learns now instead of waiting for it.
      if (pf::ae::Wire::eventPayloadSize(fbib) > pf::ae::Wire::kMaxPayload) {
        // The failure travels as an error number inside the reply, while the handler's own status
        // stays kNoErr.
        reply.putParam(pf::ae::kKeyErrorNumber,
                       pf::ae::Descriptor::fromLong(pf::ae::kErrMessageTooLarge));
        return pf::ae::kNoErr;
      }
      SendLater(std::move(fbib));
      return pf::ae::kNoErr;
    }
    case 4: {  // EditRefs (citations)
      std::vector<Citation> citations;
      if (!ArchiveArgumentOf(event, 1, citations)) {
        AddErrorMessage(reply, kBadArguments);
        return pf::ae::kNoErr;
      }
      server_.EditRefs(citations);
      return pf::ae::kNoErr;
    }
    case 6:  // GetSelectedRefs (citations out)
      AddResultBytes(1, event, reply, ArchiveBytesOf(server_.GetSelectedRefs()));
      return pf::ae::kNoErr;
    case 7:
      server_.Help(GetSInt32Value(event, 1).value_or(0));
      return pf::ae::kNoErr;
    case 10:
      SetResult(reply, server_.ValidateStyle(WideFromUtf8(GetStringValue(event, 1))));
      return pf::ae::kNoErr;
    case 11:
      SetResult(reply, server_.ValidateDelimiterPrefs(WideFromUtf8(GetStringValue(event, 1)),
                                                      WideFromUtf8(GetStringValue(event, 2))));
      return pf::ae::kNoErr;
    case 12: {
      const CString open = WideFromUtf8(GetStringValue(event, 1));
      const CString close = WideFromUtf8(GetStringValue(event, 2));
      // Stored only when acceptable: a pair the parser cannot use would break every
      // temporary citation the user types.
      if (!server_.ValidateDelimiterPrefs(open, close)) {
        AddErrorMessage(reply, "The temporary citation delimiters are not acceptable.");
        return pf::ae::kNoErr;
      }
      // No result is set on success; a reply without an error message means the pair was stored.
      server_.SetDelimiterPrefs(open, close);
      return pf::ae::kNoErr;
    }
    case 13: {  // GetFullStyleList (folder out, names out, categories out)
      const ILinkServer::StyleList styles = server_.GetFullStyleList();
      AddResultText(1, event, reply, Utf8(styles.folder));
      AddResultBytes(2, event, reply, StringListBytes(styles.names));
      AddResultBytes(3, event, reply, StringListBytes(styles.categories));
      return pf::ae::kNoErr;
    }
    case 14:
      server_.AddStyleToFavorites(WideFromUtf8(GetStringValue(event, 1)));
      return pf::ae::kNoErr;
    case 15:
      AddResultBytes(1, event, reply, StringListBytes(server_.GetLibList()));
      return pf::ae::kNoErr;
    case 16: {  // ImportCitations (mode, library path, citations, result out)
      std::vector<Citation> citations;
      if (!ArchiveArgumentOf(event, 3, citations)) {
        AddErrorMessage(reply, kBadArguments);
        return pf::ae::kNoErr;
      }
      ImportResult result;
      const bool done =
          server_.ImportCitations(GetSInt32Value(event, 1).value_or(0),
                                  WideFromUtf8(GetStringValue(event, 2)), citations, result);
      // The details in argument 4 are sent only when the import was done, so the add-in must check
      // the boolean result before reading them.
      if (done) AddResultBytes(4, event, reply, ArchiveBytesOf(result));
      SetResult(reply, done);
      return pf::ae::kNoErr;
    }
    case 17:
      server_.OpenLibrary(WideFromUtf8(GetStringValue(event, 1)));
      return pf::ae::kNoErr;
    case 18:
      SetResultText(reply, Utf8(server_.GetDefaultLibraryFolder()));
      return pf::ae::kNoErr;
    case 19:
      SetResult(reply, server_.CanService());
      return pf::ae::kNoErr;
    case 20:  // GetRefTypes (text out)
      AddResultBytes(1, event, reply, ArchiveBytesOf(server_.GetRefTypes()));
      return pf::ae::kNoErr;
    case 21: {  // GetFigureLayout (style, layout out)
      FigureLayoutSpec layout;
      const bool known = server_.GetFigureLayout(WideFromUtf8(GetStringValue(event, 1)), layout);
      // For an unknown style the result is false and argument 2 is absent from the reply.
      if (known) AddResultBytes(2, event, reply, ArchiveBytesOf(layout));
      SetResult(reply, known);
      return pf::ae::kNoErr;
    }
    case 22:
      AddResultBytes(
          2, event, reply,
          ArchiveBytesOf(server_.GetRecordPreview(WideFromUtf8(GetStringValue(event, 1)))));
      return pf::ae::kNoErr;
    case 23: {  // FindUpdates (citations)
      std::vector<Citation> citations;
      if (!ArchiveArgumentOf(event, 1, citations)) {
        AddErrorMessage(reply, kBadArguments);
        return pf::ae::kNoErr;
      }
      server_.FindUpdates(citations);
      return pf::ae::kNoErr;
    }
    default:
      AddErrorMessage(reply, "This request is not supported by this version of Refloom.");
      return pf::ae::kNoErr;
  }
}

// Serves one search result, named by the number SearchLibrary handed out. Operations on a single
// record take its RecordID as an archive in argument 1 and stop with an error message before
// asking the server if it does not load.
pf::ae::Status LinkServer::HandleRecordSet(std::uint64_t set, std::int32_t dispatchID,
                                           const pf::ae::Event& event, pf::ae::Event& reply) {
  switch (dispatchID) {
    case 0:
      server_.ReleaseRecordSet(set);
      return pf::ae::kNoErr;
    case 1: {
      // A row is an index: a negative one is refused as out of range, not looked up.
      const auto row = GetUInt32Value(event, 1);
      const auto rows =
          !row || *row > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())
              ? std::vector<RecordSetRow>{}
              : server_.GetRange(set, static_cast<std::int32_t>(*row),
                                 static_cast<std::int32_t>(*row));
      if (rows.empty()) {
        AddErrorMessage(reply, "The search result has no such row.");
        return pf::ae::kNoErr;
      }
      AddResultBytes(2, event, reply, ArchiveBytesOf(rows.front()));
      return pf::ae::kNoErr;
    }
    case 2:
      // An empty range is sent as an empty archive and is not an error, unlike the single row
      // above. Missing bounds reach GetRange as 0 and -1.
      AddResultBytes(3, event, reply,
                     ArchiveBytesOf(server_.GetRange(set, GetSInt32Value(event, 1).value_or(0),
                                                     GetSInt32Value(event, 2).value_or(-1))));
      return pf::ae::kNoErr;
    case 3:
      SetResult(reply, server_.Find(set, GetSInt32Value(event, 1).value_or(0),
                                    GetSInt32Value(event, 2).value_or(0),
                                    WideFromUtf8(GetStringValue(event, 3))));
      return pf::ae::kNoErr;
    case 4:
      // Missing arguments mean sort key 0 and a flag of true. The reply carries no result.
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
      // The record can be gone although the set still lists it, so this is reported as an error
      // and argument 2 is not sent.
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
      AddResultBytes(2, event, reply, ArchiveBytesOf(server_.GetPreview(set, id)));
      return pf::ae::kNoErr;
    }
    case 9: {  // GetFigure: its XML, image, caption and kind as styled lines
      RecordID id;
      if (!ArchiveArgumentOf(event, 1, id)) {
        AddErrorMessage(reply, kBadArguments);
        return pf::ae::kNoErr;
      }
      const auto figure = server_.GetFigure(set, id);
      if (!figure) {
        AddErrorMessage(reply, "The figure is no longer in the library.");
        return pf::ae::kNoErr;
      }
      // The number travels as decimal text, so a Kind of 2 becomes the line "2", because the
      // archive here holds styled strings only.
      const std::wstring kind = std::to_wstring(figure->Kind);
      // The reader knows the four lines by position: XML, image, caption, kind. Keep the order and
      // the count. The copies into std::wstring supply the terminating null that c_str() promises
      // and a view does not.
      const std::vector<CStyledString> lines = {
          CStyledString(std::wstring(figure->FigureXML.View()).c_str()),
          CStyledString(std::wstring(figure->Image.View()).c_str()), figure->Caption,
          CStyledString(kind.c_str())};
      AddResultBytes(2, event, reply, ArchiveBytesOf(lines));
      return pf::ae::kNoErr;
    }
    case 10:
      SetResult(reply, server_.HasRetractedRecords(set));
      return pf::ae::kNoErr;
    case 11: {
      RecordID id;
      if (!ArchiveArgumentOf(event, 1, id)) {
        AddErrorMessage(reply, kBadArguments);
        return pf::ae::kNoErr;
      }
      AddResultBytes(2, event, reply, ArchiveBytesOf(server_.GetRetractionInfo(set, id)));
      return pf::ae::kNoErr;
    }
    default:
      AddErrorMessage(reply, "This request is not supported by this version of Refloom.");
      return pf::ae::kNoErr;
  }
}

}  // namespace WT::Link
