/*
 * Turns a print question into a PDF file: the user agent's answer gives the path, and a drawing
 * module looked up once writes the pages there.
 */
#include "pf/print/PrintOperation.h"

#include <optional>
#include <string>

#include "pf/Module.h"
#include "pf/Question.h"
#include "pf/Runtime.h"
#include "pf/Url.h"
#include "pf/UserAgent.h"
#include "platform/print/src/PdfPagesModule.h"

namespace pf::print {

PrintInfo& sharedPrintInfo() {
  static PrintInfo info;
  return info;
}

bool writePdf(const PrintJob& job, const PrintInfo& info, const std::filesystem::path& file) {
  // A static's initializer runs once per process, so a failed lookup is logged once and
  // remembered: later calls return false without trying again.
  static const WritePdfEntry draw = [] {
    std::string why;
    void* entry = moduleEntry(PF_PRINT_MODULE, PF_PRINT_MODULE_NAME, kWritePdfEntry, &why);
    if (!entry) Runtime::current().log("print: the pages cannot be drawn (" + why + ")");
    return reinterpret_cast<WritePdfEntry>(entry);
  }();
  return draw && draw(job, info, file);
}

bool runPrintOperation(const PrintJob& job, const PrintInfo& info) {
  Question q;
  q.kind = Question::Kind::Print;
  q.windowTitle = job.title;
  q.messageText = job.title;
  q.defaultResponse = PanelOK;
  q.cancelResponse = PanelCancel;
  const Answer a = Runtime::current().userAgent().ask(q);
  if (a.abort || a.response != PanelOK || a.urls.empty()) return false;
  const std::optional<Url> url = Url::parse(a.urls.front());
  if (!url || !url->isFileUrl()) return false;
  // The path goes to the file system decoded: "/a%20b.pdf" in the URL names the file "/a b.pdf".
  const std::optional<std::string> path = Url::percentDecode(url->path());
  return path && writePdf(job, info, *path);
}

}  // namespace pf::print
