/*
 * Carries out the commands a script sends to one open library. Each handler resolves its library
 * argument first and gives up without a result when there is none. Record identifiers come in as
 * descriptors and become a record list through RecordListFromIdentifiers; import and write answer
 * with identifiers in the same form. In those two an empty list means that the command ran but has
 * no record to name, while no result at all means that a needed argument was absent.
 */
#include "app/scripting/Window/LibraryScriptCommands.h"

#include <sstream>

#include "HVServices/IDatabaseList.h"
#include "app/core/Application/OpenLibraries.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/RecordListOutput.h"
#include "app/scripting/Window/SearchCommands.h"
#include "app/styles/Output/PrintStream.h"

namespace Refloom::Scripting {

namespace {

using Ovalith::CBasePtr;
using pf::ae::Descriptor;

}  // namespace

std::optional<Descriptor> HandleHighlightScriptCommand::performDefaultImplementation() {
  LibraryDocument* document = libraryArgument("document");
  const Descriptor* records = evaluatedArgument("recordsIn");
  if (!document || !records) return std::nullopt;
  CBasePtr<HVServices::IRecordList> list = RecordListFromIdentifiers(records);
  if (list) document->selectRecords(list.get());
  return std::nullopt;
}

std::optional<Descriptor> HandleSelectScriptCommand::performDefaultImplementation() {
  LibraryDocument* document = libraryArgument("document");
  const Descriptor* records = evaluatedArgument("recordsIn");
  if (!document || !records) return std::nullopt;
  CBasePtr<HVServices::IRecordList> list = RecordListFromIdentifiers(records);
  if (list) document->setRecordList(list.get());
  return std::nullopt;
}

std::optional<Descriptor> HandleImportScriptCommand::performDefaultImplementation() {
  LibraryDocument* document = libraryArgument("document");
  if (!document || !evaluatedArgument("recordsFrom")) return std::nullopt;
  // The argument is known to be present by now, so a missing text means that it could not be read
  // as text; that gives an empty list, not a missing result.
  const std::optional<std::string> source = textArgument("recordsFrom");
  if (!source) return Descriptor::list();
  CBasePtr<HVServices::IRecordList> imported = ImportIntoLibrary(*document, *source);
  return IdentifiersOf(imported.get());
}

std::optional<Descriptor> HandleExportScriptCommand::performDefaultImplementation() {
  LibraryDocument* document = libraryArgument("document");
  if (!document) return std::nullopt;
  CBasePtr<HVServices::IRecordList> all = document->GetRecordList();
  std::ostringstream xml;
  // The list is tested before it is passed on, and a save that succeeds but writes nothing also
  // ends without a result, so a script does not get an empty text.
  if (!all ||
      !RecordListOutput::SaveRecordList(all.get(), PrintStream::kRecordXml, std::string(), xml) ||
      xml.str().empty())
    return std::nullopt;
  return TextResult(xml.str());
}

std::optional<Descriptor> HandleWriteScriptCommand::performDefaultImplementation() {
  LibraryDocument* document = libraryArgument("document");
  const std::optional<std::string> content = textArgument("content");
  if (!document || !content) return std::nullopt;
  Descriptor result = Descriptor::list();
  CBasePtr<HVServices::IDatabase> library = document->getDatabase();
  if (!library) return result;
  OZRecord record;
  // The XML is read before the identifier is looked at, so replacing and adding store the same
  // parsed record.
  LoadXML(content->c_str(), record);
  // With an identifier the record is stored under it, and the reply holds just that identifier. An
  // identifier that is present but not text changes nothing.
  if (evaluatedArgument("recordId")) {
    const std::optional<std::string> text = textArgument("recordId");
    if (!text) return result;
    (void)StoreXML(library.get(), text->c_str(), record, false);
    UpdatePDFTextCache(library.get(), text->c_str(), true);
    result.append(TextResult(*text));
    return result;
  }
  // A null key asks for a new record, whose identifier comes back; an empty one means that nothing
  // was added.
  const std::string added = StoreXML(library.get(), nullptr, record, false);
  if (added.empty()) return result;
  UpdatePDFTextCache(library.get(), added.c_str(), true);
  Descriptor one = TextResult(added);
  // The list has to be made while the descriptor still holds the identifier, since the next step
  // moves it into the result.
  CBasePtr<HVServices::IRecordList> list = RecordListFromIdentifiers(&one);
  result.append(std::move(one));
  document->notifyRecordsAdded(list.get());
  return result;
}

}  // namespace Refloom::Scripting
