/*
 * Chooses the writer class for an output format number and hands the new stream to the caller, who
 * owns it.
 */
#include "app/styles/Output/FormatStreamFactory.h"

#include "app/styles/Output/CHTMLStream.h"
#include "app/styles/Output/CRTFStream.h"
#include "app/styles/Output/CTextStreams.h"
#include "app/styles/Output/PrintStream.h"

std::unique_ptr<CFileBasedStream> CreateFormatStream(int format) {
  switch (format) {
    case PrintStream::kRtf:
    case PrintStream::kRtfUnicode:
      return std::make_unique<CRTFStream>(CRTFStream::kEscaped);
    case PrintStream::kHtml:
      return std::make_unique<CHTMLStream>();
    case PrintStream::kAnsiText:
      return std::make_unique<CTextStream>();
    case PrintStream::kUtf8Text:
      return std::make_unique<CUTF8Stream>();
    case PrintStream::kUtf16Text:
      return std::make_unique<CUTF16Stream>();
    case PrintStream::kTaggedText:
      return std::make_unique<CUTF8TagStream>();
    // kRecordXml has no case and ends here like an unknown number, so the caller must test for
    // null before using the stream.
    default:
      return nullptr;
  }
}
