/*
 * Decides what happens to each file the program is asked to open. A path is queued until launch
 * has finished; after that its kind decides whether it opens as a library, is expanded or
 * converted first, goes to an editor, leads to a single record, or is imported into the front
 * library. Conversions work on a separate copy that takes its final place at the end, and
 * leftovers of an interrupted one are dealt with before anything is examined. The same controller
 * creates new libraries and answers the desktop search's metadata requests. The import path keeps
 * its library and file in members, because the filter choice comes back through a notification.
 */
#include "app/library/Window/Document/OZDocumentController.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <typeinfo>
#include <vector>

#include "HVServices/IDatabaseList.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "app/content/Window/ContentManagerFactory.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Application/IUIServicesCallbackImp.h"
#include "app/core/Application/OZLibraryDocumentProtocol.h"
#include "app/core/Application/OpenLibraries.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Services/CreateProgressCallback.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/OZApplicationDelegate.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/core/Window/Services/LibraryDocumentRequests.h"
#include "app/library/CLibraryInPlaceConversion.h"
#include "app/library/CompressedLibrary.h"
#include "app/library/CompressedLibraryExpanding.h"
#include "app/library/ImportFilterLookup.h"
#include "app/library/ImportSpec.h"
#include "app/library/MetadataHandOff.h"
#include "app/library/OZPathExtensions.h"
#include "app/library/OpenedFileKind.h"
#include "app/library/Window/Dialogs/NewLibraryPanel.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/PackageDocument.h"
#include "formats/requests/RequestCodes.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "foundation/Common/WorkingItems.h"
#include "pf/FileOps.h"
#include "pf/FourCC.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/UserAgent.h"
#include "pf/UserDefaults.h"
#include "pf/ae/Manager.h"
#include "pf/ui/Application.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/SavePanel.h"

namespace fs = std::filesystem;
using Refloom::lastPathComponent;
using Refloom::pathExtension;

namespace {

// Sent by openNow to the application's delegate, if the delegate responds to it, before a file is
// opened.
const pf::Selector kCloseLibrarySetupWindow("closeLibrarySetupWindow");
constexpr pf::FourCC kSpotlightRequestClass = Requests::kSpotlightClass;
// The handler is installed for every event id of its class, and HandleServiceRequest then picks
// out the one it serves.
constexpr pf::FourCC kAnyEvent = pf::ae::kTypeWildcard;

// The kinds that go to their editors or to their record, never opened as documents here;
// their extensions and type codes name them exactly, case and all.
struct EditorKind {
  const char* type;
  OpenedFileKind kind;
};
constexpr EditorKind kEditorKinds[] = {
    {OZDocumentController::kStyleType, OpenedFileKind::kStyle},
    {OZDocumentController::kFilterType, OpenedFileKind::kFilter},
    {OZDocumentController::kConnectionType, OpenedFileKind::kConnection},
    {OZDocumentController::kSpotlightType, OpenedFileKind::kSpotlightRecord}};

// Builds a registration entry from the shared table of file types, so that the extension and type
// code are the same ones used to tell opened files apart.
pf::DocumentType documentType(const char* type, OpenedFileKind kind,
                              std::function<pf::Ref<pf::Document>()> factory,
                              pf::DocumentType::Role role = pf::DocumentType::Role::Editor) {
  const OpenedFileType& file = OpenedFileTypeOf(kind);
  std::vector<std::string> codes;
  // A kind without a type code has an empty one in the table; it must not be registered as a code.
  if (*file.typeCode) codes.emplace_back(file.typeCode);
  return {type, {file.extension}, std::move(codes), std::move(factory), role};
}

std::optional<std::string> utf8(const pf::String& s) {
  return s.utf8();
}

// Text that is not valid UTF-8 is taken through literal instead, so callers get a string in either
// case.
pf::String fromUtf8(const std::string& s) {
  return pf::String::fromUtf8(s).value_or(pf::String::literal(s));
}

using Common::localized;

void basicAlert(const pf::String& message) {
  (void)OZBasicAlert(pf::String(u"Refloom"), message, std::nullopt, std::nullopt, std::nullopt);
}

// Only the result 1, the Yes button, counts as consent; any other way of ending the alert is a No.
bool askYesNo(const pf::String& message) {
  return OZBasicAlert(pf::String(u"Refloom"), message, localized("Yes"), localized("No"),
                      std::nullopt) == 1;
}

// Empty when the path has no UTF-8 form.
pf::String parentOf(const pf::String& path) {
  auto p = utf8(path);
  return p ? fromUtf8(fs::path(*p).parent_path().string()) : pf::String();
}

// A name with its first ".ext" (ignoring case) replaced by the localized replacement, or
// the replacement appended when it has none.
pf::String convertedName(const pf::String& name, const std::u16string& dotExtension,
                         const char* replacementKey) {
  // For "My.OZK" and ".ozk" the match starts at 2, so the result is "My", the replacement, and
  // whatever follows position 6, here nothing. Only the letters A to Z are folded, which is enough
  // for the extensions passed in.
  const std::u16string& units = name.units();
  auto lower = [](char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
  };
  auto it = std::search(units.begin(), units.end(), dotExtension.begin(), dotExtension.end(),
                        [&](char16_t a, char16_t b) { return lower(a) == lower(b); });
  const pf::String replacement = localized(replacementKey);
  if (it == units.end()) return name + replacement;
  const std::size_t at = static_cast<std::size_t>(it - units.begin());
  return pf::String(units.substr(0, at)) + replacement +
         pf::String(units.substr(at + dotExtension.size()));
}

// A folder that cannot be listed gives the same empty result as an empty folder.
std::vector<std::string> folderEntries(const pf::String& folder) {
  auto p = utf8(folder);
  if (!p) return {};
  int error = 0;
  return pf::FileOps::current().list(*p, &error).value_or(std::vector<std::string>());
}

pf::String child(const pf::String& folder, const std::string& name) {
  return fromUtf8((fs::path(utf8(folder).value_or(std::string())) / name).string());
}

// The desktop search asks for a record file's metadata. Busy (a modal window up): -47, to
// be asked again. Otherwise the record's library is found or opened hidden and the reply
// holds the metadata as a property list and the private hand-off file that holds it too;
// when no metadata can be had the reply says so (-43) rather than naming an old file.
pf::ae::Status SpotlightDataRequestHandler(const pf::ae::Event& event, pf::ae::Event& reply) {
  namespace Sp = Requests::Spotlight;
  {
    Ovalith::CBasePtr<Refloom::IUIServicesCallback> services(
        Refloom::IUIServicesCallbackImp::CreateInstance(0));
    if (!services || !services->CanService()) return Sp::kBusy;
  }
  const pf::ae::Descriptor* file = event.param(Sp::kKeyFile);
  if (!file || file->form() != pf::ae::Descriptor::Form::Bytes) return pf::ae::kErrDescNotFound;
  const std::string& bytes = file->bytes();
  // The path ends at the first zero byte if there is one; without one, find gives npos and substr
  // takes the whole text.
  const std::optional<pf::String> path = pf::String::fromUtf8(bytes.substr(0, bytes.find('\0')));
  auto* controller = dynamic_cast<OZDocumentController*>(pf::DocumentController::sharedIfAny());
  if (!path || !controller) return Requests::Services::kFileNotFound;
  const std::optional<fs::path> handOff = controller->getMetaData(*path);
  if (!handOff) return Requests::Services::kFileNotFound;
  // The property list in the reply is read back from the hand-off file, so both parts of the reply
  // hold the same data.
  std::ifstream in(*handOff, std::ios::binary);
  const std::string plist((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  reply.putParam(Sp::kKeyPropertyList, pf::ae::Descriptor::fromText(plist, pf::ae::kTypeText));
  reply.putParam(Sp::kKeyFile, pf::ae::Descriptor::fromText(handOff->string(), pf::ae::kTypeText));
  return 0;
}

// Class 'OZsp': 'SPOT' is the metadata request; any other id is answered empty.
pf::ae::Status HandleServiceRequest(const pf::ae::Event& event, pf::ae::Event& reply) {
  if (event.eventID() == Requests::Spotlight::kMetadata)
    return SpotlightDataRequestHandler(event, reply);
  return 0;
}

}  // namespace

OZDocumentController::OZDocumentController() : filterLookup(Controller::FindImportFilter) {
  // Local and team libraries are different types by name and extension but share this factory, so
  // both become a LibraryDocument.
  auto library = [] { return pf::Ref<pf::Document>(pf::make<LibraryDocument>()); };
  registerDocumentType(documentType(LibraryDocument::kTypeName, OpenedFileKind::kLibrary, library));
  registerDocumentType(documentType(kTeamType, OpenedFileKind::kTeamLibrary, library));
  registerDocumentType({PackageDocument::kTypeName, {PackageDocument::kExtension}, {}, [] {
                          return pf::Ref<pf::Document>(pf::make<PackageDocument>());
                        }});
  // These kinds are registered with no factory and no role: the controller knows their names, but
  // no document can be made from them.
  for (const EditorKind& k : kEditorKinds)
    registerDocumentType(documentType(k.type, k.kind, nullptr, pf::DocumentType::Role::None));
  pf::ae::Manager::shared().installHandler(kSpotlightRequestClass, kAnyEvent,
                                           &HandleServiceRequest);
}

OZDocumentController::~OZDocumentController() {
  m_librariesBeforeLaunchIsDone.clear();
  // The handler is removed only if a runtime and its event manager can still be found, so the
  // controller can also be destroyed after either has gone.
  if (pf::Runtime* rt = pf::Runtime::currentOrNull())
    if (auto* manager = rt->find<pf::ae::Manager>())
      (void)manager->removeHandler(kSpotlightRequestClass, kAnyEvent);
}

// --- kinds

std::string OZDocumentController::typeFromFileExtension(const std::string& extension) {
  // The editor kinds are compared before the base class gets its turn, by extension or by type
  // code. The check for an empty code keeps an empty extension from matching a kind that has no
  // code.
  for (const EditorKind& k : kEditorKinds) {
    const OpenedFileType& file = OpenedFileTypeOf(k.kind);
    if (extension == file.extension || (*file.typeCode && extension == file.typeCode))
      return k.type;
  }
  return pf::DocumentController::typeFromFileExtension(extension);
}

std::vector<std::string> OZDocumentController::fileExtensionsFromType(const std::string& type) {
  // For the editor kinds the extension alone is returned, although typeFromFileExtension accepts
  // their type codes too.
  for (const EditorKind& k : kEditorKinds)
    if (type == k.type) return {OpenedFileTypeOf(k.kind).extension};
  return pf::DocumentController::fileExtensionsFromType(type);
}

// --- opening

pf::Ref<pf::Document> OZDocumentController::placeholder() const {
  // A plain document, recognised by its exact class in addDocument, which drops it.
  return pf::make<pf::Document>();
}

pf::Ref<pf::Document> OZDocumentController::openBase(const pf::String& path, bool display) {
  // The qualified call goes straight to the base class. Calling the override would run the sorting
  // by kind again, and openNow would call itself without end.
  return pf::DocumentController::openDocumentWithContentsOfFile_display(path, display);
}

pf::Ref<pf::Document> OZDocumentController::openDocumentWithContentsOfFile_display(
    const pf::String& path, bool display) {
  // Until launch is done the path is just queued for openDeferredDocuments, and the caller gets a
  // placeholder and not null.
  if (!gLaunchIsDone) {
    // Stands for the file until launch has finished; never kept in the document list.
    m_librariesBeforeLaunchIsDone.push_back(path);
    return placeholder();
  }
  pf::Ref<pf::Document> opened = openNow(path, display);
  // A file that failed between the end of launch and the deferred opening is remembered, so that
  // openDeferredDocuments does not try it a second time. Paths are normalised for the comparison:
  // "/a/./b.ozk" and "/a/b.ozk" count as the same file.
  if (!opened && !m_deferredOpened)
    if (const std::optional<std::string> file = path.utf8())
      m_refusedAtLaunch.push_back(fs::path(*file).lexically_normal());
  return opened;
}

pf::Ref<pf::Document> OZDocumentController::openNow(const pf::String& path, bool display) {
  // Holds a reference to the controller itself, since the delegate, alerts and panels run below
  // could release it midway.
  pf::Ref<pf::DocumentController> keep(this);
  if (pf::Application* app = pf::Application::sharedIfAny())
    if (pf::Object* delegate = app->delegate();
        delegate && delegate->respondsTo(kCloseLibrarySetupWindow))
      (void)delegate->performAction(kCloseLibrarySetupWindow, pf::Value());
  {
    Ovalith::CBasePtr<Refloom::IUIServicesCallback> services(
        Refloom::IUIServicesCallbackImp::CreateInstance(0));
    // When the services say they cannot serve now, nothing is opened and no message is shown here.
    if (!services || !services->CanService()) return nullptr;
  }

  switch (const OpenedFileKind kind = KindOfOpenedFile(path)) {
    case OpenedFileKind::kConnection:
    case OpenedFileKind::kFilter:
    case OpenedFileKind::kStyle: {
      const char* name = kind == OpenedFileKind::kConnection ? kEditSelectedConnection
                         : kind == OpenedFileKind::kFilter   ? kEditSelectedFilter
                                                             : kEditSelectedStyle;
      // The file is not opened here: its path is posted under a name that depends on the kind. The
      // result comes from a lookup of documents already known by that path.
      pf::NotificationCenter::defaultCenter().post(name, pf::Value(path.displayUtf8()));
      return pf::Ref<pf::Document>(documentForFileName(path));
    }
    case OpenedFileKind::kSpotlightRecord:
      return openSpotlightRecord(path);
    case OpenedFileKind::kCompressedLibrary: {
      Ovalith::CP::v20::CPath library;
      // The library that comes out of the expansion goes straight to openBase, so the conversion
      // question is not asked for it.
      if (!ExpandCompressedLibrary(Ovalith::CP::v20::CPath(Common::WidePath(path)), true, library))
        return nullptr;
      return openBase(pf::String::fromWide(library.str()).value_or(pf::String()), display);
    }
    case OpenedFileKind::kLibraryPackage:
      return openLibraryPackage(path, display);
    case OpenedFileKind::kTeamLibrary:
      // The user is told here, and the placeholder returned instead of a library is not kept by
      // addDocument.
      if (!canGetTeamLibraryName(path)) {
        basicAlert(localized("You don't have access to this shared library."));
        return placeholder();
      }
      return openLibrary(path, display);
    case OpenedFileKind::kLibrary:
      return openLibrary(path, display);
    case OpenedFileKind::kPackage:
      return nullptr;
    case OpenedFileKind::kPdf:
    case OpenedFileKind::kOther:
      break;
  }
  // PDF files and files of unknown kind end up here and are treated as something to import.
  return importFileIntoFrontLibrary(path);
}

pf::Ref<pf::Document> OZDocumentController::openLibraryPackage(const pf::String& path,
                                                               bool display) {
  // What a conversion that a kill interrupted left, beside the package or in it, goes
  // or is finished before the package is looked at.
  if (const auto package = path.utf8()) {
    (void)Common::RemoveStaleWorkingItems(fs::path(*package).parent_path());
    (void)Refloom::CLibraryInPlaceConversion::finishInterruptedIn(fs::path(*package));
  }
  // The order matters: finishing an interrupted conversion above can leave the package already
  // converted, and then no question is asked.
  if (!packageNeedsConversion(path)) return openBase(path, display);
  if (!askYesNo(localized("IDS_CONVERT_CLASSIC_DATABASE"))) return nullptr;
  std::optional<pf::String> converted = convertPackage(path);
  // The converted package goes through the full opening path again, so it is sorted by kind and
  // checked like any other file.
  return converted ? openDocumentWithContentsOfFile_display(*converted, display) : nullptr;
}

pf::Ref<pf::Document> OZDocumentController::openLibrary(const pf::String& path, bool display) {
  // What a killed expansion left at this place goes, or is finished, first:
  // never an alert about a half-made library.
  FinishInterruptedExpansion(Ovalith::CP::v20::CPath(Common::WidePath(path)));
  // An up-to-date library opens directly. Otherwise a No gives null, and a Yes leads to a
  // converted copy that is opened in place of this file.
  if (!needsConversion(path)) return openBase(path, display);
  if (!askYesNo(localized("IDS_CONVERT_CLASSIC_DATABASE"))) return nullptr;
  return convertAndOpen(path, display);
}

// Follows the same flag that makes opening wait, so no windows are built for documents before
// launch is done.
bool OZDocumentController::shouldCreateUI() const {
  return gLaunchIsDone;
}

pf::Ref<pf::Document> OZDocumentController::reopenDocumentForURL_withContentsOfURL_error(
    const pf::Url&, const pf::Url&, std::string*) {
  // Reopening by URL is turned off: nothing is opened and the error text is left untouched.
  return nullptr;
}

long OZDocumentController::runModalOpenPanel_forTypes(pf::OpenPanel& panel,
                                                      const std::vector<std::string>&) {
  // The list of types passed in is ignored; whatever the caller asks for, the panel offers the
  // library, compressed-library and package kinds.
  panel.setAllowedFileTypes({"ozk", "'OZDB'", "ozkx", "'OZKX'", "ozkp"});
  panel.setMessage(pf::String(u"Select a Reference Library"));
  return panel.runModal();
}

void OZDocumentController::openDeferredDocuments() {
  // A copy is walked because opening can append to the member list while the launch flag is still
  // unset, which would invalidate the iteration.
  const std::vector<pf::String> paths = m_librariesBeforeLaunchIsDone;
  const std::vector<fs::path> refused = std::move(m_refusedAtLaunch);
  // A moved-from vector has no guaranteed contents, so it is cleared explicitly.
  m_refusedAtLaunch.clear();
  // Set before the loop, so that failures from here on are no longer recorded as refusals.
  m_deferredOpened = true;
  for (const pf::String& path : paths) {
    if (path.empty()) continue;
    const std::optional<std::string> file = path.utf8();
    // A file that was already refused is not tried again, which would repeat its questions or
    // alerts.
    if (file && std::find(refused.begin(), refused.end(), fs::path(*file).lexically_normal()) !=
                    refused.end())
      continue;
    (void)openDocumentWithContentsOfFile_display(path, true);
  }
}

// --- Spotlight record files

pf::Ref<pf::Document> OZDocumentController::documentForSpotlightFile_hidden(const pf::String& path,
                                                                            bool hidden) {
  // Finds the library a record file belongs to from its location alone. "/L/Lib.Data/x/N.5.qs1"
  // gives the data folder "/L/Lib.Data", and from that the library "/L/Lib.ozk" if no open library
  // claims the folder.
  auto file = utf8(path);
  if (!file) return nullptr;
  // The record file lies in a folder of the library's data folder.
  const fs::path dataFolder = fs::path(*file).parent_path().parent_path();
  const pf::String dataText = fromUtf8(dataFolder.string());
  // Folders match when they have the same length and differ at most in the case of the letters A
  // to Z; accented letters must agree exactly.
  auto foldedEqual = [](const pf::String& a, const pf::String& b) {
    return a.units().size() == b.units().size() &&
           std::equal(a.units().begin(), a.units().end(), b.units().begin(),
                      [](char16_t x, char16_t y) {
                        auto l = [](char16_t c) {
                          return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
                        };
                        return l(x) == l(y);
                      });
  };
  // Open libraries are asked first, so the document in use is returned and no path has to be
  // worked out for it.
  if (HVServices::IDatabaseService* service = GetDatabaseService())
    for (pf::Document* doc : libraryDocuments()) {
      auto library = doc->fileName().utf8();
      if (!library) continue;
      Ovalith::CBasePtr<HVServices::IWideString> folder;
      // A library whose data folder cannot be had is passed over, and the search goes on with the
      // next one.
      if (service->GetDataFolder(library->c_str(), 0, folder.Out()) != 0 || !folder) continue;
      if (foldedEqual(pf::String::fromWide(folder->c_str()).value_or(pf::String()), dataText))
        return pf::Ref<pf::Document>(doc);
    }
  fs::path library = dataFolder;
  library.replace_extension(".ozk");
  // Goes through the normal opening path, so before launch is done this yields a placeholder,
  // which spotlightRecord then turns down.
  return openDocumentWithContentsOfFile_display(fromUtf8(library.string()), !hidden);
}

// Finds the library of a record file and returns a list holding that one record, or null as soon
// as a step fails. The document is handed out through doc as soon as it is found, so doc can be
// set even when the result is null.
Ovalith::CBasePtr<HVServices::IRecordList> OZDocumentController::spotlightRecord(
    const pf::String& path, pf::Ref<pf::Document>& doc) {
  // Name.123.qs1 holds record 123.
  const pf::String number = pathExtension(Refloom::stringByDeletingPathExtension(path));
  const std::string digits = number.displayUtf8();
  std::int64_t recordNumber = 0;
  // The whole text must be a positive number. "12a" stops at the letter, an empty text is no
  // number, and one too large for 64 bits reports an error; all of these are refused, as are 0 and
  // negative numbers.
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), recordNumber);
  if (error != std::errc() || end != digits.data() + digits.size() || recordNumber <= 0)
    return nullptr;
  // Opened hidden if it is not open yet, because the search may be asking for metadata while the
  // user is doing something else.
  doc = documentForSpotlightFile_hidden(path, true);
  auto* library = dynamic_cast<Refloom::OZLibraryDocumentProtocol*>(doc.get());
  if (!library) return nullptr;
  Ovalith::CBasePtr<HVServices::IDatabase> database = library->getDatabase();
  if (!database) return nullptr;
  Ovalith::CBasePtr<HVServices::IString> key;
  // The key is looked up in the database by number, so a record file whose record no longer yields
  // a key ends here.
  if (database->GetRecordKey(recordNumber, key.Out()) != 0 || !key) return nullptr;
  Ovalith::CBasePtr<HVServices::IDatabaseList> open = GetOpenDatabases();
  Ovalith::CBasePtr<HVServices::IRecordList> records;
  if (!open || open->CreateRecordList(records.Out()) != 0 || !records) return nullptr;
  if (records->AddRecordKey(key->c_str()) != 0) return nullptr;
  return records;
}

pf::Ref<pf::Document> OZDocumentController::openSpotlightRecord(const pf::String& path) {
  try {
    pf::Ref<pf::Document> doc;
    Ovalith::CBasePtr<HVServices::IRecordList> records = spotlightRecord(path, doc);
    if (!records) return nullptr;
    // A document that does not take such requests is still returned, but no editor is opened for
    // the record.
    if (auto* requests = dynamic_cast<LibraryDocumentRequests*>(doc.get()))
      requests->editReferences(records.get());
    return doc;
  } catch (...) {
    // Any engine failure on this road ends it without a message.
    Common::LogCaught();
    return nullptr;
  }
}

std::optional<fs::path> OZDocumentController::getMetaData(const pf::String& spotlightFile) {
  try {
    pf::Ref<pf::Document> doc;
    Ovalith::CBasePtr<HVServices::IRecordList> records = spotlightRecord(spotlightFile, doc);
    // When spotlightRecord fails early, doc is null and so is the cast, which makes the test below
    // cover both cases.
    auto* library = dynamic_cast<LibraryDocument*>(doc.get());
    if (!records || !library) return std::nullopt;
    pf::Value::Dictionary metadata;
    library->GetMetaData_forRecords(metadata, records.get());
    // What is returned is the path of the hand-off file, not the metadata; the request handler
    // reads the file back for its reply.
    return MetadataHandOff::Write(pf::Value(std::move(metadata)));
  } catch (...) {
    Common::LogCaught();
    return std::nullopt;  // the engine's message is queued
  }
}

// --- new libraries

void OZDocumentController::newDocument(pf::Object*) {
  (void)newDocumentWithName_path(std::nullopt, std::nullopt);
}

pf::Ref<pf::Document> OZDocumentController::newDocumentWithName_path(
    const std::optional<pf::String>& name, const std::optional<pf::String>& path) {
  pf::Ref<pf::DocumentController> keep(this);
  pf::String chosen;
  std::error_code ec;
  // The form with an error code does not throw: a path that cannot be examined counts as no folder
  // and is used as the file to create.
  const bool pathIsFolder = path && path->utf8() && fs::is_directory(*path->utf8(), ec);
  // The picker is shown when there is no path or when the path is a folder, which then becomes its
  // starting place. A full file path is used without asking.
  if (!path || pathIsFolder) {
    pf::String directory;
    if (pathIsFolder)
      directory = *path;
    else if (auto last = pf::UserDefaults::standard().stringForKey("LastSaveDir"))
      directory = fromUtf8(*last);
    auto picked = NewLibraryPanel::runPickerWithTitle_forDirectory_file(
        name.value_or(pf::String(u"New Reference Library")), directory,
        name.value_or(pf::String(u"Untitled Library")));
    if (!picked) return nullptr;
    chosen = *picked;
  } else {
    chosen = *path;
  }

  HVServices::IDatabaseService* service = GetDatabaseService();
  const auto target = chosen.utf8();
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  // The result code is dropped because the database pointer decides: no service, a path without
  // UTF-8 and a failed creation all leave it null and end in the same alert.
  if (service && target) (void)service->CreateDatabase(target->c_str(), 0, database.Out());
  if (!database) {
    basicAlert(pf::String::format(localized("IDS_LIBRARY_CREATION_FAILED"), chosen));
    return nullptr;
  }
  (void)database->Close();
  // The engine's own hold on the new library ends here, before the document opens the same file.
  database.reset();
  // A library made inside a new package opens as the package.
  const pf::String folder = parentOf(chosen);
  const OpenedFileKind folderKind = KindOfOpenedFile(folder);
  const bool inPackage =
      folderKind == OpenedFileKind::kLibraryPackage || folderKind == OpenedFileKind::kPackage;
  return openDocumentWithContentsOfFile_display(inPackage ? folder : chosen, true);
}

// --- the document list

void OZDocumentController::addDocument(const pf::Ref<pf::Document>& document) {
  // A plain document only ever stands for a file that was not opened (before launch, or
  // a shared library the user may not open). It is neither kept nor turned into a new
  // library, which could start a new-library question or write over the file it names.
  if (document) {
    const pf::Document& plain = *document;
    // typeid through the reference gives the document's actual class, so only an exact
    // pf::Document is dropped. A dynamic_cast would match the libraries too, since they derive
    // from it.
    if (typeid(plain) == typeid(pf::Document)) return;
  }
  pf::DocumentController::addDocument(document);
}

void OZDocumentController::noteNewRecentDocument(pf::Document& document) {
  // The editor kinds, record files and the team and remote types are kept out of the recent
  // documents; other types go on to the base class.
  const std::string& type = document.fileType();
  for (const char* excluded :
       {kStyleType, kConnectionType, kFilterType, kSpotlightType, kTeamType, kRemoteType})
    if (type == excluded) return;
  pf::DocumentController::noteNewRecentDocument(document);
}

// Keeps the order of orderedDocuments and leaves out documents that are not libraries. The
// pointers are not owned.
std::vector<pf::Document*> OZDocumentController::libraryDocuments() const {
  std::vector<pf::Document*> libraries;
  for (pf::Document* doc : orderedDocuments())
    if (dynamic_cast<LibraryDocument*>(doc)) libraries.push_back(doc);
  return libraries;
}

// --- imports

std::int64_t OZDocumentController::doImport(pf::Document* library, Controller::ImportSpec& spec) {
  // The spec is passed on by address, so the import can report back in it, as its unreadable flag
  // does. A document that takes no requests gives 0 and leaves the spec as it was.
  auto* requests = dynamic_cast<LibraryDocumentRequests*>(library);
  return requests ? requests->DoImport(&spec) : 0;
}

Controller::ImportSpec OZDocumentController::handedFileImportSpec() {
  // No panel asks how: the duplicates option last chosen in the Import panel holds, else
  // duplicates are left out (and counted in the summary), so that the same file handed in
  // twice does not double the library.
  Controller::ImportSpec spec;
  pf::UserDefaults& defaults = Refloom::ApplicationUserDefaults();
  // The key's presence is tested first, so a setting that was never made gives kDiscardDuplicates
  // and not whatever number a missing key reads as.
  spec.duplicates = defaults.objectForKey(Controller::ImportSpec::kDuplicatesDefault)
                        ? defaults.integerForKey(Controller::ImportSpec::kDuplicatesDefault)
                        : Controller::ImportSpec::kDiscardDuplicates;
  return spec;
}

pf::Ref<pf::Document> OZDocumentController::importFileIntoFrontLibrary(const pf::String& path) {
  const std::vector<pf::Document*> ordered = orderedDocuments();
  // The library and the file are kept in members because doFilterSelectionChanged needs them when
  // a filter is picked further down.
  m_pDoc = ordered.empty() ? nullptr : ordered.front();
  m_pImportFile = path;
  // Only the frontmost document counts. If it is not a library the user is asked for one, even
  // when a library is open behind it.
  if (!dynamic_cast<LibraryDocument*>(m_pDoc.get())) {
    m_pDoc = nullptr;
    auto panel = pf::make<pf::OpenPanel>();
    if (runModalOpenPanel_forTypes(*panel, {}) == pf::PanelOK && !panel->URLs().empty())
      if (auto chosen = panel->URLs().front().filePath()) {
        pf::Ref<pf::Document> opened =
            pf::DocumentController::shared().openDocumentWithContentsOfFile_display(
                fromUtf8(*chosen), true);
        // The chosen file may have opened as something else, or as a placeholder; then there is no
        // target and the import ends below.
        if (dynamic_cast<LibraryDocument*>(opened.get())) m_pDoc = opened.get();
      }
  }
  // Holds the library through the import and the modal picker, during which it could otherwise be
  // closed and destroyed.
  pf::Ref<pf::Document> library(m_pDoc.get());
  if (!library) return nullptr;

  Controller::ImportSpec spec = handedFileImportSpec();
  spec.importOption = Controller::ImportSpec::kImportFile;
  spec.path = Common::WidePath(path);
  // The first attempt names the whole filters folder and no particular filter; the second attempt,
  // after a choice, names one filter file.
  spec.filter = static_cast<const wchar_t*>(Common::Preferences::strFiltersFolder);
  // The picker is offered only when nothing was imported and the import marked the file as
  // unreadable. A readable file that adds nothing, such as one full of discarded duplicates, does
  // not bring it up.
  if (doImport(library.get(), spec) == 0 && spec.unreadable) {
    // The picker runs modally; the filter picked arrives while it runs.
    pf::NotificationCenter& centre = pf::NotificationCenter::defaultCenter();
    centre.addObserver(this, kFilterSelectionChanged, pf::Value(),
                       [this](const pf::Notification& n) { doFilterSelectionChanged(n); });
    ContentManagerFactory::shared().showFilterPicker(this);
    // The observer goes as soon as the picker returns, so that a filter chosen later for another
    // purpose does not import this file again.
    centre.removeObserver(this, kFilterSelectionChanged);
  }
  return library;
}

void OZDocumentController::doFilterSelectionChanged(const pf::Notification& notification) {
  // The notification's object is expected to be the filter's name; anything else, an empty name or
  // a name without a known path ends the matter without a message.
  const pf::Value& object = notification.object();
  if (!object.isString() || object.stringValue().empty()) return;
  const std::wstring name = Common::WideText(object.stringValue());
  if (name.empty() || !filterLookup) return;
  std::optional<std::wstring> filterPath = filterLookup(name);
  // The member is turned into a reference first, so the library is held while the second import
  // runs.
  pf::Ref<pf::Document> library(m_pDoc.get());
  if (!filterPath || !library) return;
  // A new spec is built, so nothing the first attempt wrote into its own is carried over; the
  // duplicates setting is read again.
  Controller::ImportSpec spec = handedFileImportSpec();
  spec.importOption = Controller::ImportSpec::kImportWithFilter;
  spec.path = Common::WidePath(m_pImportFile);
  spec.filter = *filterPath;
  (void)doImport(library.get(), spec);
}

// --- controller messages

std::int64_t OZDocumentController::sendControllerNotification_pParams_bDefer(
    std::int64_t code, HVServices::ParameterVector* params, bool defer) {
  // The application's delegate is passed as the owner and held for the length of the call; without
  // an application or a delegate the message is sent with a null owner.
  pf::Application* app = pf::Application::sharedIfAny();
  pf::Ref<pf::Object> owner(app ? app->delegate() : nullptr);
  return GCU_Message(code, params, defer, nullptr, owner.get());
}

// --- conversion

bool OZDocumentController::needsConversion(const pf::String& path) {
  // Answers false whenever the state cannot be read, so a missing extension, a path without UTF-8
  // or a failed query makes the file open as it is.
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  const auto p = path.utf8();
  if (!extension || !p) return false;
  bool classified = false;
  std::int32_t generation = 0;
  if (extension->GetLibraryState(p->c_str(), &classified, &generation) != 0) return false;
  // A library of generation 5 is converted and one of generation 7 is not; if the engine did not
  // classify the file, the generation is not considered.
  return classified && (generation == 1 || generation == 5 || generation == 6);
}

bool OZDocumentController::packageNeedsConversion(const pf::String& path) {
  // The first library file in the listing decides for the whole package, and a package without one
  // needs no conversion.
  for (const std::string& name : folderEntries(path))
    if (IsLibraryFileName(fromUtf8(name))) return needsConversion(child(path, name));
  return false;
}

// Converts into a new file chosen by the user and opens that. Cancelling the picker gives null
// without a message, while a failed conversion shows an alert.
pf::Ref<pf::Document> OZDocumentController::convertAndOpen(const pf::String& path, bool display) {
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!extension) return nullptr;
  const pf::String proposed = convertedName(lastPathComponent(path), u".ozk", "-Converted.ozk");
  std::optional<pf::String> destination = NewLibraryPanel::runPickerWithTitle_forDirectory_file(
      pf::String(u"Save Converted Library as"), parentOf(path), proposed);
  if (!destination) return nullptr;
  Ovalith::CBasePtr<HVServices::IProgress> progress(Refloom::CreateProgressCallback());
  const auto from = path.utf8();
  const auto to = destination->utf8();
  // Starts as a failure, so that a source or destination without a UTF-8 form ends in the same
  // alert as a failed conversion.
  HVServices::HVResult rc = HVServices::kErrGeneric;
  if (from && to) rc = extension->ConvertLibrary(from->c_str(), to->c_str(), progress.get(), 0);
  if (rc != 0) {
    basicAlert(localized("IDS_FAIL_ON_OPEN_CONVERT"));
    return nullptr;
  }
  // The new file goes straight to the base class and is not checked for conversion again.
  return openBase(*destination, display);
}

// Brings one library up to date under its own name: settle an interrupted attempt, convert into a
// separate file, then swap that file in. True means the library is now current, including when
// there was nothing to do. The failures past the first test show an alert here, so callers need
// not add one.
bool OZDocumentController::convertInPlace(const pf::String& path) {
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  const auto library = path.utf8();
  if (!extension || !library) return false;
  Refloom::CLibraryInPlaceConversion files{fs::path(*library)};
  // A conversion a kill interrupted here before is finished or undone first: it may have
  // left the library in its backup, or a converted copy in the way of this one.
  if (!files.finishInterrupted()) {
    pf::Runtime::current().log("An interrupted conversion of the library could not be finished.");
    basicAlert(localized("IDS_FAIL_ON_OPEN_CONVERT"));
    return false;
  }
  // Asked after the interrupted attempt is settled, because finishing it may already have put the
  // converted library in place.
  if (!needsConversion(path)) return true;
  Ovalith::CBasePtr<HVServices::IProgress> progress(Refloom::CreateProgressCallback());
  if (extension->ConvertLibrary(library->c_str(), files.converted().c_str(), progress.get(), 0) !=
      0) {
    // The engine leaves nothing of a failed conversion, and nothing was moved.
    basicAlert(localized("IDS_FAIL_ON_OPEN_CONVERT"));
    return false;
  }
  std::string why;
  // The library itself is replaced only at this point, once a complete converted file exists.
  if (!files.swapIn(&why)) {
    pf::Runtime::current().log("Library not converted in place: " + why);
    basicAlert(localized("IDS_FAIL_ON_OPEN_CONVERT"));
    return false;
  }
  return true;
}

bool OZDocumentController::convertPackageContents(const pf::String& path) {
  // A conversion a kill interrupted inside the package is finished or undone first, so
  // that its converted and backup files are not taken for libraries of their own.
  if (const auto folder = path.utf8())
    (void)Refloom::CLibraryInPlaceConversion::finishInterruptedIn(fs::path(*folder));
  // Stays false when the package holds no library file, which convertPackage treats as a failure.
  bool result = false;
  // The folder is listed once before the loop, so files that a conversion creates along the way
  // are not visited.
  for (const std::string& name : folderEntries(path))
    if (IsLibraryFileName(fromUtf8(name))) result = convertInPlace(child(path, name));
  return result;
}

// Asks where the converted package should go and returns that place, or nothing when the user
// cancels or a step fails. Choosing the package's own path converts it where it stands; any other
// path gets a converted copy.
std::optional<pf::String> OZDocumentController::convertPackage(const pf::String& path) {
  const pf::String proposed = convertedName(lastPathComponent(path), u".ozkp", "-Converted.ozkp");
  auto panel = pf::make<pf::SavePanel>();
  panel->setTitle(pf::String(u"Save Converted Library as"));
  panel->setAllowedFileTypes({"ozkp"});
  panel->setDirectory(parentOf(path));
  panel->setNameFieldStringValue(proposed);
  if (panel->runModal() != pf::PanelOK) return std::nullopt;
  const pf::String chosen = panel->filename();
  if (chosen == path) {
    // No alert is added here, since convertInPlace reports its own conversion failures.
    if (!convertPackageContents(chosen)) return std::nullopt;
    return chosen;
  }
  // The copy is made and converted in a hidden folder beside its place and then renamed
  // into it, so that a kill leaves either no package there or a whole converted one; a
  // start after a kill removes the hidden folder.
  const auto from = path.utf8();
  const auto to = chosen.utf8();
  pf::FileOps& ops = pf::FileOps::current();
  std::error_code ec;
  // symlink_status looks at the link and not at its target, so even a link that leads nowhere
  // counts as taken. An existing item at the destination is refused, whatever was answered in the
  // save panel.
  if (!from || !to || fs::exists(fs::symlink_status(*to, ec))) {
    // Said here: with no copy there is no library to convert and nothing else would say it.
    basicAlert(localized("IDS_FAIL_ON_OPEN_CONVERT"));
    return std::nullopt;
  }
  (void)Common::RemoveStaleWorkingItems(fs::path(*to).parent_path());
  // Named after the stale items are cleared, so the sweep cannot take this run's own folder.
  const fs::path staging = Common::WorkingItemBeside(fs::path(*to), "converting");
  if (ops.copyTree(*from, staging.string()) != 0) {
    basicAlert(localized("IDS_FAIL_ON_OPEN_CONVERT"));
    return std::nullopt;
  }
  const bool converted = convertPackageContents(fromUtf8(staging.string()));
  // The move refuses to replace, which covers something appearing at the destination while the
  // copy was being converted. Either failure removes the working copy.
  if (!converted || ops.moveNoReplace(staging.string(), *to) != 0) {
    (void)ops.removeTree(staging.string());
    // Only a failed move is reported here; a failed conversion has already shown its alert in
    // convertInPlace.
    if (converted) basicAlert(localized("IDS_FAIL_ON_OPEN_CONVERT"));
    return std::nullopt;
  }
  return chosen;
}

// --- team libraries

bool OZDocumentController::canGetTeamLibraryName(const pf::String& path) {
  if (path.empty()) return false;
  // The question is put by bare name: for "/L/Team.ext" it asks about "Team". An empty path or
  // name is answered with no access, without sending anything.
  std::wstring baseName =
      Common::WideText(Refloom::stringByDeletingPathExtension(lastPathComponent(path)));
  if (baseName.empty()) return false;
  std::wstring answer;
  // The message carries the addresses of the two local strings. It must therefore be sent without
  // deferring: a later delivery would write to an answer that no longer exists, and the answer is
  // read right below.
  HVServices::ParameterVector params = Controller::SharedLibraryOwnerMsg{&baseName, &answer}.Pack();
  const std::int64_t reply = sendControllerNotification_pParams_bDefer(
      Controller::SharedLibraryOwnerMsg::kCode, &params, false);
  // Both signs are needed: a reply of 0, or a reply that leaves the answer empty, means the
  // library may not be opened.
  return reply != 0 && !answer.empty();
}
