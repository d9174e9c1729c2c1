#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

#include "foundation/CPHelpers2.0/CSystemPath.h"
#include "foundation/Common/Preferences.h"
#include "foundation/tests/PreferenceTestSupport.h"
#include "pf/Utf8.h"

namespace {

namespace fs = std::filesystem;
using namespace Common;
using Ovalith::CP::CSystemPath;
using pf::Value;

enum class Kind { S, GS, E, I, B, GB };

struct Row {
  CPreferenceBase* object;
  const wchar_t* key;
  const wchar_t* section;
  Kind kind;
  std::variant<std::wstring, int, bool> def;
};

std::wstring documentsFolder(const wchar_t* name) {
  return CSystemPath(CSystemPath::sys_documents).str() + L"/Refloom/" + name;
}

// The whole table, written out independently of the code that defines it.
std::vector<Row> table() {
  namespace P = Preferences;
  namespace LR = LibraryWindow::ReferencePanel;
  namespace LS = LibraryWindow::SearchPanel;
  namespace RR = ReferenceWindow::ReferencePanel;
  namespace F = FormattingPrefs;
  const wchar_t* p = L"Preferences";
  using std::wstring;
  return {
      {&P::strOpenExpr, L"tempCiteOpenExpr", p, Kind::S, wstring(L"{")},
      {&P::strCloseExpr, L"tempCiteCloseExpr", p, Kind::S, wstring(L"}")},
      {&P::strNotesIndicator, L"tempCiteNotesMarker", p, Kind::S, wstring(L"NOTE:")},
      {&P::strPrefixMarker, L"tempCitePrefixMarker", p, Kind::S, wstring(L"\\")},
      {&P::strRecNumMarker, L"tempCiteRecNumMarker", p, Kind::S, wstring(L"#")},
      {&P::bUseOtherField, L"tempCiteUseField", p, Kind::B, false},
      {&P::strOtherField, L"tempCiteRecNumField", p, Kind::S, wstring(L"0")},
      {&P::strStylesFolder, L"stylesFolder", p, Kind::S, documentsFolder(L"Styles")},
      {&P::strFiltersFolder, L"FiltersFolder", p, Kind::S, documentsFolder(L"Filters")},
      {&P::strConnectionsFolder, L"ConnectionsFolder", p, Kind::S, documentsFolder(L"Connections")},
      {&P::strLastFilter, L"lastFilter", p, Kind::S, wstring()},
      {&P::strLastConnection, L"lastConnection", p, Kind::S, wstring()},
      {&P::bUseLogFile, L"onlineUseLogFile", p, Kind::B, true},
      {&P::bAutoFindDuplicates, L"prefAutoFindDuplicates", p, Kind::B, false},
      {&P::iPrefsLastSelectedPanel, L"prefLastPanelSelected", p, Kind::I, 0},
      {&P::iLastSelectedLibraryAction, L"prefLibraryActionSelected", p, Kind::I, 0},
      {&P::nDisplayMode, L"GroupDisplayMode", p, Kind::I, 0},
      {&P::bShowEmptyFields, L"showEmptyFields", p, Kind::B, true},
      {&P::bShowNameInRefWindow, L"showNameInRefWindow", p, Kind::B, false},
      {&P::bRemoteClearBeforeRetrieving, L"RemoteClearBeforeRetrieving", p, Kind::B, true},
      {&P::strDefaultLibraryPath, L"DefaultLibraryPath", p, Kind::GS, wstring()},
      {&P::bShowGettingStarted, L"ShowGettingStarted", p, Kind::B, true},
      {&P::bShowGettingStartedK7, L"ShowGettingStartedK7", p, Kind::B, true},
      {&P::bShowGettingStartedK8, L"ShowGettingStartedK8", p, Kind::B, true},
      {&P::bShowGettingStartedK9, L"ShowGettingStartedK9", p, Kind::B, true},
      {&P::nShowGettingStartedVersion, L"ShowGettingStartedVersion", p, Kind::I, 0},
      {&P::nFindFullTextMaxRecords, L"FindFullTextMaxRecords", p, Kind::I, 250},
      {&P::bFindFullTextUseOrvikLinks, L"FindFullTextUseOrvikLinks", p, Kind::GB, true},
      {&P::bFindFullTextUsePubMed, L"FindFullTextUsePubMed", p, Kind::GB, true},
      {&P::bFindFullTextUseDOI, L"FindFullTextUseDOI", p, Kind::GB, true},
      {&P::bFindFullTextUseOpenURL, L"FindFullTextUseOpenURL", p, Kind::GB, true},
      {&P::strFindFullTextAuthenticateUrl, L"FindFullTextAuthenticateUrl", p, Kind::GS, wstring()},
      {&P::strOpenURLPath, L"openURLPath", p, Kind::GS, wstring()},
      {&P::strOpenURLArguments, L"openURLArguments", p, Kind::GS,
       wstring(L"?sid=Refloom:Refloom&aufirst=AUFIRST&aulast=AULAST&issn=ISSN&isbn=ISBN"
               L"&atitle=ATITLE&title=TITLE&volume=VOLUME&issue=ISSUE&date=DATE&spage=SPAGE"
               L"&epage=EPAGE")},
      {&P::bFindFullTextInvokeAfterImport, L"FindFullTextInvokeAfterImport", p, Kind::GB, false},
      {&P::bReadIfOpenInReferenceWindow, L"ReadIfOpenInReferenceWindow", p, Kind::B, true},
      {&P::bReadIfOpenInLibWindowPanes, L"ReadIfOpenInLibWindowPanes", p, Kind::B, false},
      {&P::bReadIfRatingIsChanged, L"ReadIfRatingIsChanged", p, Kind::B, false},
      {&P::bBoldUnreadReferences, L"boldUnreadReferences", p, Kind::B, false},
      {&P::bShowRatingInReferenceViews, L"ShowRatingInReferenceViews", p, Kind::B, false},
      {&P::strSyncUserName, L"SyncUserName", p, Kind::S, wstring()},
      {&P::strSyncPassword, L"SyncPassword", p, Kind::E, wstring()},
      {&P::strSyncLibraryPath, L"SyncLibraryPath", p, Kind::S, wstring()},
      {&P::strSyncLibraryID, L"SyncLibraryID", p, Kind::S, wstring()},
      {&P::nSyncFatalLimitCode, L"SyncFatalLimitCode", p, Kind::I, 0},
      {&P::strSyncLastError, L"SyncLastError", p, Kind::S, wstring()},
      {&P::strSyncLastErrorMessage, L"SyncLastErrorMessage", p, Kind::S, wstring()},
      {&P::bSyncOnOpen, L"SyncOnOpen", p, Kind::B, false},
      {&P::bSyncOnClose, L"SyncOnClose", p, Kind::B, true},
      {&P::bSyncPeriodically, L"SyncPeriodically", p, Kind::B, true},
      {&P::nSyncPeriodicallyInterval, L"SyncPeriodicallyInterval", p, Kind::I, 0},
      {&P::bSyncAutomatically, L"SyncAutomatically", p, Kind::B, true},
      {&P::bEnableSyncLogs, L"EnableSyncLogs", p, Kind::B, false},
      {&P::bSuggestTerms, L"termsSuggestAsYouType", p, Kind::B, true},
      {&P::bUpdateTermsOnImport, L"termsUpdateDuringImportRefs", p, Kind::B, true},
      {&P::bUpdateTermsOnEntry, L"termsUpdateDuringDataEntry", p, Kind::B, true},
      {&P::nPdfAutoRenameOption, L"PdfAutoRenameOption", p, Kind::I, 0},
      {&P::strPdfAutoRenameCustomOption, L"PdfAutoRenameCustomOption", p, Kind::S, wstring()},
      {&P::bPdfAutoImportEnabled, L"PdfAutoImportEnabled", p, Kind::B, false},
      {&P::strPdfAutoImportFolder, L"PdfAutoImportFolder", p, Kind::S, wstring()},
      {&P::strPdfManualRenameFields, L"PdfManualRenameFields", p, Kind::S, wstring()},
      {&P::strUpdateUrl, L"UpdateUrl", p, Kind::GS, wstring()},
      {&P::bCheckForUpdate, L"CheckForUpdate", p, Kind::GB, true},
      {&P::bUserCanApplyUpdates, L"UserCanApplyUpdates", L"", Kind::GB, true},
      {&P::strLinksGatewayBaseUrl, L"onlineBaseURL", p, Kind::S,
       wstring(L"https://links.refloom.example/gateway/links.cgi")},

      {&LR::bIsVisible, L"LibraryWindow.ReferencePanel.IsVisible", p, Kind::B, true},
      {&LR::nAlignment, L"LibraryWindow.ReferencePanel.Location", p, Kind::I, 1},
      {&LR::nActiveTab, L"LibraryWindow.ReferencePanel.ActiveTab", p, Kind::I, 0},
      {&LR::bSplitPanel, L"LibraryWindow.ReferencePanel.IsSplit", p, Kind::B, false},
      {&LR::cxPanel, L"LibraryWindow.ReferencePanel.Width", p, Kind::I, 400},
      {&LR::cyPanel, L"LibraryWindow.ReferencePanel.Height", p, Kind::I, 200},
      {&LR::cxSplitPanelPercent, L"LibraryWindow.ReferencePanel.SplitWidthPercent", p, Kind::I, 50},
      {&LR::cxPanelMaximized, L"LibraryWindow.ReferencePanel.Maximized.Width", p, Kind::I, 400},
      {&LR::cyPanelMaximized, L"LibraryWindow.ReferencePanel.Maximized.Height", p, Kind::I, 200},
      {&LR::cxSplitPanelPercentMaximized,
       L"LibraryWindow.ReferencePanel.Maximized.SplitWidthPercent", p, Kind::I, 50},
      {&LR::cyPreviewHeight, L"LibraryWindow.ReferencePanel.PreviewHeight", p, Kind::I, 480},
      {&LR::cyPreviewHeightMaximized, L"LibraryWindow.ReferencePanel.Maximized.PreviewHeight", p,
       Kind::I, 480},
      {&LR::bPreviewIsCollapsed, L"LibraryWindow.ReferencePanel.PreviewIsCollapsed", p, Kind::B,
       false},
      {&LS::bAdvancedSearch, L"LibraryWindow.SearchPanel.AdvancedSearch", p, Kind::B, false},
      {&LS::bIsVisible, L"LibraryWindow.SearchPanel.IsVisible", p, Kind::B, false},
      {&LS::cyPanel, L"LibraryWindow.SearchPanel.Height", p, Kind::I, 122},
      {&RR::nActiveTab, L"ReferenceWindow::ReferencePanel.ActiveTab", p, Kind::I, 0},
      {&RR::bSplitPanel, L"ReferenceWindow::ReferencePanel.IsSplit", p, Kind::B, false},
      {&RR::cxSplitPanel, L"ReferenceWindow::ReferencePanel.Width", p, Kind::I, 400},
      {&RR::cxSplitPanelMaximized, L"ReferenceWindow::ReferencePanel.Maximized.Width", p, Kind::I,
       400},
      {&F::bSuggestAddin, L"formattingSuggestIndicator", p, Kind::B, true},
      {&F::bOmitAuthorYear, L"formattingOmitIndicator", p, Kind::B, true},
      {&F::bMergeDuplicates, L"formattingMergeIndicator", p, Kind::B, true},
  };
}

std::string utf8Wide(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w)
    s += static_cast<char>(c);  // the keys are ASCII
  return s;
}

const std::type_info& typeOf(Kind k) {
  switch (k) {
    case Kind::S:
      return typeid(CPrefString);
    case Kind::GS:
      return typeid(CGlobalPrefString);
    case Kind::E:
      return typeid(CEncryptedPrefString);
    case Kind::I:
      return typeid(CPrefInt);
    case Kind::B:
      return typeid(CPrefBool);
    case Kind::GB:
      return typeid(CGlobalPrefBool);
  }
  return typeid(void);
}

// What the object reads now, as the stored form would hold it.
Value current(const Row& r) {
  switch (r.kind) {
    case Kind::I:
      return static_cast<int>(*static_cast<CPrefInt*>(r.object));
    case Kind::B:
    case Kind::GB:
      return static_cast<bool>(*static_cast<CPrefBool*>(r.object));
    default: {
      std::wstring w = static_cast<const wchar_t*>(*static_cast<CPrefString*>(r.object));
      return utf8Wide(w);
    }
  }
}

Value defaultOf(const Row& r) {
  if (auto* i = std::get_if<int>(&r.def)) return *i;
  if (auto* b = std::get_if<bool>(&r.def)) return *b;
  return utf8Wide(std::get<std::wstring>(r.def));
}

TEST(PreferenceTable, TheTableIsExactlyTheProgramsPreferencesWithTheirShapes) {
  prefs_test::Sandbox box;
  const auto rows = table();
  ASSERT_EQ(rows.size(), 88u);
  std::set<std::wstring> keys;
  for (const auto& r : rows)
    keys.insert(r.key);
  EXPECT_EQ(keys.size(), rows.size()) << "keys are unique";
  // The program's table is exactly these rows: every preference object it
  // defines is listed above, once, and no two of them share a key.
  const std::vector<const CPreferenceBase*> registered = CPreferenceBase::Registered();
  std::multiset<std::string> realKeys, listedKeys;
  for (const CPreferenceBase* p : registered)
    realKeys.insert(utf8Wide(p->GetSection()) + "/" + utf8Wide(p->GetKey()));
  for (const auto& r : rows)
    listedKeys.insert(utf8Wide(r.section) + "/" + utf8Wide(r.key));
  EXPECT_EQ(realKeys, listedKeys);
  std::set<const CPreferenceBase*> listed;
  for (const auto& r : rows)
    listed.insert(r.object);
  EXPECT_EQ(std::set<const CPreferenceBase*>(registered.begin(), registered.end()), listed);
  EXPECT_EQ(registered.size(), rows.size());

  // Shape: key, section, class and default, the default read without the store.
  for (const auto& r : rows) {
    SCOPED_TRACE(utf8Wide(r.key));
    EXPECT_STREQ(r.object->GetKey(), r.key);
    EXPECT_STREQ(r.object->GetSection(), r.section);
    EXPECT_EQ(typeid(*r.object), typeOf(r.kind));
    switch (r.kind) {
      case Kind::I:
        EXPECT_EQ(static_cast<CPrefInt*>(r.object)->GetDefault(), std::get<int>(r.def));
        break;
      case Kind::B:
      case Kind::GB:
        EXPECT_EQ(static_cast<CPrefBool*>(r.object)->GetDefault(), std::get<bool>(r.def));
        break;
      default:
        EXPECT_EQ(static_cast<CPrefString*>(r.object)->GetDefault(), std::get<std::wstring>(r.def));
    }
  }
  EXPECT_THAT(documentsFolder(L"Styles"), testing::EndsWith(L"/Documents/Refloom/Styles"));
}

TEST(PreferenceTable, EveryPreferenceReadsItsDefaultLazilyAndWritesOnChange) {
  prefs_test::Sandbox box;
  const auto rows = table();
  ASSERT_EQ(rows.size(), 88u);

  // 1. Lazy: values stored after the table was built are what the first use reads.
  for (const auto& r : rows) {
    std::string key = utf8Wide(r.key);
    switch (r.kind) {
      case Kind::I:
        box.store(key, std::get<int>(r.def) + 7);
        break;
      case Kind::B:
      case Kind::GB:
        box.store(key, std::get<bool>(r.def) ? "0" : "1");
        break;
      case Kind::E:
        ASSERT_EQ(box.keychain().addInternetPassword({utf8Wide(r.section), key},
                                                     pf::SecretString("stored secret")),
                  pf::Keychain::kSuccess);
        break;
      default:
        box.store(key, "stored " + key);
    }
  }
  for (const auto& r : rows) {
    std::string key = utf8Wide(r.key);
    SCOPED_TRACE(key);
    switch (r.kind) {
      case Kind::I:
        EXPECT_EQ(current(r), Value(std::get<int>(r.def) + 7));
        break;
      case Kind::B:
      case Kind::GB:
        EXPECT_EQ(current(r), Value(!std::get<bool>(r.def)));
        break;
      case Kind::E:
        EXPECT_EQ(current(r), Value("stored secret"));
        break;
      default:
        EXPECT_EQ(current(r), Value("stored " + key));
    }
  }

  // 2. With nothing stored, reading gives the default and writes nothing.
  fs::remove(box.file());
  ASSERT_EQ(box.keychain().deleteInternetPassword({"Preferences", "SyncPassword"}),
            pf::Keychain::kSuccess);
  for (const auto& r : rows) {
    SCOPED_TRACE(utf8Wide(r.key));
    r.object->Synch();
    EXPECT_EQ(current(r), defaultOf(r));
  }
  EXPECT_FALSE(fs::exists(box.file()));
  EXPECT_EQ(box.keychain().itemCount(), 0u);

  // 3. Assigning another value writes it at once, in its stored form.
  for (const auto& r : rows) {
    std::string key = utf8Wide(r.key);
    SCOPED_TRACE(key);
    switch (r.kind) {
      case Kind::I:
        ASSERT_TRUE(*static_cast<CPrefInt*>(r.object) = std::get<int>(r.def) + 1);
        EXPECT_EQ(box.stored(key), Value(std::get<int>(r.def) + 1));
        break;
      case Kind::B:
      case Kind::GB:
        ASSERT_TRUE(*static_cast<CPrefBool*>(r.object) = !std::get<bool>(r.def));
        EXPECT_EQ(box.stored(key), Value(std::get<bool>(r.def) ? "0" : "1"));
        break;
      case Kind::E:
        ASSERT_TRUE(*static_cast<CPrefString*>(r.object) = L"new secret");
        EXPECT_FALSE(box.stored(key));
        EXPECT_EQ(box.keychain().passwordOf({"Preferences", key})->view(), "new secret");
        break;
      default: {
        std::wstring v = L"new " + std::wstring(r.key);
        ASSERT_TRUE(*static_cast<CPrefString*>(r.object) = v.c_str());
        EXPECT_EQ(box.stored(key), Value("new " + key));
      }
    }
  }
  auto file = pf::PlistCodec::decode(pf::test::readFile(box.file()));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), rows.size() - 1);  // all but the secret

  // 4. Assigning the value it already has writes nothing.
  fs::remove(box.file());
  for (const auto& r : rows) {
    switch (r.kind) {
      case Kind::I: {
        auto& o = *static_cast<CPrefInt*>(r.object);
        ASSERT_TRUE(o = static_cast<int>(o));
        break;
      }
      case Kind::B:
      case Kind::GB: {
        auto& o = *static_cast<CPrefBool*>(r.object);
        ASSERT_TRUE(o = static_cast<bool>(o));
        break;
      }
      default: {
        auto& o = *static_cast<CPrefString*>(r.object);
        std::wstring same = static_cast<const wchar_t*>(o);
        ASSERT_TRUE(o = same.c_str());
      }
    }
  }
  EXPECT_FALSE(fs::exists(box.file()));
  EXPECT_EQ(box.keychain().itemCount(), 1u);

  // 5. Each group's Synch re-reads its own objects, and only those.
  box.store("tempCiteOpenExpr", "<");
  box.store("DefaultLibraryPath", "/elsewhere");
  box.store("LibraryWindow.ReferencePanel.Width", 1);
  box.store("LibraryWindow.ReferencePanel.Maximized.Height", 1);
  box.store("LibraryWindow.SearchPanel.Height", 1);
  box.store("ReferenceWindow::ReferencePanel.Width", 1);
  box.store("ReferenceWindow::ReferencePanel.Maximized.Width", 1);
  box.store("formattingMergeIndicator", "0");
  Preferences::Synch();
  LibraryWindow::ReferencePanel::Synch();
  LibraryWindow::SearchPanel::Synch();
  ReferenceWindow::ReferencePanel::Synch();
  FormattingPrefs::Synch();
  EXPECT_STREQ(static_cast<const wchar_t*>(Preferences::strOpenExpr), L"<");
  EXPECT_STREQ(static_cast<const wchar_t*>(Preferences::strDefaultLibraryPath),
               L"new DefaultLibraryPath");
  EXPECT_EQ(static_cast<int>(LibraryWindow::ReferencePanel::cxPanel), 1);
  EXPECT_EQ(static_cast<int>(LibraryWindow::ReferencePanel::cyPanelMaximized), 201);
  EXPECT_EQ(static_cast<int>(LibraryWindow::SearchPanel::cyPanel), 1);
  EXPECT_EQ(static_cast<int>(ReferenceWindow::ReferencePanel::cxSplitPanel), 1);
  EXPECT_EQ(static_cast<int>(ReferenceWindow::ReferencePanel::cxSplitPanelMaximized), 401);
  EXPECT_FALSE(static_cast<bool>(FormattingPrefs::bMergeDuplicates));
}

// A store put in the place of the one the values were read from (a test's own home, one
// after another in a process) is what every object reads once the values are forgotten, and
// the first store's values come back with it.
TEST(PreferenceTable, ForgottenValuesAreReadFromTheStoreInEffectAtTheirNextUse) {
  prefs_test::Sandbox first;
  CPreferenceBase::ForgetAll();
  const auto rows = table();
  auto other = [](const Row& r) -> Value {
    if (auto* i = std::get_if<int>(&r.def)) return *i + 3;
    if (auto* b = std::get_if<bool>(&r.def)) return !*b;
    return "first " + utf8Wide(r.key);
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(utf8Wide(r.key));
    switch (r.kind) {
      case Kind::I:
        ASSERT_TRUE(*static_cast<CPrefInt*>(r.object) = int(other(r).integerValue()));
        break;
      case Kind::B:
      case Kind::GB:
        ASSERT_TRUE(*static_cast<CPrefBool*>(r.object) = other(r).boolValue());
        break;
      default:
        ASSERT_TRUE(*static_cast<CPrefString*>(r.object) = L"first " + std::wstring(r.key));
    }
  }
  {
    prefs_test::Sandbox second;
    for (const auto& r : rows)
      EXPECT_EQ(current(r), other(r)) << utf8Wide(r.key) << ": read before, kept until forgotten";
    CPreferenceBase::ForgetAll();
    for (const auto& r : rows)
      EXPECT_EQ(current(r), defaultOf(r)) << utf8Wide(r.key);
  }
  CPreferenceBase::ForgetAll();
  for (const auto& r : rows)
    EXPECT_EQ(current(r), other(r)) << utf8Wide(r.key);
  CPreferenceBase::ForgetAll();
}

TEST(PreferenceTable, CitationKeywordsAndContentPath) {
  EXPECT_STREQ(gCitAuthorYearFormatStr, L"@author-year");
  EXPECT_STREQ(gCitHiddenStr, L"@hidden");
  EXPECT_STREQ(gSharedGroupsStr, L"@shared-groups");
  EXPECT_FALSE(Preferences::hasDefaultLibraryPath());
  EXPECT_EQ(Preferences::GetDefaultContentFilePath(L"Styles"),
            CSystemPath(CSystemPath::sys_app_folder).str() + L"/Styles");
}

TEST(PreferenceTable, ValidateCitationSymbols) {
  struct Case {
    const wchar_t *open, *close, *notes, *prefix, *recNum;
    bool ok;
  } cases[] = {
      {L"{", L"}", L"NOTE:", L"\\", L"#", true},
      {L"[", L"[", L"NOTE:", L"\\", L"#", false},        // one bracket as both delimiters
      {L"{a", L"}", L"NOTE:", L"\\", L"#", false},       // a letter in a delimiter
      {L"{", L"}\u00e9", L"NOTE:", L"\\", L"#", false},  // letters of any script
      {L"{", L"}\u0663", L"NOTE:", L"\\", L"#", false},  // decimal digits of any script
      {L"{", L"}", L"NOTE:", L"#", L"#", false},         // prefix and record marker alike
      {L"{", L"}", L"NOTE{", L"\\", L"#", false},        // notes hold a delimiter
      {L"{", L"}", L"N#TE:", L"\\", L"#", false},        // notes hold the record marker
      {L"{", L"}", L"", L"\\", L"#", true},              // empty notes pass
      {L"", L"}", L"NOTE:", L"\\", L"#", false},         // an empty delimiter is "contained"
      {L"{", L"}", L"NOTE:", L"\\", L"", false},
      {L"{ ", L"}", L"NOTE:", L"\\", L"#", false},  // space
      {L"{", L"}", L"NOTE:", L"\\", L"#\t", false},
      {L"{", L"}", L"NOTE,", L"\\", L"#", false},
      {L"{", L"};", L"NOTE:", L"\\", L"#", false},
      {L"@{", L"}", L"NOTE:", L"\\", L"#", false},
      {L"{", L"}", L"NOTE:", L"`", L"#", false},
      {L"{", L"}\x7f", L"NOTE:", L"\\", L"#", false},
      {L"<<", L">>", L"Note:", L"|", L"%", true},
      {L"{", L"}", L"NOTE:1", L"\\", L"#", true},  // digits and letters elsewhere are fine
  };
  for (const auto& c : cases)
    EXPECT_EQ(Preferences::ValidateCitationSymbols(c.open, c.close, c.notes, c.prefix, c.recNum),
              c.ok)
        << testing::PrintToString(std::wstring(c.open)) << " "
        << testing::PrintToString(std::wstring(c.close)) << " "
        << testing::PrintToString(std::wstring(c.notes)) << " "
        << testing::PrintToString(std::wstring(c.prefix)) << " "
        << testing::PrintToString(std::wstring(c.recNum));
}

// Scans every file under root for the secret in the encodings a program might use.
std::vector<std::string> filesHolding(const fs::path& root, const std::wstring& secret) {
  std::string u8;
  std::string u16, u32;
  for (wchar_t c : secret) {
    auto cp = static_cast<char32_t>(c);
    pf::appendUtf8(u8, cp);
    u16 += static_cast<char>(cp & 0xFF);
    u16 += static_cast<char>(cp >> 8);
    for (int i = 0; i < 4; ++i)
      u32 += static_cast<char>((cp >> (8 * i)) & 0xFF);
  }
  std::vector<std::string> hits;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string bytes = pf::test::readFile(e.path());
    for (const auto* needle : {&u8, &u16, &u32})
      if (bytes.find(*needle) != std::string::npos) hits.push_back(e.path().string());
  }
  return hits;
}

TEST(PreferenceTable, SecretsNeverReachPreferenceFilesOrLogs) {
  prefs_test::Sandbox box;
  const std::wstring secret = L"s3cr\u00eat-h0rse";
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();

  CEncryptedPrefString password(L"Preferences", L"SyncPassword", L"");
  CPrefString user(L"Preferences", L"SyncUserName", L"");
  ASSERT_TRUE(user = L"someone@example.org");  // the domain file exists beside the secret
  ASSERT_TRUE(password = secret.c_str());
  password.Synch();
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(password)), secret);
  // A refused write, a failed plain save and a re-read log nothing secret either.
  box.keychain().refuseWrites(pf::Keychain::kAuthFailed);
  EXPECT_THROW(password = (secret + L"2").c_str(), int);
  box.keychain().refuseWrites(std::nullopt);
  box.blockFolder();
  EXPECT_FALSE(user = secret.c_str());

  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find("s3cr"), std::string::npos);
  EXPECT_EQ(err.find("s3cr"), std::string::npos) << err;
  EXPECT_THAT(filesHolding(box.dir().path(), secret), testing::IsEmpty());
  EXPECT_EQ(box.keychain().passwordOf({"Preferences", "SyncPassword"})->view(),
            "s3cr\xC3\xAAt-h0rse");
}

}  // namespace
