/*
 * Checks the table in which CFileType relates four-character type codes to file extensions, and
 * the look-ups in both directions. The table belongs to the whole process: what one test registers
 * is still there for the tests after it, and nothing here takes it out again. Tests that compare
 * whole lists therefore rely on entries that no earlier test has added to. Failed look-ups yield a
 * marker value, while null text passed to the static functions throws.
 */
#include "foundation/CPHelpers2.0/CFileType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/CPHelpers2.0/CException.h"

using Ovalith::CP::CException;
using Ovalith::CP::CFileType;

namespace {

// Packs the characters with the first in the top byte: "PDF " gives 0x50444620. The array type
// takes four characters and the terminator, so a three-letter code needs its trailing blank to
// compile. Going through uint8_t keeps a negative char from spreading its sign into the higher
// bytes.
constexpr uint32_t code(const char (&c)[5]) {
  return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
         (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}

}  // namespace

// The built-in table, both ways: each type's extensions in order, and the
// type each extension gives.
TEST(CFileType, BuiltInTableBothWays) {
  // The relation is not one to one: JPEG has two extensions, while "doc" belongs to two types and
  // "xls" to four.
  const struct {
    uint32_t type;
    std::vector<std::wstring> extensions;
  } table[] = {
      {code("BMPf"), {L"bmp"}},          {code("GIFf"), {L"gif"}},
      {code("JPEG"), {L"jpg", L"jpeg"}}, {code("PNGf"), {L"png"}},
      {code("TIFF"), {L"tif", L"tiff"}}, {code("EMFf"), {L"mf", L"emf"}},
      {code("ICOf"), {L"ico"}},          {code("PICT"), {L"pct"}},
      {code("W8BN"), {L"doc"}},          {code("WDBN"), {L"doc"}},
      {code("DOTt"), {L"dot"}},          {code("XLS8"), {L"xls"}},
      {code("XLS5"), {L"xls"}},          {code("XLS4"), {L"xls"}},
      {code("XLS3"), {L"xls"}},          {code("shlb"), {L"dll", L"bundle"}},
      {code("RTF "), {L"rtf"}},          {code("TEXT"), {L"txt"}},
      {code("PDF "), {L"pdf"}},          {code("ODT "), {L"odt"}},
  };
  for (const auto& row : table) {
    std::vector<std::wstring> found;
    EXPECT_TRUE(CFileType::find_extensions(row.type, found)) << std::hex << row.type;
    // Registrations made by other tests may follow the built-in ones.
    ASSERT_GE(found.size(), row.extensions.size());
    EXPECT_EQ(std::vector<std::wstring>(found.begin(), found.begin() + row.extensions.size()),
              row.extensions);
    std::wstring main;
    CFileType(row.type).copy_main_extension(main);
    // The main extension is the first in the list, so TIFF gives "tif" and not "tiff".
    EXPECT_EQ(main, row.extensions.front());
  }
  // An extension shared by several types gives the one that comes first in the table: "doc" gives
  // W8BN, not WDBN, and "xls" gives XLS8.
  const struct {
    const wchar_t* extension;
    uint32_t type;
  } byExtension[] = {
      {L"bmp", code("BMPf")},    {L"gif", code("GIFf")}, {L"jpg", code("JPEG")},
      {L"jpeg", code("JPEG")},   {L"png", code("PNGf")}, {L"tif", code("TIFF")},
      {L"tiff", code("TIFF")},   {L"mf", code("EMFf")},  {L"emf", code("EMFf")},
      {L"ico", code("ICOf")},    {L"pct", code("PICT")}, {L"doc", code("W8BN")},
      {L"dot", code("DOTt")},    {L"xls", code("XLS8")}, {L"dll", code("shlb")},
      {L"bundle", code("shlb")}, {L"rtf", code("RTF ")}, {L"txt", code("TEXT")},
      {L"pdf", code("PDF ")},    {L"odt", code("ODT ")},
  };
  for (const auto& row : byExtension)
    EXPECT_EQ(CFileType(row.extension).get_type(), row.type) << row.extension;
}

TEST(CFileType, ExtensionsAreMatchedWithoutOneDotAndCase) {
  for (const wchar_t* ext : {L"PDF", L".pdf", L"pdf", L".Pdf"})
    EXPECT_EQ(CFileType(ext).get_type(), 0x50444620u) << ext;
  EXPECT_EQ(CFileType("PDF").get_type(), 0x50444620u);
  // Just one leading dot is dropped, so ".pdf" is left here and matches nothing.
  EXPECT_TRUE(CFileType(L"..pdf").is_unknown_type());
  EXPECT_TRUE(CFileType(L"xyz").is_unknown_type());
  // The cast picks the wide constructor, as a bare nullptr would fit the narrow one too. The
  // constructor takes null as an unknown type and does not throw.
  EXPECT_TRUE(CFileType(static_cast<const wchar_t*>(nullptr)).is_unknown_type());
  EXPECT_TRUE(CFileType().is_unknown_type());
  EXPECT_EQ(CFileType(0x12345678u).get_type(), 0x12345678u);  // kept, registered or not
}

TEST(CFileType, LookUpsAnswerTheUnknownTypeForStrangers) {
  // The old values show that a look-up replaces the contents. A failed one leaves the single entry
  // kUnknownType, not an empty list, so callers must go by the return value and not by the size.
  std::vector<uint32_t> types{7, 8};
  EXPECT_TRUE(CFileType::find_types(L"doc", types));
  EXPECT_EQ(types, (std::vector<uint32_t>{code("W8BN"), code("WDBN")}));
  EXPECT_FALSE(CFileType::find_types(L"xyz", types));
  EXPECT_EQ(types, std::vector<uint32_t>{CFileType::kUnknownType});

  std::vector<std::wstring> exts{L"old"};
  EXPECT_FALSE(CFileType::find_extensions(0x01020304, exts));
  EXPECT_EQ(exts, std::vector<std::wstring>{L"???"});
  // The unknown type is not an entry of the table itself.
  EXPECT_FALSE(CFileType::find_extensions(CFileType::kUnknownType, exts));

  // The narrow form appends, so two calls leave the extensions twice.
  std::vector<std::string> narrow;
  EXPECT_TRUE(CFileType::find_extensions(code("TIFF"), narrow));
  EXPECT_TRUE(CFileType::find_extensions(code("TIFF"), narrow));
  EXPECT_EQ(narrow, (std::vector<std::string>{"tif", "tiff", "tif", "tiff"}));

  std::wstring main;
  CFileType().copy_main_extension(main);
  EXPECT_EQ(main, L"???");
  std::string mainNarrow;
  CFileType(0x01020304u).copy_main_extension(mainNarrow);
  EXPECT_EQ(mainNarrow, "???");
}

TEST(CFileType, RegistrationAppendsEvenTwice) {
  const uint32_t mine = code("OZKX");
  EXPECT_TRUE(CFileType(L"ozkx").is_unknown_type());
  // The dot and the capitals are removed before storing, as the list below shows: ".OZKX" comes
  // back as "ozkx".
  EXPECT_TRUE(CFileType::register_type(mine, L".OZKX"));
  EXPECT_EQ(CFileType(L"ozkx").get_type(), mine);
  EXPECT_TRUE(CFileType::register_type(mine, "ozkx"));
  std::vector<std::wstring> exts;
  EXPECT_TRUE(CFileType::find_extensions(mine, exts));
  EXPECT_EQ(exts, (std::vector<std::wstring>{L"ozkx", L"ozkx"}));

  // A Latin-1 narrow extension is matched by its wide form.
  EXPECT_TRUE(CFileType::register_type(mine, "\xE9t\xE9"));
  // Byte E9 became U+00E9, and the look-up with capital U+00C9 finds it, so case is ignored beyond
  // ASCII as well.
  EXPECT_EQ(CFileType(L"\u00C9T\u00C9").get_type(), mine);

  // Null text is an error here, unlike in the constructor.
  EXPECT_THROW(CFileType::register_type(mine, static_cast<const wchar_t*>(nullptr)), CException);
  std::vector<uint32_t> types;
  try {
    CFileType::find_types(static_cast<const char*>(nullptr), types);
    FAIL() << "no exception";
  } catch (const CException& e) {
    EXPECT_EQ(e.code(), 3);
  }
}

TEST(CFileType, ReRegisteringJpgKeepsOrder) {
  ASSERT_TRUE(CFileType::register_type(code("JPEG"), L"JPG"));
  std::vector<std::wstring> exts;
  CFileType::find_extensions(code("JPEG"), exts);
  // The repeated extension goes to the end and does not move the first, so "jpg" stays the main
  // extension. Looking it up then gives JPEG twice, once for each entry.
  EXPECT_EQ(exts, (std::vector<std::wstring>{L"jpg", L"jpeg", L"jpg"}));
  std::vector<uint32_t> types;
  CFileType::find_types(L"jpg", types);
  EXPECT_EQ(types, (std::vector<uint32_t>{code("JPEG"), code("JPEG")}));
}
