#pragma once

#include <cstddef>

#include "app/content/SubjectBib/IncrementalSubjectBibliography.h"
#include "app/content/SubjectBib/SBOutputFacilitator.h"
#include "app/styles/Output/PrintStream.h"

namespace pf::print {
struct PrintInfo;
}

// The subject bibliography as a source of formatted output: the selected terms in the
// settings' order, a term a step, into the stream it is driven with (a file saved, the text
// printed). A subclass follows the steps with a progress window; a cancel there ends the
// output, as a failure does, and the caller is told which.
class CDataSource : public PrintStream::IDataSource {
 public:
  // The page's margins go to the print settings of this output, when there are any.
  explicit CDataSource(pf::print::PrintInfo* printInfo = nullptr);

  bool Begin(PrintStream::IStream& stream) override;
  bool DoNext(PrintStream::IStream& stream) override;

  std::size_t termCount() const { return m_steps.termCount(); }
  // The output ended before its last term: the user cancelled, or a step failed (told).
  bool cancelled() const { return m_cancelled; }
  bool failed() const { return m_failed; }

 protected:
  virtual void beginProgress() {}
  // False once the user cancelled.
  virtual bool incrementProgress() { return true; }
  virtual void endProgress() {}

 private:
  bool finish(PrintStream::IStream& stream);

  IncrementalSubjectBibliography m_steps;
  CIStreamFacilitator m_facilitator;
  bool m_cancelled = false;
  bool m_failed = false;
  bool m_open = false;
};
