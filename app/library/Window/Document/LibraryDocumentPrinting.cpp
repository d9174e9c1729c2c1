// Printing a library's references.
#include <filesystem>
#include <sstream>
#include <string>

#include "HVServices/IString.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/Window/Document/CustomPrintingView.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/RecordListOutput.h"
#include "app/styles/Output/PrintStream.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"
#include "pf/print/PrintOperation.h"

void LibraryDocument::print(pf::Object*) {
  pf::print::PrintInfo info = pf::print::sharedPrintInfo();
  info.horizontallyCentered = info.verticallyCentered = false;
  auto view = pf::make<CustomPrintingView>(
      pf::Rect(pf::Point{0, 0}, pf::Size{info.printableWidth(), info.printableHeight()}));
  // A selection wins; without one the current list is printed, and with nothing in either the
  // method ends before any output.
  Ovalith::CBasePtr<HVServices::IRecordList> records = GetSelectedRecordList();
  if (!records || records->GetCount() == 0) records = currentRecordList();
  if (!records || records->GetCount() == 0) return;
  // The references as the output style lists them, a paragraph each.
  std::ostringstream formatted;
  try {
    // A failure is queued for the user with the engine's message; nothing is printed.
    if (!RecordListOutput::SaveRecordList(records.get(), PrintStream::kUtf8Text, std::string(),
                                          formatted))
      return;
  } catch (...) {
    Common::LogCaught();
    return;
  }
  std::string utf8 = formatted.str();
  // Carriage returns are dropped so that a CR LF pair leaves a single line break in the view.
  std::erase(utf8, '\r');
  const std::wstring text = pf::utf8ToWideReplacing(utf8);
  view->setString(pf::String::fromWide(text).value_or(pf::String()));

  Ovalith::CBasePtr<HVServices::IDatabase> database = getUserDatabase();
  // The database is needed only for its path, yet without it nothing is printed, as the name taken
  // from that path serves both the header and the print job.
  if (!database) return;
  std::string name;
  try {
    Ovalith::CBasePtr<HVServices::IString> path;
    HVServices::FailOnError(database->GetPath(path.Out()));
    name = path ? std::filesystem::path(path->c_str()).filename().string() : std::string();
  } catch (...) {
    Common::LogCaught();
    return;
  }
  const std::string libraryName =
      " " + Common::localized("Library").utf8().value_or(std::string("Library"));
  // With the word "Library", "Papers.ozk" is cut at position 6 and becomes "Papers Library", shown
  // in the header as "(Papers Library)". A name without ".ozk" stays as it is.
  if (const std::size_t at = name.find(".ozk"); at != std::string::npos)
    name.replace(at, 4, libraryName);
  view->setLeftHeader(pf::AttributedString(pf::String::literal("(" + name + ")")));
  view->setRightHeader(
      pf::AttributedString(pf::String::literal("Page: ") + pf::String(PrintViewPageNumberToken)));
  // The view starts at the size of one printable page; sizeToFit runs after the text is set so
  // that the height can follow the content.
  view->setVerticallyResizable(true);
  view->sizeToFit();
  (void)view->runPrintOperation(info, name);
}
