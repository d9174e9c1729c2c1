/*
 * Turns what a script sends into what the commands work with: a name or path into an open library
 * document, and identifier texts into an engine record list. Results go the other way, from record
 * lists and strings to descriptors. The library lookup walks the documents in the order of
 * OrderedLibraryDocuments, so the first match wins when two libraries answer to one name. Nothing
 * is kept between calls.
 */
#include "app/scripting/Window/ScriptCommand.h"

#include <filesystem>

#include "HVServices/IDatabaseList.h"
#include "HVServices/IString.h"
#include "app/core/Application/OpenLibraries.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "pf/ui/Application.h"

namespace Refloom::Scripting {

namespace {

namespace fs = std::filesystem;
using pf::ae::Descriptor;

bool IsText(const Descriptor& d) {
  return d.form() == Descriptor::Form::Bytes &&
         (d.type() == pf::ae::kTypeUtf8 || d.type() == pf::ae::kTypeText);
}

// The same file: equal paths, or the same file reached by two paths.
bool SameFile(const std::string& a, const std::string& b) {
  // Comparing the normalized paths settles spellings such as /a/./b and /a/b without touching the
  // disk, and so also works when the file is gone.
  if (fs::path(a).lexically_normal() == fs::path(b).lexically_normal()) return true;
  std::error_code ec;
  // The error_code overload does not throw for a missing file; a failed check counts as a
  // different file.
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

std::optional<std::string> ScriptCommand::directText() const {
  const Descriptor* direct = directParameter();
  if (!direct || !IsText(*direct)) return std::nullopt;
  return direct->toText();
}

LibraryDocument* ScriptCommand::libraryArgument(std::string_view key) const {
  const std::optional<std::string> name = textArgument(key);
  if (!name) return nullptr;
  const std::vector<LibraryDocument*> libraries = OrderedLibraryDocuments();
  // A path names a file; a name without a folder names the file, then its name without
  // the library's extension.
  const bool isPath = name->find('/') != std::string::npos;
  // This pass runs over all libraries before the extension is dropped: with "Refs.ozk" in front of
  // a file named "Refs", the name "Refs" picks the second.
  for (LibraryDocument* library : libraries) {
    const std::string file = library->fileName().displayUtf8();
    if (isPath ? SameFile(file, *name) : fs::path(file).filename() == *name) return library;
  }
  if (!isPath)
    for (LibraryDocument* library : libraries)
      if (fs::path(library->fileName().displayUtf8()).stem() == *name) return library;
  throw ScriptError{Requests::kScriptNoSuchObject, "no open library is \"" + *name + "\""};
}

LibraryDocument* ScriptCommand::windowArgument(std::string_view key) const {
  LibraryDocument* library = libraryArgument(key);
  // Null still means an absent or non-text argument here; only a library that was found without a
  // window raises.
  if (library && !library->isWindowLoaded())
    throw ScriptError{Requests::kScriptNoSuchObject,
                      "the library \"" + library->displayName().displayUtf8() + "\" has no window"};
  return library;
}

Descriptor TextResult(std::string_view utf8) {
  return Descriptor::fromText(utf8);
}

Descriptor WideTextResult(const std::wstring& text) {
  return Descriptor::fromText(pf::String::fromWide(text).value_or(pf::String()).displayUtf8());
}

void AppendIdentifiers(HVServices::IRecordList* list, Descriptor& result) {
  if (!list) return;
  for (std::int64_t i = 0, count = list->GetCount(); i < count; ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    HVServices::FailOnError(list->GetRecordKey(i, key.Out()));
    // A missing key adds an empty text, so the result keeps one item per record.
    result.append(TextResult(key && key->c_str() ? key->c_str() : ""));
  }
}

Descriptor IdentifiersOf(HVServices::IRecordList* list) {
  Descriptor result = Descriptor::list();
  AppendIdentifiers(list, result);
  return result;
}

std::vector<std::string> IdentifierTexts(const Descriptor* identifiers) {
  std::vector<std::string> texts;
  if (!identifiers) return texts;
  // A lone text counts even when empty; in a list, items of another kind are skipped, so text,
  // number, text gives two entries.
  if (IsText(*identifiers)) {
    texts.push_back(identifiers->toText().value_or(std::string()));
  } else if (identifiers->isList()) {
    for (const Descriptor& item : identifiers->items())
      if (IsText(item)) texts.push_back(item.toText().value_or(std::string()));
  }
  return texts;
}

Ovalith::CBasePtr<HVServices::IRecordList> RecordListFromIdentifiers(
    const Descriptor* identifiers) {
  Ovalith::CBasePtr<HVServices::IDatabaseList> open = GetOpenDatabases();
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  // The result is null when there is no open-database object or it hands out no list, so a caller
  // checks before use.
  if (!open) return list;
  HVServices::FailOnError(open->CreateRecordList(list.Out()));
  if (!list) return list;
  // What the engine does with an identifier of no open record is the engine's business.
  for (const std::string& id : IdentifierTexts(identifiers))
    (void)list->AddRecordKey(id.c_str());
  return list;
}

std::vector<LibraryDocument*> OrderedLibraryDocuments() {
  std::vector<LibraryDocument*> libraries;
  if (pf::Application* app = pf::Application::sharedIfAny())
    for (pf::Document* document : app->orderedDocuments())
      if (auto* library = dynamic_cast<LibraryDocument*>(document)) libraries.push_back(library);
  return libraries;
}

}  // namespace Refloom::Scripting
