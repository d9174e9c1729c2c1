#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IFormatService.h"
#include "HVServices/IFormatServiceCallback.h"
#include "HVServices/IString.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IFormatRecordListService.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "engine/src/storage/RefTypeTable.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/tests/engine_test_support.h"
#include "formats/stylefile/StyleMarkup.h"
#include "pf/test/TempDir.h"

namespace format_test {

// Collects what the formatter hands out: one text a record, styles as marks.
class RecordingCallback : public Ovalith::CBaseObject<HVServices::IFormatServiceCallback> {
 public:
  HVServices::HVResult OnBeginRecord() noexcept override {
    records.emplace_back();
    return 0;
  }
  HVServices::HVResult OnFormatText(const wchar_t* text,
                                    const TextAttributes& attributes) noexcept override {
    CStyleRunElement run;
    run.length = static_cast<std::int32_t>(std::wcslen(text));
    run.face = attributes.style;
    run.size = static_cast<std::uint16_t>(attributes.size);
    run.SetFontName(attributes.fontName);
    run.charSet = attributes.charset;
    if (!records.empty()) records.back().AddStyledText(text, run.length, run);
    return 0;
  }
  HVServices::HVResult OnEndRecord() noexcept override { return 0; }

  // Every record on a line of its own, styles as marks, paragraph ends as "¶".
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const CStyledString& r : records) {
      std::wstring text = Ovalith::StyleMarkup::Format(r);
      std::wstring shown;
      for (wchar_t c : text) {
        if (c == L'\r')
          shown += L"\u00B6";
        else if (c == L'\v')
          shown += L"\u21E5";
        else if (c == L'\t')
          shown += L"\u2192";
        else if (c == 0xA0)
          shown += L"\u2423";
        else
          shown += c;
      }
      lines.push_back(OZ::Store::TextCodec::toUtf8(shown));
    }
    return lines;
  }

  std::vector<CStyledString> records;
};

// The styles that ship, by name.
inline const char* const kBuiltInStyles[] = {"Annotated",
                                             "APA 7th",
                                             "Author-Date",
                                             "Chicago 17th Author-Date",
                                             "Chicago 17th Footnote",
                                             "MHRA 3rd",
                                             "Numbered",
                                             "Show All Fields",
                                             "Turabian 9th Bibliography",
                                             "Vancouver"};

// The file of a style that ships.
inline std::string StyleFilePath(const std::string& name) {
  return (std::filesystem::path(REFLOOM_SOURCE_DIR) / "resources" / "Styles" / (name + ".ozs"))
      .string();
}

// A style's name as a test's name: its letters and digits.
inline std::string StyleTestName(const ::testing::TestParamInfo<const char*>& instance) {
  std::string name;
  for (const char* c = instance.param; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

// One reference of a tagged fixture file: its type's name and its fields by field id.
struct FixtureReference {
  std::string type;
  std::map<std::int32_t, std::wstring> fields;
};

inline std::vector<FixtureReference> ReadFixture(const std::filesystem::path& file) {
  static const std::map<std::string, std::int32_t> kTags = {
      {"AU", 4},  {"A2", 14}, {"A3", 24}, {"A4", 57}, {"PY", 41}, {"DA", 5},
      {"TI", 3},  {"ST", 47}, {"T2", 13}, {"T3", 23}, {"VL", 12}, {"IS", 15},
      {"SP", 39}, {"CY", 16}, {"PB", 17}, {"ET", 44}, {"M3", 43}, {"SN", 26},
      {"UR", 33}, {"DO", 59}, {"Y2", 66}, {"AB", 25}};
  std::ifstream in(file);
  EXPECT_TRUE(in) << file;
  std::vector<FixtureReference> references;
  FixtureReference reference;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::string tag = line.substr(0, 2);
    const std::string value = line.size() > 4 ? line.substr(4) : std::string();
    if (tag == "TY") {
      reference = FixtureReference{value, {}};
    } else if (tag == "ER") {
      references.push_back(reference);
    } else if (auto it = kTags.find(tag); it != kTags.end()) {
      std::wstring& field = reference.fields[it->second];
      if (!field.empty()) field += L'\r';
      field += OZ::Store::TextCodec::toWide(value);
    } else {
      ADD_FAILURE() << "unknown tag " << tag;
    }
  }
  return references;
}

// A library in a temporary folder holding the references of a tagged fixture file.
class FormatLibraryTest : public engine_test::EngineRequestTest {
 protected:
  void SetUp() override {
    EngineRequestTest::SetUp();
    ASSERT_EQ(
        service->CreateDatabase((dir.path() / "Formatting.ozk").string().c_str(), 0, db.Out()), 0);
    ASSERT_TRUE(db);
  }
  void TearDown() override {
    if (db) (void)db->Close();
    db.reset();
    EngineRequestTest::TearDown();
  }

  // Reads the fixture and stores its references; their keys in order.
  std::vector<std::string> LoadFixture(const std::filesystem::path& file) {
    std::vector<std::string> keys;
    for (const FixtureReference& reference : ReadFixture(file))
      keys.push_back(Store(reference.type, reference.fields));
    return keys;
  }

  std::string Store(const std::string& type, const std::map<std::int32_t, std::wstring>& fields) {
    auto* parser = extensionOf<Refloom::IRecordParser>(HVServices::ExtensionID::kRecordParser);
    Ovalith::CBasePtr<Refloom::IParsedRecord> record;
    EXPECT_EQ(parser->NewRecord(db.get(), record.Out()), 0);
    const OZ::Store::RefTypeEntry* entry = OZ::Store::RefTypeTable::defaults().byName(type);
    EXPECT_TRUE(entry) << type;
    EXPECT_EQ(record->SetReferenceType(entry ? entry->id : 13), 0);
    for (const auto& [id, text] : fields) {
      HVServices::IFormatServiceCallback::TextAttributes plain;
      EXPECT_EQ(record->BeginField(id), 0);
      EXPECT_EQ(record->AddFieldText(id, text.c_str(), plain), 0);
      EXPECT_EQ(record->EndField(id), 0);
    }
    Ovalith::CBasePtr<HVServices::IString> key;
    EXPECT_EQ(record->Save(0, key.Out()), 0);
    return key ? key->c_str() : std::string();
  }

  // Formats a request through service 2.
  std::vector<std::string> Format(const std::string& xml, HVServices::HVResult* code = nullptr) {
    auto* format = dynamic_cast<HVServices::IFormatService*>(
        request_()->GetService(HVServices::ServiceID::kFormat));
    EXPECT_TRUE(format);
    Ovalith::CBasePtr<RecordingCallback> callback(new RecordingCallback);
    const HVServices::HVResult rc = format->FormatRequest(xml.c_str(), callback.get());
    if (code)
      *code = rc;
    else
      EXPECT_EQ(rc, 0) << xml;
    return callback->Lines();
  }

  ozcore::CRequest* request_() { return request.get(); }

  static std::string StylePath(const std::string& name) { return StyleFilePath(name); }

  pf::test::TempDir dir{"format-test"};
  Ovalith::CBasePtr<HVServices::IDatabase> db;
};

}  // namespace format_test
