/*
 * Drives the output of the subject bibliography. Begin resets the step object, opens the stream
 * with the controller's page layout and notes that it is open; DoNext then runs one step a call
 * until it returns false. A cancel, a caught failure and the normal end all leave DoNext through
 * finish, which closes an open stream and ends the progress.
 */
#include "app/content/SubjectBib/SubjectBibDataSource.h"

#include <exception>
#include <string_view>

#include "Coreshelf/ReportFailure.h"
#include "HVServices/ResultCodes.h"
#include "app/content/SubjectBib/SubjectBibController.h"

CDataSource::CDataSource(pf::print::PrintInfo* printInfo) {
  m_facilitator.setPrintInfo(printInfo);
}

bool CDataSource::Begin(PrintStream::IStream& stream) {
  try {
    beginProgress();
    m_steps.Reset();
    PrintStream::PageLayout layout;
    SubjectBibController::GetInstance().GetPageLayout(layout);
    stream.Open(layout);
    // Set after Open has returned, so a throwing Open leaves finish nothing to close.
    m_open = true;
    return true;
  } catch (const std::exception& e) {
    reportFailure(HVServices::kErrGeneric, std::string_view(e.what()));
    m_failed = true;
    endProgress();
    return false;
  }
}

bool CDataSource::finish(PrintStream::IStream& stream) {
  // An output ended early leaves the style name as it was, as one at its end does.
  m_steps.Reset();
  if (m_open) stream.Close();
  m_open = false;
  endProgress();
  return false;
}

bool CDataSource::DoNext(PrintStream::IStream& stream) {
  if (!incrementProgress()) {
    m_cancelled = true;
    return finish(stream);
  }
  m_facilitator.setStream(&stream);
  try {
    if (m_steps.DoNext(&m_facilitator)) return true;
    m_failed = m_steps.failed();
  } catch (short) {
    // Reported by FailOnError.
    m_failed = true;
  } catch (const std::exception& e) {
    reportFailure(HVServices::kErrGeneric, std::string_view(e.what()));
    m_failed = true;
  }
  return finish(stream);
}
