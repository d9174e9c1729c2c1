/*
 * Looks the selected references up online, one after another, and brings the values found into
 * them. A run starts at the menu command, has open edits saved, and then takes the references
 * through search, comparison and either a review dialog or a direct merge. The steps share the id
 * of the reference at work, the mode that says whether to ask, and a temporary library for the
 * found record. The id must be set before a search, because the query is built from that
 * reference, and the search must come before the comparison, which reads the temporary library.
 */
#include "app/library/controllers/CRecordUpdateController.h"

#include "HVServices/FieldIds.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/ServiceIds.h"
#include "Refloom/IImportTranslation.h"
#include "Refloom/IImporter.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "Refloom/ISpecialTransformService.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Common/Search/SearchTerm.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Services/EngineServices.h"
#include "foundation/Common/CaughtFailure.h"

namespace Controller {

namespace {

using Fields = HVServices::Fields;

// Through read a caller can tell an empty field from one that could not be read, since the text is
// empty in both cases. A null record counts as a failed read.
std::wstring updateFieldText(Refloom::IParsedRecord* record, HVServices::FieldID field,
                             bool* read) {
  Ovalith::CBasePtr<HVServices::IWideString> text;
  const bool ok = record && record->GetFieldText(field, text.Out()) == 0 && text;
  if (read) *read = ok;
  return ok && text->c_str() ? std::wstring(text->c_str()) : std::wstring();
}

// The first author of an author line in the form a catalogue is searched with.
std::wstring firstAuthorForSearch(const std::wstring& authors) {
  // Cuts at the first line break, so "Smith, J.\rDoe, A." gives "Smith, J."; without a break the
  // whole text is taken.
  std::wstring first = authors.substr(0, authors.find_first_of(L"\r\n"));
  Refloom::ISpecialTransformService* transform = GetTransformService();
  Ovalith::CBasePtr<HVServices::IWideString> shown;
  // The untransformed name stays in use when the service is missing or refuses it, so a search
  // still has an author to work with.
  if (transform && !first.empty() &&
      transform->TransformText(0, first.c_str(), 0, shown.Out()) == 0 && shown && shown->c_str())
    first = shown->c_str();
  return first;
}

}  // namespace

CRecordUpdateController::~CRecordUpdateController() {
  // import_xml creates the library only when it first needs it, so both members may still be empty
  // here.
  release_temporary_library(m_temporary, m_temporaryFolder);
}

void CRecordUpdateController::Initialize(const DatabasePtr& database) {
  CImportController::Initialize(database);
  using F = HVServices::Fields;
  // The order matters: process_record stops at the first entry that gives a result other than 0.
  // Identifiers therefore come before the looser author, year and title searches. One entry is one
  // query, which is why the same source is listed several times; the pairs within an entry become
  // the terms of that query.
  m_updateSources = {
      {L"PubMed (NLM)", {{L"UID", F::kAccessionNumber}}, true},
      {L"PubMed (NLM)", {{L"AID", F::kDoi}}, true},
      {L"PubMed (NLM)", {{L"1AU", F::kAuthor}, {L"PDAT", F::kYear}, {L"TITL", F::kTitle}}, true},
      {L"Veltrix Core Collection (Strandwell)",
       {{L"auth", F::kAuthor}, {L"year", F::kYear}, {L"titl", F::kTitle}},
       true},
      {L"CrossRef", {{L"id", F::kDoi}}, false},
  };
}

bool CRecordUpdateController::IsMenuHandled(std::int64_t menuId) {
  return menuId == MenuId::kRecordUpdate || CImportController::IsMenuHandled(menuId);
}

bool CRecordUpdateController::IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                                            std::int64_t& menuCode) {
  if (menuId != MenuId::kRecordUpdate)
    return CImportController::IsMenuEnabled(menuId, focus, title, menuCode);
  try {
    if (send_library_is_read_only() || is_trash_active()) return false;
    ParameterVector p;
    // When the message is answered, the id it carries decides alone; the selection is counted only
    // when nobody answered.
    if (send(SelectedRecordIdMsg::kCode, &p) != 0) {
      Ovalith::CBasePtr<HVServices::IString> key = SelectedRecordIdMsg::Take(p);
      return key && key->c_str() && *key->c_str();
    }
    return get_selected_count() > 0;
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}

void CRecordUpdateController::Menu(std::int64_t menuId, bool focus) {
  if (menuId != MenuId::kRecordUpdate) return CImportController::Menu(menuId, focus);
  try {
    Run();
  } catch (...) {
    // A command lets nothing through to the window.
    Common::LogCaught();
  }
}

// Works on the single record named by SelectedRecordIdMsg if there is one, otherwise on the
// selection. The list stays null when the message goes unanswered, carries an empty key or the key
// cannot be added, and that null is what leads to the selection below.
void CRecordUpdateController::Run() {
  m_activeRecordId.clear();
  RecordListPtr list;
  ParameterVector p;
  if (send(SelectedRecordIdMsg::kCode, &p) != 0) {
    Ovalith::CBasePtr<HVServices::IString> key = SelectedRecordIdMsg::Take(p);
    if (key && key->c_str() && *key->c_str() && create_record_list(list) &&
        list->AddRecordKey(key->c_str()) != 0)
      list = nullptr;
  }
  if (!list && !get_selected_list(list)) return;
  if (!list || list->GetCount() <= 0) return;
  // References open for editing are saved first: their stored text is what is compared.
  if (!send_save_modified_records(list.get())) return;
  // Only a cancel suppresses the closing notice; it appears after any other result of the last
  // reference.
  if (update_records(list.get()) == kCancelled) return;
  const std::wstring title;
  (void)send(ConfirmDialogMsg{kUpToDateNotice, &title});
}

std::wstring CRecordUpdateController::status_text(std::int64_t index, std::int64_t count) {
  std::wstring text;
  // A failed replacement clears the text, so a half-filled format is never shown.
  if (!replace_placeholders(load_string(kCheckingString),
                            {std::to_wstring(index), std::to_wstring(count)}, text))
    text.clear();
  return text;
}

// Starts each run in asking mode, so a choice to merge without asking lasts for one run only.
// Cancelling ends the loop rather than returning, which lets the progress display be closed and
// the active id cleared on that path too.
std::int64_t CRecordUpdateController::update_records(HVServices::IRecordList* list) {
  m_updateMode = kAskEach;
  if (!list) return 0;
  const std::int64_t count = list->GetCount();
  const auto sources = static_cast<std::int64_t>(m_updateSources.size());
  Ovalith::CBasePtr<HVServices::IProgress> progress(GetProgressService());
  // The scale has one step per reference and source: 3 references and 5 sources give 0 to 15.
  if (progress)
    progress->BeginProgress(0, static_cast<std::int32_t>(count * sources),
                            status_text(1, count).c_str());
  std::int64_t last = 0;
  Common::CaughtTally failures;
  for (std::int64_t i = 1; i <= count && last != kCancelled; ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (list->GetRecordKey(i - 1, key.Out()) != 0 || !key) continue;
    // search_value and compare_and_update take the reference from this member, not from a
    // parameter, so it has to be set before process_record runs.
    m_activeRecordId = key->c_str();
    try {
      last = process_record(i, count, progress.get());
    } catch (...) {
      // A throw costs only the reference at work; the loop goes on with the next one.
      failures.Log();
      last = kNoUpdate;
    }
    // The review dialog can answer with one of these modes. From then on compare_and_update merges
    // without asking and returns the same mode, so it stays in force for the rest of the list.
    if (last == kUpdateAll || last == kUpdateEmpty) m_updateMode = last;
  }
  if (progress) (void)progress->EndProgress();
  m_activeRecordId.clear();
  return last;
}

// Asks the sources in order while the result is still 0, and goes on to compare only when the
// result is exactly 1. A source that fails does not stop the search: if the first one cannot be
// reached and a later one finds a single record, the failure is not reported.
std::int64_t CRecordUpdateController::process_record(std::int64_t index, std::int64_t count,
                                                     HVServices::IProgress* progress) {
  const auto sources = static_cast<std::int64_t>(m_updateSources.size());
  bool failed = false;
  std::int64_t result = 0;
  for (std::int64_t k = 1; k <= sources && result == 0; ++k) {
    // With 5 sources, the third source of reference 2 stands at (2 - 1) * 5 + 3 = 8.
    const auto at = static_cast<std::int32_t>((index - 1) * sources + k);
    if (progress && (!progress->CheckProgress() || !progress->UpdateProgress(at)))
      return kCancelled;
    if (!search_data_source(MenuId::kRecordUpdate, m_updateSources[static_cast<std::size_t>(k - 1)],
                            {}, 0, false, result))
      failed = true;
  }
  // Moves to the end of this reference's share, which a search that stopped early has not reached:
  // 10 for reference 2 of the example above.
  if (progress && !progress->UpdateProgress(static_cast<std::int32_t>(sources * index)))
    return kCancelled;
  // The connection error is shown only if no source gave a result. Neither answer equals
  // kCancelled, so the remaining references are still tried.
  if (result == 0 && failed) {
    std::int32_t answer = 0;
    return DisplayError(load_string(kConnectErrorString), answer, 0) ? 0 : kSkipped;
  }
  // Nothing found, more than one record, or a source that could not count: no match.
  if (result != 1) return kNoUpdate;
  return compare_and_update(index, count);
}

// Puts the found record at index 0 and the user's reference at index 1. The field comparison, both
// parse calls, the dialog and merge_fields depend on that order; swapping the two would copy the
// old values over the found ones.
std::int64_t CRecordUpdateController::compare_and_update(std::int64_t index, std::int64_t count) {
  RecordListPtr found, pair;
  Ovalith::CBasePtr<HVServices::IString> key;
  if (!m_temporary || m_temporary->GetAllRecords(found.Out()) != 0 || !found ||
      found->GetRecordKey(0, key.Out()) != 0 || !key || !create_record_list(pair) ||
      pair->AddRecordKey(key->c_str()) != 0 || pair->AddRecordKey(m_activeRecordId.c_str()) != 0)
    return kSkipped;
  std::vector<HVServices::FieldID> differing;
  // With the last argument true, fields the found record leaves empty are not reported, so a merge
  // has no reason to blank out text in the reference.
  if (!find_record_field_differences(pair.get(), differing, true)) return kNoUpdate;
  Refloom::IRecordParser* parser = GetRecordParser();
  Ovalith::CBasePtr<Refloom::IParsedRecord> online, local;
  if (!parser || parser->ParseRecordAt(pair.get(), 0, online.Out()) != 0 ||
      parser->ParseRecordAt(pair.get(), 1, local.Out()) != 0)
    return kSkipped;
  // A record of another type is another work, whatever else it shares.
  if (updateFieldText(online.get(), Fields::kType, nullptr) !=
      updateFieldText(local.get(), Fields::kType, nullptr))
    return kNoUpdate;
  // The dialog's answer becomes the result of this reference, and through it update_records learns
  // of a cancel or a change of mode.
  if (m_updateMode == kAskEach)
    return send_show_dialog(RecordUpdateMsg{pair.get(), &differing, index, count});
  (void)merge_fields(pair.get(), differing, m_updateMode);
  return m_updateMode;
}

// Changes the parsed copy of the reference first and saves once at the end. One field that cannot
// be read or written is enough to drop the save, so the stored reference gets the complete set of
// changes or none.
bool CRecordUpdateController::merge_fields(HVServices::IRecordList* pair,
                                           const std::vector<HVServices::FieldID>& fields,
                                           std::int64_t mode) {
  Refloom::IRecordParser* parser = GetRecordParser();
  Ovalith::CBasePtr<Refloom::IParsedRecord> online, local;
  if (!parser || parser->ParseRecordAt(pair, 0, online.Out()) != 0 ||
      parser->ParseRecordAt(pair, 1, local.Out()) != 0)
    return false;
  bool failed = false;
  for (HVServices::FieldID field : fields) {
    bool read = false;
    const std::wstring value = updateFieldText(online.get(), field, &read);
    // The fields were chosen because the found record has text in them, so an empty value here
    // counts as a failed read.
    if (!read || value.empty()) {
      failed = true;
      continue;
    }
    // If year and title differ and the reference has a year but no title, this mode skips the year
    // and writes the title. A local field that cannot be read is skipped as well, since it may
    // hold text.
    if (mode == kUpdateEmpty) {
      bool readLocal = false;
      if (!updateFieldText(local.get(), field, &readLocal).empty() || !readLocal) continue;
    }
    if (local->BeginField(field) != 0 || local->AddFieldText(field, value.c_str(), {}) != 0 ||
        local->EndField(field) != 0)
      failed = true;
  }
  if (failed) return false;
  Ovalith::CBasePtr<HVServices::IString> saved;
  return local->Save(0, saved.Out()) == 0;
}

// Opens the active reference in the window's library and returns an empty text if that fails. The
// stored form of some fields differs from what a source expects, so they are trimmed below.
std::wstring CRecordUpdateController::search_value(HVServices::FieldID field) {
  DatabasePtr database;
  Refloom::IRecordParser* parser = GetRecordParser();
  Ovalith::CBasePtr<Refloom::IParsedRecord> record;
  if (!parser || m_activeRecordId.empty() || !send_get_database(database) ||
      parser->OpenRecord(database.get(), m_activeRecordId.c_str(), record.Out()) != 0)
    return {};
  std::wstring text = updateFieldText(record.get(), field, nullptr);
  switch (field) {
    case Fields::kAuthor:
      return firstAuthorForSearch(text);
    case Fields::kAccessionNumber: {
      // Drops a prefix up to the first colon: "ABC:000123" becomes "000123".
      const std::size_t colon = text.find(L':');
      return colon == std::wstring::npos ? text : text.substr(colon + 1);
    }
    case Fields::kDoi: {
      // A DOI begins with "10.", so "doi:10.1000/182" becomes "10.1000/182". Text without that
      // start gives an empty value.
      const std::size_t at = text.find(L"10.");
      return at == std::wstring::npos ? std::wstring() : text.substr(at);
    }
    default:
      return text;
  }
}

bool CRecordUpdateController::make_query(std::int64_t menuId, Refloom::IFilter* connection,
                                         const data_source& source, std::string& query) {
  if (menuId != MenuId::kRecordUpdate)
    return CImportController::make_query(menuId, connection, source, query);
  Common::SearchSpec spec;
  // A source with three pairs yields three terms. A pair whose value is empty still adds its term.
  for (const search_pair& pair : source.pairs) {
    Common::SearchTerm term;
    term.value = search_value(pair.fieldId);
    (void)get_remote_field_name(connection, pair.fieldName, term.fieldName);
    term.fieldID = pair.fieldId;
    spec.terms.push_back(term);
  }
  query.clear();
  return spec.make_xml_query(query);
}

// Handles XML that comes without a source path, putting it into the temporary library instead of
// the user's own. The return value is the number of records imported, and 0 also stands for any
// failure.
std::int64_t CRecordUpdateController::import_xml(std::int64_t type, const char* xml,
                                                 std::int64_t duplicates,
                                                 HVServices::IProgress* progress,
                                                 const std::wstring& sourcePath, bool copy) {
  if (!sourcePath.empty())
    return CImportController::import_xml(type, xml, duplicates, progress, sourcePath, copy);
  try {
    HVServices::IRequest* request = GetRequest();
    auto* translation = request ? dynamic_cast<Refloom::IImportTranslation*>(request->GetService(
                                      HVServices::ServiceID::kImportTranslation))
                                : nullptr;
    auto* files = request ? dynamic_cast<Refloom::IImporter*>(
                                request->GetExtension(HVServices::ExtensionID::kImporter))
                          : nullptr;
    if (!translation || !files || !xml) return 0;
    // The found record is the only one the temporary library holds.
    if (!m_temporary) {
      if (!create_temporary_library("oz.ozk", m_temporary, m_temporaryFolder)) return 0;
    } else {
      // Earlier results are removed before the import, because compare_and_update takes the record
      // at index 0 and could otherwise pick up the one found for a previous reference.
      RecordListPtr all;
      if (m_temporary->GetAllRecords(all.Out()) != 0 || !all) return 0;
      if (all->GetCount() > 0 && m_temporary->DeleteRecords(all.get(), 0, false) != 0) return 0;
    }
    RecordListPtr imported;
    if (files->ImportXML(translation, static_cast<std::int32_t>(type), L"", xml, m_temporary.get(),
                         static_cast<std::int32_t>(duplicates), progress, imported.Out(), nullptr,
                         nullptr, nullptr) != 0 ||
        !imported)
      return 0;
    return imported->GetCount();
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

}  // namespace Controller
