/*
 * Gives the window side small answers drawn from the engine, the bundle's localized strings and
 * the desktop. The field and type lookups go through the current reference-type table, fetched
 * again on every call, so no table is kept between calls. Two styles of failure live side by side:
 * most lookups answer 0 or an empty value, while some functions hand engine codes to FailOnError.
 * Check which style a function follows before calling it from a new place.
 */
#include "app/core/Application/GUIUtilities.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "foundation/CPHelpers2.0/CStringZadedozod.h"
#include "pf/Bundle.h"

extern char** environ;

namespace {

constexpr HVServices::ReferenceTypeID kGenericType = 13;

std::string Utf8(const pf::String& s) {
  return s.utf8().value_or(std::string());
}

std::wstring WideFromUtf8(const char* text) {
  if (!text) return {};
  return Ovalith::CP::CStringZadedozod(text, Ovalith::CP::enc_utf8, 1252).wide();
}

// An absent service and a failed call both give an empty pointer, so callers need to test only
// that. The reset drops anything a failed call may have left behind.
Ovalith::CBasePtr<HVServices::IReferenceTypeTable> CurrentTable() {
  Ovalith::CBasePtr<HVServices::IReferenceTypeTable> table;
  if (HVServices::IReferenceType* service = GetRefTypeService())
    if (service->GetReferenceTypeTable(table.Out()) != 0) table.reset();
  return table;
}

Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> EntryNamed(const char* name) {
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> entry;
  if (auto table = CurrentTable())
    if (table->GetTypeByName(name, entry.Out()) != 0) entry.reset();
  return entry;
}

// The service's walk over an entry's fields: visit(id, UTF-8 name) until it answers false.
template <class Visit>
void WalkListFields(const char* listName, Visit visit) {
  HVServices::IReferenceType* service = GetRefTypeService();
  auto entry = EntryNamed(listName);
  if (!service || !entry) return;
  HVServices::FieldID field = 0;
  if (service->GetFirstListField(entry.get(), &field) != 0) return;
  // Field id 0 marks the end of the list. A failing call ends the walk quietly, so a visitor
  // cannot tell a complete walk from one cut short.
  while (field != 0) {
    Ovalith::CBasePtr<HVServices::IString> name;
    if (service->GetListFieldName(entry.get(), field, name.Out()) != 0 || !name) return;
    if (!visit(field, std::string(name->c_str()))) return;
    HVServices::FieldID next = 0;
    if (service->GetNextListField(entry.get(), field, &next) != 0) return;
    field = next;
  }
}

// The id is cleared first, so an unknown name, a missing list and a failed walk all leave 0. The
// comparison is exact, including letter case, and the first match ends the walk. The return value
// is 0 in every case, so callers must look at the id.
short FieldIDFromName(const char* listName, const pf::String& name, HVServices::FieldID& id) {
  id = 0;
  const std::string wanted = Utf8(name);
  WalkListFields(listName, [&](HVServices::FieldID field, const std::string& fieldName) {
    if (fieldName != wanted) return true;
    id = field;
    return false;
  });
  return 0;
}

// Without a main bundle the key itself becomes the text.
pf::String LocalizedText(const char* key) {
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  return pf::String::literal(bundle ? bundle->localizedString(key) : std::string(key));
}

}  // namespace

short ChangeTextFieldsIDFromName(const pf::String& name, HVServices::FieldID& id) {
  return FieldIDFromName("Change Text", name, id);
}

short GenericFieldIDFromName(const pf::String& name, HVServices::FieldID& id) {
  return FieldIDFromName("Generic", name, id);
}

short ChangeMoveFieldsIDFromName(const pf::String& name, HVServices::FieldID& id, bool copy) {
  return FieldIDFromName(copy ? "Copy Field" : "Change Move Field", name, id);
}

HVServices::ReferenceTypeID RefTypeNameToID(const std::optional<pf::String>& name) {
  if (!name) return 0;
  std::string narrow;
  // The conversion has to succeed in full; a name that cannot be converted answers 0 instead of
  // being looked up in altered form.
  auto wide = name->wide();
  if (!wide ||
      Ovalith::CP::CStringZadedozod::checked_to_narrow(
          *wide, Ovalith::CP::enc_utf8, 1252, narrow) != Ovalith::CP::conversion_status::ok)
    return 0;
  auto entry = EntryNamed(narrow.c_str());
  HVServices::ReferenceTypeID id = 0;
  if (!entry || entry->GetID(&id) != 0) return 0;
  return id;
}

// Unlike the searches by name, this asks the entry directly for the field's label, without walking
// the list. A label that is not valid UTF-8 also gives an empty name.
pf::String GetFieldName(HVServices::FieldID id, const char* listName) {
  if (!listName) return {};
  auto entry = EntryNamed(listName);
  if (!entry) return {};
  Ovalith::CBasePtr<HVServices::IString> label;
  if (entry->GetFieldLabel(id, label.Out()) != 0 || !label) return {};
  return pf::String::fromUtf8(label->c_str()).value_or(pf::String());
}

bool isHiddenRefType(HVServices::IReferenceTypeInfo* type) {
  if (!type) HVServices::FailOnError(HVServices::kErrNullParameter);
  HVServices::FieldID first = 0;
  HVServices::FailOnError(type->GetFirstField(&first));
  // A type without fields counts as hidden before its name is even requested.
  if (first == 0) return true;
  Ovalith::CBasePtr<HVServices::IString> name;
  HVServices::FailOnError(type->GetName(name.Out()));
  return name && name->c_str() && name->c_str()[0] == '.';
}

HVServices::ReferenceTypeID getReferenceTypeId(const OZRecord& record) {
  // A failed table lookup falls back to Generic here, but an engine failure while testing for a
  // hidden type goes through FailOnError inside isHiddenRefType.
  HVServices::ReferenceTypeID type = record.GetReferenceType();
  if (type == 0) return kGenericType;
  auto table = CurrentTable();
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> entry;
  // A type the table does not know is shown as Generic too.
  if (!table || table->GetTypeByID(type, entry.Out()) != 0 || !entry) return kGenericType;
  return isHiddenRefType(entry.get()) ? kGenericType : type;
}

// Failures while finding the list go through FailOnError, but a failure during the walk is
// returned as a code. Entries appended before it stay in the vector. The vector is not cleared
// first, so filling the same one twice repeats the fields.
HVServices::HVResult LoadTermsListFieldsIntoArray(std::vector<TERM_LIST>& fields) {
  HVServices::IReferenceType* service = GetRefTypeService();
  if (!service) HVServices::FailOnError(HVServices::kErrNotImplemented);
  Ovalith::CBasePtr<HVServices::IReferenceTypeTable> table;
  HVServices::FailOnError(service->GetReferenceTypeTable(table.Out()));
  if (!table) HVServices::FailOnError(HVServices::kErrGeneric);
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> list;
  HVServices::FailOnError(table->GetTypeByName("Term List Fields", list.Out()));
  if (!list) HVServices::FailOnError(HVServices::kErrGeneric);
  HVServices::FieldID field = 0;
  HVServices::FailOnError(list->GetFirstField(&field));
  HVServices::HVResult code = 0;
  while (field != 0) {
    Ovalith::CBasePtr<HVServices::IString> label;
    code = list->GetFieldLabel(field, label.Out());
    // A missing label ends the walk even when the call succeeded; the answer is then 0, as for a
    // complete walk.
    if (code != 0 || !label) break;
    fields.push_back(TERM_LIST{WideFromUtf8(label->c_str()), field});
    HVServices::FieldID next = 0;
    code = list->GetNextField(field, &next);
    if (code != 0) break;
    // At the end of the list next is 0, which stops the loop with the last successful code.
    field = next;
  }
  return code;
}

pf::String stringFromWideStringPtr(const Ovalith::CBasePtr<HVServices::IWideString>& text) {
  // A null pointer, an empty text and a text without a buffer all give an empty string, as does
  // one that cannot be converted.
  if (!text || text->length() == 0 || !text->c_str()) return {};
  return pf::String::fromWide(text->c_str()).value_or(pf::String());
}

Ovalith::CBasePtr<HVServices::IDatabaseList> GetOpenDatabases() {
  Ovalith::CBasePtr<HVServices::IDatabaseList> list;
  // No service is an ordinary state that yields an empty pointer, whereas a service that fails to
  // deliver its list goes through FailOnError.
  HVServices::IDatabaseService* service = GetDatabaseService();
  if (!service) return list;
  HVServices::FailOnError(service->GetDatabaseList(list.Out()));
  return list;
}

void UpdatePDFTextCache(HVServices::IDatabase* database, const char* recordId,
                        bool permitProgress) {
  HVServices::IDatabaseService* service = GetDatabaseService();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!service || !extension || !recordId || !database) return;
  // The list of open libraries is fetched only because it creates the record list that both cache
  // calls take.
  Ovalith::CBasePtr<HVServices::IDatabaseList> open;
  if (service->GetDatabaseList(open.Out()) != 0 || !open) return;
  Ovalith::CBasePtr<HVServices::IRecordList> records;
  if (open->CreateRecordList(records.Out()) != 0 || !records) return;
  if (records->AddRecordKey(recordId) != 0) return;
  // The cache is prepared for this record before it is updated, and a failed preparation skips the
  // update. The update's own result is dropped, so the caller learns nothing of either.
  if (extension->PrepareTextCache(database, records.get()) != 0) return;
  (void)extension->UpdatePDFTextCache(database, records.get(), permitProgress);
}

pf::String DefaultPDFApplicationName() {
  const pf::String fallback = pf::String::literal("Preview");
  int pipeFds[2];
  // Close-on-exec keeps the original pipe ends out of the started program; the copy made for its
  // standard output stays open there.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return fallback;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char arg0[] = "xdg-mime", arg1[] = "query", arg2[] = "default", arg3[] = "application/pdf";
  char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "xdg-mime", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  // Reading goes on until the child's side is closed, and only then is the child waited for.
  // Waiting first could hang if the child filled the pipe.
  std::string out;
  if (spawned == 0) {
    char buf[512];
    for (;;) {
      ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
      if (n > 0) {
        // The size is tested before a whole chunk is added, so the text can end somewhat above
        // 4096 bytes; the rest is read and discarded.
        if (out.size() < 4096) out.append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    int status = 0;
    // A signal may interrupt the wait, so it is repeated; otherwise the child could remain
    // unreaped and its status unread.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Output from a program that failed or was killed is not used, which leads to the fallback
    // below.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
  }
  ::close(pipeFds[0]);
  // The first line names a desktop entry ("org.example.Viewer.desktop").
  out = out.substr(0, out.find('\n'));
  while (!out.empty() && (out.back() == '\r' || out.back() == ' '))
    out.pop_back();
  if (auto slash = out.rfind('/'); slash != std::string::npos) out.erase(0, slash + 1);
  // A dot in first position is kept, since cutting there would leave nothing: ".desktop" stays as
  // it is.
  if (auto dot = out.rfind('.'); dot != std::string::npos && dot > 0) out.erase(dot);
  if (out.empty()) return fallback;
  return pf::String::fromUtf8(out).value_or(fallback);
}

pf::String getPluralStr(std::int64_t count, bool zeroIsPlural) {
  // With zeroIsPlural, 0 and 2 give the plural text and 1 gives none. Negative counts give none
  // either.
  if (count > 1 || (count == 0 && zeroIsPlural)) return LocalizedText("IDS_PLURAL");
  return {};
}

pf::String getWasWereStr(std::int64_t count) {
  // Zero takes the plural verb, whatever the caller chose for getPluralStr.
  return LocalizedText(count == 1 ? "IDS_WAS" : "IDS_WERE");
}

pf::String getIndefiniteArticleStr(std::int64_t count) {
  return count == 1 ? LocalizedText("IDS_INDEFINITEARTICLE") : pf::String();
}

pf::String stringByEncodingPercentForFormat(const pf::String& text) {
  std::u16string out;
  out.reserve(text.length());
  // Going unit by unit cannot split a character, because a percent sign is a single UTF-16 unit
  // and never half of a surrogate pair. "50% of 8" becomes "50%% of 8".
  for (char16_t c : text.units()) {
    out += c;
    if (c == u'%') out += u'%';
  }
  return pf::String(std::move(out));
}
