/*
 * Checks the byte format an archive writes to an in-memory file, and how it reads that format back
 * through buffers of various sizes. Stored runs a storing lambda and returns the resulting bytes,
 * while ArchiveCause and Throws turn exceptions thrown by pointer into plain values. The remaining
 * tests cover errors for wrong mode and truncated data, failed flushes, and the growth and
 * ownership rules of CMemFile.
 */
#include "mfc/CArchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mfc/CArchiveException.h"
#include "mfc/CFileException.h"
#include "mfc/CMemFile.h"
#include "mfc/CMemoryException.h"
#include "mfc/CStringArray.h"

namespace {

// Rewinds and reads the whole file, which leaves the position at its end; a later relative seek
// starts from there.
std::vector<std::uint8_t> Bytes(CMemFile& file) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(file.GetLength()));
  file.SeekToBegin();
  EXPECT_EQ(file.Read(out.data(), static_cast<unsigned>(out.size())), out.size());
  return out;
}

template <class Store>
std::vector<std::uint8_t> Stored(Store store, int bufferSize = 4096) {
  CMemFile file;
  {
    CArchive archive(&file, CArchive::store, bufferSize);
    store(archive);
    // Closing pushes the buffered bytes into the file, so it has to happen before Bytes looks at
    // the length.
    archive.Close();
  }
  return Bytes(file);
}

// Runs fn and returns the cause of the archive exception it throws (-1 if none).
template <class Fn>
int ArchiveCause(Fn fn, CString* fileName = nullptr) {
  try {
    fn();
  } catch (CArchiveException* e) {
    const int cause = e->m_cause;
    if (fileName != nullptr) *fileName = e->m_strFileName;
    // These exceptions are thrown as pointers and the catcher has to delete them, so the wanted
    // fields are copied out first.
    e->Delete();
    return cause;
  }
  return -1;
}

// Whether fn throws E* (which is then deleted, as catchers of the layer do).
template <class E, class Fn>
bool Throws(Fn fn) {
  try {
    fn();
  } catch (E* e) {
    e->Delete();
    return true;
  }
  return false;
}

using B = std::vector<std::uint8_t>;

// Values follow each other with no alignment: 0x1234 is stored as 34 12 directly after the single
// byte of the int8, and -2 becomes FE FF FF FF.
TEST(CArchive, IntegersAreLittleEndianWithoutPadding) {
  const B bytes = Stored([](CArchive& ar) {
    ar << static_cast<std::int8_t>(-1) << static_cast<std::uint16_t>(0x1234)
       << static_cast<std::int32_t>(-2) << static_cast<std::uint8_t>(7)
       << static_cast<std::uint32_t>(0xA1B2C3D4) << static_cast<std::int16_t>(-3);
  });
  EXPECT_EQ(bytes, (B{0xFF, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x07, 0xD4, 0xC3, 0xB2, 0xA1, 0xFD,
                      0xFF}));
}

TEST(CArchive, StringsAreCountedUtf8) {
  EXPECT_EQ(Stored([](CArchive& ar) { ar << CString(); }), (B{0, 0, 0, 0}));
  // The count is in UTF-8 bytes, not characters: two characters, the first taking two bytes, give
  // a count of 3.
  EXPECT_EQ(Stored([](CArchive& ar) { ar << CString(L"\u00e9a"); }),
            (B{3, 0, 0, 0, 0xC3, 0xA9, 'a'}));
  // An embedded NUL is counted and stored like any other character, so the length must come from
  // the string and not from a terminator.
  const CString withNul(L"a\0b", 3);
  EXPECT_EQ(Stored([&](CArchive& ar) { ar << withNul; }), (B{3, 0, 0, 0, 'a', 0, 'b'}));
}

// Counts below 0xFFFF take two bytes. From 0xFFFF on, that value serves as a marker and a
// four-byte count follows, which is why 0xFFFF itself needs six bytes.
TEST(CArchive, CountsAndStringArrays) {
  EXPECT_EQ(Stored([](CArchive& ar) { ar.WriteCount(0xFFFE); }), (B{0xFE, 0xFF}));
  EXPECT_EQ(Stored([](CArchive& ar) { ar.WriteCount(0xFFFF); }), (B{0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));

  CStringArray five;
  for (int i = 0; i < 5; ++i)
    five.Add(CString(L"x"));
  const B small = Stored([&](CArchive& ar) { five.Serialize(ar); });
  EXPECT_EQ(B(small.begin(), small.begin() + 2), (B{0x05, 0x00}));
  // Two bytes of array count, then five strings of four count bytes and one character each: 27 in
  // total.
  EXPECT_EQ(small.size(), 2u + 5 * 5);

  CStringArray many;
  many.SetSize(70000);
  const B large = Stored([&](CArchive& ar) { many.Serialize(ar); });
  // 70000 is 0x00011170, stored low byte first after the marker as 70 11 01 00.
  EXPECT_EQ(B(large.begin(), large.begin() + 6), (B{0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}));

  CMemFile file;
  file.Write(large.data(), static_cast<unsigned>(large.size()));
  file.SeekToBegin();
  CStringArray back;
  // An element that must disappear: loading replaces the contents, so the size ends at 70000 and
  // not 70001.
  back.Add(CString(L"replaced"));
  CArchive ar(&file, CArchive::load);
  back.Serialize(ar);
  EXPECT_EQ(back.GetSize(), 70000);
  EXPECT_EQ(back[0], L"");
}

TEST(CArchive, ReadsBackAcrossSmallBuffers) {
  // A 128-byte buffer makes items straddle refills and long strings bypass it.
  std::vector<CString> texts;
  // Lengths run from 0 to 49 * 13 = 637 characters, so the set covers the empty string, strings
  // that fit the buffer and strings several times its size.
  for (int i = 0; i < 50; ++i)
    texts.emplace_back(std::wstring(static_cast<std::size_t>(i * 13), L'a' + i % 26));
  const B bytes = Stored(
      [&](CArchive& ar) {
        for (int i = 0; i < 50; ++i)
          ar << static_cast<std::int32_t>(i * 1000003) << texts[i] << static_cast<std::uint8_t>(i);
      },
      64);
  CMemFile file;
  file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load, 128);
  for (int i = 0; i < 50; ++i) {
    std::int32_t n;
    CString t;
    std::uint8_t b;
    ar >> n >> t >> b;
    ASSERT_EQ(n, i * 1000003);
    ASSERT_EQ(t, texts[i]);
    ASSERT_EQ(b, i);
  }
  // Everything has been consumed by now, so one more byte must raise endOfFile. This also proves
  // that the loop read exactly what was stored.
  std::uint8_t extra;
  EXPECT_EQ(ArchiveCause([&] { ar >> extra; }), CArchiveException::endOfFile);
}

// A loading archive reads ahead, so the file position runs past what the caller has consumed.
// Flush moves it back by the unread part, here from 8 to 2 after one two-byte read, so that the
// file can be used directly again.
TEST(CArchive, LoadingFlushGivesUnreadBytesBack) {
  CMemFile file;
  const std::uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8};
  file.Write(data, sizeof data);
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  std::uint16_t first;
  ar >> first;
  EXPECT_EQ(first, 0x0201);
  EXPECT_EQ(file.GetPosition(), 8u);  // the buffer took everything
  ar.Flush();
  EXPECT_EQ(file.GetPosition(), 2u);
}

TEST(CArchive, BulkReadStopsWhereTheDataEnds) {
  std::vector<std::uint8_t> data(1000);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i * 7);
  CMemFile file;
  file.Write(data.data(), 1000);
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load, 128);
  std::vector<std::uint8_t> out(2000);
  EXPECT_EQ(ar.Read(out.data(), 5), 5u);
  // Unlike the >> operators, Read reports a shortage through its return value: 1000 bytes minus
  // the 5 already taken leaves 995, and nothing is thrown.
  EXPECT_EQ(ar.Read(out.data() + 5, 2000), 995u);
  out.resize(1000);
  EXPECT_EQ(out, data);
}

// Using an archive against its direction fails before any data moves, and that error names the
// file. Running out of data raises endOfFile with an empty name instead.
TEST(CArchive, ModeAndEndOfDataErrors) {
  CMemFile file;
  CArchive loading(&file, CArchive::load);
  loading.m_strFileName = L"refs.bin";
  CString name;
  EXPECT_EQ(ArchiveCause([&] { loading << CString(L"x"); }, &name), CArchiveException::readOnly);
  EXPECT_EQ(name, L"refs.bin");
  EXPECT_EQ(file.GetLength(), 0u);  // nothing written
  EXPECT_EQ(ArchiveCause([&] { loading << static_cast<std::int32_t>(1); }),
            CArchiveException::readOnly);

  CMemFile out;
  CArchive storing(&out, CArchive::store);
  std::int32_t n;
  EXPECT_EQ(ArchiveCause([&] { storing >> n; }), CArchiveException::writeOnly);
  storing.Abort();

  struct Case {
    B bytes;
    const char* what;
  };
  // A string needs a four-byte count and then that many bytes. FF FF FF FF reads as -1 and FF FF
  // FF 7F as 2147483647; both must end as endOfFile just like a plainly short string.
  const Case truncated[] = {
      {{0x01, 0x00}, "short integer"},
      {{0x05, 0, 0, 0, 'a', 'b'}, "string shorter than its count"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "negative count"},
      {{0xFF, 0xFF, 0xFF, 0x7F, 'a'}, "huge count"},
  };
  for (const Case& c : truncated) {
    CMemFile in;
    in.Write(c.bytes.data(), static_cast<unsigned>(c.bytes.size()));
    in.SeekToBegin();
    CArchive ar(&in, CArchive::load);
    ar.m_strFileName = L"named";
    CString text;
    // Starts with a text of its own, so that an empty value afterwards shows it really was
    // overwritten from the exception.
    CString fileName(L"unset");
    EXPECT_EQ(ArchiveCause([&] { ar >> text; }, &fileName), CArchiveException::endOfFile) << c.what;
    EXPECT_EQ(fileName, L"") << c.what;  // end of data names no file
  }
}

TEST(CArchive, ExceptionMessage) {
  CArchiveException e(CArchiveException::endOfFile);
  wchar_t text[100];
  EXPECT_TRUE(e.GetErrorMessage(text, 100));
  EXPECT_STREQ(text, L"An error occurred while reading serialized data.");
  // Room for six characters holds five and the terminator; cutting the message still counts as
  // success.
  wchar_t cut[6];
  EXPECT_TRUE(e.GetErrorMessage(cut, 6));
  EXPECT_STREQ(cut, L"An er");
}

// Two 32-bit values need 8 bytes, but the file sits on 4 bytes that may not grow. The archive's
// buffer accepts both values, so the failure appears only when it is flushed.
TEST(CArchive, DestructorSwallowsAFailedFlush) {
  std::uint8_t room[4];
  CMemFile full(room, sizeof room, 0);
  full.SetLength(0);
  EXPECT_TRUE(Throws<CMemoryException>([&] { full.SetLength(5); })) << "grow-by 0 cannot grow";
  {
    CArchive ar(&full, CArchive::store);
    ar << static_cast<std::int32_t>(1) << static_cast<std::int32_t>(2);
  }  // the flush fails inside the destructor and is dropped
  CArchive ar(&full, CArchive::store);
  ar << static_cast<std::int32_t>(1) << static_cast<std::int32_t>(2);
  bool thrown = false;
  try {
    ar.Close();
  } catch (CMemoryException* e) {
    thrown = true;
    e->Delete();
  }
  EXPECT_TRUE(thrown) << "Close reports what the destructor drops";
}

TEST(CMemFile, GrowsInStepsAndReadsZerosInGaps) {
  CMemFile file(16);
  const char text[] = "abc";
  file.Write(text, 3);
  EXPECT_EQ(file.GetLength(), 3u);
  // Seeking past the end is allowed; the next write at 10 extends the file to 13 and bytes 3 to 9
  // must read as zero.
  file.Seek(10, CFile::begin);
  file.Write(text, 3);
  EXPECT_EQ(file.GetLength(), 13u);
  const B bytes = Bytes(file);
  EXPECT_EQ(bytes, (B{'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'}));
  // Bytes left the position at 13, so going back 20 would land before the start.
  EXPECT_TRUE(Throws<CFileException>([&] { file.Seek(-20, CFile::current); }));
  file.SetLength(2);
  // Shortening the file also pulls the position back to the new end.
  EXPECT_EQ(file.GetPosition(), 2u);
  EXPECT_EQ(file.GetLength(), 2u);

  std::uint8_t fixed[] = {9, 8, 7};
  // With a grow step of 0 the memory counts as existing content, so the length is 3 at once. With
  // a non-zero step, as for the writer further down, the same constructor starts with an empty
  // file.
  CMemFile reader(fixed, 3, 0);
  EXPECT_EQ(reader.GetLength(), 3u);
  std::uint8_t out[5];
  EXPECT_EQ(reader.Read(out, 5), 3u);
  EXPECT_EQ(reader.Read(out, 5), 0u);

  std::uint8_t writable[4];
  CMemFile writer(writable, 4, 8);  // the caller's memory, to be moved once it grows
  EXPECT_EQ(writer.GetLength(), 0u);
  writer.Write("0123456789", 10);
  EXPECT_EQ(writer.GetLength(), 10u);
  // Detach hands the grown block to the caller, who frees it with std::free. The caller's original
  // array is no longer involved.
  std::uint8_t* taken = writer.Detach();
  EXPECT_NE(taken, writable);
  EXPECT_EQ(std::memcmp(taken, "0123456789", 10), 0);
  std::free(taken);
}

}  // namespace
