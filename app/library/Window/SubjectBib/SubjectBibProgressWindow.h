#pragma once

#include <cstdint>

#include "app/content/SubjectBib/SubjectBibController.h"
#include "app/preferences/Window/OZProgressWindowController.h"
#include "pf/Ref.h"

// The progress window over a gathering of terms: a step per reference, Cancel ends it.
class SubjectBibProgressWindow : public SubjectBibProgress {
 public:
  void beginProgress(std::int64_t maximum) override;
  bool incrementProgress() override;
  void endProgress() override;

 private:
  pf::Ref<OZProgressWindowController> m_window;
};
