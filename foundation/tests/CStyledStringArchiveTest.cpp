/*
 * Checks the binary archive form of styled strings against bytes written by hand, then against a
 * separate decoder script. Store and Load push a value through a memory file in either direction,
 * and LoadCause turns a thrown archive exception into a number to compare. Later tests feed in run
 * data that reading has to repair, cut data and huge counts, and write strings with more runs than
 * the count field can hold. The last two tests carry the same bytes inside a COleVariant.
 */
#include "foundation/Common/CStyledStringArchive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mfc/CArchiveException.h"
#include "mfc/CMemFile.h"
#include "mfc/COleException.h"
#include "pf/ole/SafeArray.h"
#include "pf/test/Command.h"
#include "pf/test/TempDir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes written by hand from the archive layout, e.g. "03 00 00 00 61".
Bytes Hex(const char* text) {
  // Spaces are skipped wherever they stand, so the literals can be grouped freely. An odd last
  // digit never completes a pair and is dropped.
  Bytes out;
  std::string digits;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == ' ') continue;
    digits += *p;
    if (digits.size() == 2) {
      out.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
      digits.clear();
    }
  }
  return out;
}

CStyleRunElement MakeRun(int length, std::uint16_t face = 0, std::uint16_t size = 0,
                         const wchar_t* font = L"", std::uint8_t charSet = 0) {
  CStyleRunElement run;
  run.length = length;
  run.face = face;
  run.size = size;
  run.charSet = charSet;
  run.SetFontName(font);
  return run;
}

template <class T>
Bytes Store(const T& value) {
  CMemFile file;
  {
    // The inner scope ends the archive before the file is measured. Close pushes buffered bytes
    // into the file; without it GetLength could come up short.
    CArchive archive(&file, CArchive::store);
    archive << value;
    archive.Close();
  }
  Bytes out(static_cast<std::size_t>(file.GetLength()));
  // Storing left the file position at the end, so reading has to start again from the front.
  file.SeekToBegin();
  (void)file.Read(out.data(), static_cast<unsigned>(out.size()));
  return out;
}

template <class T>
T Load(const Bytes& bytes, int bufferSize = 4096) {
  CMemFile file;
  file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  file.SeekToBegin();
  CArchive archive(&file, CArchive::load, bufferSize);
  T value{};
  archive >> value;
  return value;
}

// Returns the cause of the archive exception, or -1 when the load succeeds. The value keeps what
// was read before the failure, so a caller can check how far loading got.
template <class T>
int LoadCause(const Bytes& bytes, T* value) {
  CMemFile file;
  file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  file.SeekToBegin();
  CArchive archive(&file, CArchive::load);
  try {
    archive >> *value;
  } catch (CArchiveException* e) {
    // The exception is thrown by pointer, so the cause is copied out before Delete frees the
    // object.
    const int cause = e->m_cause;
    e->Delete();
    return cause;
  }
  return -1;
}

CStyledString BoldHiPlainBang() {
  CStyledString s;
  s.AddStyledText(L"Hi", 2, MakeRun(2, kStyleBold, 12, L"Times"));
  s.AddStyledText(L"!", 1, MakeRun(1));
  return s;
}

// text "abc", then the compact form of one plain run of 3
const char* const kAbc = "03 00 00 00 61 62 63  00 03 00 00 00";
// text "Hi!", full form with 2 runs: bold 12pt "Times" over 2, plain over 1
const char* const kBoldHiPlainBang =
    "03 00 00 00 48 69 21  01 02 00"
    "  02 00 00 00 01 00 0C 00 05 00 00 00 54 69 6D 65 73 00"
    "  01 00 00 00 00 00 00 00 00 00 00 00 00";
// empty text; the empty run array takes the full form
const char* const kEmpty = "00 00 00 00  01 00 00";

TEST(CStyledStringArchive, MatchesTheLayoutByteForByte) {
  struct Case {
    const char* name;
    CStyledString value;
    const char* hex;
  };
  // Add does not merge, so the text keeps two plain runs of 1. The compact form has room for a
  // single length, and writing it here would lose the split that equality compares.
  CStyledString twoPlain(L"ab");
  twoPlain.runs.SetSize(0);
  twoPlain.runs.Add(MakeRun(1));
  twoPlain.runs.Add(MakeRun(1));
  // The leading count is in UTF-8 bytes, while run lengths count wchar_t units. The case with
  // U+00E9 and U+1F600 shows both: 2 + 4 = 6 bytes of text, but a plain run of 2.
  const Case cases[] = {
      {"one plain run", CStyledString(L"abc"), kAbc},
      {"styled runs", BoldHiPlainBang(), kBoldHiPlainBang},
      {"empty", CStyledString(), kEmpty},
      {"UTF-8 text", CStyledString(L"\u00e9\U0001F600"),
       "06 00 00 00 C3 A9 F0 9F 98 80  00 02 00 00 00"},
      {"two plain runs use the full form", twoPlain,
       "02 00 00 00 61 62  01 02 00  01 00 00 00 00 00 00 00 00 00 00 00 00"
       "  01 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"character set and unnamed bits pass through",
       [] {
         CStyledString s;
         s.AddStyledText(L"x", 1, MakeRun(1, 0x0110, 255, L"", 2));
         return s;
       }(),
       "01 00 00 00 78  01 01 00  01 00 00 00 10 01 FF 00 00 00 00 00 02"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Store(c.value), Hex(c.hex)) << c.name;
    EXPECT_EQ(Load<CStyledString>(Hex(c.hex)), c.value) << c.name;
    // The second read uses a 128-byte buffer, because the result must not depend on the buffer
    // size.
    EXPECT_EQ(Load<CStyledString>(Hex(c.hex), 128), c.value) << c.name;
  }
}

// The output of the independent decoder for a value.
std::string Described(const std::vector<CStyledString>& strings) {
  // The backslash is tested first because it also lies in the printable range. U+00E9 comes out as
  // \xe9 and U+1D11E as \U0001d11e.
  auto quoted = [](std::wstring_view text) {
    // Python's unicode_escape in brackets: \\, then \xNN, \uNNNN or \UNNNNNNNN.
    std::string out = "[";
    for (const wchar_t c : text) {
      char buf[16];
      const auto cp = static_cast<unsigned>(c);
      if (c == L'\\') {
        out += "\\\\";
      } else if (cp >= 0x20 && cp < 0x7F) {
        out += static_cast<char>(c);
      } else {
        std::snprintf(buf, sizeof buf,
                      cp < 0x100 ? "\\x%02x" : (cp < 0x10000 ? "\\u%04x" : "\\U%08x"), cp);
        out += buf;
      }
    }
    return out + "]";
  };
  std::ostringstream out;
  for (const CStyledString& s : strings) {
    out << "string " << quoted(s.text) << "\n";
    for (int i = 0; i < s.runs.GetSize(); ++i) {
      const CStyleRunElement& r = s.runs[i];
      // charSet is an 8-bit type that a stream would print as a character, so it is widened to
      // int.
      out << "run " << r.length << ' ' << r.face << ' ' << r.size << ' ' << quoted(r.FontName())
          << ' ' << int{r.charSet} << "\n";
    }
  }
  return out.str();
}

TEST(CStyledStringArchive, AnIndependentDecoderReadsWhatIsWritten) {
  CStyledString mixed;
  mixed.AddStyledText(L"Caf\u00e9 ", 5,
                      MakeRun(5, kStyleItalic | kStyleSmallCaps, 0, L"Gill Sans"));
  mixed.AddStyledText(L"\U0001D11E", 1, MakeRun(1, kStyleSuperscript, 9, L"", 2));
  mixed.AddStyledText(L"x", 1, MakeRun(1));
  const std::vector<CStyledString> strings = {mixed, CStyledString(),
                                              CStyledString(L"plain 'quoted' back\\slash")};

  pf::test::TempDir dir;
  const auto file = dir / "strings.bin";
  {
    const Bytes bytes = Store(strings);
    // The temporary stream closes the file at the end of this statement, so the decoder started
    // below sees all the bytes.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Error output is joined to normal output, so a shell message about a missing interpreter can be
  // recognised below and a decoder error shows up in the failure text.
  const std::string command = "/usr/bin/python3 " REFLOOM_TEST_DATA_DIR
                              "/styled/styled_archive_decode.py '" +
                              file.string() + "' 2>&1";
  const auto [status, output] = pf::test::runCommand(command);
  if (status != 0 && output.find("python3") != std::string::npos &&
      output.find("not found") != std::string::npos)
    GTEST_SKIP() << "python3 is not installed";
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, Described(strings));
}

TEST(CStyledStringArchive, VectorOfStrings) {
  const std::vector<CStyledString> strings = {CStyledString(L"abc"), CStyledString()};
  const Bytes expected = Hex((std::string("02 00 00 00 ") + kAbc + " " + kEmpty).c_str());
  EXPECT_EQ(Store(strings), expected);

  CMemFile file;
  file.Write(expected.data(), static_cast<unsigned>(expected.size()));
  file.SeekToBegin();
  CArchive archive(&file, CArchive::load);
  // The target starts with three bold strings where the data holds two, so leftover text, runs or
  // elements would show in the comparison.
  std::vector<CStyledString> into = {BoldHiPlainBang(), BoldHiPlainBang(), BoldHiPlainBang()};
  archive >> into;  // surplus strings go, present ones are read over
  EXPECT_EQ(into, strings);
}

TEST(CStyledStringArchive, ReadingRepairsWhatDoesNotFit) {
  struct Case {
    const char* name;
    const char* hex;
    CStyledString expected;
  };
  CStyleRunElement longFont = MakeRun(1);
  longFont.SetFontName(std::wstring(63, L'F'));
  CStyledString cutFont;
  cutFont.AddStyledText(L"x", 1, longFont);
  // The letter F is 46 in hex, and the name length 70 is also 46 in hex, so the same byte appears
  // in the hex below in both roles.
  const std::string seventy = [] {
    std::string h;
    for (int i = 0; i < 70; ++i)
      h += " 46";
    return h;
  }();
  const std::string longFontHex =
      "01 00 00 00 78  01 01 00  01 00 00 00 00 00 00 00 46 00 00 00" + seventy + " 00";
  // Except for the long font name, bad run data is not patched piece by piece: the text stays and
  // gets one plain run over its whole length, or no run when it is empty. For example, a run of 2
  // over "abc" reads back as a plain run of 3.
  const Case cases[] = {
      {"run lengths short of the text",
       "03 00 00 00 61 62 63  01 01 00  02 00 00 00 01 00 00 00 00 00 00 00 00",
       CStyledString(L"abc")},
      {"size 256", "02 00 00 00 61 62  01 01 00  02 00 00 00 01 00 00 01 00 00 00 00 00",
       CStyledString(L"ab")},
      {"a run of length 0",
       "01 00 00 00 61  01 02 00  00 00 00 00 01 00 00 00 00 00 00 00 00"
       "  01 00 00 00 00 00 00 00 00 00 00 00 00",
       CStyledString(L"a")},
      {"compact run of the wrong length", "01 00 00 00 61  00 07 00 00 00", CStyledString(L"a")},
      {"empty text with runs", "00 00 00 00  00 05 00 00 00", CStyledString()},
      {"text that is not UTF-8 reads as Windows Latin 1", "02 00 00 00 E9 80  00 02 00 00 00",
       CStyledString(L"\u00e9\u20ac")},
      {"font name of 70 characters is cut to 63", longFontHex.c_str(), cutFont},
  };
  for (const Case& c : cases) {
    const CStyledString read = Load<CStyledString>(Hex(c.hex));
    EXPECT_EQ(read, c.expected) << c.name;
    EXPECT_TRUE(read.StyleRunsAreValid()) << c.name;
  }
}

TEST(CStyledStringArchive, TruncatedDataEndsInEndOfDataAtEveryLength) {
  // The data is 4 + 41 + 12 = 57 bytes, so the loop tries the cuts from 0 to 56 bytes.
  const Bytes full = Hex((std::string("02 00 00 00 ") + kBoldHiPlainBang + " " + kAbc).c_str());
  for (std::size_t n = 0; n < full.size(); ++n) {
    std::vector<CStyledString> value;
    EXPECT_EQ(LoadCause(Bytes(full.begin(), full.begin() + static_cast<long>(n)), &value),
              CArchiveException::endOfFile)
        << n << " bytes";
  }
  // The uncut data must load, which shows that the failures above came from the cuts alone.
  std::vector<CStyledString> value;
  EXPECT_EQ(LoadCause(full, &value), -1);
  EXPECT_EQ(value.size(), 2u);
}

TEST(CStyledStringArchive, HostileCountsReserveNothing) {
  std::vector<CStyledString> strings;
  // The count claims 2147483647 strings, but the data holds one empty string. The second element
  // was added before its own read ran out of data, hence a size of 2.
  EXPECT_EQ(LoadCause(Hex("FF FF FF 7F  00 00 00 00 01 00 00"), &strings),
            CArchiveException::endOfFile);
  EXPECT_EQ(strings.size(), 2u);  // grew only with what was read
  EXPECT_EQ(LoadCause(Hex("FF FF FF FF"), &strings), CArchiveException::endOfFile);
  CStyledString s;
  EXPECT_EQ(LoadCause(Hex("FF FF FF 7F 61"), &s), CArchiveException::endOfFile);
  EXPECT_EQ(LoadCause(Hex("01 00 00 00 61  01 FF FF  01 00 00 00"), &s),
            CArchiveException::endOfFile);
}

CStyledString ManyRuns(int count, bool alternate) {
  CStyledString s;
  // Text and runs are filled in directly because the appending methods would merge equal
  // neighbours.
  s.text.assign(static_cast<std::size_t>(count), L'x');
  s.runs.SetSize(count);
  for (int i = 0; i < count; ++i) {
    s.runs[i].length = 1;
    s.runs[i].face = alternate ? static_cast<std::uint16_t>(i % 2) : 0;
  }
  return s;
}

TEST(CStyledStringArchive, MoreRunsThanTheCountHolds) {
  // Equal neighbours merge: the same formatting in the form the count can carry.
  const CStyledString split = ManyRuns(70000, false);
  const Bytes bytes = Store(split);
  // After merging, one plain run is left and the compact form applies: 4 bytes of count, 70000 of
  // text and 5 for the run. 70000 is 0x11170, stored low byte first as 70 11 01 00.
  EXPECT_EQ(bytes.size(), 4u + 70000 + 5);
  EXPECT_EQ(Bytes(bytes.end() - 5, bytes.end()), Hex("00 70 11 01 00"));
  EXPECT_EQ(Load<CStyledString>(bytes), CStyledString(std::wstring(70000, L'x').c_str()));

  // Still too many after merging: refused before anything is written.
  const CStyledString alternating = ManyRuns(70000, true);
  CMemFile file;
  CArchive archive(&file, CArchive::store);
  int cause = -1;
  try {
    // The string that can be written comes first on purpose. The run counts of the whole vector
    // must be checked before its first byte goes out, or "first" would be left in the file.
    archive << std::vector<CStyledString>{CStyledString(L"first"), alternating};
  } catch (CArchiveException* e) {
    cause = e->m_cause;
    e->Delete();
  }
  EXPECT_EQ(cause, CArchiveException::badIndex);
  archive.Close();
  EXPECT_EQ(file.GetLength(), 0u);

  // 65535 is the largest value of the 16-bit run count, so this string must survive with its runs
  // unmerged.
  const CStyledString most = ManyRuns(65535, true);
  EXPECT_EQ(Load<CStyledString>(Store(most)), most);
}

TEST(CStyledStringArchive, WritingIntoALoadingArchiveThrows) {
  CMemFile file;
  CArchive archive(&file, CArchive::load);
  int cause = -1;
  try {
    archive << CStyledString(L"x");
  } catch (CArchiveException* e) {
    cause = e->m_cause;
    e->Delete();
  }
  EXPECT_EQ(cause, CArchiveException::readOnly);
}

TEST(CStyledStringVariant, RoundTripsThroughAShortArray) {
  const std::vector<CStyledString> strings = {BoldHiPlainBang(), CStyledString(),
                                              CStyledString(L"\u00e9t\u00e9!")};
  // The variant starts with a string so that storing has to replace an existing value of another
  // type.
  COleVariant variant(L"previous value");
  variant << strings;
  ASSERT_EQ(variant.vt, pf::ole::VT_ARRAY | pf::ole::VT_I2);
  const Bytes direct = Store(strings);
  // The bytes travel in 16-bit elements, so an odd size needs one zero byte at the end. Here 4 +
  // 41 + 7 + 15 = 67 bytes make 34 elements.
  ASSERT_EQ(direct.size() % 2, 1u) << "the fixture should need padding";
  EXPECT_EQ(variant.array->bound.elements, (direct.size() + 1) / 2);
  EXPECT_EQ(variant.array->bound.lowerBound, 0);
  const auto* data = static_cast<const std::uint8_t*>(variant.array->data);
  EXPECT_EQ(Bytes(data, data + direct.size()), direct);
  EXPECT_EQ(data[direct.size()], 0) << "padding byte";

  std::vector<CStyledString> back = {CStyledString(L"replaced")};
  variant >> back;
  EXPECT_EQ(back, strings);

  // Reading leaves the variant intact, so a copy made afterwards still yields the same strings.
  const COleVariant copy(variant);
  std::vector<CStyledString> again;
  copy >> again;
  EXPECT_EQ(again, strings);
}

TEST(CStyledStringVariant, OtherVariantTypesAreRefused) {
  const COleVariant text(L"not an array");
  std::vector<CStyledString> out;
  // Zero stands for no exception, so a silent success fails the comparison below.
  std::int32_t code = 0;
  try {
    text >> out;
  } catch (COleException* e) {
    code = e->m_sc;
    e->Delete();
  }
  EXPECT_EQ(code, pf::ole::E_INVALIDARG);
}

}  // namespace
