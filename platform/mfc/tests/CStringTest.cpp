/*
 * Tests a string class whose copies share one counted buffer until one of them is changed. Pointer
 * comparisons and GetRefCount show when sharing happens, when it ends and when a locked buffer
 * prevents it. Further tests cover searching, editing, formatting, narrow text, strings loaded by
 * id, BSTR exchange and counting across threads.
 */
#include "mfc/CString.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "mfc/CAddinStringTable.h"
#include "pf/ole/Bstr.h"

namespace {

TEST(CString, CopiesShareUntilOneChanges) {
  CString a(L"shared text");
  CString b(a);
  EXPECT_EQ(static_cast<const wchar_t*>(a), static_cast<const wchar_t*>(b));
  EXPECT_EQ(a.GetRefCount(), 2);
  b.SetAt(0, L'S');
  EXPECT_NE(static_cast<const wchar_t*>(a), static_cast<const wchar_t*>(b));
  EXPECT_EQ(a, L"shared text");
  EXPECT_EQ(b, L"Shared text");
  EXPECT_EQ(a.GetRefCount(), 1);

  CString c;
  c = a;
  a += L"!";  // copy-before-write leaves c alone
  EXPECT_EQ(c, L"shared text");
  EXPECT_EQ(a, L"shared text!");
}

// A locked buffer reports the count -1 and copies get their own text. Unlocking sets the count
// back to 1 and sharing works again.
TEST(CString, LockedBufferIsNeverShared) {
  CString a(L"locked");
  a.LockBuffer();
  EXPECT_EQ(a.GetRefCount(), -1);
  CString b(a);
  EXPECT_NE(static_cast<const wchar_t*>(a), static_cast<const wchar_t*>(b));
  CString c;
  c = a;
  EXPECT_NE(static_cast<const wchar_t*>(a), static_cast<const wchar_t*>(c));
  a.UnlockBuffer();
  EXPECT_EQ(a.GetRefCount(), 1);
  CString d(a);
  EXPECT_EQ(static_cast<const wchar_t*>(a), static_cast<const wchar_t*>(d));
}

// A string made empty later ends up at the same buffer as one created empty, so equal pointers are
// expected here.
TEST(CString, EmptyStringsShareOneBuffer) {
  CString a;
  CString b(L"");
  CString c(L"x");
  c.Empty();
  EXPECT_EQ(static_cast<const wchar_t*>(a), static_cast<const wchar_t*>(b));
  EXPECT_EQ(static_cast<const wchar_t*>(a), static_cast<const wchar_t*>(c));
  EXPECT_EQ(static_cast<const wchar_t*>(a), static_cast<const wchar_t*>(AfxGetEmptyString()));
  EXPECT_EQ(a.GetLength(), 0);
}

TEST(CString, Extraction) {
  const CString s(L"abcdef");
  struct Case {
    int first, count;
    const wchar_t* expected;
  };
  // A negative start becomes 0 while the count stays as given, so {-3, 2} yields two characters.
  // Counts beyond the end are cut, and a start past the end or a negative count gives an empty
  // string.
  const Case mids[] = {
      {-3, 2, L"ab"}, {4, 10, L"ef"}, {7, 1, L""}, {2, -1, L""}, {0, 6, L"abcdef"}};
  for (const Case& c : mids)
    EXPECT_EQ(s.Mid(c.first, c.count), c.expected) << c.first << "," << c.count;
  EXPECT_EQ(s.Mid(3), L"def");
  EXPECT_EQ(s.Mid(-1), L"abcdef");
  EXPECT_EQ(s.Left(2), L"ab");
  EXPECT_EQ(s.Left(-2), L"");
  EXPECT_EQ(s.Right(2), L"ef");
  EXPECT_EQ(s.Right(10), L"abcdef");
  // The argument is a set, not a substring: order does not matter, and the span ends at the first
  // character outside it.
  EXPECT_EQ(s.SpanIncluding(L"bac"), L"abc");
  EXPECT_EQ(s.SpanExcluding(L"dx"), L"abc");
}

TEST(CString, Search) {
  const CString s(L"abcabc");
  EXPECT_EQ(s.Find(L'c'), 2);
  EXPECT_EQ(s.Find(L'c', 3), 5);
  EXPECT_EQ(s.Find(L'c', 6), -1);  // an index equal to the length
  // A negative start index searches from the beginning.
  EXPECT_EQ(s.Find(L'c', -4), 2);
  EXPECT_EQ(s.Find(L'z'), -1);
  EXPECT_EQ(s.Find(L"bc"), 1);
  EXPECT_EQ(s.Find(L"bc", 2), 4);
  EXPECT_EQ(s.Find(L"bc", 7), -1);
  EXPECT_EQ(s.ReverseFind(L'a'), 3);
  EXPECT_EQ(s.FindOneOf(L"xyc"), 2);
  EXPECT_EQ(s.FindOneOf(L"xyz"), -1);
}

// The steps work on one string, so each expected value depends on the edits before it. Replace and
// Remove return the number of characters or matches affected, Insert and Delete the new length.
TEST(CString, ChangesInPlace) {
  CString s(L"  Hello, World  ");
  s.TrimLeft();
  s.TrimRight();
  EXPECT_EQ(s, L"Hello, World");
  EXPECT_EQ(s.Replace(L"o", L"0"), 2);
  EXPECT_EQ(s, L"Hell0, W0rld");
  EXPECT_EQ(s.Replace(L'l', L'L'), 3);
  EXPECT_EQ(s.Remove(L'L'), 3);
  EXPECT_EQ(s, L"He0, W0rd");
  EXPECT_EQ(s.Insert(2, L"--"), 11);
  // An index past the end is pulled back to it, so the character is appended.
  EXPECT_EQ(s.Insert(100, L'!'), 12);
  EXPECT_EQ(s, L"He--0, W0rd!");
  EXPECT_EQ(s.Delete(2, 2), 10);
  EXPECT_EQ(s.Delete(8, 100), 8);
  EXPECT_EQ(s, L"He0, W0r");
  s.MakeUpper();
  EXPECT_EQ(s, L"HE0, W0R");
  s.MakeLower();
  s.MakeReverse();
  EXPECT_EQ(s, L"r0w ,0eh");
  // Trims by character set: both r and 0 go, and trimming stops at the w.
  s.TrimLeft(L"r0");
  s.TrimRight(L'h');
  EXPECT_EQ(s, L"w ,0e");

  CString u(L"stra\u00dfe \u00e9t\u00e9");
  u.MakeUpper();  // one character for one: the length stays
  EXPECT_EQ(u, L"STRA\u00dfE \u00c9T\u00c9");

  CString grown(L"x");
  // The source is the string's own buffer, which must remain readable while the string grows.
  grown += grown;
  grown += grown;
  EXPECT_EQ(grown, L"xxxx");
}

TEST(CString, BufferAccess) {
  CString s(L"abc");
  CString shared(s);
  // Direct writing needs an unshared buffer, so asking for one splits s from its copy and leaves
  // room for 10 characters.
  wchar_t* p = s.GetBuffer(10);
  EXPECT_EQ(shared.GetRefCount(), 1);  // made private
  std::wcscpy(p, L"abcdefgh");
  // Without an argument the length is found from the terminator, which the writer must therefore
  // have placed.
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 8);
  EXPECT_EQ(shared, L"abc");
  s.GetBufferSetLength(2);
  EXPECT_EQ(s, L"ab");
  s.FreeExtra();
  EXPECT_EQ(s, L"ab");
  wchar_t* q = s.GetBuffer(0);
  q[1] = L'z';
  // An explicit length wins over the contents: the z just written is cut off.
  s.ReleaseBuffer(1);
  EXPECT_EQ(s, L"a");
}

TEST(CString, Formatting) {
  CString s;
  s.Format(L"%d-%ls-%05.1f", 42, L"x\u00e9", 3.25);
  // 3.25 lies exactly between two results and rounds to the even 3.2, then zeros pad it to five
  // characters.
  EXPECT_EQ(s, L"42-x\u00e9-003.2");
  const std::wstring longText(1000, L'q');
  s.Format(L"<%ls>", longText.c_str());
  // The thousand characters plus two brackets must arrive uncut.
  EXPECT_EQ(s.GetLength(), 1002);
  EXPECT_EQ(s.Left(3), L"<qq");
}

// Bytes that are valid UTF-8 are decoded as such; otherwise the whole text is read as
// Windows-1252, where 0x80 is the euro sign.
TEST(CString, NarrowTextIsUtf8ElseWindowsLatin1) {
  EXPECT_EQ(CString("caf\xc3\xa9"), L"caf\u00e9");
  EXPECT_EQ(CString("\xe9t\xe9"), L"\u00e9t\u00e9");
  EXPECT_EQ(CString("\x80 \x9f"), L"\u20ac \u0178");
  EXPECT_EQ(CString(static_cast<const char*>(nullptr)), L"");
}

TEST(CString, StringsById) {
  pf::StringTable table;
  table.set("64003", "Out of memory.");
  table.set("5", "Value %d");
  CAddinStringTable::Install(table);
  CString s(L"unchanged");
  // An unknown id returns false and leaves the string alone.
  EXPECT_FALSE(s.LoadString(12345));
  EXPECT_EQ(s, L"unchanged");
  EXPECT_TRUE(s.LoadString(64003));
  EXPECT_EQ(s, L"Out of memory.");
  // A small integer passed as a pointer is taken as a string id and looked up in the table.
  const CString byId(reinterpret_cast<const wchar_t*>(std::uintptr_t{64003}));
  EXPECT_EQ(byId, L"Out of memory.");
  s.Format(5u, 7);
  EXPECT_EQ(s, L"Value 7");
  wchar_t buffer[4];
  // The buffer of 4 takes three characters and the terminator; the return value counts the
  // characters alone.
  EXPECT_EQ(AfxLoadString(64003, buffer, 4), 3);
  EXPECT_STREQ(buffer, L"Out");
  EXPECT_EQ(AfxLoadString(1, buffer, 4), 0);
  // The table is shared by the whole process, so an empty one is put back for the tests that
  // follow.
  CAddinStringTable::Install(pf::StringTable());
}

TEST(CString, Bstr) {
  const CString s(L"a\U0001F600");
  pf::ole::BSTR b = s.AllocSysString();
  // The character outside the basic plane takes two UTF-16 units, so the BSTR has three.
  EXPECT_EQ(pf::ole::Bstr::length(b), 3u);
  CString back;
  AfxBSTR2CString(&back, b);
  EXPECT_EQ(back, s);
  pf::ole::BSTR target = pf::ole::Bstr::alloc(u"old");
  CString(L"new").SetSysString(&target);
  EXPECT_EQ(pf::ole::Bstr::toWide(target), L"new");
  pf::ole::Bstr::free(target);
  pf::ole::Bstr::free(b);
}

TEST(CString, HelpersOfTheLayer) {
  // The hash starts at 0 and multiplies by 33 before adding a character: 97 * 33 + 98 = 3299.
  EXPECT_EQ(HashKey(L"ab"), 97u * 33u + 98u);
  EXPECT_EQ(HashKey("ab"), 97u * 33u + 98u);
  EXPECT_EQ(HashKey(L""), 0u);

  CString out(L"keep");
  // Fields count from 0, so index 2 is missing and the output is cleared. An empty field also
  // gives an empty string but returns true, so the return value has to tell them apart.
  EXPECT_FALSE(AfxExtractSubString(out, L"a,b", 2, L','));
  EXPECT_EQ(out, L"");
  EXPECT_TRUE(AfxExtractSubString(out, L"a,b", 1, L','));
  EXPECT_EQ(out, L"b");
  EXPECT_TRUE(AfxExtractSubString(out, L"a,,c", 1, L','));
  EXPECT_EQ(out, L"");
  EXPECT_FALSE(AfxExtractSubString(out, nullptr, 0, L','));
}

// Four threads copy and drop the same string 10000 times each. A count updated without atomics
// could lose steps and end at something other than 1.
TEST(CString, CountsAreAtomicAcrossThreads) {
  const CString shared(L"text used by several threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 10000; ++i) {
        CString copy(shared);
        CString other;
        other = copy;
      }
    });
  }
  // The threads refer to shared by reference, so they must finish before it is checked or
  // destroyed.
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(shared.GetRefCount(), 1);
}

}  // namespace
