// The preferences window's frame: the panel list read from its resource, opening on a
// panel, the marks of changed panels, Save (what it stores, announces and leaves marked),
// Revert Panel, the defaults button, the help topics and the one-character fields.
#include <gtest/gtest.h>

#include <limits>

#include "app/preferences/Window/OZOneCharFieldFormatter.h"
#include "app/preferences/Window/RefloomPreferencesWindow.h"
#include "app/preferences/Window/tests/PreferencesTestSupport.h"
#include "pf/ui/Box.h"
#include "pf/ui/OutlineView.h"

namespace {

using namespace prefstest;
using P = PreferencesController;
using pf::test::Ask;

TEST(PreferencesTree, ATitleShowsUpToItsLastSlashAndNamesThePanelAfterIt) {
  // The middle row has two slashes: the first belongs to the label and the last one parts off the
  // number. A title without a slash is all label and names no panel, which is nullopt and not 0,
  // since 0 is a real panel.
  const struct {
    const char* title;
    const char* label;
    std::optional<int> panel;
  } rows[] = {
      {"Display Fields/1", "Display Fields", 1},
      {"Links/and URLs/15", "Links/and URLs", 15},
      {"No Panel", "No Panel", std::nullopt},
  };
  for (const auto& r : rows) {
    PreferencesTreeItem item(r.title);
    EXPECT_EQ(item.label(), r.label) << r.title;
    EXPECT_EQ(item.panel(), r.panel) << r.title;
  }
}

TEST_F(PreferencesTest, TheListNamesTheSixteenPanelsInTheirOrder) {
  const auto& tree = prefs().prefsArray();
  // The loop below indexes the list up to 15, so a shorter one has to end the test here.
  ASSERT_EQ(tree.size(), 16u);
  for (int panel = 0; panel < 16; ++panel) {
    // The place in the list and the panel's number must agree. The fixture's choose() selects a
    // row by the panel's number, so an item out of place would make it show another panel.
    EXPECT_EQ(tree[static_cast<std::size_t>(panel)]->panel(), panel);
    EXPECT_TRUE(tree[static_cast<std::size_t>(panel)]->children.empty());
  }
  open(0);
  pf::OutlineView& list = *prefs().prefsOutlineView();
  EXPECT_EQ(list.numberOfRows(), 16);
  EXPECT_FALSE(prefs().outlineView_isItemExpandable(list, tree[0].get()));
  EXPECT_FALSE(prefs().outlineView_shouldEditTableColumn_item(tree[0].get()));
  EXPECT_EQ(prefs().outlineView_objectValueForTableColumn_byItem(tree[1].get()).stringValue(),
            "Display Fields");
  // An item of three elements has two children.
  auto parent = pf::make<PreferencesTreeItem>("Group");
  // The sixteen items have no children, so a group is built here to reach the branch that expands
  // one.
  parent->children = {pf::make<PreferencesTreeItem>("A/1"), pf::make<PreferencesTreeItem>("B/2")};
  EXPECT_TRUE(prefs().outlineView_isItemExpandable(list, parent.get()));
  EXPECT_EQ(prefs().outlineView_numberOfChildrenOfItem(list, parent.get()), 2);
}

TEST_F(PreferencesTest, OpeningShowsThePanelAskedForAndTheLibrariesPanelPastTheLast) {
  // The panels run from 0 to 15, so 16 is the first number past the last. The largest int shows
  // that the check holds for a number far out of range.
  for (int asked : {16, 17, std::numeric_limits<int>::max()}) {
    prefs().showPreferences(asked);
    EXPECT_EQ(prefs().currentPanel(), P::kLibrariesPanel) << asked;
  }
  open(0);
  // The panel shown is the one whose view sits in the window's box, so its superview tells more
  // than the number of the current panel.
  EXPECT_EQ(prefs().panelView(0)->superview(), prefs().panelBox());
  EXPECT_TRUE(prefs().window()->isVisible());
  // A row chosen is stored at once: the menu command opens on it next time.
  choose(P::kSyncPanel);
  EXPECT_EQ(prefs().panelView(P::kSyncPanel)->superview(), prefs().panelBox());
  // No Save has been pressed. The panel last chosen is stored by the choice itself, unlike the
  // settings inside the panels.
  Common::Preferences::iPrefsLastSelectedPanel.Synch();
  EXPECT_EQ(static_cast<int>(Common::Preferences::iPrefsLastSelectedPanel), P::kSyncPanel);
  prefs().window()->close();
  // The factory is given no panel number, so it has to take the stored one. The window is closed
  // first so that this is a real opening.
  factory->showPreferences(nullptr);
  EXPECT_EQ(prefs().currentPanel(), P::kSyncPanel);
  // Neither choosing a panel nor opening the window is an edit, so there is nothing to save.
  EXPECT_FALSE(prefs().saveButton()->isEnabled());
}

TEST_F(PreferencesTest, EachPanelNamesItsHelpTopicAndTheWindowItsTitleWithoutOne) {
  const std::pair<int, const char*> topics[] = {{0, "ChangeCase"},
                                                {1, "DisplayFields"},
                                                {2, "DisplayFonts"},
                                                {3, "Duplicates"},
                                                {4, "FindFullText"},
                                                {5, "FolderLocations"},
                                                {6, "Formatting"},
                                                {7, "Libraries"},
                                                {8, "PdfHandling"},
                                                {9, "HIDD_PROPPAGE_READSTATUS"},
                                                {10, "ReferenceTypes"},
                                                {11, "Sorting"},
                                                {12, "HIDD_SYNC_ACTIVATION"},
                                                {13, "TemporaryCitations"},
                                                {14, "TermLists"},
                                                {15, "OpenURL"}};
  open(0);
  auto* window = prefs().preferencesWindow.get();
  ASSERT_TRUE(window);
  for (const auto& [panel, topic] : topics) {
    choose(panel);
    EXPECT_EQ(U(prefs().secretIdentity()), topic);
    // The window passes the question on to its font change target, so the answer has to follow the
    // panel as the controller's own does.
    EXPECT_EQ(U(window->secretIdentity()), topic) << "asked of the window";
  }
  // With no target left to ask, the window falls back to its title.
  window->setFontChangeTarget(nullptr);
  EXPECT_EQ(window->secretIdentity(), window->title());
}

TEST_F(PreferencesTest, AMarkStaysWithItsPanelUntilSaveAndRevertIsOnlyOnTheMarkedOne) {
  open(P::kTempCitesPanel);
  EXPECT_FALSE(prefs().saveButton()->isEnabled());
  type(prefs().notesIndicatorTextField, "NB:");
  EXPECT_TRUE(prefs().isPanelDirty(P::kTempCitesPanel));
  EXPECT_TRUE(prefs().window()->isDocumentEdited());
  choose(P::kDisplayFontsPanel);
  // Save concerns the whole window, so it stays enabled on a panel without changes as long as
  // another one is marked. Revert concerns the panel shown and is disabled there.
  EXPECT_TRUE(prefs().saveButton()->isEnabled());
  EXPECT_FALSE(prefs().revertButton()->isEnabled());
  choose(P::kTempCitesPanel);
  EXPECT_TRUE(prefs().revertButton()->isEnabled());
  EXPECT_EQ(text(prefs().notesIndicatorTextField), "NB:") << "switching keeps the edit";
  save();
  // One panel was marked, so the mask holds its bit alone. Display fonts was shown in between but
  // not changed, and is not in it.
  EXPECT_EQ(posted, (std::vector<std::int64_t>{1 << P::kTempCitesPanel}));
  EXPECT_FALSE(prefs().window()->isDocumentEdited());
  Common::Preferences::strNotesIndicator.Synch();
  EXPECT_EQ(std::wstring(Common::Preferences::strNotesIndicator), L"NB:");
}

// Save takes the marked panels one by one, so a refusal in one does not hold back another. Here
// display fonts is stored and loses its mark, while temporary citations keeps its own.
TEST_F(PreferencesTest, ARefusedPanelStaysMarkedAndIsLeftOutOfTheAnnouncement) {
  open(P::kDisplayFontsPanel);
  click(prefs().libraryDisplayLargeButton);
  choose(P::kTempCitesPanel);
  // Two equal delimiters are refused, because the beginning of a citation could not be told from
  // its end.
  type(prefs().leftDelimiterTextField, "[");
  type(prefs().rightDelimiterTextField, "[");
  agent.expect(Ask::alert().title("Refloom")).click("OK");
  save();
  // The mask names what was stored, not what was marked, so listeners do not reload a panel whose
  // settings did not change.
  EXPECT_EQ(posted, (std::vector<std::int64_t>{1 << P::kDisplayFontsPanel}));
  EXPECT_EQ(stored("prefLibraryDisplayFontSize.v20"), "16");
  EXPECT_TRUE(prefs().isPanelDirty(P::kTempCitesPanel));
  EXPECT_FALSE(prefs().isPanelDirty(P::kDisplayFontsPanel));
  EXPECT_TRUE(prefs().saveButton()->isEnabled());
  // Save with nothing marked still announces, with no panel in it.
  prefs().doRevertPanel(nullptr);
  // The revert cleared the last mark, since the refused panel is the one shown. The mask is
  // therefore 0, but the notice is still sent.
  save();
  EXPECT_EQ(posted, (std::vector<std::int64_t>{0}));
}

TEST_F(PreferencesTest, DefaultsMarkThePanelAndRevertGivesBackWhatIsStored) {
  // The opposite of the default, which is on, so that the defaults and the stored value cannot be
  // mistaken for each other in the checks below.
  store("termsUpdateDuringImportRefs", pf::Value("0"));
  open(P::kTermListsPanel);
  EXPECT_FALSE(on(prefs().updateWhenImportingCheckbox));
  prefs().doSetDefault(nullptr);
  EXPECT_TRUE(on(prefs().updateWhenImportingCheckbox));
  EXPECT_TRUE(prefs().isPanelDirty(P::kTermListsPanel));
  EXPECT_EQ(stored("termsUpdateDuringImportRefs"), "0") << "nothing stored before Save";
  // Revert goes back to the stored "0" and not to the state before some earlier edit, and it takes
  // the mark away with it.
  prefs().doRevertPanel(nullptr);
  EXPECT_FALSE(on(prefs().updateWhenImportingCheckbox));
  EXPECT_FALSE(prefs().isPanelDirty(P::kTermListsPanel));
  EXPECT_FALSE(prefs().saveButton()->isEnabled());
}

TEST_F(PreferencesTest, ReopeningAClosedWindowAsksAboutItsUnsavedEdits) {
  open(P::kReadStatusPanel);
  click(prefs().boldIfUnreadCheck);
  // Opened again on another panel while it is on the screen: the edit is kept.
  open(P::kSyncPanel);
  EXPECT_TRUE(prefs().isPanelDirty(P::kReadStatusPanel));
  EXPECT_TRUE(on(prefs().boldIfUnreadCheck));
  // Closing asks nothing and keeps the edit. The question comes when the window is next opened, so
  // the answer is scripted after this line and before the opening.
  prefs().window()->close();
  agent.expect(Ask::alert().title("Refloom")).click("Don't Save");
  open(P::kReadStatusPanel);
  EXPECT_FALSE(on(prefs().boldIfUnreadCheck)) << "the stored value";
  EXPECT_FALSE(prefs().saveButton()->isEnabled());
  // Saved from the question, the edit is stored and shown.
  click(prefs().boldIfUnreadCheck);
  prefs().window()->close();
  // The same question answered the other way: the edit is stored first, and the panel then loads
  // it as its stored value.
  agent.expect(Ask::alert().title("Refloom")).click("Save");
  open(P::kReadStatusPanel);
  Common::Preferences::bBoldUnreadReferences.Synch();
  EXPECT_TRUE(static_cast<bool>(Common::Preferences::bBoldUnreadReferences));
  EXPECT_TRUE(on(prefs().boldIfUnreadCheck));
}

// These fields hold a word that is still to be added to a list, not a setting. Typing in them
// enables their Add buttons and leaves nothing for Save.
TEST_F(PreferencesTest, TheSortingPanelsNewWordFieldsMarkNothing) {
  open(P::kSortingPanel);
  type(prefs().authorTextField, "Anonymous");
  type(prefs().titleTextField, "Les");
  EXPECT_FALSE(prefs().isPanelDirty(P::kSortingPanel));
  EXPECT_TRUE(prefs().addAuthorButton.get()->isEnabled());
  EXPECT_TRUE(prefs().addTitleButton.get()->isEnabled());
  // A tagged control's action marks nothing either.
  prefs().controlChanged(prefs().authorTextField.get());
  EXPECT_FALSE(prefs().isPanelDirty(P::kSortingPanel));
}

TEST_F(PreferencesTest, AOneCharacterFieldRefusesASecondCharacterWithTheBeep) {
  open(P::kTempCitesPanel);
  // From here on this name hides the fixture's open(), which is why the panel is opened on the
  // line before.
  pf::TextField& open = *prefs().leftDelimiterTextField.get();
  ASSERT_TRUE(dynamic_cast<OZOneCharFieldFormatter*>(open.formatter()));
  // The field comes filled with the stored delimiter and has to be emptied, or the first character
  // typed below would already be the second.
  type(prefs().leftDelimiterTextField, "");
  // The count belongs to the shared application and may not start at 0, so the test compares with
  // the count before the typing.
  const long beeps = pf::Application::shared().beepCount();
  open.userReplaceCharacters(pf::Range{0, 0}, S("<"));
  // The first "<" went into an empty field and was taken. This one would make two characters, so
  // the field keeps its text and the application beeps once.
  open.userReplaceCharacters(pf::Range{1, 0}, S("<"));
  EXPECT_EQ(text(prefs().leftDelimiterTextField), "<");
  EXPECT_EQ(pf::Application::shared().beepCount(), beeps + 1);
  // Replaces the one character with nothing. The limit concerns length alone, so a field can be
  // emptied again.
  open.userReplaceCharacters(pf::Range{0, 1}, S(""));
  EXPECT_EQ(text(prefs().leftDelimiterTextField), "");
  std::string error;
  pf::String replacement;
  OZOneCharFieldFormatter formatter;
  // The formatter is now asked directly, without a field, which lets the test see the message that
  // goes with a refusal.
  EXPECT_FALSE(formatter.isPartialStringValid_newEditingString_errorDescription(
      S("ab"), &replacement, &error));
  EXPECT_EQ(error, "String too long.");
  pf::Value value;
  // The caller may pass no place for an error. One character is accepted, and its value is the
  // text itself.
  EXPECT_TRUE(formatter.getObjectValue_forString_errorDescription(&value, S("x"), nullptr));
  EXPECT_EQ(value.stringValue(), "x");
  // A value that is not text, here the number 3, is shown as empty and not as "3".
  EXPECT_EQ(U(formatter.stringForObjectValue(pf::Value(std::int64_t(3)))), "");
}

}  // namespace
