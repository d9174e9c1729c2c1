/*
 * Answers the events the application sends to the add-in. Handle checks the event's class and
 * sender, picks a branch by event id, decodes the parameters and calls a callback from the
 * Commands given at construction. Commands that may open dialogs or insert citations pass through
 * Invoke, which refuses them while another command runs, or parks one in deferred_ until
 * OnWordActivated. A failure becomes text in the reply, or goes to the user when the command ran
 * after the reply had left. Document sinks get an id from the shared object table, and sinks_
 * counts the references the application holds on each.
 */
#include "formats/link/AddinEventHandler.h"

#include <algorithm>
#include <utility>

#include "formats/link/CAEDispatchDriver.h"
#include "formats/link/LinkArchive.h"
#include "formats/link/LinkFormat.h"
#include "formats/link/RuntimeObjects.h"
#include "formats/wt/AddinPrefs.h"
#include "foundation/Common/CPrefInt.h"
#include "foundation/Common/CaughtFailure.h"
#include "mfc/CException.h"
#include "pf/TextConversion.h"

namespace WT {

namespace {

Common::CPrefInt ActiveServerPref() {
  return Common::CPrefInt(L"Penwise", L"Active Application", 0);
}

constexpr pf::FourCC kActivateWord = pf::fourcc("ACTW");
constexpr pf::FourCC kFormatSettings = pf::fourcc("FMTB");
constexpr pf::FourCC kPreferences = pf::fourcc("DAIP");
constexpr pf::FourCC kImportLibrary = pf::fourcc("ITLB");

// What a failed command tells the application in its reply, from inside a catch. told: the
// command refused after telling the user, so its exception has no text of its own.
std::string FailureText(bool& told) {
  told = false;
  try {
    // Raises the exception now being handled again so that the clauses below can sort it by type.
    // With no exception in flight this would end the program, so callers must be inside a catch.
    throw;
  } catch (MacMFC::CException* e) {
    wchar_t text[256] = {};
    e->GetErrorMessage(text, 256);
    // MFC exceptions are thrown as pointers, and whoever catches one deletes it. The text has
    // already been copied out.
    e->Delete();
    told = text[0] == 0;
    // The application must still learn that nothing was done.
    return told ? std::string("The command was not carried out.") : pf::wideToUtf8Replacing(text);
  } catch (const Link::LinkValueError& e) {
    return e.what();
  } catch (...) {
    // The reply's text says nothing of the cause here, so the exception is logged.
    Common::LogCaught();
    return "An unknown error occurred.";
  }
}

}  // namespace

int WDRecurseCheck::m_gRecurseLevel = 0;

int GetActiveServerID() {
  Common::CPrefInt pref = ActiveServerPref();
  return static_cast<int>(pref) == 1 ? 1 : 0;
}

// The value is not checked here; GetActiveServerID folds it on reading. Setting 7 therefore reads
// back as 0.
void SetActiveServer(int serverID) {
  Common::CPrefInt pref = ActiveServerPref();
  pref = serverID;
}

const wchar_t* GetActiveServerName() {
  return GetActiveServerID() == 1 ? L"Refloom" : L"Refloom 20";
}
const wchar_t* GetActiveServerPrefix() {
  return GetActiveServerID() == 1 ? L"OZW." : L"OZ.";
}

AddinEventHandler::AddinEventHandler(Commands commands, Locator locator)
    : commands_(std::move(commands)), locator_(std::move(locator)) {
  // Without a locator the process registry is asked each time. The empty executable name accepts
  // any executable with that bundle id.
  if (!locator_) {
    locator_ = [] { return Link::IsServerRunning(Link::kApplicationBundleID, ""); };
  }
}

bool AddinEventHandler::FromApplication(const pf::ae::Event& event) const {
  if (event.senderPid() == 0) return true;  // made in this process
  const auto app = locator_();
  // When the application is not found, an event from another process is refused.
  return app && *app == event.senderPid();
}

// The status tells only whether the event was accepted. A command that failed, and an unknown id
// within the class, still return kNoErr; the failure travels as text in the reply.
pf::ae::Status AddinEventHandler::Handle(const pf::ae::Event& event, pf::ae::Event& reply) {
  if (event.eventClass() != Link::kEventClass) return pf::ae::kErrEventNotHandled;
  // Any process of the user could send these; only the application may.
  if (!FromApplication(event)) return pf::ae::kErrEventNotPermitted;
  const pf::FourCC id = event.eventID();
  try {
    if (id == Link::kPing) {
      // With the online library active the reply carries no result, though the status is still
      // kNoErr.
      if (GetActiveServerID() == 0) Link::SetResult(reply, std::int32_t{0});
    } else if (id == Link::kVersionRequest) {
      Link::AddRequiredInterfaceVersion(reply);
    } else if (id == kActivateWord) {
      // Every callback is optional. Calling an empty std::function would throw, and the sender
      // would get an error for an event that merely has no taker.
      if (commands_.activateWord) commands_.activateWord();
    } else if (id == Link::kInsertCitations) {
      InsertCitations(event, reply);
    } else if (id == kFormatSettings) {
      Invoke(commands_.showBibliographySettings, true, reply);
    } else if (id == kPreferences) {
      Invoke(commands_.showPreferences, true, reply);
    } else if (id == kImportLibrary) {
      Invoke(commands_.importEmbeddedLibrary, true, reply);
    } else if (id == Link::kGetKeyBinding) {
      GetKeyBinding(event, reply);
    } else if (id == Link::kClientSink) {
      DispatchClientSink(Link::DispatchIDOf(event).value_or(-1), event, reply);
    } else if (id == Link::kDocumentSink) {
      DispatchDocumentSink(event, reply);
    } else if (id == Link::kLibraryChanged) {
      if (commands_.libraryChanged) commands_.libraryChanged();
    } else if (id == Link::kShuttingDown) {
      // The drivers are told before the callback runs, so it starts after they were asked to let
      // go of their remote objects.
      Link::ForgetRemoteObjects();
      if (commands_.shuttingDown) commands_.shuttingDown();
    } else if (id == Link::kFormattedBibliography) {
      // Taken once per request; the bytes are read before anything is applied.
      if (!expectFormatResult_) return pf::ae::kErrEventNotHandled;
      // Cleared before decoding, so a result that cannot be read also uses up the request; another
      // is taken only after ExpectFormatResult is called again.
      expectFormatResult_ = false;
      // Read where the event holds it: a result of many megabytes is not copied on its way.
      FormatResult result;
      bool read = false;
      // The value may come in pieces or as one block of bytes. When neither form is present, read
      // stays false and the reply gets the same error as for damaged data.
      if (auto pieces = Link::GetVariantPieces(event, 1)) {
        read = Link::LoadArchivePieces(std::move(*pieces), result);
      } else if (auto bytes = Link::GetVariantBytes(event, 1)) {
        read = Link::LoadArchiveBytes(*bytes, result);
      }
      if (!read) {
        Link::AddErrorMessage(reply, "An error occurred while reading serialized data.");
      } else if (commands_.formatResult) {
        commands_.formatResult(std::move(result));
      }
    }
  } catch (...) {
    bool told = false;
    Link::AddErrorMessage(reply, FailureText(told));
  }
  return pf::ae::kNoErr;
}

// Ends in one of three ways: refused, parked for later, or run before returning. True covers both
// parked and run, so it does not prove that the command has finished. An exception from a command
// run here passes on to Handle, which puts it in the reply.
bool AddinEventHandler::Invoke(std::function<void()> command, bool activate, pf::ae::Event& reply) {
  if (!command) return false;
  if (WDRecurseCheck::m_gRecurseLevel > 0) {
    // A command runs: this one is refused, and the application is told so.
    if (commands_.alertSound) commands_.alertSound();
    Link::AddErrorMessage(reply, "Penwise is busy with another command.");
    return false;
  }
  // Without an isWordActive callback the word processor counts as active, and the command runs at
  // once.
  const bool active = !commands_.isWordActive || commands_.isWordActive();
  if (activate && !active) {
    if (commands_.activateWord) commands_.activateWord();
    // There is one slot: a second command parked before the activation replaces the first. The
    // reply goes out without an error, since the command's outcome is not known yet.
    deferred_ = std::move(command);
    return true;
  }
  // Both ways out must lower the count again. If a throwing command left it at 1, each later
  // command would be refused as busy.
  ++WDRecurseCheck::m_gRecurseLevel;
  try {
    command();
  } catch (...) {
    --WDRecurseCheck::m_gRecurseLevel;
    throw;
  }
  --WDRecurseCheck::m_gRecurseLevel;
  return true;
}

void AddinEventHandler::OnWordActivated() {
  // A command parked while another runs stays in its slot and waits for a later activation.
  if (!deferred_ || WDRecurseCheck::m_gRecurseLevel > 0) return;
  auto command = std::move(deferred_);
  // A moved-from std::function may still test as set, so the slot is emptied explicitly;
  // HasDeferredCommand and the next activation rely on it.
  deferred_ = nullptr;
  ++WDRecurseCheck::m_gRecurseLevel;
  std::string failure;
  bool told = false;
  try {
    command();
  } catch (...) {
    // Nothing may escape here: the count below still has to be lowered, and the caller only
    // announced an activation.
    failure = FailureText(told);
  }
  --WDRecurseCheck::m_gRecurseLevel;
  // The event's reply went long ago: what it would have carried goes to the user, unless the
  // command told them already.
  if (failure.empty() || told) return;
  const std::wstring text = pf::utf8ToWideReplacing(failure);
  if (commands_.reportFailure)
    commands_.reportFailure(text);
  else
    Link::CAEDispatchDriver::Report(text);
}

// Parameter 1, the citations, is required and its failure is reported. Parameter 2, the retracted
// references, is optional: when missing or unreadable the insertion goes on with an empty list.
void AddinEventHandler::InsertCitations(const pf::ae::Event& event, pf::ae::Event& reply) {
  std::vector<Citation> citations;
  std::vector<RetractedReference> retracted;
  auto first = Link::GetVariantBytes(event, 1);
  if (!first || !Link::LoadArchiveBytes(*first, citations)) {
    Link::AddErrorMessage(reply, "An error occurred while reading serialized data.");
    return;
  }
  if (auto second = Link::GetVariantBytes(event, 2)) {
    // Drops whatever was decoded before the failure, so that no partial list is used.
    if (!Link::LoadArchiveBytes(*second, retracted)) retracted.clear();
  }
  if (!commands_.insertCitations) return;
  // The command owns copies of what the event carried: it may run later.
  auto insert = commands_.insertCitations;
  // When the callback says no, the insertion runs at once even with the word processor in the
  // background; otherwise it may wait for activation.
  const bool activate = !commands_.autoBringToFront || commands_.autoBringToFront();
  Invoke([insert, citations = std::move(citations),
          retracted = std::move(retracted)] { insert(citations, retracted); },
         activate, reply);
}

void AddinEventHandler::GetKeyBinding(const pf::ae::Event& event, pf::ae::Event& reply) {
  // A missing index becomes -1 and is still looked up, so a reply is made in that case too.
  const int index = Link::GetSInt16Value(event, 1).value_or(-1);
  const Refloom::HotKey key = gKeyboardPrefs().GetHotKey(index);
  // The key code above, the character with the modifier flags below.
  const std::uint32_t packed = (key.keyCode << 16) | ((key.key | key.modifiers) & 0xFFFFu);
  Link::SetResult(reply, static_cast<std::int32_t>(packed));
}

// The numbered form of commands that mostly have event ids of their own too. A missing or unknown
// number does nothing and leaves the reply as it is.
void AddinEventHandler::DispatchClientSink(std::int32_t dispatchID, const pf::ae::Event& event,
                                           pf::ae::Event& reply) {
  switch (dispatchID) {
    case 1:
      if (commands_.activateWord) commands_.activateWord();
      break;
    case 2:
      InsertCitations(event, reply);
      break;
    case 3:
      Invoke(commands_.showBibliographySettings, true, reply);
      break;
    case 4:
      Invoke(commands_.showPreferences, true, reply);
      break;
    case 5:
      GetKeyBinding(event, reply);
      break;
    case 6:
      Invoke(commands_.importEmbeddedLibrary, true, reply);
      break;
    case 7: {
      std::vector<std::wstring> texts;
      // A missing text becomes an empty one, so the callback gets four entries and can rely on
      // their positions.
      for (int n = 1; n <= 4; ++n) {
        texts.push_back(pf::utf8ToWideReplacing(Link::GetStringValue(event, n).value_or("")));
      }
      if (commands_.notifyChangedRecord) commands_.notifyChangedRecord(std::move(texts));
      break;
    }
    case 8:
      if (commands_.notifyChangedStyles) commands_.notifyChangedStyles();
      break;
    default:
      break;
  }
}

// The first pass registers the sink with a count of 1; later ones raise the count and look up its
// existing id. A sink passed twice needs two releases before it is revoked.
std::int32_t AddinEventHandler::PassSink(IMDLSink* sink) {
  auto found =
      std::find_if(sinks_.begin(), sinks_.end(), [sink](const auto& s) { return s.first == sink; });
  if (found == sinks_.end()) {
    sinks_.emplace_back(sink, 1);
    return Link::RuntimeObjects::shared().RegisterObject(sink);
  }
  ++found->second;
  return Link::RuntimeObjects::shared().IDFromObject(sink);
}

// Drops the id and the whole count, however many references are left. The table here holds plain
// pointers, so the owner must call this before the sink is destroyed.
void AddinEventHandler::RevokeSink(IMDLSink* sink) {
  Link::RuntimeObjects::shared().RevokeObject(sink);
  std::erase_if(sinks_, [sink](const auto& s) { return s.first == sink; });
}

int AddinEventHandler::ApplicationReferences(IMDLSink* sink) const {
  for (const auto& [s, count] : sinks_) {
    if (s == sink) return count;
  }
  return 0;
}

void AddinEventHandler::DispatchDocumentSink(const pf::ae::Event& event, pf::ae::Event& reply) {
  const auto objectID = Link::ObjectIDOf(event);
  if (!objectID) return;
  // Registered ids have 32 bits, so only the low half of the event's value counts: 0x100000005
  // looks up 5.
  const void* object = Link::RuntimeObjects::shared().ObjectFromID(
      static_cast<std::int32_t>(*objectID & 0xFFFFFFFFu));
  auto found = std::find_if(sinks_.begin(), sinks_.end(),
                            [object](const auto& s) { return s.first == object; });
  // The object table is shared and yields an untyped pointer. Only a match in sinks_ shows that it
  // is one of the sinks passed here and may be called as such.
  if (object == nullptr || found == sinks_.end()) return;
  IMDLSink* sink = found->first;
  switch (Link::DispatchIDOf(event).value_or(-1)) {
    case 0:
      // One release per reference handed out: a repeated release frees nothing.
      if (found->second > 0 && --found->second == 0) RevokeSink(sink);
      break;
    case 1:
      Link::SetResultText(reply, pf::wideToUtf8Replacing(sink->GetDocName()));
      break;
    case 2:
      Link::SetResult(reply, sink->GetDocID());
      break;
    case 3:
      Link::AddResultBytes(1, event, reply, Link::ArchiveBytesOf(sink->GetCitations()));
      break;
    default:
      break;
  }
}

}  // namespace WT
