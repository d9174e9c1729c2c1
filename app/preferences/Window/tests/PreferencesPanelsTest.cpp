// The panels of settings, each loaded from what is stored, shown by its controls, put back to
// its defaults and saved: temporary citations (with their validation), display fonts,
// formatting, term lists, read status, Find Full Text, OpenURL, sync, folder locations,
// PDF handling and libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/preferences/Window/OZDefaultLibraryDataSource.h"
#include "app/preferences/Window/PrefsTableView.h"
#include "app/preferences/Window/tests/PreferencesTestSupport.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/Url.h"
#include "pf/test/TempDir.h"
#include "pf/ui/Document.h"
#include "pf/ui/DocumentController.h"

namespace {

using namespace prefstest;
using P = PreferencesController;
using pf::test::Ask;
namespace Prefs = Common::Preferences;
namespace fs = std::filesystem;

// ---- temporary citations

TEST_F(PreferencesTest, TemporaryCitationSymbolsAreStoredOnlyWhenTheyCanBeToldApart) {
  // Apart from the row with the same delimiter twice, a row changes a single symbol of the first
  // one, so a refusal can be laid to that symbol. The last field says whether Save is to write the
  // symbols or to refuse them with an alert.
  const struct {
    const char *open, *close, *recNum, *prefix, *notes;
    bool stored;
  } rows[] = {
      {"{", "}", "#", "\\", "NOTE:", true},    // the defaults
      {"{", "}", "", "\\", "NOTE:", false},    // an empty record-number marker
      {"{", "}", "#", "", "NOTE:", false},     // an empty prefix marker
      {"", "}", "#", "\\", "NOTE:", false},    // an empty delimiter
      {"{", "}", "#", "\\", "", true},         // an empty notes indicator
      {"[", "[", "#", "\\", "NOTE:", false},   // the same delimiter twice
      {"A", "}", "#", "\\", "NOTE:", false},   // a letter as delimiter
      {"1", "}", "#", "\\", "NOTE:", false},   // a digit as delimiter
      {"{", "}", "1", "\\", "NOTE:", true},    // a digit as record-number marker
      {"{", "}", "#", "\\", "NOTE:#", false},  // the notes indicator holds the marker
      {"{", "}", "#", "\\", "NO TE:", false},  // a space
      {"{", "}", ",", "\\", "NOTE:", false},  {"{", "}", ";", "\\", "NOTE:", false},
      {"{", "}", "@", "\\", "NOTE:", false},  {"{", "}", "`", "\\", "NOTE:", false},
  };
  for (const auto& r : rows) {
    // The rows share one test body, so the trace puts the symbols of the row into a failure's
    // message.
    SCOPED_TRACE(std::string(r.open) + " " + r.close + " " + r.recNum + " " + r.prefix + " " +
                 r.notes);
    // A value that no row types. After Save it tells the two outcomes apart: still "Kept:" means
    // that nothing was written, the row's own text means that it was. It is set before the panel
    // opens, because the panel loads what is stored.
    Prefs::strNotesIndicator = L"Kept:";
    open(P::kTempCitesPanel);
    type(prefs().leftDelimiterTextField, r.open);
    type(prefs().rightDelimiterTextField, r.close);
    type(prefs().recNumMarkerTextField, r.recNum);
    type(prefs().prefixMarkerTextField, r.prefix);
    type(prefs().notesIndicatorTextField, r.notes);
    // The answer is scripted before Save, since the alert comes up while Save runs. A row that is
    // to be stored scripts none.
    if (!r.stored) agent.expect(Ask::alert().title("Refloom")).click("OK");
    save();
    // Checked within the loop, so that an alert that did not come is reported against its own row
    // and not at the end of the test.
    agent.verify();
    Prefs::strNotesIndicator.Synch();
    // Compares two truths, not two texts. For the row with empty notes the preference must have
    // become "", which equals the text typed, so both sides are true. For "NO TE:" it must still
    // be "Kept:", so both are false.
    EXPECT_EQ(std::wstring(Prefs::strNotesIndicator) == Common::WideText(r.notes), r.stored);
    EXPECT_EQ(prefs().isPanelDirty(P::kTempCitesPanel), !r.stored);
    // A refused row leaves the panel marked, and a window closed with a marked panel asks about
    // the edits when it is next opened. Reverting before the close keeps that question out of the
    // next row.
    prefs().doRevertPanel(nullptr);
    prefs().window()->close();
  }
}

// The examples are put together from what the fields hold at the moment, before any Save:
// delimiter, author and year, record-number marker with a number, delimiter. With "#" the typical
// one ends in "#71", and with "%" typed it ends in "%71".
TEST_F(PreferencesTest, TheCitationExamplesFollowTheSymbolsAndTheFieldChosen) {
  open(P::kTempCitesPanel);
  EXPECT_EQ(text(prefs().notesTypicalCite), "{Darwin, 1859 #71}");
  EXPECT_EQ(text(prefs().notesPrefixCite), "{See \\Darwin, 1859 #117}");
  EXPECT_EQ(text(prefs().notesNoteCite), "{NOTE: Compare the two methods.}");
  type(prefs().recNumMarkerTextField, "%");
  EXPECT_EQ(text(prefs().notesTypicalCite), "{Darwin, 1859 %71}");
  EXPECT_TRUE(prefs().isPanelDirty(P::kTempCitesPanel));
  // The list of fields can be used only while a field takes the place of the record number, which
  // the click on the next line chooses.
  EXPECT_FALSE(prefs().fieldPopup.get()->isEnabled());
  click(prefs().useFieldButton);
  EXPECT_TRUE(prefs().fieldPopup.get()->isEnabled());
  prefs().fieldPopup.get()->selectItemAtIndex(2);
  // The item was selected in code, not by a user, so the control's action is called by hand to
  // bring the example up to date.
  prefs().useFieldChanged(prefs().fieldPopup.get());
  // The field's name replaces the marker and the number together: "%71" gives way to "Call
  // Number", although "%" is still in the marker field.
  EXPECT_EQ(text(prefs().notesTypicalCite), "{Darwin, 1859 Call Number}");
  save();
  // What is stored is the number 2 of the item selected above, as text, and not the name that the
  // example shows.
  EXPECT_EQ(stored("tempCiteRecNumField"), "2");
  Prefs::bUseOtherField.Synch();
  EXPECT_TRUE(static_cast<bool>(Prefs::bUseOtherField));
}

// ---- display fonts and formatting

TEST_F(PreferencesTest, AStoredFontSizeOfNoButtonShowsTheDefaultSize) {
  // The first value is the stored text, with nullopt for no stored value, and the second is the
  // point size shown. A size without a button is not rounded to the nearest one: "12.5" gives 14,
  // not 12.
  const std::pair<std::optional<const char*>, double> rows[] = {
      {"15", 14}, {"12.5", 14}, {"0", 14}, {std::nullopt, 14}, {"16", 16}, {"12", 12}};
  for (const auto& [size, shown] : rows) {
    // The row before has left its own size in the store, so the absent case has to remove the key
    // and not merely skip the storing.
    if (size)
      store("prefLibraryDisplayFontSize.v20", pf::Value(*size));
    else
      Refloom::ApplicationUserDefaults().removeObjectForKey("prefLibraryDisplayFontSize.v20");
    open(P::kDisplayFontsPanel);
    ASSERT_TRUE(prefs().displayFont());
    EXPECT_EQ(prefs().displayFont()->pointSize(), shown) << size.value_or("absent");
    // The default button stands for 14 points, so it must be on for the four rows that fall back
    // and off for 16 and 12.
    EXPECT_EQ(on(prefs().libraryDisplayDefaultButton), shown == 14);
    prefs().window()->close();
  }
  store("prefLibraryDisplayFontSize.v20", pf::Value("12.5"));
  open(P::kDisplayFontsPanel);
  // Loading an odd size does not count as an edit, so the panel is marked by hand to have Save
  // write it. The 14 points shown then replace the stored "12.5".
  prefs().setPanelDirty(P::kDisplayFontsPanel);
  save();
  EXPECT_EQ(stored("prefLibraryDisplayFontSize.v20"), "14");
  // A real choice marks the panel by itself, and the font follows at once, before the Save below
  // stores "18".
  click(prefs().libraryDisplayLargestButton);
  EXPECT_TRUE(prefs().isPanelDirty(P::kDisplayFontsPanel));
  EXPECT_EQ(prefs().displayFont()->pointSize(), 18);
  save();
  EXPECT_EQ(stored("prefLibraryDisplayFontSize.v20"), "18");
}

// The stored text is judged by its integer value, so text that is no number counts as zero and
// shows the switch off. A missing value is not a zero and shows it on.
TEST_F(PreferencesTest, AFormattingSwitchIsOffOnlyForAStoredZero) {
  // Three different states are set up, one to a switch: text without a number, a plain zero and no
  // value at all.
  store("formattingSuggestIndicator", pf::Value("abc"));
  store("formattingOmitIndicator", pf::Value("0"));
  Refloom::ApplicationUserDefaults().removeObjectForKey("formattingMergeIndicator");
  open(P::kFormattingPanel);
  EXPECT_FALSE(on(prefs().suggestButton)) << "\"abc\" has the integer value 0";
  EXPECT_FALSE(on(prefs().omitButton));
  EXPECT_TRUE(on(prefs().mergeButton)) << "absent";
  // The switch was loaded as off, so one click turns it on. It is the one switch of the three that
  // the user changes here.
  click(prefs().omitButton);
  save();
  // Save writes all the panel's switches as they are shown, not just the one clicked. "abc"
  // therefore becomes "0", and the absent merge switch becomes "1".
  EXPECT_EQ(stored("formattingSuggestIndicator"), "0");
  EXPECT_EQ(stored("formattingOmitIndicator"), "1");
  EXPECT_EQ(stored("formattingMergeIndicator"), "1");
  EXPECT_TRUE(static_cast<bool>(Common::FormattingPrefs::bOmitAuthorYear));
}

// ---- term lists and read status

TEST_F(PreferencesTest, TermListSwitchesAreOnUntilAZeroIsStored) {
  open(P::kTermListsPanel);
  EXPECT_TRUE(on(prefs().suggestCheckbox));
  EXPECT_TRUE(on(prefs().updateWhenImportingCheckbox));
  EXPECT_TRUE(on(prefs().updateDuringDataEntryCheckbox));
  // No control was touched, so the panel is marked by hand. Saving it turns three switches that
  // were on by default into three stored ones.
  prefs().setPanelDirty(P::kTermListsPanel);
  save();
  for (const char* key :
       {"termsSuggestAsYouType", "termsUpdateDuringImportRefs", "termsUpdateDuringDataEntry"})
    EXPECT_EQ(stored(key), "1") << key;
  // The notice carries a mask with one bit for a panel that was saved, at the position of the
  // panel's number. The helper save() empties the list first, so a single entry here means that
  // this Save announced itself once.
  EXPECT_EQ(posted, (std::vector<std::int64_t>{1 << P::kTermListsPanel}));
  store("termsUpdateDuringImportRefs", pf::Value("0"));
  // The panel reads the store when the window is opened again, so the zero stored above shows only
  // after this close. Nothing is marked by then, so the reopening asks nothing.
  prefs().window()->close();
  open(P::kTermListsPanel);
  EXPECT_FALSE(on(prefs().updateWhenImportingCheckbox));
  EXPECT_TRUE(on(prefs().suggestCheckbox));
}

TEST_F(PreferencesTest, ReadStatusDefaultsAreOffAndItsSaveAnnouncesItsOwnBit) {
  // The opposite of the default, so that putting the defaults back makes a change that can be
  // seen.
  Prefs::bReadIfRatingIsChanged = true;
  open(P::kReadStatusPanel);
  EXPECT_TRUE(on(prefs().readIfRatingIsChanged));
  prefs().doSetDefault(nullptr);
  EXPECT_FALSE(on(prefs().readIfRatingIsChanged));
  EXPECT_TRUE(prefs().isPanelDirty(P::kReadStatusPanel));
  // The preference is read again after the defaults were shown. It must still be true, because the
  // defaults button changes the controls and marks the panel but writes nothing.
  Prefs::bReadIfRatingIsChanged.Synch();
  EXPECT_TRUE(static_cast<bool>(Prefs::bReadIfRatingIsChanged)) << "stored only at Save";
  save();
  // 512 is 1 << 9, the bit of panel 9. The number is written out, so the test would notice if the
  // panel's number moved and other listeners to the mask were misled.
  EXPECT_EQ(posted, (std::vector<std::int64_t>{512}));
  Prefs::bReadIfRatingIsChanged.Synch();
  EXPECT_FALSE(static_cast<bool>(Prefs::bReadIfRatingIsChanged));
}

// ---- Find Full Text

TEST_F(PreferencesTest, AResolverNeverStoredShowsItsDefaultAndLeavesTheOtherSettingsShown) {
  Refloom::ApplicationUserDefaults().removeObjectForKey("openURLPath");
  // The switch and the address below hold values unlike their defaults. If the missing resolver
  // made the whole panel fall back to defaults, the checks after the opening would catch it.
  Prefs::bFindFullTextUseDOI = false;
  Prefs::strFindFullTextAuthenticateUrl = L"https://proxy.campus.example/login";
  open(P::kFindFullTextPanel);
  EXPECT_EQ(text(prefs().openURLPathTextField), "");
  EXPECT_FALSE(on(prefs().useDOIServiceCheck)) << "the stored switch, not the default";
  EXPECT_EQ(text(prefs().authenticateURLTextField), "https://proxy.campus.example/login");
  type(prefs().openURLPathTextField, "https://resolver.campus.example/openurl");
  save();
  EXPECT_EQ(stored("openURLPath"), "https://resolver.campus.example/openurl");
  // The whole panel is saved although only the resolver was typed, so the switch is read again to
  // see that the Save did not turn it back on.
  Prefs::bFindFullTextUseDOI.Synch();
  EXPECT_FALSE(static_cast<bool>(Prefs::bFindFullTextUseDOI));
  // The resolver is looked at in two ways, as the raw stored text above and through its preference
  // here, and both must give the new address.
  Prefs::strOpenURLPath.Synch();
  EXPECT_EQ(std::wstring(Prefs::strOpenURLPath), L"https://resolver.campus.example/openurl");
  // An empty resolver is stored as such and shown empty.
  type(prefs().openURLPathTextField, "");
  save();
  // The helper returns an optional, so this tells an empty text that is stored from a key that was
  // removed, which would give nullopt.
  EXPECT_EQ(stored("openURLPath"), "");
  prefs().window()->close();
  open(P::kFindFullTextPanel);
  EXPECT_EQ(text(prefs().openURLPathTextField), "");
}

// ---- OpenURL

TEST_F(PreferencesTest, ABlankGatewayOrArgumentsStoreNothingAndKeepThePanelMarked) {
  open(P::kOpenURLPanel);
  EXPECT_NE(text(prefs().openURLArguments), "") << "the default arguments are shown";
  EXPECT_EQ(text(prefs().logfilePathTextField), "~/.local/share/Refloom/Connection.log");
  // Spaces alone count as blank. The field is not empty, yet Save refuses it with the alert and
  // leaves the panel marked.
  type(prefs().baseURLTextField, "   ");
  agent.expect(Ask::alert().title("Refloom")).click("OK");
  save();
  agent.verify();
  EXPECT_TRUE(prefs().isPanelDirty(P::kOpenURLPanel));
  // A refused Save is announced all the same. The mask is 0, since no panel was stored.
  EXPECT_EQ(posted, (std::vector<std::int64_t>{0}));
  // The space at the end is deliberate. The address is not blank, so it is accepted, and the check
  // after Save wants the space still there: blanks matter for the refusal but are not trimmed from
  // what is stored.
  type(prefs().baseURLTextField, "https://gateway.example/links ");
  click(prefs().pdfCheck);
  // This click turns the log file off. Its path and the button to choose it are then disabled, but
  // the path is not cleared, and Save below still stores it.
  click(prefs().useLogfileCheck);
  EXPECT_FALSE(prefs().logfilePathTextField.get()->isEnabled());
  EXPECT_FALSE(prefs().selectLogfileButton.get()->isEnabled());
  save();
  Prefs::strLinksGatewayBaseUrl.Synch();
  EXPECT_EQ(std::wstring(Prefs::strLinksGatewayBaseUrl), L"https://gateway.example/links ");
  EXPECT_EQ(stored("pdfCreateRelativeLinks"), "0");
  EXPECT_EQ(stored("onlineLogFile"), "~/.local/share/Refloom/Connection.log");
  Prefs::bUseLogFile.Synch();
  EXPECT_FALSE(static_cast<bool>(Prefs::bUseLogFile));
  // "0" alone shows relative links off; any other text shows them on.
  store("pdfCreateRelativeLinks", pf::Value("yes"));
  prefs().window()->close();
  open(P::kOpenURLPanel);
  EXPECT_TRUE(on(prefs().pdfCheck));
}

TEST_F(PreferencesTest, ChoosingTheLogFileMarksThePanel) {
  open(P::kOpenURLPanel);
  fs::create_directories(home.path() / "logs");
  // The chooser runs inside the click, so its answer has to be scripted before the button is
  // pressed.
  agent.expect(Ask::savePanel()).choose(home.path() / "logs" / "Connection.log");
  click(prefs().selectLogfileButton);
  // A log file inside the home is shown with "~" for the home's path. The content folders and the
  // folder of incoming PDFs, tested further down, are shown with their whole path instead.
  EXPECT_EQ(text(prefs().logfilePathTextField), "~/logs/Connection.log");
  EXPECT_TRUE(prefs().isPanelDirty(P::kOpenURLPanel));
}

// ---- sync

// The application controller as far as the sync panel asks it: the sign-in of message
// BusMsg::kAuthenticate answered as scripted, and the account set-up.
class AccountAnswers : public pf::Object {
 public:
  // Answers 1 for done and 0 for refused. A message of another kind, or a sign-in whose parameters
  // cannot be unpacked, also gets 0, and the latter is not recorded.
  std::int64_t handleControllerMessage(const pf::Value& message) {
    const std::int64_t code = ControllerMessage::Code(message);
    if (code == Controller::AuthenticateMsg::kCode) {
      auto m = Controller::AuthenticateMsg::Unpack(ControllerMessage::Parameters(message));
      if (!m) return 0;
      // Recorded before the answer is given, so the list holds refused attempts as well as
      // accepted ones.
      signedIn.emplace_back(*m->userName, *m->password);
      return accept ? 1 : 0;
    }
    // The set-up writes the account into the preferences and returns only a success. The panel has
    // to read the preferences again to show it, which the end of the test checks.
    if (code == Controller::BusMsg::kSyncActivation) {
      (void)(Prefs::strSyncUserName = L"reader@campus.example");
      (void)(Prefs::strSyncPassword = L"set up");
      return 1;
    }
    return 0;
  }
  // The handler is listed under the name by which controller messages are sent. Without this entry
  // the class would have the method, but a sender going by that name could not find it.
  const pf::MethodTable& methods() const override {
    static const auto t = pf::MethodTable::of<AccountAnswers>(pf::Object::classMethods())
                              .method(ControllerMessage::kHandleControllerMessage,
                                      &AccountAnswers::handleControllerMessage);
    return t;
  }
  std::vector<std::pair<std::wstring, std::wstring>> signedIn;
  // Refuses until the test says otherwise, so the first Save meets a failed sign-in.
  bool accept = false;
};

TEST_F(PreferencesTest, TheAccountIsStoredOnlyWhenTheApplicationSignsInWithIt) {
  auto account = pf::make<AccountAnswers>();
  // The delegate is handed over as a bare pointer, while the test keeps the object alive through
  // its own reference.
  pf::Application::shared().setDelegate(account.get());
  open(P::kSyncPanel);
  EXPECT_TRUE(prefs().fieldOZWebPassword.get()->isSecure());
  type(prefs().fieldOZWebEmailAdress, "reader@campus.example");
  type(prefs().fieldOZWebPassword, "wrong");
  // Automatic sync is on to begin with and this turns it off, so that the refused Save has
  // something to store besides the account.
  click(prefs().buttonSyncAutomatically);
  save();
  // Stops the test here if no sign-in was asked for, since the next line reads the first entry.
  ASSERT_EQ(account->signedIn.size(), 1u);
  EXPECT_EQ(account->signedIn[0].first, L"reader@campus.example");
  EXPECT_TRUE(prefs().isPanelDirty(P::kSyncPanel)) << "refused: still to be saved";
  // The refusal holds back the account and keeps the mark, but it does not undo the panel's other
  // settings: the switch is stored off already.
  Prefs::bSyncAutomatically.Synch();
  EXPECT_FALSE(static_cast<bool>(Prefs::bSyncAutomatically)) << "stored all the same";
  account->accept = true;
  // Nothing is typed again. The mark left by the refusal is enough for the same account to be
  // tried once more, and this time it is accepted.
  save();
  EXPECT_FALSE(prefs().isPanelDirty(P::kSyncPanel));
  EXPECT_EQ(posted, (std::vector<std::int64_t>{1 << P::kSyncPanel}));
  // The set-up fills the fields with the account it stored, marking nothing.
  prefs().window()->close();
  open(P::kSyncPanel);
  click(prefs().buttonRegisterOnline);
  EXPECT_EQ(text(prefs().fieldOZWebEmailAdress), "reader@campus.example");
  EXPECT_EQ(text(prefs().fieldOZWebPassword), "set up");
  // The fields were filled from what is already stored, so there is nothing to save.
  EXPECT_FALSE(prefs().isPanelDirty(P::kSyncPanel));
  // Taken off before the object goes away with the test, so that the shared application is not
  // left pointing to it.
  pf::Application::shared().setDelegate(nullptr);
}

// ---- folder locations

TEST_F(PreferencesTest, TheContentFoldersAreStoredAndTheirManagersToldInOrder) {
  open(P::kFolderLocsPanel);
  // Shows the default folders without storing them, and the revert further down takes them off the
  // screen again.
  prefs().doSetDefault(nullptr);
  EXPECT_EQ(Common::WideText(prefs().styleFolderTextField.get()->stringValue()),
            Prefs::strStylesFolder.GetDefault());
  // The chooser cancelled: nothing changes.
  prefs().doRevertPanel(nullptr);
  agent.expect(Ask::openPanel()).cancel();
  click(prefs().styleFolderButton);
  EXPECT_FALSE(prefs().isPanelDirty(P::kFolderLocsPanel));
  // A folder chosen in the list is the one taken, not the folder the list shows.
  const fs::path chosen = home.path() / "My Styles";
  fs::create_directories(chosen);
  agent.expect(Ask::openPanel()).choose(chosen);
  click(prefs().styleFolderButton);
  EXPECT_EQ(text(prefs().styleFolderTextField), chosen.string());
  EXPECT_TRUE(prefs().isPanelDirty(P::kFolderLocsPanel));
  // Collects one line for a notice, with its name and whether the new folder was already stored
  // when it arrived. The list is declared before the watches, so it outlives the observers that
  // write to it by reference.
  std::vector<std::string> heard;
  std::vector<pf::Ref<pf::NotificationObservation>> watches;
  for (const char* name :
       {"StyleFavoritesChanged", "ConnectionFavoritesChanged", "FilterFavoritesChanged"})
    watches.push_back(pf::NotificationCenter::defaultCenter().observe(
        name, pf::Value(), [&heard, &chosen, name](const pf::Notification&) {
          // Read inside the observer, at the moment of the notice. Read after Save, the folder
          // would be there whatever the order, and a notice sent too early would go unseen.
          Prefs::strStylesFolder.Synch();
          heard.push_back(std::string(name) +
                          (std::wstring(Prefs::strStylesFolder) == Common::WideText(chosen.string())
                               ? " after the store"
                               : " before it"));
        }));
  save();
  // Comparing the whole list checks three things at once: the folder is stored before the first
  // notice, the notices come in this order, and none comes twice.
  EXPECT_EQ(heard, (std::vector<std::string>{"StyleFavoritesChanged after the store",
                                             "ConnectionFavoritesChanged after the store",
                                             "FilterFavoritesChanged after the store"}));
}

// ---- PDF handling

TEST_F(PreferencesTest, RenameOptionsLoadInRangeAndACustomOneNeedsAPattern) {
  // The options run from 0 to 5, so 7 stands for a stored number that matches no button.
  Prefs::nPdfAutoRenameOption = 7;
  open(P::kPdfHandlingPanel);
  EXPECT_EQ(prefs().selectedPDFAutoRenameOption(), 0) << "an option past the last is the first";
  for (long option = 0; option < 6; ++option)
    EXPECT_EQ(P::renameOptionForTag(P::tagForRenameOption(option)), option);
  // The custom option's sheet cancelled with no pattern: the previous option again.
  auto& parts = Refloom::OZApplicationParts::shared();
  // The sheet below captures this by reference, so one function plays both parts: empty, it is the
  // sheet cancelled; filled in later, it is the pattern chosen.
  std::optional<std::wstring> answer;
  parts.runPdfRenameOptionsSheet = [&](pf::Window*, const std::wstring&) { return answer; };
  parts.pdfRenameDisplayText = [](const std::wstring& pattern) { return L"Fields " + pattern; };
  // Tag 1002 is option 2. It is chosen first so that the option to fall back on is neither the 0
  // loaded at the start nor the custom one.
  prefs().pdfOptionsButtonForTag(1002)->performClick();
  prefs().pdfOptionsButtonForTag(1005)->performClick();
  EXPECT_EQ(prefs().selectedPDFAutoRenameOption(), 2);
  EXPECT_EQ(text(prefs().pdfAutoRenameCustomSpec), "");
  answer = L"4 41 ";
  // The same button again, now with a pattern to return: option 5 stays chosen, and the field
  // shows the pattern's display text, not the pattern itself.
  prefs().pdfOptionsButtonForTag(1005)->performClick();
  EXPECT_EQ(prefs().selectedPDFAutoRenameOption(), 5);
  EXPECT_EQ(text(prefs().pdfAutoRenameCustomSpec), "Fields 4 41 ");
  save();
  Prefs::nPdfAutoRenameOption.Synch();
  EXPECT_EQ(static_cast<int>(Prefs::nPdfAutoRenameOption), 5);
  // The raw pattern "4 41 " is stored, its last space included, and not the "Fields 4 41 " that
  // the panel shows.
  Prefs::strPdfAutoRenameCustomOption.Synch();
  EXPECT_EQ(std::wstring(Prefs::strPdfAutoRenameCustomOption), L"4 41 ");
  // The parts are shared by the whole program, and the sheet's function refers to a variable of
  // this test. Both functions are removed before that variable is gone.
  parts.runPdfRenameOptionsSheet = nullptr;
  parts.pdfRenameDisplayText = nullptr;
}

// The switch may stay on only with a folder to watch. Turning it on without one opens the chooser,
// and the answer decides the switch: cancelled it goes off again, with a folder chosen it stays
// on.
TEST_F(PreferencesTest, TurningTheImportOnWithoutAFolderAsksForOne) {
  open(P::kPdfHandlingPanel);
  agent.expect(Ask::openPanel()).cancel();
  click(prefs().pdfAutoImportEnable);
  EXPECT_FALSE(on(prefs().pdfAutoImportEnable)) << "no folder: off again";
  const fs::path watched = home.path() / "Incoming PDFs";
  fs::create_directories(watched);
  agent.expect(Ask::openPanel()).choose(watched);
  click(prefs().pdfAutoImportEnable);
  EXPECT_TRUE(on(prefs().pdfAutoImportEnable));
  EXPECT_EQ(text(prefs().pdfAutoImportPath), watched.string());
  // With a valid folder shown, turning it on asks nothing.
  click(prefs().pdfAutoImportEnable);
  // The click before turned the import off and left the folder in its field. This one finds that
  // folder, so no answer is scripted for a chooser.
  click(prefs().pdfAutoImportEnable);
  EXPECT_TRUE(on(prefs().pdfAutoImportEnable));
  save();
  Prefs::bPdfAutoImportEnabled.Synch();
  EXPECT_TRUE(static_cast<bool>(Prefs::bPdfAutoImportEnabled));
}

// ---- libraries

TEST_F(PreferencesTest, TheLibrariesToOpenListTheOpenOnesOnceEach) {
  // Removed so that the opening finds no value. The panel then writes "1" itself, a store that
  // does not wait for Save.
  Refloom::ApplicationUserDefaults().removeObjectForKey("SupportSpotlightPref");
  open(P::kLibrariesPanel);
  EXPECT_EQ(stored("SupportSpotlightPref"), "1") << "stored at the first load";
  // With no library open, rows can be selected and nothing can be added.
  EXPECT_FALSE(prefs().addOpenLibraries.get()->isEnabled());
  auto first = pf::make<pf::Document>();
  first->setFileURL(pf::Url::fromFilePath((home.path() / "Thesis.ozk").string(), false));
  auto second = pf::make<pf::Document>();
  second->setFileURL(pf::Url::fromFilePath((home.path() / "Reading.ozk").string(), false));
  // A document without a file. It is open like the other two but has no place to be opened from
  // later, so the list must come to 2 and not 3.
  auto unsaved = pf::make<pf::Document>();
  for (const auto& d : {first, second, unsaved})
    pf::DocumentController::shared().addDocument(d);
  // With action 1 the list of libraries can be edited. It is set while the window is about to be
  // opened again, because the panel loads the action and looks for open libraries at that time.
  Prefs::iLastSelectedLibraryAction = 1;
  prefs().window()->close();
  open(P::kLibrariesPanel);
  ASSERT_TRUE(prefs().addOpenLibraries.get()->isEnabled());
  click(prefs().addOpenLibraries);
  EXPECT_TRUE(prefs().isPanelDirty(P::kLibrariesPanel));
  EXPECT_EQ(prefs().defaultLibraryDataSource()->arrayOfLibraries().size(), 2u);
  // The list goes back to what is stored. Adding twice from there shows that a library already
  // listed is not added a second time.
  prefs().doRevertPanel(nullptr);
  click(prefs().addOpenLibraries);
  click(prefs().addOpenLibraries);
  EXPECT_EQ(prefs().defaultLibraryDataSource()->arrayOfLibraries().size(), 2u) << "each once";
  save();
  // Makes sure that the list was stored before the next line looks into it.
  ASSERT_TRUE(Refloom::ApplicationUserDefaults().stringArrayForKey("DefaultLibraries"));
  EXPECT_EQ(Refloom::ApplicationUserDefaults().stringArrayForKey("DefaultLibraries")->size(), 2u);
  // Another action: rows cannot be selected, so none can be removed.
  prefs().librariesToOpenAction.get()->selectItemAtIndex(0);
  // Choosing the item in code does not run the action, so it is called here. It is what makes the
  // table refuse the selection tried next.
  prefs().onChangeLibraryAction(nullptr);
  prefs().librariesToOpenTable.get()->selectRowIndexes_byExtendingSelection({0}, false);
  EXPECT_EQ(prefs().librariesToOpenTable.get()->numberOfSelectedRows(), 0);
  EXPECT_FALSE(prefs().deleteSelectedLibraryButton.get()->isEnabled());
  // Defaults empty the list on the screen only.
  prefs().doSetDefault(nullptr);
  EXPECT_TRUE(prefs().defaultLibraryDataSource()->arrayOfLibraries().empty());
  // The stored list still has its two libraries, because the defaults reach the store only through
  // a Save, and none follows.
  EXPECT_EQ(Refloom::ApplicationUserDefaults().stringArrayForKey("DefaultLibraries")->size(), 2u);
  // The document controller is shared, so documents left in it would count as open libraries in
  // later tests.
  for (const auto& d : {first, second, unsaved})
    pf::DocumentController::shared().removeDocument(d.get());
}

}  // namespace
