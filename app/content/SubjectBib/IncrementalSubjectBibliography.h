#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/content/SubjectBib/TermCriteria.h"

class ISBOutputFacilitator;
class SubjectBibController;

// Writes the selected terms of the subject bibliography one step at a time: the first step
// begins the output (title, margins, the layout style's file), each step a term's heading
// and references, the step after the last term ends it. The terms are the controller's:
// they must not be gathered anew while a producer is in use. However an output ends, the
// output style name the controller formats with is put back.
class IncrementalSubjectBibliography {
 public:
  IncrementalSubjectBibliography();
  ~IncrementalSubjectBibliography();
  IncrementalSubjectBibliography(const IncrementalSubjectBibliography&) = delete;
  IncrementalSubjectBibliography& operator=(const IncrementalSubjectBibliography&) = delete;

  // The first term again, numbered from the starting number.
  void Reset();
  // One step; false when nothing more was written. A failure of the begin step passes on;
  // one of a term's step ends the output there.
  bool DoNext(ISBOutputFacilitator* facilitator);

  std::size_t termCount() const { return m_terms.size(); }
  // The last step ended the output by a failure (told) rather than at its end.
  bool failed() const { return m_failed; }
  const std::vector<const termCriteria*>& terms() const { return m_terms; }

 private:
  SubjectBibController* m_controller;
  std::vector<const termCriteria*> m_terms;
  std::size_t m_cursor = 0;
  // 64 bits: a long run of numbers never wraps.
  std::int64_t m_currentNumber = 1;
  bool m_begun = false;
  bool m_failed = false;
};
