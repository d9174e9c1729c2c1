#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/content/SubjectBib/SBOutputFacilitator.h"
#include "app/content/SubjectBib/SubjectBibController.h"
#include "app/core/Services/EngineServices.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/test/TestRuntime.h"

namespace sbtest {

using F = HVServices::Fields;
using Fields = std::vector<std::pair<HVServices::FieldID, std::wstring>>;

// A home of its own, the real engine, one open library and the subject bibliography's
// controller at its factory settings over every reference of that library.
class SubjectBibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    ASSERT_TRUE(apptest::CreateLibrary(home.path() / "Subjects.ozk", library));
    Ovalith::CGlobalStyleSettings::GetInstance().SetOutputStyle(L"Author-Date");
    c().ResetDefaults();
    c().m_fields = {F::kKeywords};
    c().m_authorsSeparate = true;
    c().m_othersSeparate = true;
    c().m_useRecordList = true;
  }
  void TearDown() override {
    c().m_recordList = nullptr;
    c().m_terms.reset();
    if (library) (void)library->Close();
    library = nullptr;
  }
  static SubjectBibController& c() { return SubjectBibController::GetInstance(); }

  // A journal article of these fields; its key.
  std::string add(const Fields& fields) {
    Ovalith::CBasePtr<Refloom::IParsedRecord> record;
    EXPECT_EQ(GetRecordParser()->NewRecord(library.get(), record.Out()), 0);
    EXPECT_EQ(record->SetReferenceType(17), 0);
    HVServices::IFormatServiceCallback::TextAttributes plain;
    for (const auto& [field, text] : fields) {
      EXPECT_EQ(record->BeginField(field), 0);
      EXPECT_EQ(record->AddFieldText(field, text.c_str(), plain), 0);
      EXPECT_EQ(record->EndField(field), 0);
    }
    Ovalith::CBasePtr<HVServices::IString> key;
    EXPECT_EQ(record->Save(0, key.Out()), 0);
    return key ? key->c_str() : std::string();
  }
  // The library's references become the run's, and their terms are gathered.
  void gather(SubjectBibProgress* progress = nullptr) {
    Ovalith::CBasePtr<HVServices::IRecordList> all;
    ASSERT_EQ(library->GetAllRecords(all.Out()), 0);
    c().m_recordList = all;
    c().GatherTerms(progress);
    ASSERT_TRUE(c().m_terms);
  }
  // The gathered terms as "display (count)".
  static std::vector<std::wstring> shown() {
    std::vector<std::wstring> out;
    for (const auto& t : *c().m_terms)
      out.push_back(t->displayText + L" (" + std::to_wstring(t->recordCount()) + L")");
    return out;
  }
  static void selectAll() {
    std::vector<std::int64_t> all;
    for (std::size_t i = 0; i < c().m_terms->size(); ++i)
      all.push_back(static_cast<std::int64_t>(i));
    c().SelectTerms(all);
  }

  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
  Ovalith::CBasePtr<HVServices::IDatabase> library;
};

// Every call a step makes, as text: "init", "margins l r t b", "text <runs>" (each run as
// its face in brackets and its text, "\r" as "~", "\t" as ">", "\v" as "|"), and "list n @m"
// (n records numbered from m). Record lists are counted, not formatted, unless `format`.
class RecordingFacilitator : public ISBOutputFacilitator {
 public:
  void Init() override { calls.push_back("init"); }
  void SetMargins(std::int64_t l, std::int64_t r, std::int64_t t, std::int64_t b) override {
    calls.push_back("margins " + std::to_string(l) + " " + std::to_string(r) + " " +
                    std::to_string(t) + " " + std::to_string(b));
  }
  void WriteStyledText(const CStyledString& s) override { calls.push_back("text " + runs(s)); }
  void WriteRecList(HVServices::IRecordList* list) override {
    calls.push_back("list " + std::to_string(list->GetCount()) + " @" +
                    std::to_string(m_refNumber));
    if (format)
      ISBOutputFacilitator::WriteRecList(list);
    else
      m_refNumber += static_cast<std::uint64_t>(list->GetCount());
  }
  static std::string runs(const CStyledString& s) {
    std::string out;
    int at = 0;
    for (int i = 0; i < s.runs.GetSize(); ++i) {
      out += "[" + std::to_string(s.runs[i].face) + "]";
      for (wchar_t ch : s.text.substr(std::size_t(at), std::size_t(s.runs[i].length)))
        out += ch == L'\r' ? '~' : ch == L'\t' ? '>' : ch == L'\v' ? '|' : static_cast<char>(ch);
      at += s.runs[i].length;
    }
    return out;
  }

  std::vector<std::string> calls;
  bool format = false;
};

}  // namespace sbtest
