/*
 * Carries out one text request against the running application and prints the outcome through the
 * printer given at construction. Run splits the request into a verb and an argument, and an
 * exception of either caught kind becomes one error line. Resolved citations collect in a list
 * shared by every LinkReport, and a format request sends that list. The bibliography is printed by
 * a sink left with the add-in, not by Run itself.
 */
#include "wordaddin/addin/src/LinkReport.h"

#include <memory>
#include <vector>

#include "formats/link/WTServer.h"
#include "mfc/CException.h"
#include "pf/TextConversion.h"
#include "wordaddin/addin/src/PenwiseAddin.h"

namespace WT {

namespace {

std::string LinkReportText(std::wstring_view text) {
  return pf::wideToUtf8Replacing(text);
}

// The citations resolved so far, for the next format request.
std::vector<FormattedCitation>& LinkReportCitations() {
  // Lives until the process ends and is not cleared by a format, so resolving the same text twice
  // sends it twice.
  static std::vector<FormattedCitation> citations;
  return citations;
}

// The active document, passed with a search or a resolve so that the application may
// ask about it.
std::int32_t LinkReportDocumentID() {
  PenwiseAddin* addin = PenwiseAddin::Current();
  return addin != nullptr ? addin->PassActiveDocument() : -1;
}

}  // namespace

LinkReport::LinkReport(Printer printer) : print_(std::move(printer)) {}

void LinkReport::Run(const std::string& request) {
  // Only the first space splits: "resolve Smith 2001" gives "resolve" and "Smith 2001". Without a
  // space the verb is the whole request; the test for npos is needed because npos + 1 wraps to 0
  // and would make the argument the whole request too.
  const std::size_t space = request.find(' ');
  const std::string verb = request.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : request.substr(space + 1);
  const CString argument(std::wstring_view(pf::utf8ToWideReplacing(rest)));
  try {
    WTServer server;
    if (verb == "libraries") {
      const std::vector<CString> libraries = server.GetLibList();
      print_("link libraries " + std::to_string(libraries.size()));
      for (const CString& library : libraries)
        print_("link library " + LinkReportText(library.View()));
    } else if (verb == "search") {
      SearchSpec search;
      search.Text = argument;
      server.Connect();  // before the document is passed: a refused call passes nothing
      std::unique_ptr<WTRecordSet> set = server.SearchLibrary(search, LinkReportDocumentID());
      const std::int32_t count = set ? set->GetCount() : 0;
      print_("link found " + std::to_string(count));
      // With 3 rows the range asked for is 0 to 2; an empty set would ask for 0 to -1.
      if (set && count > 0) {
        for (const RecordSetRow& row : set->GetRange(0, count - 1))
          print_("link row " + LinkReportText(row.Columns[0].View()) + "\t" +
                 LinkReportText(row.Columns[1].View()) + "\t" +
                 LinkReportText(row.Columns[2].View()));
      }
    } else if (verb == "resolve") {
      Citation citation;
      server.Connect();
      if (server.ResolveUnformatted(argument, citation, LinkReportDocumentID(), true)) {
        print_("link resolved " + LinkReportText(citation.Author.View()) + " " +
               LinkReportText(citation.Year.View()) + " #" +
               LinkReportText(citation.RecNum.View()));
        FormattedCitation cite;
        cite.citation = citation;
        LinkReportCitations().push_back(cite);
      } else {
        print_("link unresolved " + rest);
      }
    } else if (verb == "format") {
      PenwiseAddin* addin = PenwiseAddin::Current();
      if (addin == nullptr) {
        print_("link error the add-in is not loaded");
        return;
      }
      // The sink outlasts this call and perhaps this object, so it holds its own copy of the
      // printer instead of this.
      Printer print = print_;
      // Set before the request goes out. It stays set afterwards, so later results are also
      // printed here and do not reach OnFormatResultArrived.
      addin->SetFormatResultSink([print](FormatResult result) {
        print("link bibliography " + std::to_string(result.RefList.size()));
        for (const FormattedCitationResult& c : result.Citations)
          print("link citation " + LinkReportText(c.DisplayText.text));
        for (const RefListItem& item : result.RefList)
          print("link entry " + LinkReportText(item.Text.text));
      });
      FormatSpec spec;
      spec.Style = argument;
      spec.Citations = LinkReportCitations();
      server.FormatBibliography(spec);
      print_("link formatting " + std::to_string(spec.Citations.size()));
    } else {
      print_("link error unknown request " + verb);
    }
  } catch (MacMFC::CException* e) {
    // The message is copied out before Delete, as the exception object may not be used after it.
    wchar_t text[256] = {};
    e->GetErrorMessage(text, 256);
    e->Delete();
    print_("link error " + LinkReportText(text));
  } catch (const std::exception& e) {
    print_(std::string("link error ") + e.what());
  }
}

}  // namespace WT
