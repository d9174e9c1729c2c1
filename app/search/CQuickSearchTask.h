#pragma once

#include <cstdint>
#include <functional>

#include "HVServices/ISearchRun.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Idle/CIdleTask.h"

// A search that goes on at idle: each turn gives the engine's search one short slice, so
// that the window draws and takes input while it runs. When the search is done the task
// calls `finished` once with the engine's code at the next turn (a failure at once); the
// owner may delete the task from inside that call. Deleting the task cancels the search.
class CQuickSearchTask : public CIdleTask {
 public:
  // The engine's time for one slice: with the drawing of a window on a million references,
  // a frame stays under 8 ms.
  static constexpr std::int64_t kSliceMicroseconds = 2000;

  CQuickSearchTask(Ovalith::CBasePtr<HVServices::ISearchRun> run,
                   std::function<void(HVServices::HVResult)> finished);

  bool OnIdleTask() override;

  HVServices::ISearchRun* Run() const { return m_run.get(); }

 private:
  Ovalith::CBasePtr<HVServices::ISearchRun> m_run;
  std::function<void(HVServices::HVResult)> m_finished;
  // Whether the last turn's step was the one that found the last hits.
  bool m_searched = false;
};
