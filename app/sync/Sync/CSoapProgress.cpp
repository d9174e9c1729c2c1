#include "app/sync/Sync/CSoapProgress.h"

#include <map>
#include <string>

#include "HVServices/IProgress.h"
#include "Ovalith/CBaseObject.h"
#include "pf/Dispatch.h"
#include "pf/EventSource.h"
#include "pf/Runtime.h"

CSoapProgress* g_pSoapProgress = nullptr;

namespace {

const std::map<std::int32_t, std::wstring>& messageTable() {
  static const std::map<std::int32_t, std::wstring> table = {
      {CSoapProgress::kAuthorizing, L"Authorizing..."},
      {CSoapProgress::kAuthorizingAgain, L"Authorizing..."},
      {CSoapProgress::kAddingCitations, L"Adding Citations..."},
      {CSoapProgress::kRetrievingAccount, L"Retrieving Account Information..."},
  };
  return table;
}

// The prompt shown last, kept for the life of the process.
std::wstring& currentPrompt() {
  static std::wstring prompt = L"Syncing...";
  return prompt;
}

}  // namespace

ISoapProgress* ISoapProgress::CreateInstance(HVServices::IProgress* progress) {
  if (g_pSoapProgress) return g_pSoapProgress;
  auto* made = new Ovalith::CBaseObject<CSoapProgress>(progress);
  g_pSoapProgress = made;
  return made;
}

CSoapProgress::CSoapProgress(HVServices::IProgress* progress) : m_progress(progress) {}

CSoapProgress::~CSoapProgress() {
  if (g_pSoapProgress == this) g_pSoapProgress = nullptr;
}

void CSoapProgress::SetStatusMessage(const wchar_t* text) {
  m_progress->BeginProgress(0, 0, text ? text : L"");
}

void CSoapProgress::SetStatusMessage(std::int32_t messageId) {
  const auto& table = messageTable();
  auto it = table.find(messageId);
  if (it != table.end()) currentPrompt() = it->second;
  if (m_progress) m_progress->BeginProgress(0, 0, currentPrompt().c_str());
}

bool CSoapProgress::HandleEvents() {
  if (m_progress->IncrementProgress()) return true;
  // The user stopped: the pending input is handled, and so are the replies waiting on the
  // main queue, which the stopped call may need to end.
  pf::Runtime& runtime = pf::Runtime::current();
  runtime.eventSource().moveDue();
  while (runtime.eventSource().dispatchQueued() > 0) {
  }
  pf::dispatch::main().drain();
  return false;
}
