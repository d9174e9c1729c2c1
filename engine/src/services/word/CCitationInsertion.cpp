/*
 * Turns a list of records into citations and sends them to the running word processor as one
 * event. The records' numbers are read from the library, each record becomes a citation through
 * CWordLinkServer, and the packed citations go to the process that the locator names. The locator
 * and the sender are replaceable functions, so either can be exchanged without touching the steps
 * between them.
 */
#include "engine/src/services/word/CCitationInsertion.h"

#include <algorithm>
#include <vector>

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/word/CWordLinkServer.h"
#include "engine/src/storage/Library.h"
#include "formats/link/LinkArchive.h"
#include "formats/link/LinkFormat.h"
#include "pf/ae/Descriptor.h"
#include "pf/ae/Manager.h"
#include "pf/ae/ProcessRegistry.h"

namespace ozcore {

using HVServices::HVResult;

// The default locator takes the first running process with the word processor's bundle identifier,
// and the default sender asks for no reply: success means the event was sent, not that citations
// were inserted.
CCitationInsertion::CCitationInsertion(CRequest& request)
    : m_request(request),
      m_locator([]() -> std::optional<pid_t> {
        const auto words =
            pf::ae::ProcessRegistry::runningApplicationsWithBundleIdentifier("com.microsoft.Word");
        if (words.empty()) return std::nullopt;
        return words.front().pid;
      }),
      m_sender([](const pf::ae::Event& event) {
        return pf::ae::Manager::shared().send(event, nullptr, pf::ae::SendMode::NoReply,
                                              pf::ae::kDefaultTimeout) == pf::ae::kNoErr;
      }) {}

HVResult CCitationInsertion::InsertCitations(HVServices::IDatabase* database,
                                             HVServices::IRecordList* records,
                                             std::int32_t* sent) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // Zeroed before any check, so each failure below reports no citations sent.
    if (sent) *sent = 0;
    auto* db = dynamic_cast<CDatabase*>(database);
    if (!db || !records)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No references were given.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = db->Store(lib)) return rc;
    std::vector<OZ::Store::RecNo> recnos;
    if (HVResult rc = db->NumbersOf(records, recnos)) return rc;
    // A longer list is cut, not refused; sent then tells the caller how many went out.
    if (recnos.size() > static_cast<std::size_t>(kMaxCitations)) recnos.resize(kMaxCitations);
    std::vector<WT::Citation> citations;
    for (OZ::Store::RecNo recno : recnos) {
      OZ::Store::RecordData record;
      // One unreadable record ends the call before anything is sent.
      if (HVResult rc = CEngineCall::Result(lib->records().read(recno, record))) return rc;
      citations.push_back(CWordLinkServer::CitationFor(m_request, *db, record));
    }
    // An empty list succeeds without needing the word processor to run.
    if (citations.empty()) return HVServices::kNoError;
    const std::optional<pid_t> word = m_locator ? m_locator() : std::nullopt;
    if (!word)
      return CEngineCall::Fail(HVServices::kErrNoProperty, "The word processor is not running.");
    pf::ae::Event event(WT::Link::kEventClass, WT::Link::kInsertCitations,
                        pf::ae::Descriptor::fromProcessID(*word));
    event.putParam(WT::Link::ArgumentKeyword(1),
                   WT::Link::ArchiveArgument(WT::Link::ArchiveBytesOf(citations)));
    if (!m_sender || !m_sender(event))
      return CEngineCall::Fail(HVServices::kErrGeneric,
                               "The citations could not be sent to the word processor.");
    if (sent) *sent = static_cast<std::int32_t>(citations.size());
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
