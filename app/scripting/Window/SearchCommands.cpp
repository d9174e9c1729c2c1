/*
 * Carries out the script commands that search libraries, change what a library window shows or
 * selects, import a file and read groups. A command takes its words and library from the request,
 * asks the document or the engine for a record list, and either returns identifiers or hands the
 * list to a window. Helpers combine two lists into their intersection or difference, which is how
 * a search is limited to selected, shown or hidden records. No result and an empty list are
 * different answers, and the commands keep them apart.
 */
#include "app/scripting/Window/SearchCommands.h"

#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRequest.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/ServiceIds.h"
#include "Refloom/IImportTranslation.h"
#include "Refloom/IImporter.h"
#include "Refloom/IRecordListExtension.h"
#include "Refloom/ImportTypes.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextCase.h"
#include "pf/TextConversion.h"

namespace Refloom::Scripting {

namespace {

using Ovalith::CBasePtr;
using pf::ae::Descriptor;

constexpr const char* kDefaultGroupName = "AppleScript Group";

// The word to compare must be given in lower case, since only the script's text is lowered; an
// absent text matches nothing.
bool SameWord(const std::optional<std::string>& text, std::wstring_view word) {
  return text && pf::lowercased(pf::utf8ToWideReplacing(*text)) == word;
}

// The group kinds of the three commands' words (ignoring case).
enum class GroupCommand { kPost, kGetGroup, kGetGroups };
// A missing or unknown word gives 2 for kPost and 0 for the two reading commands: web gives 5 with
// kGetGroups but 0 with kGetGroup, and smart with kPost gives 2.
std::int32_t GroupKind(const std::optional<std::string>& word, GroupCommand command) {
  if (SameWord(word, L"automatic")) return 2;
  if (SameWord(word, L"custom")) return 3;
  if (command == GroupCommand::kPost) return 2;
  if (SameWord(word, L"smart")) return 4;
  if (command == GroupCommand::kGetGroups) {
    if (SameWord(word, L"web")) return 5;
    if (SameWord(word, L"online")) return 6;
  }
  return 0;
}

Refloom::IRecordListExtension& Lists() {
  Refloom::IRecordListExtension* lists = GetRecordListExtension();
  if (!lists) HVServices::FailOnError(HVServices::kErrNotImplemented);
  return *lists;
}

CBasePtr<HVServices::IRecordList> Intersection(HVServices::IRecordList* a,
                                               HVServices::IRecordList* b) {
  CBasePtr<HVServices::IRecordList> result;
  // A null input gives a null result, which AppendIdentifiers and the callers read as no records.
  if (a && b) (void)Lists().Intersection(a, b, result.Out());
  return result;
}

CBasePtr<HVServices::IRecordList> Difference(HVServices::IRecordList* a,
                                             HVServices::IRecordList* b) {
  CBasePtr<HVServices::IRecordList> result;
  if (a && b) (void)Lists().Difference(a, b, result.Out());
  return result;
}

// The records of the library the list of the active tab does not show.
CBasePtr<HVServices::IRecordList> HiddenRecords(LibraryDocument& document) {
  CBasePtr<HVServices::IRecordList> all = document.GetRecordList();
  CBasePtr<HVServices::IRecordList> shown = document.currentRecordList();
  // With records 1, 2 and 3 in the library and 1 and 3 shown, this leaves 2. If either list is
  // missing the result is null, not the whole library.
  return Difference(all.get(), shown.get());
}

CBasePtr<HVServices::IGroups> GroupsOf(LibraryDocument& document) {
  CBasePtr<HVServices::IDatabase> library = document.getDatabase();
  CBasePtr<HVServices::IGroups> groups;
  if (!library || library->GetGroups(groups.Out()) != 0) return {};
  return groups;
}

std::string GroupName(HVServices::IGroup& group) {
  CBasePtr<HVServices::IString> name;
  if (group.GetName(name.Out()) != 0 || !name || !name->c_str()) return {};
  return name->c_str();
}

}  // namespace

std::optional<Descriptor> OZFindCommand::performDefaultImplementation() {
  const std::optional<std::string> text = directText();
  if (!text) return std::nullopt;
  Descriptor result = Descriptor::list();
  const std::optional<std::string> field = textArgument("field");
  const std::optional<std::string> constraint = textArgument("constraint");
  for (LibraryDocument* document : OrderedLibraryDocuments()) {
    // An empty text is still a valid command: it skips each search and gives an empty list, while
    // a direct parameter that is no text gives no result.
    if (text->empty()) continue;
    Common::SearchSpec spec;
    Common::SearchTerm term;
    term.fieldName = field ? pf::utf8ToWideReplacing(*field) : L"Any Field";
    term.comparisonName = L"CONTAINS";
    term.value = pf::utf8ToWideReplacing(*text);
    spec.terms.push_back(term);
    spec.bRecNumOptional = true;
    std::string query;
    if (!spec.make_xml_query(query)) continue;
    CBasePtr<HVServices::IRecordList> found =
        document->SearchDatabase(pf::String::fromUtf8(query).value_or(pf::String()));
    if (!found) continue;
    // Each limit works on this library's own lists. A word not named here, or none, leaves the
    // found records as they are, while a limit whose list is missing gives null and so adds
    // nothing. The temporary lists live until the end of the statement, long enough for the raw
    // pointers passed on.
    if (SameWord(constraint, L"selected") || SameWord(constraint, L"highlighted"))
      found = Intersection(document->GetSelectedRecordList().get(), found.get());
    else if (SameWord(constraint, L"shown"))
      found = Intersection(document->currentRecordList().get(), found.get());
    else if (SameWord(constraint, L"hidden"))
      found = Intersection(HiddenRecords(*document).get(), found.get());
    AppendIdentifiers(found.get(), result);
  }
  return result;
}

void OZQueryCommand::performQuery_onDocument_updating(const std::string& query,
                                                      LibraryDocument* document, Descriptor& list) {
  if (!document || query.empty()) return;
  // The query goes to the engine exactly as the script wrote it.
  CBasePtr<HVServices::IRecordList> found =
      document->SearchDatabase(pf::String::fromUtf8(query).value_or(pf::String()));
  AppendIdentifiers(found.get(), list);
}

std::optional<Descriptor> OZQueryCommand::performDefaultImplementation() {
  if (!directParameter()) return std::nullopt;
  // Resolved before the query is checked, so a name no open library answers to raises even when
  // the direct parameter is no text. An absent name leaves null, and the query then runs on all
  // open libraries below.
  LibraryDocument* document = libraryArgument("document");
  const std::optional<std::string> query = directText();
  if (!query) return std::nullopt;
  Descriptor result = Descriptor::list();
  if (document) {
    performQuery_onDocument_updating(*query, document, result);
  } else {
    for (LibraryDocument* library : OrderedLibraryDocuments())
      performQuery_onDocument_updating(*query, library, result);
  }
  return result;
}

std::optional<Descriptor> OZGetCommand::performDefaultImplementation() {
  LibraryDocument* document = libraryArgument("document");
  const std::optional<std::string> word = directText();
  if (!document || !word) return std::nullopt;
  CBasePtr<HVServices::IRecordList> list;
  if (SameWord(word, L"all"))
    list = document->GetRecordList();
  else if (SameWord(word, L"selected") || SameWord(word, L"highlighted"))
    list = document->GetSelectedRecordList();
  else if (SameWord(word, L"shown"))
    list = document->currentRecordList();
  else if (SameWord(word, L"hidden"))
    list = HiddenRecords(*document);
  else
    return std::nullopt;
  // A missing list gives no result, an empty one an empty list; a word other than those above also
  // gives no result.
  if (!list) return std::nullopt;
  return IdentifiersOf(list.get());
}

std::optional<Descriptor> OZShowCommand::processList(HVServices::IRecordList* list) {
  // No window argument means nothing is shown and no error is raised; a named library without a
  // window raises.
  if (LibraryDocument* document = windowArgument()) document->setRecordList(list);
  return std::nullopt;
}

std::optional<Descriptor> OZHighlightCommand::processList(HVServices::IRecordList* list) {
  if (LibraryDocument* document = windowArgument()) document->selectRecords(list);
  return std::nullopt;
}

std::optional<Descriptor> OZPostCommand::processList(HVServices::IRecordList* list) {
  LibraryDocument* document = windowArgument();
  if (!document) return std::nullopt;
  const std::string name = textArgument("group").value_or(kDefaultGroupName);
  const std::int32_t kind = GroupKind(textArgument("type"), GroupCommand::kPost);
  HVServices::FailOnError(static_cast<std::int16_t>(document->display_asGroup_ofType(
      list, pf::String::fromUtf8(name).value_or(pf::String()), kind)));
  return std::nullopt;
}

CBasePtr<HVServices::IRecordList> ImportIntoLibrary(LibraryDocument& document,
                                                    const std::string& path) {
  CBasePtr<HVServices::IDatabase> library = document.getDatabase();
  HVServices::IRequest* request = GetRequest();
  auto* translation = request ? dynamic_cast<Refloom::IImportTranslation*>(
                                    request->GetService(HVServices::ServiceID::kImportTranslation))
                              : nullptr;
  auto* importer = request ? dynamic_cast<Refloom::IImporter*>(
                                 request->GetExtension(HVServices::ExtensionID::kImporter))
                           : nullptr;
  // One check covers a missing request, a missing service and one of another type, since each
  // leaves a null pointer. FailOnError raises, so the call below has its objects.
  if (!library || !translation || !importer)
    HVServices::FailOnError(HVServices::kErrNotImplemented);
  const std::wstring filters = static_cast<const wchar_t*>(Common::Preferences::strFiltersFolder);
  CBasePtr<HVServices::IString> message, duplicatesXml, duplicatesPath;
  CBasePtr<HVServices::IRecordList> imported;
  std::int64_t duplicates = 0;
  const HVServices::HVResult rc = importer->ImportFileInto(
      translation, Refloom::ImportType::kAnyFile, pf::utf8ToWideReplacing(path).c_str(),
      filters.c_str(), L"No Translation", library.get(), 0, GetProgressService(), imported.Out(),
      duplicatesXml.Out(), duplicatesPath.Out(), &duplicates, message.Out());
  // The engine's own words come first, as a ScriptError; only without them does the code go to
  // FailOnError. A message that comes with a zero status is ignored.
  if (rc != 0 && message && message->c_str() && *message->c_str())
    throw ScriptError{Requests::kScriptFailed, message->c_str()};
  HVServices::FailOnError(static_cast<std::int16_t>(rc));
  document.setRecordList(imported.get());
  return imported;
}

std::optional<Descriptor> OZImportCommand::performDefaultImplementation() {
  const Descriptor* direct = directParameter();
  if (!direct) return std::nullopt;
  std::optional<std::string> path;
  // Of a list only the first item is imported: for two paths the second is ignored. An empty list
  // returns before front() is called, which needs at least one item.
  if (direct->isList()) {
    if (direct->count() == 0) return std::nullopt;
    path = direct->items().front().toText();
  } else {
    path = directText();
  }
  LibraryDocument* document = libraryArgument("document");
  if (!document || !path) return std::nullopt;
  CBasePtr<HVServices::IRecordList> imported = ImportIntoLibrary(*document, *path);
  return IdentifiersOf(imported.get());
}

std::optional<Descriptor> OZGetGroupCommand::performDefaultImplementation() {
  const std::string name = directText().value_or(kDefaultGroupName);
  const std::int32_t kind = GroupKind(textArgument("type"), GroupCommand::kGetGroup);
  // A missing window argument gives no result, but one that is no text passes this test, resolves
  // to null and gives the empty list.
  if (!evaluatedArgument("window")) return std::nullopt;
  Descriptor result = Descriptor::list();
  LibraryDocument* document = windowArgument();
  CBasePtr<HVServices::IGroups> groups = document ? GroupsOf(*document) : nullptr;
  if (!groups) return result;
  CBasePtr<HVServices::IStringList> ids;
  if (groups->GetGroupIds(kind, true, ids.Out()) != 0 || !ids) return result;
  // Groups may share a name; the members of every match are appended, so a record in two of them
  // is listed twice. A group that cannot be loaded is skipped.
  for (std::uint32_t i = 0; i < ids->size(); ++i) {
    CBasePtr<HVServices::IGroup> group;
    if (!ids->item(i) || groups->GetGroup(ids->item(i), group.Out()) != 0 || !group) continue;
    // Group names compare exactly, case and all.
    if (GroupName(*group) == name) AppendIdentifiers(group.get(), result);
  }
  return result;
}

std::optional<Descriptor> OZGetGroupsCommand::performDefaultImplementation() {
  const std::int32_t kind = GroupKind(textArgument("type"), GroupCommand::kGetGroups);
  CBasePtr<HVServices::IRecordList> holding;
  // The identifier goes through a descriptor because RecordListFromIdentifiers takes one; without
  // recID, holding stays null and no group is filtered out.
  if (const std::optional<std::string> id = textArgument("recID")) {
    Descriptor one = TextResult(*id);
    holding = RecordListFromIdentifiers(&one);
  }
  LibraryDocument* document = windowArgument();
  CBasePtr<HVServices::IGroups> groups = document ? GroupsOf(*document) : nullptr;
  if (!groups) return std::nullopt;
  CBasePtr<HVServices::IStringList> ids;
  // No groups of this kind gives no result, whereas groups that all fail the test below give an
  // empty list.
  if (groups->GetGroupIds(kind, true, ids.Out()) != 0 || !ids || ids->size() == 0)
    return std::nullopt;
  Descriptor result = Descriptor::list();
  for (std::uint32_t i = 0; i < ids->size(); ++i) {
    CBasePtr<HVServices::IGroup> group;
    if (!ids->item(i) || groups->GetGroup(ids->item(i), group.Out()) != 0 || !group) continue;
    if (holding && holding->GetCount() > 0) {
      // A group with records 1 and 2 and a holding list of 2 share one record, so its name is
      // kept; a group with only 1 is skipped.
      CBasePtr<HVServices::IRecordList> both = Intersection(group.get(), holding.get());
      if (!both || both->GetCount() == 0) continue;
    }
    result.append(TextResult(GroupName(*group)));
  }
  return result;
}

}  // namespace Refloom::Scripting
