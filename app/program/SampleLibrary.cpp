#include "app/program/SampleLibrary.h"

#include <cwchar>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IFormatServiceCallback.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "pf/String.h"

namespace Refloom {

namespace {

struct SampleField {
  HVServices::FieldID id;
  const wchar_t* text;
};

struct SampleReference {
  HVServices::ReferenceTypeID type;
  std::vector<SampleField> fields;
};

// Field ids: 3 title, 4 authors (one per line), 12 volume, 13 journal, 39 pages,
// 41 year, 16 place published, 17 publisher.
const std::vector<SampleReference>& samples() {
  static const std::vector<SampleReference> refs = {
      {17,
       {{4, L"Okafor, Chidi\rLindqvist, Maja"},
        {41, L"2019"},
        {3, L"Tide-driven sediment transport in shallow estuaries"},
        {13, L"Journal of Coastal Studies"},
        {12, L"41"},
        {39, L"112-129"}}},
      {17,
       {{4, L"Haddad, Rami\rSato, Emi\rBrennan, Aoife"},
        {41, L"2021"},
        {3, L"Seasonal variation of nitrate in groundwater"},
        {13, L"Hydrology Letters"},
        {12, L"7"},
        {39, L"45-58"}}},
      {6,
       {{4, L"Marchetti, Giulia"},
        {41, L"2016"},
        {3, L"A field guide to river morphology"},
        {16, L"Leeds"},
        {17, L"Northbank Press"}}},
      {17,
       {{4, L"Nguyen, Thi Lan"},
        {41, L"2023"},
        {3, L"Measuring Z\u00fcrich's urban heat island with \u03bb-sensors"},
        {13, L"Urban Climate Review"},
        {12, L"12"},
        {39, L"1-19"}}},
  };
  return refs;
}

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
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  int stored = 0;
  try {
    check(service->CreateDatabase(path.string().c_str(), 0, database.Out()),
          "the library could not be made");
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
    check(database->Close(), "the library did not close");
  } catch (const std::exception& e) {
    error = e.what();
    // The library did not exist before: nothing of it is left behind.
    Ovalith::CBasePtr<HVServices::IWideString> dataFolder;
    (void)service->GetDataFolder(path.string().c_str(), 0, dataFolder.Out());
    if (database) (void)database->Close();
    database.reset();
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
