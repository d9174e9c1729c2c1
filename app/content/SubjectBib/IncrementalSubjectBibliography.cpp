/*
 * Steps through the selected terms of the subject bibliography, writing one for each call of
 * DoNext. The constructor gathers and sorts pointers to the controller's terms; a cursor and a
 * running reference number carry the state from step to step. A flag records that an output is
 * open, so that Reset and the destructor know whether the output style must be put back.
 */
#include "app/content/SubjectBib/IncrementalSubjectBibliography.h"

#include <algorithm>
#include <exception>

#include "Coreshelf/ReportFailure.h"
#include "HVServices/ResultCodes.h"
#include "app/content/SubjectBib/SBOutputFacilitator.h"
#include "app/content/SubjectBib/SubjectBibController.h"

IncrementalSubjectBibliography::IncrementalSubjectBibliography()
    : m_controller(&SubjectBibController::GetInstance()) {
  if (m_controller->m_terms)
    for (const std::unique_ptr<termCriteria>& term : *m_controller->m_terms)
      if (term && term->selected) m_terms.push_back(term.get());
  bool (*order)(const termCriteria*, const termCriteria*) = nullptr;
  // The flags pick one of four orders: by number of references or by term, each rising or falling.
  if (m_controller->m_termsNumeric)
    order = m_controller->m_termsAscending ? lessRecsP : greaterRecsP;
  else
    order = m_controller->m_termsAscending ? lessTermP : greaterTermP;
  std::sort(m_terms.begin(), m_terms.end(), order);
  m_controller->UpdateSortSpec();
  Reset();
}

IncrementalSubjectBibliography::~IncrementalSubjectBibliography() {
  // An output left half way (a window closed, a cancel) does not leave the layout's file
  // as the output style.
  if (m_begun) m_controller->ResetOutputStyle();
  m_controller->RankReferences({});
}

void IncrementalSubjectBibliography::Reset() {
  if (m_begun) m_controller->ResetOutputStyle();
  m_begun = false;
  m_failed = false;
  m_cursor = 0;
  m_currentNumber = m_controller->m_startingNumber;
}

bool IncrementalSubjectBibliography::DoNext(ISBOutputFacilitator* facilitator) {
  if (!facilitator) return false;
  SubjectBibController& c = *m_controller;
  if (m_cursor >= m_terms.size()) {
    c.EndSubjectBibliography(*facilitator);
    m_begun = false;
    return false;
  }
  if (m_cursor == 0) {
    // Set before the begin step, so that if it throws, Reset or the destructor still puts the
    // output style back.
    m_begun = true;
    c.BeginSubjectBibliography(*facilitator);
    c.RankReferences(m_terms);
  }
  // The facilitator's number is unsigned; a negative starting number such as -2 is passed as 0
  // instead of wrapping to a huge one.
  facilitator->m_refNumber = static_cast<std::uint64_t>(std::max<std::int64_t>(m_currentNumber, 0));
  try {
    const termCriteria& term = *m_terms[m_cursor];
    c.BeginTerm(term, *facilitator);
    c.ProcessTerm(term, m_currentNumber, *facilitator);
    ++m_cursor;
    c.EndTerm(term, *facilitator);
  } catch (short) {
    // The engine's failure is reported (FailOnError): the output ends with what it wrote.
    c.ResetOutputStyle();
    m_begun = false;
    m_failed = true;
    return false;
  } catch (const std::exception& e) {
    reportFailure(HVServices::kErrGeneric, std::string_view(e.what()));
    c.ResetOutputStyle();
    m_begun = false;
    m_failed = true;
    return false;
  }
  // If a term starts at 1 and the facilitator stands at 4 after it, the next starts at 4, or at 1
  // again when numbering is recycled.
  if (!c.m_recycleNumbering) m_currentNumber = static_cast<std::int64_t>(facilitator->m_refNumber);
  return true;
}
