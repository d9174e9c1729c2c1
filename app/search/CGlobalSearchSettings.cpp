/*
 * Supplies the choices and rules behind a search form: fields, comparisons, connectors and scope
 * options to offer, which kind of row a field needs, and when terms may be added, removed or
 * searched. It also keeps the form's contents on disk, as one defaults file and as searches the
 * user names, with SavedSearchFile doing the reading and writing. The field list comes from the
 * engine's reference type service, and its failures leave as thrown codes. Saving and opening a
 * named search go through the process-wide panel callbacks, which SetFilePanels must install
 * first; without them those requests do nothing.
 */
#include "app/search/CGlobalSearchSettings.h"

#include <system_error>
#include <utility>

#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Services/EngineServices.h"
#include "app/search/SavedSearchFile.h"
#include "pf/KnownFolder.h"
#include "pf/String.h"
#include "pf/TextConversion.h"

namespace {

// The code travels as a short, and C++ handlers do not convert between integer types, so a caller
// has to catch short; catch (int) would miss it.
[[noreturn]] void fail(HVServices::HVResult rc) {
  throw static_cast<short>(rc);
}

// The one set of callbacks is built on first use and deliberately not deleted, so it stays valid
// even while other static objects are being destroyed at exit.
CGlobalSearchSettings::FilePanels& panels() {
  static CGlobalSearchSettings::FilePanels* shared = new CGlobalSearchSettings::FilePanels();
  return *shared;
}

void alert(const std::wstring& message) {
  if (panels().alert) panels().alert(message);
}

// The user's "Refloom" folder of application support. Only writing makes the folders:
// reading the defaults leaves a fresh home as it was.
std::filesystem::path refloomSupportFolder(bool create) {
  const std::optional<std::string> support =
      pf::KnownFolder::path(pf::KnownFolder::Kind::ApplicationSupport, create);
  // An empty path means there is no support folder, and callers test for it before appending a
  // name.
  if (!support || support->empty()) return {};
  return std::filesystem::path(*support) / "Refloom";
}

// The value is left empty, so the term gives a row its field and comparison but no text to search
// for.
Common::SearchTerm defaultTerm(std::int32_t connector, const wchar_t* field, std::int32_t id) {
  Common::SearchTerm term;
  term.booleanOp = connector;
  term.booleanName = SavedSearchFile::ConnectorName(connector);
  term.fieldName = field;
  term.fieldID = id;
  term.comparison = CGlobalSearchSettings::kContains;
  term.comparisonName = CGlobalSearchSettings::OperationName(CGlobalSearchSettings::kContains);
  return term;
}

}  // namespace

// Asks the service for the type table, the table for its "Find" list, then steps through that list
// field by field. A null service throws kErrNotImplemented; a call that succeeds but yields no
// object throws kErrGeneric. If a later step throws, the lists keep the fields gathered so far.
void CGlobalSearchSettings::GetFieldLists(std::vector<std::int32_t>& ids,
                                          std::vector<std::wstring>& names) {
  ids.clear();
  names.clear();
  HVServices::IReferenceType* service = GetRefTypeService();
  if (!service) fail(HVServices::kErrNotImplemented);
  Ovalith::CBasePtr<HVServices::IReferenceTypeTable> table;
  if (const auto rc = service->GetReferenceTypeTable(table.Out()); rc != 0) fail(rc);
  if (!table) fail(HVServices::kErrGeneric);
  Ovalith::CBasePtr<HVServices::IReferenceTypeInfo> list;
  if (const auto rc = table->GetFieldList("Find", list.Out()); rc != 0) fail(rc);
  if (!list) fail(HVServices::kErrGeneric);
  HVServices::FieldID field = 0;
  if (const auto rc = service->GetFirstListField(list.get(), &field); rc != 0) fail(rc);
  // Field 0 marks the end, so an empty list skips the loop.
  while (field != 0) {
    Ovalith::CBasePtr<HVServices::IString> name;
    if (const auto rc = service->GetListFieldName(list.get(), field, name.Out()); rc != 0) fail(rc);
    std::wstring wide;
    // A field without a name still gets an empty entry, which keeps ids and names matched by
    // index.
    if (name) wide = pf::utf8ToWideReplacing(name->c_str());
    ids.push_back(static_cast<std::int32_t>(field));
    names.push_back(std::move(wide));
    HVServices::FieldID next = 0;
    if (const auto rc = service->GetNextListField(list.get(), field, &next); rc != 0) fail(rc);
    field = next;
  }
}

std::wstring CGlobalSearchSettings::OperationName(std::int32_t id) {
  switch (id) {
    case kContains:
      return L"Contains";
    case kIs:
      return L"Is";
    case kLessThan:
      return L"Is less than";
    case kLessThanOrEqual:
      return L"Is less than or equal to";
    case kGreaterThan:
      return L"Is greater than";
    case kGreaterThanOrEqual:
      return L"Is greater than or equal to";
    case kFieldBeginsWith:
      return L"Field begins with";
    case kFieldEndsWith:
      return L"Field ends with";
    case kWordBeginsWith:
      return L"Word begins with";
    default:
      return L"";
  }
}

// Date and rating fields get the comparisons from kIs to kGreaterThanOrEqual, without Contains or
// the begins and ends tests; text fields get the full range. The loop counts through the ids, so
// the constants must stay consecutive, and a new one needs its text in OperationName.
void CGlobalSearchSettings::GetSearchOperations(std::vector<std::int32_t>& ids,
                                                std::vector<std::wstring>& names,
                                                std::int32_t fieldID) {
  ids.clear();
  names.clear();
  const bool compared = RowTypeForField(fieldID) != kTextRow;
  const std::int32_t first = compared ? kIs : kContains;
  const std::int32_t last = compared ? kGreaterThanOrEqual : kWordBeginsWith;
  for (std::int32_t id = first; id <= last; ++id) {
    ids.push_back(id);
    names.push_back(OperationName(id));
  }
}

// The names come from the same ConnectorName call that defaultTerm uses, so a default row's
// connector reads the same as its menu entry.
void CGlobalSearchSettings::GetBooleanOperations(std::vector<std::int32_t>& ids,
                                                 std::vector<std::wstring>& names) {
  ids = {20000, 20001, 20002};
  names.clear();
  for (std::int32_t id : ids)
    names.push_back(SavedSearchFile::ConnectorName(id));
}

void CGlobalSearchSettings::GetSearchOptionList(std::vector<std::int32_t>& ids,
                                                std::vector<std::wstring>& names,
                                                std::int32_t optionsMode) {
  // Only the first option's wording depends on the mode; an unrecognised mode reads as the whole
  // library.
  const wchar_t* whole = optionsMode == kGroupMode      ? L"Search Whole Group"
                         : optionsMode == kGroupSetMode ? L"Search Whole Group Set"
                                                        : L"Search Whole Library";
  const wchar_t* const texts[] = {whole, L"Add to showing references", L"Search showing references",
                                  L"Omit from showing references"};
  // The option id is also the index into texts, so reordering the texts changes what each id
  // means.
  for (std::int32_t id = 0; id < 4; ++id) {
    ids.push_back(id);
    names.emplace_back(texts[id]);
  }
}

bool CGlobalSearchSettings::ValidateSearchSpec(const Common::SearchSpec& spec) {
  // One usable term is enough. "Is" counts even with an empty value, while Contains with no text
  // does not; a spec without terms fails.
  for (const Common::SearchTerm& term : spec.terms)
    if (!term.value.empty() || term.comparison == kIs) return true;
  return false;
}

bool CGlobalSearchSettings::CanRemoveTerm(const Common::SearchSpec& spec) {
  return spec.terms.size() >= 2;
}

bool CGlobalSearchSettings::CanAddTerm(const Common::SearchSpec& spec) {
  return spec.terms.size() < kMaxTerms;
}

std::int32_t CGlobalSearchSettings::RowTypeForField(std::int32_t fieldID) {
  if (fieldID == kDateCreatedField || fieldID == kDateModifiedField) return kDateRow;
  if (fieldID == kRatingField) return kRatingRow;
  return kTextRow;
}

void CGlobalSearchSettings::GetRowTypeMapping(const Common::SearchSpec& spec,
                                              std::vector<std::int32_t>& types) {
  types.clear();
  for (const Common::SearchTerm& term : spec.terms)
    types.push_back(RowTypeForField(term.fieldID));
}

// An empty folder is returned as it is, since appending the file name would give a relative path
// in the working directory.
std::filesystem::path CGlobalSearchSettings::DefaultsFilePath() {
  const std::filesystem::path folder = refloomSupportFolder(false);
  return folder.empty() ? folder : folder / kDefaultsFileName;
}

std::filesystem::path CGlobalSearchSettings::SearchesFolder() {
  const std::filesystem::path support = refloomSupportFolder(true);
  if (support.empty()) return support;
  std::filesystem::path folder = support / "Searches";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

// Prefers the saved defaults and falls back to built-in Author, Year and Title rows when the file
// is missing or unreadable. Either way the search text is cleared and only the form's layout comes
// back.
void CGlobalSearchSettings::LoadDefaults(Common::SearchSpec& spec) {
  const std::filesystem::path path = DefaultsFilePath();
  std::error_code ec;
  if (!path.empty() && std::filesystem::exists(path, ec)) {
    // Reading into a copy keeps a failed read from leaving spec half changed for the fallback
    // below.
    Common::SearchSpec read = spec;
    std::wstring error;
    if (SavedSearchFile::Read(path, read, error)) {
      for (Common::SearchTerm& term : read.terms)
        term.value.clear();
      spec = std::move(read);
      return;
    }
  }
  if (spec.terms.empty()) spec.terms.resize(3);
  const Common::SearchTerm defaults[] = {
      defaultTerm(kFirstRowConnector, L"Author", kAuthorField),
      defaultTerm(20000, L"Year", kYearField),
      defaultTerm(20000, L"Title", kTitleField),
  };
  // The row count is kept: 2 rows become Author and Year, while with 5 rows the first three are
  // replaced and the last two lose only their text.
  for (std::size_t i = 0; i < spec.terms.size(); ++i) {
    if (i < 3)
      spec.terms[i] = defaults[i];
    else
      spec.terms[i].value.clear();
  }
}

bool CGlobalSearchSettings::SaveDefaults(const Common::SearchSpec& spec) {
  const std::filesystem::path folder = refloomSupportFolder(true);
  if (folder.empty()) return false;
  const std::filesystem::path path = folder / kDefaultsFileName;
  if (path.empty()) return false;
  std::error_code ec;
  // The error code is not examined; if the folder could not be made, the write below reports the
  // failure.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::wstring error;
  return SavedSearchFile::Write(path, spec, error);
}

void CGlobalSearchSettings::SetFilePanels(FilePanels filePanels) {
  panels() = std::move(filePanels);
}

void CGlobalSearchSettings::SaveSearchCriteria(const Common::SearchSpec& spec,
                                               std::function<void()> completion) {
  if (!panels().save) return;
  // The callback holds its own copy, so the panel may answer after the caller's spec is gone.
  Common::SearchSpec copy = spec;
  panels().save(L"Save Search As", SearchesFolder(), kSavedSearchExtension,
                [copy, completion](const std::filesystem::path& path) {
                  std::wstring error;
                  if (!SavedSearchFile::Write(path, copy, error)) {
                    alert(error);
                    return;
                  }
                  // Runs only after a successful write; a failed one shows the alert instead.
                  if (completion) completion();
                });
}

void CGlobalSearchSettings::LoadSearchCriteria(
    std::function<void(const Common::SearchSpec&)> loaded) {
  if (!panels().open) return;
  panels().open(
      L"Open Search", SearchesFolder(), kSavedSearchExtension,
      [loaded](const std::filesystem::path& path) {
        // Nothing read from the file may escape into the panel's callback.
        Common::SearchSpec spec;
        std::wstring error;
        if (!SavedSearchFile::Read(path, spec, error)) {
          alert(error);
          return;
        }
        // The handler may throw, for instance the short codes from GetFieldLists, so everything is
        // caught and the user is told which file could not be shown.
        try {
          if (loaded) loaded(spec);
        } catch (...) {
          alert(L"The search in \"" + path.filename().wstring() + L"\" could not be shown.");
        }
      });
}
