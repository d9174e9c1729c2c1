#include "app/program/BibliographyCommand.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <system_error>
#include <vector>

#include "Coreshelf/FailureReporter.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IStringList.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IRecordListExtension.h"
#include "Refloom/RecordExportFormats.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Services/RecordTextExport.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/library/Window/Document/CPrintRecordListDataSource.h"
#include "app/library/Window/Document/PrintServices.h"
#include "app/styles/BibliographyWriter.h"
#include "app/styles/RecordListFormatting.h"
#include "app/styles/StyleMgrFactory.h"
#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/StylePaths.h"
#include "formats/stylefile/StyleUtils.h"
#include "pf/FileOps.h"
#include "pf/TextConversion.h"

namespace Refloom {

namespace {

using Ovalith::CBasePtr;

// An engine failure as a message line.
struct EngineFailure {
  std::string what;
  HVServices::HVResult code;
};

void Check(HVServices::HVResult code, const char* what) {
  if (code != HVServices::kNoError) throw EngineFailure{what, code};
}

// The references of the group of that name (the first, when several share it), those in the
// trash left out.
CBasePtr<HVServices::IRecordList> GroupRecords(HVServices::IDatabase& library,
                                               HVServices::IRecordList* all,
                                               const std::string& name, std::string& error) {
  CBasePtr<HVServices::IGroups> groups;
  Check(library.GetGroups(groups.Out()), "the library's groups cannot be read");
  CBasePtr<HVServices::IStringList> ids;
  Check(groups->GetGroupIdsByName(name.c_str(), 0, ids.Out()), "the groups cannot be searched");
  if (!ids || ids->size() == 0 || !ids->item(0)) {
    error = "the library has no group named \"" + name + "\"";
    return {};
  }
  CBasePtr<HVServices::IGroup> group;
  Check(groups->GetGroup(ids->item(0), group.Out()), "the group cannot be read");
  Refloom::IRecordListExtension* lists = GetRecordListExtension();
  if (!lists) throw EngineFailure{"the engine has no record lists", HVServices::kErrGeneric};
  CBasePtr<HVServices::IRecordList> shown;
  Check(lists->Intersection(group.get(), all, shown.Out()), "the group's references");
  return shown;
}

// The style asked for; else the current one, or "Annotated" when that is gone, as the
// application would start with.
std::wstring StyleFor(const BibliographyOptions& options, std::ostream& messages) {
  if (options.style) return pf::utf8ToWideReplacing(*options.style);
  const std::wstring current =
      pf::utf8ToWideReplacing(StyleMgrFactory::savedCurrentStyle().displayUtf8());
  std::wstring path;
  if (!current.empty() && Ovalith::StyleUtils::ResolveStylePath(current, path)) return current;
  if (!current.empty())
    messages << "bibliography: the current style \"" << pf::wideToUtf8Replacing(current)
             << "\" is gone; Annotated is used\n";
  return L"Annotated";
}

// What is wrong with the style file, said with its name; empty when it reads. The formatter
// would answer only with a code.
std::string StyleFileFault(const std::wstring& stylePath) {
  const std::filesystem::path file = Ovalith::StylePaths::FromWide(stylePath);
  Ovalith::BibStyleRec record;
  if (Ovalith::StyleFile::ReadStyle(file, record, Ovalith::StyleFile::Codes::kStyleOnly)) return {};
  const std::string name = "the output style file \"" + pf::utf8Replacing(file.string()) + "\"";
  if (::access(file.c_str(), R_OK) != 0)
    return name + " cannot be read (" + std::generic_category().message(errno) + ")";
  return name + " is damaged: it is not a style file this program can read";
}

}  // namespace

std::optional<std::int32_t> RecordExportFormatNamed(std::string_view name) {
  if (name == "ris") return Refloom::RecordExportFormat::kRis;
  if (name == "bibtex") return Refloom::RecordExportFormat::kBibTeX;
  return std::nullopt;
}

int WriteLibraryBibliography(const BibliographyOptions& options, std::ostream& out,
                             std::ostream& messages) {
  const std::optional<BibliographyWriter::Format> format =
      BibliographyWriter::FormatNamed(options.format);
  const std::optional<std::int32_t> recordFormat = RecordExportFormatNamed(options.format);
  if (!format && !recordFormat) {
    messages << "bibliography: no output format \"" << options.format
             << "\" (text, rtf, html, ris or bibtex)\n";
    return 1;
  }
  std::error_code ec;
  const std::filesystem::path library = std::filesystem::absolute(options.library, ec);
  if (ec || !std::filesystem::is_regular_file(library, ec)) {
    messages << "bibliography: there is no library at " << options.library << "\n";
    return 1;
  }
  HVServices::IDatabaseService* service = GetDatabaseService();
  if (!service) {
    messages << "bibliography: the engine is not loaded\n";
    return 1;
  }

  // RTF is written by the program's RTF stream, as every formatted RTF of the program is.
  // Text and HTML are not: the streams' text ends its lines as the older programs that read
  // code-page text do, and their HTML page drops hanging indents and the font; here text is
  // a line a paragraph and the page keeps both.
  const std::optional<int> streamFormat =
      options.format == "rtf" ? std::optional<int>(PrintStream::kRtf) : std::nullopt;
  std::ostringstream streamed;
  CBasePtr<HVServices::IDatabase> database;
  std::vector<FormattedParagraph> paragraphs;
  std::string exported;
  std::string error;
  try {
    // The job only reads: no writer's turn to wait for, no check of every page.
    Check(service->OpenDatabase(library.string().c_str(), HVServices::kOpenForReadingOnly,
                                database.Out()),
          "the library cannot be opened");
    if (!database) throw EngineFailure{"the library cannot be opened", HVServices::kErrGeneric};
    CBasePtr<HVServices::IRecordList> records;
    Check(database->GetAllRecords(records.Out()), "the library's references cannot be listed");
    if (options.group) records = GroupRecords(*database, records.get(), *options.group, error);
    if (records && recordFormat) {
      Check(ExportRecordsAsText(records.get(), *recordFormat, exported),
            "the references cannot be exported");
    } else if (records) {
      Styles::RecordListFormatRequest request;
      request.style = StyleFor(options, messages);
      std::wstring stylePath;
      if (!Ovalith::StyleUtils::ResolveStylePath(request.style, stylePath)) {
        error = "there is no output style named \"" + pf::wideToUtf8Replacing(request.style) + "\"";
      } else if (error = StyleFileFault(stylePath); error.empty() && streamFormat) {
        CPrintRecordListDataSource source(records.get(), std::string(), stylePath,
                                          CPrintRecordListDataSource::Order::kBibliography);
        try {
          if (!PrintToFile(source, *streamFormat, streamed))
            throw EngineFailure{"the bibliography cannot be written", HVServices::kErrGeneric};
        } catch (const short code) {
          FailureReporter::shared().clearAllErrors();
          throw EngineFailure{"the references cannot be formatted in this style", code};
        }
      } else if (error.empty()) {
        request.style = stylePath;
        Check(Styles::FormatRecordList(records.get(), request, paragraphs),
              "the references cannot be formatted in this style");
      }
    }
  } catch (const EngineFailure& failure) {
    error = failure.what + ": " +
            pf::wideToUtf8Replacing(
                HVServices::FailureMessage(static_cast<std::int16_t>(failure.code))) +
            " (engine code " + std::to_string(failure.code) + ")";
  }
  if (database) (void)database->Close();
  if (!error.empty()) {
    messages << "bibliography: " << error << "\n";
    return 1;
  }

  std::ostringstream text;
  if (recordFormat) {
    text << exported;
  } else if (streamFormat) {
    text << streamed.str();
  } else {
    const BibliographyWriter writer(*format, L"Helvetica Neue",
                                    static_cast<int>(defaultFontSize()));
    writer.Write(paragraphs, text);
  }
  if (!options.out) {
    out << text.str();
    out.flush();
    return out ? 0 : 1;
  }
  if (const int e = pf::FileOps::current().writeAtomically(*options.out, text.str()); e != 0) {
    messages << "bibliography: " << *options.out << " cannot be written ("
             << std::generic_category().message(e) << ")\n";
    return 1;
  }
  return 0;
}

}  // namespace Refloom
