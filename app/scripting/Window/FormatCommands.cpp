/*
 * Carries out script commands that turn records into plain text, RTF or XML, format manuscripts
 * and list the output styles. The record commands receive a ready list in processList and send it
 * through the record list output or the engine's list extension; the others start from
 * performDefaultImplementation. Results go back as descriptors, except for the bibliography, which
 * is written to a file or put on the pasteboard. An empty optional means there is nothing to
 * return, while a failed file write is thrown as a script error.
 */
#include "app/scripting/Window/FormatCommands.h"

#include <cstdlib>
#include <sstream>
#include <system_error>

#include "HVServices/IWideString.h"
#include "Refloom/IRecordListExtension.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/Services/UIServicesParts.h"
#include "app/library/Window/Document/PrintServices.h"
#include "app/library/Window/Document/RecordListOutput.h"
#include "app/scripting/Window/ManuscriptFormatting.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "formats/papers/RtfReader.h"
#include "pf/FileOps.h"
#include "pf/TextConversion.h"
#include "pf/ui/Pasteboard.h"

namespace Refloom::Scripting {

namespace {

using pf::ae::Descriptor;

// "~" at the start of a path is the user's home.
std::string ExpandedPath(const std::string& path) {
  // "~/a.rtf" becomes the value of HOME plus "/a.rtf". A form such as "~name/a.rtf" is left alone,
  // and so is every path when HOME is not set.
  const char* home = std::getenv("HOME");
  if (home && (path == "~" || path.rfind("~/", 0) == 0)) return std::string(home) + path.substr(1);
  return path;
}

}  // namespace

// The success flag is dropped and whatever reached the stream is returned, so callers have to
// judge by an empty string.
std::string FormatRecordsAsRtf(HVServices::IRecordList* list, const std::string& progressMessage) {
  std::ostringstream rtf;
  (void)RecordListOutput::SaveRecordList(list, PrintStream::kRtf, progressMessage, rtf);
  return rtf.str();
}

std::optional<Descriptor> OZUnformatedRecordFromID::processList(HVServices::IRecordList* list) {
  Refloom::IRecordListExtension* lists = GetRecordListExtension();
  // The call through lists below relies on FailOnError not returning for this code.
  if (!lists) HVServices::FailOnError(HVServices::kErrNotImplemented);
  Ovalith::CBasePtr<HVServices::IWideString> text;
  HVServices::FailOnError(lists->TextOfRecords(list, text.Out(), nullptr));
  // A null string object or null characters become empty text, so the script still gets a text
  // result.
  return WideTextResult(text && text->c_str() ? text->c_str() : L"");
}

std::optional<Descriptor> OZFormatedRecordFromID::processList(HVServices::IRecordList* list) {
  // The RTF of code 3 holds 7-bit characters only.
  return TextResult(FormatRecordsAsRtf(list, std::string()));
}

std::optional<Descriptor> OZExportCommand::processList(HVServices::IRecordList* list) {
  std::ostringstream xml;
  // A record that cannot be read raises its engine code: the script hears of it rather than
  // getting a document cut short.
  if (!RecordListOutput::SaveRecordList(list, PrintStream::kRecordXml, std::string(), xml) ||
      xml.str().empty())
    return std::nullopt;
  return TextResult(xml.str());
}

// Formats first and picks the destination afterwards, so when no RTF comes out neither the file
// nor the pasteboard is touched.
std::optional<Descriptor> OZFormatBibliographyCommand::processList(HVServices::IRecordList* list) {
  const std::optional<std::string> style = textArgument("style");
  std::string rtf;
  {
    // The style named is current for the formatting alone, also when it fails.
    std::optional<Ovalith::ScopedOutputStyle> named;
    // Without a style argument nothing is constructed and the current style applies. The inner
    // block ends the scope before any output, while rtf is declared outside it to outlive the
    // style.
    if (style) named.emplace(pf::utf8ToWideReplacing(*style));
    // A long bibliography shows the engine's progress.
    rtf = FormatRecordsAsRtf(list, Common::LocalString("Formatting Bibliography..."));
  }
  if (rtf.empty()) return std::nullopt;
  // Tells a missing argument from an unusable one: a file argument that is not text ends the
  // command here instead of falling through to the pasteboard.
  if (evaluatedArgument("file")) {
    const std::optional<std::string> path = textArgument("file");
    if (!path) return std::nullopt;
    const std::string target = ExpandedPath(*path);
    // The file is replaced whole: nothing of a longer earlier file stays after the RTF.
    if (const int e = pf::FileOps::current().writeAtomically(target, rtf); e != 0)
      throw ScriptError{Requests::kScriptFailed,
                        target + " cannot be written (" + std::generic_category().message(e) + ")"};
    return std::nullopt;
  }
  pf::Ref<pf::Pasteboard> board = pf::Pasteboard::general();
  (void)board->declareTypes({pf::Pasteboard::kStringType, pf::Pasteboard::kRtfType}, nullptr);
  // The plain form is read back from the RTF. If that fails an empty string is set, and the RTF is
  // still offered.
  const std::optional<CStyledString> text = ReadRtf(rtf);
  (void)board->setString(
      pf::String::fromWide(text ? text->text : std::wstring()).value_or(pf::String()).displayUtf8(),
      pf::Pasteboard::kStringType);
  (void)board->setData(pf::Value::Data(rtf.begin(), rtf.end()), pf::Pasteboard::kRtfType);
  return std::nullopt;
}

std::optional<Descriptor> OZFormatManuscriptCommand::performDefaultImplementation() {
  const std::optional<std::string> manuscript = directText();
  if (!manuscript) return std::nullopt;
  // No value means formatting gave no result and none is returned; otherwise each piece becomes
  // one list item, in order.
  const std::optional<std::vector<std::string>> pieces = FormatManuscript(*manuscript);
  if (!pieces) return std::nullopt;
  Descriptor result = Descriptor::list();
  for (const std::string& rtf : *pieces)
    result.append(TextResult(rtf));
  return result;
}

namespace OZAppleScriptHelper {

// Reads the list anew at each call. It is empty without a format service or a style list source.
std::vector<std::string> outputStyles() {
  std::vector<std::string> names;
  UIServicesParts& parts = UIServicesParts::shared();
  if (!GetFormatService() || !parts.styleList) return names;
  // A name that cannot be converted is kept as an empty string, so count and indexes still match
  // the engine's list.
  for (const auto& [name, category] : parts.styleList())
    names.push_back(pf::String::fromWide(name).value_or(pf::String()).displayUtf8());
  return names;
}

std::int64_t countOfOutputStyle() {
  return static_cast<std::int64_t>(outputStyles().size());
}

// Indexes start at 0: with three styles, 2 gives the last and 3 gives no value.
std::optional<std::string> objectInOutputStyleAtIndex(std::uint64_t index) {
  const std::vector<std::string> names = outputStyles();
  if (index >= names.size()) return std::nullopt;
  return names[index];
}

}  // namespace OZAppleScriptHelper

std::optional<Descriptor> OutputStylesCommand::performDefaultImplementation() {
  Descriptor list = Descriptor::list();
  for (const std::string& name : OZAppleScriptHelper::outputStyles())
    list.append(TextResult(name));
  return list;
}

std::optional<Descriptor> CountOfOutputStyleCommand::performDefaultImplementation() {
  return Descriptor::fromComp(OZAppleScriptHelper::countOfOutputStyle());
}

std::optional<Descriptor> OutputStyleAtIndexCommand::performDefaultImplementation() {
  const Descriptor* direct = directParameter();
  if (!direct) return std::nullopt;
  const std::optional<double> index = direct->toDouble();
  // Negative numbers are refused before the cast to an unsigned type, which could not hold them.
  // The cast drops the fraction, so 2.7 asks for index 2.
  if (!index || *index < 0) return std::nullopt;
  const std::optional<std::string> name =
      OZAppleScriptHelper::objectInOutputStyleAtIndex(static_cast<std::uint64_t>(*index));
  if (!name) return std::nullopt;
  return TextResult(*name);
}

}  // namespace Refloom::Scripting
