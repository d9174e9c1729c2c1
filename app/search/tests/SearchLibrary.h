#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IFormatService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Services/EngineServices.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/test/TempDir.h"

namespace searchtest {

// A real library in a temporary folder with a few invented references, known by short
// names, and the engine's own answer to a search for comparison.
class SearchLibrary {
 public:
  struct Reference {
    std::string name;
    std::wstring author;
    std::wstring title;
    std::wstring year;
  };

  ::testing::AssertionResult Open(const std::vector<Reference>& references) {
    if (auto loaded = apptest::LoadEngineBundle(); !loaded) return loaded;
    if (auto made = apptest::CreateLibrary(m_dir.path() / "Search.ozk", m_db, 1); !made)
      return made;
    for (const Reference& r : references)
      if (!Add(r)) return ::testing::AssertionFailure() << "adding " << r.name << " failed";
    return ::testing::AssertionSuccess();
  }
  ~SearchLibrary() {
    if (m_db) (void)m_db->Close();
  }

  HVServices::IDatabase* db() const { return m_db.get(); }

  std::vector<std::string> NamesOf(HVServices::IRecordList* list) {
    std::vector<std::string> out;
    for (std::int64_t i = 0; list && i < list->GetCount(); ++i) {
      Ovalith::CBasePtr<HVServices::IString> key;
      if (list->GetRecordKey(i, key.Out()) == 0 && key) out.push_back(m_names[key->c_str()]);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  Ovalith::CBasePtr<HVServices::IRecordList> ListOf(const std::vector<std::string>& which) {
    Ovalith::CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(GetDatabaseService()->CreateRecordList(list.Out()), 0);
    for (const std::string& name : which)
      EXPECT_EQ(list->AddRecordKey(m_keys[name].c_str()), 0);
    return list;
  }

  // What the engine finds for the search by itself.
  std::vector<std::string> EngineFinds(const Common::SearchSpec& spec) {
    std::string xml;
    if (!spec.make_xml_query(xml)) return {};
    Ovalith::CBasePtr<HVServices::IRecordList> found;
    EXPECT_EQ(m_db->Search(xml.c_str(), nullptr, found.Out()), 0) << xml;
    return NamesOf(found.get());
  }

 private:
  bool Add(const Reference& r) {
    Ovalith::CBasePtr<Refloom::IParsedRecord> record;
    if (GetRecordParser()->NewRecord(m_db.get(), record.Out()) != 0) return false;
    if (record->SetReferenceType(17) != 0) return false;
    const std::pair<int, const std::wstring*> fields[] = {
        {4, &r.author}, {3, &r.title}, {41, &r.year}};
    for (const auto& [id, text] : fields) {
      if (text->empty()) continue;
      HVServices::IFormatServiceCallback::TextAttributes plain{};
      if (record->BeginField(id) != 0 || record->AddFieldText(id, text->c_str(), plain) != 0 ||
          record->EndField(id) != 0)
        return false;
    }
    Ovalith::CBasePtr<HVServices::IString> key;
    if (record->Save(0, key.Out()) != 0 || !key) return false;
    m_keys[r.name] = key->c_str();
    m_names[key->c_str()] = r.name;
    return true;
  }

  pf::test::TempDir m_dir{"search-library"};
  Ovalith::CBasePtr<HVServices::IDatabase> m_db;
  std::map<std::string, std::string> m_keys;
  std::map<std::string, std::string> m_names;
};

}  // namespace searchtest
