/*
 * Builds a new library from a fixed table of references, driving the engine's database and record
 * parser directly. Each table row becomes one record: its type is set first, then each field is
 * opened, given its text and closed, and the record is saved. Engine result codes pass through one
 * helper that turns a nonzero code into an exception, so once creation has begun a failure lands
 * in a single handler that closes the database, deletes the files and returns -1 with the reason.
 */
#include "app/program/SampleLibrary.h"

#include <cwchar>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IFormatServiceCallback.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/RefTypeIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "pf/String.h"

namespace Refloom {

namespace {

// The text points at a string literal, which lives as long as the program, so nothing here owns or
// frees it.
struct SampleField {
  HVServices::FieldID id;
  const wchar_t* text;
};

struct SampleReference {
  HVServices::ReferenceTypeID type;
  std::vector<SampleField> fields;
};

// Built on the first call and then shared by reference. Several authors go into one field
// separated by a carriage return: "Okafor, Chidi\rLindqvist, Maja" is two names.
const std::vector<SampleReference>& samples() {
  using F = HVServices::Fields;
  using T = HVServices::RefTypes;
  static const std::vector<SampleReference> refs = {
      {T::kJournalArticle,
       {{F::kAuthor, L"Okafor, Chidi\rLindqvist, Maja"},
        {F::kYear, L"2019"},
        {F::kTitle, L"Tide-driven sediment transport in shallow estuaries"},
        {F::kSecondaryTitle, L"Journal of Coastal Studies"},
        {F::kVolume, L"41"},
        {F::kPages, L"112-129"}}},
      {T::kJournalArticle,
       {{F::kAuthor, L"Haddad, Rami\rSato, Emi\rBrennan, Aoife"},
        {F::kYear, L"2021"},
        {F::kTitle, L"Seasonal variation of nitrate in groundwater"},
        {F::kSecondaryTitle, L"Hydrology Letters"},
        {F::kVolume, L"7"},
        {F::kPages, L"45-58"}}},
      {T::kBook,
       {{F::kAuthor, L"Marchetti, Giulia"},
        {F::kYear, L"2016"},
        {F::kTitle, L"A field guide to river morphology"},
        {F::kPlacePublished, L"Leeds"},
        {F::kPublisher, L"Northbank Press"}}},
      {T::kJournalArticle,
       {{F::kAuthor, L"Nguyen, Thi Lan"},
        {F::kYear, L"2023"},
        {F::kTitle, L"Measuring Z\u00fcrich's urban heat island with \u03bb-sensors"},
        {F::kSecondaryTitle, L"Urban Climate Review"},
        {F::kVolume, L"12"},
        {F::kPages, L"1-19"}}},
  };
  return refs;
}

// Zero is success. Code 5 with "no new record" would throw "no new record (engine code 5)", which
// the caller gets as its error text.
void check(HVServices::HVResult code, const char* what) {
  if (code != 0)
    throw std::runtime_error(std::string(what) + " (engine code " + std::to_string(code) + ")");
}

}  // namespace

int MakeSampleLibrary(const std::filesystem::path& path, std::string& error) {
  error.clear();
  std::error_code ec;
  if (path.empty() || !path.is_absolute()) {
    error = "the library path must be absolute";
    return -1;
  }
  // The handler below deletes whatever stands at this path, so an existing file has to be turned
  // away before the try block is entered.
  if (std::filesystem::exists(path, ec)) {
    error = path.string() + " exists already";
    return -1;
  }
  HVServices::IDatabaseService* service = GetDatabaseService();
  IRecordParser* parser = GetRecordParser();
  if (!service || !parser) {
    error = "the engine is not loaded";
    return -1;
  }
  // Declared outside the try block so that the handler can still close it.
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  int stored = 0;
  try {
    check(service->CreateDatabase(path.string().c_str(), 0, database.Out()),
          "the library could not be made");
    // A zero code with no object is a failure too, since the pointer is used from here on.
    if (!database) throw std::runtime_error("the library could not be made");
    for (const SampleReference& sample : samples()) {
      Ovalith::CBasePtr<IParsedRecord> record;
      check(parser->NewRecord(database.get(), record.Out()), "no new record");
      if (!record) throw std::runtime_error("no new record");
      check(record->SetReferenceType(sample.type), "the reference type was refused");
      for (const SampleField& field : sample.fields) {
        HVServices::IFormatServiceCallback::TextAttributes plain;
        check(record->BeginField(field.id), "a field was refused");
        check(record->AddFieldText(field.id, field.text, plain), "a field was refused");
        check(record->EndField(field.id), "a field was refused");
      }
      Ovalith::CBasePtr<HVServices::IString> key;
      check(record->Save(0, key.Out()), "a reference was not saved");
      ++stored;
    }
    // Closing is part of the job: if it fails, the count is dropped and the handler removes the
    // library.
    check(database->Close(), "the library did not close");
  } catch (const std::exception& e) {
    error = e.what();
    // The library did not exist before: nothing of it is left behind.
    Ovalith::CBasePtr<HVServices::IWideString> dataFolder;
    (void)service->GetDataFolder(path.string().c_str(), 0, dataFolder.Out());
    // The result is ignored because error already holds the first reason. Closing and releasing
    // come before the files are deleted.
    if (database) (void)database->Close();
    database.reset();
    // The last three suffixes are those SQLite gives its side files. Passing ec keeps a file that
    // was never made from throwing.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      std::filesystem::remove(path.string() + suffix, ec);
    if (dataFolder && dataFolder->c_str())
      if (auto folder = pf::String::fromWide(dataFolder->c_str()))
        if (auto utf8 = folder->utf8()) std::filesystem::remove_all(*utf8, ec);
    return -1;
  }
  return stored;
}

}  // namespace Refloom
