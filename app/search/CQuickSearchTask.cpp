#include "app/search/CQuickSearchTask.h"
#include "HVServices/ResultCodes.h"

#include <utility>

CQuickSearchTask::CQuickSearchTask(Ovalith::CBasePtr<HVServices::ISearchRun> run,
                                   std::function<void(HVServices::HVResult)> finished)
    : m_run(std::move(run)), m_finished(std::move(finished)) {}

bool CQuickSearchTask::OnIdleTask() {
  bool done = false;
  const HVServices::HVResult rc =
      m_run ? m_run->Step(kSliceMicroseconds, &done) : HVServices::kErrGeneric;
  if (rc == 0 && !done) return true;
  StopIdling();
  // The owner may delete this task in the call: nothing of it is touched afterwards.
  auto finished = std::move(m_finished);
  if (finished) finished(rc);
  return false;
}
