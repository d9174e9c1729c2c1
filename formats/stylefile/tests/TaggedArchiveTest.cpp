#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "formats/stylefile/CTaggedArchive.h"
#include "formats/stylefile/tests/StyleTestSupport.h"

using namespace Ovalith;
using stylefile_test::RawWriter;

namespace {

// Reads the children of the root: tag, type and, for scalars and strings, the value.
class Collector : public ITaggedObject {
 public:
  void Load(CTaggedArchive& a) override {
    std::string line = std::to_string(a.CurrentTag()) + "/" + std::to_string(a.CurrentType());
    if (a.CurrentType() == TagItem::kScalar) {
      std::int32_t v = 0;
      a >> v;
      line += "=" + std::to_string(v);
    } else if (a.CurrentType() == TagItem::kString) {
      std::wstring s = L"stale";
      a >> s;
      line += "=" + std::to_string(s.size());
      strings.push_back(s);
    } else {
      Collector inner;
      a.LoadObject(inner);
      line += "{" + std::to_string(inner.items.size()) + "}";
    }
    items.push_back(line);
  }
  void Store(CTaggedArchive&) override {}
  std::vector<std::string> items;
  std::vector<std::wstring> strings;
};

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values)
    s += static_cast<char>(v);
  return s;
}

std::vector<std::string> ReadChildren(const std::string& file,
                                      std::vector<std::wstring>* strings = nullptr) {
  std::istringstream in(file, std::ios::binary);
  CTaggedArchive archive(in);
  std::uint32_t sig = 0, kind = 0;
  archive.ReadHeader(sig, kind);
  Collector c;
  archive.LoadObject(c);
  if (strings) *strings = c.strings;
  return c.items;
}

std::string Header(bool bigEndian) {
  std::ostringstream out(std::ios::binary);
  CTaggedArchive a(out, bigEndian);
  a.WriteHeader(pf::fourcc("OVLT"), pf::fourcc("STYL"));
  return out.str();
}

}  // namespace

TEST(TaggedArchive, HeaderBytesInBothByteOrders) {
  EXPECT_EQ(Header(false), Bytes({0x00, 0x08, 0xFF, 0x00, 0x00, 0x00, 0x10, 0x00}) + "OVLTSTYL");
  EXPECT_EQ(Header(true), Bytes({0x00, 0x08, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x10}) + "OVLTSTYL");
}

TEST(TaggedArchive, ScalarsStringsAndPaddingAsWritten) {
  RawWriter w;
  const std::string file = w.Style([](CTaggedArchive& a) {
    a.OpenBlock(1);
    a << std::int16_t{-1};
    a.OpenBlock(2);
    a << std::uint16_t{65535};
    a.OpenBlock(3);
    a << std::wstring(L"abc");
    a.OpenBlock(4);
    a << true;
    RawWriter::Child(a, 5, [](CTaggedArchive&) {});  // an object with no children
  });
  const std::string items = file.substr(24);
  EXPECT_EQ(items.substr(0, 8), Bytes({1, 0, 3, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(items.substr(8, 8), Bytes({2, 0, 3, 0, 0xFF, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(items.substr(16, 16),
            Bytes({3, 0, 2, 0, 14, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0xFB, 0xFB}));
  EXPECT_EQ(items.substr(32, 8), Bytes({4, 0, 3, 0, 1, 0, 0, 0}));
  EXPECT_EQ(items.substr(40), Bytes({5, 0, 1, 0, 8, 0, 0, 0}));
  // The root's length runs to the end of its last child.
  EXPECT_EQ(stylefile_test::U32At(file, 20), file.size() - 16);
  EXPECT_EQ(ReadChildren(file),
            (std::vector<std::string>{"1/3=-1", "2/3=65535", "3/2=3", "4/3=1", "5/1{0}"}));
}

TEST(TaggedArchive, EmptyStringReadsEmptyIntoAFilledTarget) {
  RawWriter w;
  const std::string file = w.Style([](CTaggedArchive& a) {
    a.OpenBlock(7);
    a << std::wstring();
  });
  std::vector<std::wstring> strings;
  EXPECT_EQ(ReadChildren(file, &strings), std::vector<std::string>{"7/2=0"});
  EXPECT_EQ(strings, std::vector<std::wstring>{L""});
}

TEST(TaggedArchive, CharactersAboveTheBasicPlaneTravelAsSurrogatePairs) {
  const std::wstring text = L"a\U0001F600b\U00010348";
  RawWriter w;
  const std::string file = w.Style([&](CTaggedArchive& a) {
    a.OpenBlock(9);
    a << text;
  });
  // Six UTF-16 units: a, two for the face, b, two for the Gothic letter.
  EXPECT_EQ(stylefile_test::U32At(file, 28), 8u + 2 * 6);
  EXPECT_EQ(file.substr(32, 12),
            Bytes({'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 'b', 0, 0x00, 0xD8, 0x48, 0xDF}));
  std::vector<std::wstring> strings;
  ReadChildren(file, &strings);
  EXPECT_EQ(strings, std::vector<std::wstring>{text});

  // An unpaired surrogate read from an older file goes back as it came, so that the file is
  // written back identical; a value beyond U+10FFFF is no character and becomes U+FFFD.
  const std::wstring odd = {L'x', static_cast<wchar_t>(0xDC00), static_cast<wchar_t>(0xD800), L'y',
                            static_cast<wchar_t>(0x110000)};
  RawWriter oddWriter;
  const std::string oddFile = oddWriter.Style([&](CTaggedArchive& a) {
    a.OpenBlock(9);
    a << odd;
  });
  EXPECT_EQ(oddFile.substr(32, 10), Bytes({'x', 0, 0x00, 0xDC, 0x00, 0xD8, 'y', 0, 0xFD, 0xFF}));
  strings.clear();
  ReadChildren(oddFile, &strings);
  std::wstring expected = odd;
  expected.back() = 0xFFFD;
  EXPECT_EQ(strings, std::vector<std::wstring>{expected});
}

TEST(TaggedArchive, BigEndianFilesReadBack) {
  std::ostringstream out(std::ios::binary);
  CTaggedArchive a(out, true);
  a.WriteHeader(pf::fourcc("RFLM"), pf::fourcc("OZSS"));
  a.OpenBlock(0x1000);
  RawWriter::Object root([](CTaggedArchive& ar) {
    ar.OpenBlock(0x1234);
    ar << std::int32_t{-5};
    ar.OpenBlock(0x20);
    ar << std::wstring(L"xyz");
  });
  a.StoreObject(root);
  const std::string file = out.str();
  EXPECT_EQ(file.substr(16, 4), Bytes({0x10, 0x00, 0x00, 0x01}));
  std::istringstream in(file, std::ios::binary);
  CTaggedArchive reader(in);
  std::uint32_t sig = 0, kind = 0;
  reader.ReadHeader(sig, kind);
  EXPECT_TRUE(reader.IsBigEndian());
  EXPECT_EQ(sig, pf::fourcc("RFLM"));
  EXPECT_EQ(kind, pf::fourcc("OZSS"));
  Collector c;
  reader.LoadObject(c);
  EXPECT_EQ(c.items, (std::vector<std::string>{"4660/3=-5", "32/2=3"}));
}

// An archive read from the middle of a stream reads from where the stream stood and leaves
// it at the end of what it read, for whatever follows.
TEST(TaggedArchive, AnArchiveInsideAStreamLeavesItAtItsEnd) {
  std::ostringstream out(std::ios::binary);
  CTaggedArchive a(out, false);
  a.WriteHeader(pf::fourcc("RFLM"), pf::fourcc("OZSS"));
  a.OpenBlock(0x1000);
  RawWriter::Object root([](CTaggedArchive& ar) {
    ar.OpenBlock(0x1234);
    ar << std::int32_t{7};
  });
  a.StoreObject(root);
  const std::string file = out.str();
  std::istringstream in("lead" + file + "tail", std::ios::binary);
  in.seekg(4);
  {
    CTaggedArchive reader(in);
    std::uint32_t sig = 0, kind = 0;
    reader.ReadHeader(sig, kind);
    EXPECT_EQ(sig, pf::fourcc("RFLM"));
    Collector c;
    reader.LoadObject(c);
    EXPECT_EQ(c.items, (std::vector<std::string>{"4660/3=7"}));
  }
  std::string rest;
  in >> rest;
  EXPECT_EQ(rest, "tail");
}

TEST(TaggedArchive, HeaderVersionsAndLengths) {
  RawWriter w;
  const std::string file = w.Style([](CTaggedArchive& a) {
    a.OpenBlock(1);
    a << std::int32_t{42};
  });
  std::string v9 = file;
  v9[1] = 9;
  EXPECT_EQ(ReadChildren(v9), std::vector<std::string>{"1/3=42"});

  std::string v7 = file;
  v7[1] = 7;
  EXPECT_THROW(ReadChildren(v7), CTaggedArchiveException);

  std::string badMark = file;
  badMark[2] = 0x12;
  EXPECT_THROW(ReadChildren(badMark), CTaggedArchiveException);

  // A header of 20 bytes: its four extra bytes are passed over.
  std::string longHeader = file.substr(0, 16) + std::string(4, '\x77') + file.substr(16);
  longHeader[6] = 20;
  EXPECT_EQ(ReadChildren(longHeader), std::vector<std::string>{"1/3=42"});
}

TEST(TaggedArchive, UnknownChildrenLeaveNoTrace) {
  // A reader that takes only tag 2 as a number reads past strings, objects and
  // scalars of other tags, and past a tag-2 child of an unexpected type.
  RawWriter w;
  const std::string file = w.Style([](CTaggedArchive& a) {
    a.OpenBlock(9);
    a << std::wstring(L"skip me");
    RawWriter::Child(a, 8, [](CTaggedArchive& b) {
      b.OpenBlock(2);
      b << std::int32_t{99};
    });
    a.OpenBlock(2);
    a << std::wstring(L"not a number");
    a.OpenBlock(2);
    a << std::int32_t{7};
  });
  struct OnlyTwo : ITaggedObject {
    void Load(CTaggedArchive& a) override {
      if (a.CurrentTag() == 2 && a.CurrentType() == TagItem::kScalar) a >> value;
    }
    void Store(CTaggedArchive&) override {}
    std::int32_t value = 0;
  } reader;
  std::istringstream in(file, std::ios::binary);
  CTaggedArchive archive(in);
  std::uint32_t sig = 0, kind = 0;
  archive.ReadHeader(sig, kind);
  archive.LoadObject(reader);
  EXPECT_EQ(reader.value, 7);
}

TEST(TaggedArchive, LengthsThatCannotBeRightAreRefused) {
  RawWriter w;
  const std::string good = w.Style([](CTaggedArchive& a) {
    a.OpenBlock(3);
    a << std::wstring(L"abcd");  // at 24: tag, type, length 16, then 8 bytes of text
    a.OpenBlock(4);
    a << std::int32_t{1};  // at 40
  });
  ASSERT_EQ(stylefile_test::U32At(good, 28), 16u);
  struct Case {
    const char* what;
    std::size_t at;
    std::uint32_t length;
  };
  for (const Case& c :
       {Case{"root below its header", 20, 4}, Case{"root past the end", 20, 4000},
        Case{"child below its header", 28, 3}, Case{"child past its parent", 28, 64},
        Case{"child of length zero", 28, 0}}) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    for (int i = 0; i < 4; ++i)
      bad[c.at + i] = static_cast<char>((c.length >> (8 * i)) & 0xFF);
    EXPECT_THROW(ReadChildren(bad), CTaggedArchiveException);
  }
  // An odd byte count reads the whole units and passes the rest over.
  std::string odd = good;
  odd[28] = 15;
  EXPECT_EQ(ReadChildren(odd), (std::vector<std::string>{"3/2=3", "4/3=1"}));
  // A file cut short ends the read with a stream failure, never past the data.
  EXPECT_ANY_THROW(ReadChildren(good.substr(0, 30)));
}

TEST(TaggedArchive, DeepNestingIsRefused) {
  std::function<void(CTaggedArchive&, int)> nest = [&](CTaggedArchive& a, int depth) {
    if (depth == 0) return;
    RawWriter::Child(a, 1, [&](CTaggedArchive& b) { nest(b, depth - 1); });
  };
  RawWriter w;
  const std::string file = w.Style([&](CTaggedArchive& a) { nest(a, 200); });
  EXPECT_THROW(ReadChildren(file), CTaggedArchiveException);
}
