/*
 * Runs a print source through the stream made for an output format: both entry points share
 * RunPrintJob and hand it a lambda that points the stream at a path or at the caller's stream.
 */
#include "app/library/Window/Document/PrintServices.h"

#include <exception>
#include <memory>

#include "app/library/Window/Document/ReportException.h"
#include "app/styles/Output/CStreamWrapper.h"
#include "app/styles/Output/FormatStreamFactory.h"

namespace {

template <class Assign>
bool RunPrintJob(PrintStream::IDataSource& source, int format, Assign assign) {
  std::unique_ptr<CFileBasedStream> stream = CreateFormatStream(format);
  if (!stream) return false;
  // Assigning the target sits inside the try because opening a file may already throw. Only
  // standard exceptions stop here; an engine code passes through while the unique_ptr destroys the
  // stream.
  try {
    assign(*stream);
    DoFileStream(source, *stream);
  } catch (const std::exception& e) {
    // Destroyed before the modal alert, so the stream does not live on while the user reads it.
    stream.reset();
    Controller::ReportException(e.what());
    return false;
  }
  return true;
}

}  // namespace

bool PrintToStream(PrintStream::IDataSource& source, int format, const std::wstring& path) {
  switch (format) {
    case PrintStream::kRtf:
    case PrintStream::kHtml:
    case PrintStream::kAnsiText:
    case PrintStream::kUtf8Text:
    case PrintStream::kTaggedText:
      return RunPrintJob(source, format,
                         [&path](CFileBasedStream& stream) { stream.AssignFile(path); });
    default:
      return false;
  }
}

bool PrintToFile(PrintStream::IDataSource& source, int format, std::ostream& out) {
  return RunPrintJob(source, format, [&out](CFileBasedStream& stream) { stream.AssignFile(out); });
}
