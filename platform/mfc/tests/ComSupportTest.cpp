/*
 * Tests the COM helpers together: exceptions that carry error information, the sharing BSTR
 * holder, and conversions between BSTR, CString and pf::String. Reference counts in CountedInfo
 * show who holds the error information at each stage. Ill-formed UTF-16 is used on purpose,
 * because some conversions keep it and others refuse it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mfc/CApplication.h"
#include "mfc/StringConversionHelpers.h"
#include "mfc/_bstr_t.h"
#include "mfc/_com_error.h"
#include "mfc/_com_util.h"
#include "pf/ole/Bstr.h"

using namespace pf::ole;

namespace {

// A stack object whose release only counts. Its description makes a new BSTR for each call, which
// the receiver has to free.
class CountedInfo : public pf::ole::ErrorInfo {
 public:
  std::uint32_t addRef() override { return ++refs; }
  std::uint32_t release() override { return --refs; }
  HResult description(BSTR* out) const override {
    *out = Bstr::fromWide(L"Word is busy");
    return S_OK;
  }
  std::uint32_t refs = 1;
};

TEST(ComError, IssuedWithAndWithoutErrorInformation) {
  try {
    _com_issue_error(E_POINTER);
    FAIL();
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_POINTER);
    EXPECT_EQ(e.ErrorInfo(), nullptr);
    EXPECT_STREQ(e.ErrorMessage(), L"A COM exception has occurred.");
    EXPECT_EQ(e.Description().length(), 0u);
    EXPECT_STREQ(static_cast<const wchar_t*>(GetErrorMessage(e)), L"A COM exception has occurred.");
  }

  CountedInfo info;
  // Registering the info for the thread adds a reference, from 1 to 2.
  pf::ole::ErrorInfo::set(&info);
  EXPECT_EQ(info.refs, 2u);
  CountedInfo dummy;
  try {
    // The dummy object merely has to be non-null for the thread's error information to be
    // collected.
    _com_issue_errorex(E_OUTOFMEMORY, &dummy, Guid{});
    FAIL();
  } catch (const _com_error& e) {
    EXPECT_EQ(e.ErrorInfo(), &info);
    EXPECT_STREQ(static_cast<const wchar_t*>(e.Description()), L"Word is busy");
    EXPECT_STREQ(static_cast<const wchar_t*>(GetErrorMessage(e)),
                 L"A COM exception has occurred.\r\rWord is busy");
    const _com_error copy(e);
    // Taking the info moved the thread's reference into the exception without adding one, so the
    // count of 3 comes from the copy.
    EXPECT_EQ(info.refs, 3u);
  }
  EXPECT_EQ(info.refs, 1u);  // the thread's reference went with the error

  pf::ole::ErrorInfo::set(&info);
  try {
    _com_issue_errorex(E_INVALIDARG, nullptr, Guid{});  // no object: nothing taken
  } catch (const _com_error& e) {
    EXPECT_EQ(e.ErrorInfo(), nullptr);
  }
  // Nobody collected the info this time, so the thread's reference is dropped here, before the
  // stack object goes away.
  pf::ole::ErrorInfo::set(nullptr);
  EXPECT_EQ(info.refs, 1u);
}

// Copies share one BSTR until += gives the left side a new holder. The accented letter is one unit
// in the BSTR and two bytes in the UTF-8 form.
TEST(BstrHolder, SharesAndConcatenatesIntoANewHolder) {
  _bstr_t a(L"caf\u00e9");
  _bstr_t b(a);
  EXPECT_EQ(a.GetBSTR(), b.GetBSTR());
  b += _bstr_t("!");
  EXPECT_NE(a.GetBSTR(), b.GetBSTR());
  EXPECT_STREQ(static_cast<const wchar_t*>(a), L"caf\u00e9");
  EXPECT_STREQ(static_cast<const wchar_t*>(b), L"caf\u00e9!");
  EXPECT_STREQ(static_cast<const char*>(b), "caf\xc3\xa9!");
  EXPECT_EQ(b.length(), 5u);
  EXPECT_TRUE(a + _bstr_t(L"!") == b);
  EXPECT_TRUE(a != b);

  BSTR owned = b.copy();
  EXPECT_NE(owned, b.GetBSTR());
  // The copy is adopted with the same pointer, so it is freed by the holder and must not be freed
  // again here.
  const _bstr_t adopted(owned, false);
  EXPECT_EQ(adopted.GetBSTR(), owned);

  const _bstr_t empty;
  EXPECT_TRUE(!empty);
  // A default holder converts to a null pointer and not to an empty string, although its length is
  // 0.
  EXPECT_EQ(static_cast<const wchar_t*>(empty), nullptr);
  EXPECT_EQ(empty.length(), 0u);
  EXPECT_STREQ(static_cast<const wchar_t*>(ToUniChar(L"abcdef", 3)), L"abc");
}

TEST(ComUtil, Conversions) {
  BSTR b = _com_util::ConvertStringToBSTR("\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(Bstr::toWide(b), L"\u00e9t\u00e9");
  char* narrow = _com_util::ConvertBSTRToString(b);
  EXPECT_STREQ(narrow, "\xc3\xa9t\xc3\xa9");
  std::free(narrow);
  EXPECT_EQ(_com_util::ConvertBSTRToWString(b), L"\u00e9t\u00e9");
  Bstr::free(b);

  // A high surrogate without its partner, which is not valid UTF-16 and cannot be decoded.
  BSTR lone = Bstr::allocLen(u"a\xD800", 2);
  EXPECT_EQ(_com_util::ConvertBSTRToWString(lone), L"");  // does not decode
  EXPECT_EQ(_com_util::ConvertBSTRToWString(nullptr), L"");
  EXPECT_EQ(_com_util::ConvertBSTRToString(nullptr), nullptr);
  EXPECT_EQ(_com_util::ConvertWStringToBSTR(nullptr), nullptr);

  BSTR out = nullptr;
  EXPECT_EQ(util_strdup(nullptr, lone), E_POINTER);
  EXPECT_EQ(util_strdup(&out, nullptr), E_POINTER);
  EXPECT_EQ(util_strdup(&out, lone), S_OK);
  // Two units of two bytes; util_strdup copies bytes and does not decode them.
  EXPECT_EQ(Bstr::byteLength(out), 4u);
  Bstr::free(out);
  EXPECT_EQ(util_getBSTR(nullptr, CString(L"x")), E_POINTER);
  EXPECT_EQ(util_getBSTR(&out, CString(L"xy")), S_OK);
  EXPECT_EQ(Bstr::toWide(out), L"xy");
  Bstr::free(out);

  const pf::String platform = stringWithBSTR(lone);
  EXPECT_EQ(platform.length(), 2u);
  // This route carries the units across one by one, so the lone surrogate survives where
  // ConvertBSTRToWString gave an empty string.
  EXPECT_EQ(to_MFCString(platform), CString(std::wstring_view(L"a\xD800", 2)));  // kept
  Bstr::free(lone);

  const CString wide(L"a\U0001F600");
  const pf::String units = stringWithMFCString(wide);
  // Again counted in UTF-16 units: one for the letter and two for the surrogate pair.
  EXPECT_EQ(units.length(), 3u);
  EXPECT_EQ(to_MFCString(units), wide);
  BSTR back = to_BSTR(units);
  EXPECT_EQ(Bstr::length(back), 3u);
  Bstr::free(back);
  EXPECT_TRUE(stringWithBSTR(nullptr).empty());
}

TEST(CApplication, NameOfTheAddin) {
  theApp.SetAppName(L"Penwise");
  EXPECT_EQ(theApp.GetAppName(), L"Penwise");
  // The application object is global, so its name is reset for later tests.
  theApp.SetAppName(CString());
}

}  // namespace
