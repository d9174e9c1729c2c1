// Our RIS and BibTeX export read back by our own importers: every reference of the fixture
// files (BibTeX, RIS and the formatter's fixture library) is exported through
// IDatabaseExtension::ExportRecord, the file imported again, and each record must come
// back with its type and every field as it was.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "HVServices/IRecordList.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IImportTranslation.h"
#include "Refloom/IImporter.h"
#include "Refloom/ImportTypes.h"
#include "Refloom/RecordExportFormats.h"
#include "engine/src/storage/RecordXml.h"
#include "engine/tests/format_fixture.h"

namespace {

namespace fs = std::filesystem;
using Ovalith::CBasePtr;

// A field's case marks, one a character.
std::vector<std::uint16_t> CaseMarks(const OZ::Store::StyledText& value) {
  std::vector<std::uint16_t> marks;
  for (const OZ::Store::StyleRun& run : value.runs())
    marks.insert(marks.end(), run.length,
                 static_cast<std::uint16_t>(run.style & OZ::Store::StyleRun::kCaseMarks));
  return marks;
}

class RecordExport : public format_test::FormatLibraryTest {
 protected:
  // Imports a file; the keys of its records in the file's order.
  std::vector<std::string> Import(const fs::path& file, std::int32_t type) {
    auto* importer = extensionOf<Refloom::IImporter>(HVServices::ExtensionID::kImporter);
    auto* translation = dynamic_cast<Refloom::IImportTranslation*>(
        request_()->GetService(HVServices::ServiceID::kImportTranslation));
    EXPECT_TRUE(importer && translation);
    CBasePtr<HVServices::IString> xml;
    const std::wstring path = file.wstring();
    EXPECT_EQ(importer->ImportFile(translation, type, path.c_str(), L"", L"No Translation", nullptr,
                                   db.get(), nullptr, xml.Out()),
              0)
        << file << ": " << (xml ? xml->c_str() : "");
    CBasePtr<HVServices::IRecordList> imported;
    EXPECT_EQ(importer->ImportRead(translation, db.get(), 0, nullptr, imported.Out(), nullptr,
                                   nullptr, nullptr),
              0);
    std::vector<std::string> keys;
    for (std::int64_t i = 0; imported && i < imported->GetCount(); ++i) {
      CBasePtr<HVServices::IString> key;
      EXPECT_EQ(imported->GetRecordKey(i, key.Out()), 0);
      keys.push_back(key ? key->c_str() : "");
    }
    return keys;
  }

  std::string Export(const std::string& key, std::int32_t format) {
    auto* exporter =
        extensionOf<Refloom::IDatabaseExtension>(HVServices::ExtensionID::kDatabaseExtension);
    CBasePtr<HVServices::IString> text;
    EXPECT_EQ(exporter->ExportRecord(db.get(), key.c_str(), format, text.Out()), 0);
    return text ? text->c_str() : "";
  }

  OZ::Store::RecordData Read(const std::string& key) {
    OZ::Store::RecordData record;
    EXPECT_TRUE(OZ::Store::RecordXml::read(Export(key, Refloom::RecordExportFormat::kRecordXmlBare),
                                           record));
    return record;
  }

  // Every fixture reference, stored in the library.
  std::vector<std::string> Fixtures() {
    const fs::path data(REFLOOM_TEST_DATA_DIR);
    std::vector<std::string> keys = LoadFixture(data / "format" / "fixture-library.txt");
    for (const fs::path& bib :
         {data / "format" / "citeproc" / "every-type.bib", data / "import" / "bibtex" / "refs.bib",
          data / "import" / "bibtex" / "kept-fields.bib"})
      for (const std::string& key : Import(bib, Refloom::ImportType::kBibTeX))
        keys.push_back(key);
    for (const std::string& key :
         Import(data / "import" / "ris" / "crlf-bom.ris", Refloom::ImportType::kRIS))
      keys.push_back(key);
    return keys;
  }
};

TEST_F(RecordExport, EveryFixtureReferenceComesBackFromRisAndBibTeX) {
  const std::vector<std::string> keys = Fixtures();
  ASSERT_GT(keys.size(), 80u);
  std::size_t protectedTitles = 0;
  for (const std::string& key : keys) {
    const OZ::Store::RecordData record = Read(key);
    if (const auto* title = record.field(HVServices::Fields::kTitle))
      for (std::uint16_t m : CaseMarks(*title))
        if (m & OZ::Store::StyleRun::kCaseProtected) {
          ++protectedTitles;
          break;
        }
  }
  EXPECT_GT(protectedTitles, 0u) << "the fixtures hold no title with braces";
  struct Format {
    std::int32_t format, importType;
    const char* file;
  };
  for (const Format f :
       {Format{Refloom::RecordExportFormat::kRis, Refloom::ImportType::kRIS, "export.ris"},
        Format{Refloom::RecordExportFormat::kBibTeX, Refloom::ImportType::kBibTeX, "export.bib"}}) {
    SCOPED_TRACE(f.file);
    std::string text;
    for (const std::string& key : keys)
      text += Export(key, f.format);
    const fs::path file = dir.path() / f.file;
    std::ofstream(file, std::ios::binary) << text;
    const std::vector<std::string> back = Import(file, f.importType);
    ASSERT_EQ(back.size(), keys.size()) << text;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      OZ::Store::RecordData before = Read(keys[i]), after = Read(back[i]);
      // BibTeX needs a key: a reference without a label comes back with the one made for it.
      if (f.format == Refloom::RecordExportFormat::kBibTeX &&
          !before.field(HVServices::Fields::kLabel))
        after.fields.erase(HVServices::Fields::kLabel);
      EXPECT_EQ(after.refType, before.refType) << Export(keys[i], f.format);
      std::ostringstream differences;
      for (const auto& [id, value] : before.fields) {
        const OZ::Store::StyledText* got = after.field(id);
        if (!got || got->text() != value.text())
          differences << "field " << id << ": \"" << OZ::Store::TextCodec::toUtf8(value.text())
                      << "\" came back as \""
                      << (got ? OZ::Store::TextCodec::toUtf8(got->text()) : "") << "\"\n";
        // BibTeX gives a title's protected runs back; RIS has no braces to keep them in.
        else if (f.format == Refloom::RecordExportFormat::kBibTeX &&
                 CaseMarks(*got) != CaseMarks(value))
          differences << "field " << id << ": the protected runs of \""
                      << OZ::Store::TextCodec::toUtf8(value.text()) << "\" came back otherwise\n";
      }
      for (const auto& [id, value] : after.fields)
        if (!before.field(id))
          differences << "field " << id << " came back though it was empty: \""
                      << OZ::Store::TextCodec::toUtf8(value.text()) << "\"\n";
      EXPECT_EQ(differences.str(), "") << Export(keys[i], f.format);
    }
  }
}

// What the writers do to text that the formats give a meaning of their own.
TEST_F(RecordExport, SpecialCharactersAndShapesComeBack) {
  const std::map<std::int32_t, std::wstring> article = {
      {HVServices::Fields::kAuthor,
       L"Okafor, Emeka, Jr.\rvan der Berg, Anneke\rRiverside Water Agency,"},
      {HVServices::Fields::kTitle,
       L"Costs of R&D: 50% of $10 #1 {braces} under_score a\\b ~ x--y ``q''"},
      {HVServices::Fields::kSecondaryTitle, L"Journal of the DNA Society"},
      {HVServices::Fields::kPages, L"e1234"},
      {HVServices::Fields::kKeywords, L"tides\rsediment"},
      {HVServices::Fields::kUrl, L"https://example.org/a_b?x=1%202#frag"},
      {HVServices::Fields::kLabel, L"okafor 2020, draft"}};
  // Lists of places and publishers, and a family name with its particle.
  const std::map<std::int32_t, std::wstring> book = {
      {HVServices::Fields::kAuthor, L"van Gennep, Arnold"},
      {HVServices::Fields::kTitle, L"Rites of tides"},
      {HVServices::Fields::kPlacePublished, L"Durham; London"},
      {HVServices::Fields::kPublisher, L"Northbank Press; Vale and Moss"}};
  for (const auto& [type, fields] :
       {std::pair{"Journal Article", article}, std::pair{"Book", book}})
    for (std::int32_t format :
         {Refloom::RecordExportFormat::kRis, Refloom::RecordExportFormat::kBibTeX}) {
      const std::string key = Store(type, fields);
      SCOPED_TRACE(std::string(type) + " " + std::to_string(format));
      const fs::path file = dir.path() / "one.txt";
      std::ofstream(file, std::ios::binary) << Export(key, format);
      const std::vector<std::string> back =
          Import(file, format == Refloom::RecordExportFormat::kRis ? Refloom::ImportType::kRIS
                                                                   : Refloom::ImportType::kBibTeX);
      ASSERT_EQ(back.size(), 1u);
      const OZ::Store::RecordData after = Read(back[0]);
      for (const auto& [id, text] : fields) {
        if (id == HVServices::Fields::kLabel && format == Refloom::RecordExportFormat::kBibTeX)
          continue;
        const OZ::Store::StyledText* got = after.field(id);
        EXPECT_EQ(got ? OZ::Store::TextCodec::toUtf8(got->text()) : "",
                  OZ::Store::TextCodec::toUtf8(text))
            << id << "\n"
            << Export(key, format);
      }
    }
}

}  // namespace
