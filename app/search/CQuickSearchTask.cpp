#include "app/search/CQuickSearchTask.h"
#include "HVServices/ResultCodes.h"

#include <utility>

CQuickSearchTask::CQuickSearchTask(Ovalith::CBasePtr<HVServices::ISearchRun> run,
                                   std::function<void(HVServices::HVResult)> finished)
    : m_run(std::move(run)), m_finished(std::move(finished)) {}

bool CQuickSearchTask::OnIdleTask() {
  // The hits are shown in a turn of their own: the slice that found the last of them has
  // had its time, and showing them with it would make that frame twice as long. That turn
  // steps the search once more, which answers at once unless the records changed since.
  const bool showing = m_searched;
  bool done = false;
  const HVServices::HVResult rc =
      m_run ? m_run->Step(kSliceMicroseconds, &done) : HVServices::kErrGeneric;
  m_searched = rc == 0 && done;
  if (rc == 0 && (!done || !showing)) return true;
  StopIdling();
  // The owner may delete this task in the call: nothing of it is touched afterwards.
  auto finished = std::move(m_finished);
  if (finished) finished(rc);
  return false;
}
