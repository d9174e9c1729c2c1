// The reference types panel over the engine's table (the default type, the editor, import
// and export) and the reference type editor itself (one type at a time beside the generic
// one, apply to all, back to the defaults, OK and Cancel).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "HVServices/RefTypeIds.h"
#include "app/core/Services/RefTypesMap.h"
#include "app/preferences/Window/LeftColumnRefTypeTableSource.h"
#include "app/preferences/Window/MainRefTypeTableSource.h"
#include "app/preferences/Window/RefTypeEditorController.h"
#include "app/preferences/Window/tests/PreferencesTestSupport.h"
#include "foundation/Common/TextRule.h"
#include "pf/test/Command.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/TextView.h"

namespace {

using namespace prefstest;
using P = PreferencesController;
using pf::test::Ask;
namespace fs = std::filesystem;
constexpr HVServices::ReferenceTypeID kGeneric = HVServices::RefTypes::kGeneric;
constexpr HVServices::ReferenceTypeID kBook = HVServices::RefTypes::kBook;

Refloom::RefTypesMap StoredTable() {
  Refloom::RefTypesMap map;
  Refloom::RefTypeFieldList fields;
  Refloom::LoadRefTypesMap(map, fields);
  return map;
}

class RefTypesTest : public PreferencesTest {
 protected:
  RefTypeEditorController& editor() {
    auto* e = dynamic_cast<RefTypeEditorController*>(
        pf::Application::shared().modalWindow()->windowController());
    EXPECT_TRUE(e);
    return *e;
  }
  // The type chosen in the editor's popup, as the user chooses it.
  void showType(RefTypeEditorController& e, HVServices::ReferenceTypeID type) {
    pf::PopUpButton& popup = *e.refTypePopup.get();
    const long at = popup.indexOfItemWithRepresentedObject(pf::Value(std::int64_t(type)));
    ASSERT_GE(at, 0);
    popup.chooseItemAtIndex(at);
  }
  // A row of the shown type edited as a user types into it.
  void editRow(RefTypeEditorController& e, long row, const std::string& text) {
    PrefsTableView& table = *e.mainView.get();
    table.selectRowIndexes_byExtendingSelection({row}, false);
    const pf::Rect cell = table.frameOfCellAtColumn_row(0, row);
    pf::Event click;
    click.type = pf::EventType::LeftMouseDown;
    const pf::Point at =
        table.convertPointTo(pf::Point{cell.minX() + 4, cell.minY() + cell.height() / 2}, nullptr);
    click.x = at.x;
    click.y = at.y;
    click.clickCount = 1;
    table.mouseDown(click);
    ASSERT_TRUE(table.currentEditor()) << row;
    table.currentEditor()->selectAll(nullptr);
    table.currentEditor()->insertText(S(text));
  }
};

TEST_F(RefTypesTest, AnUnsetDefaultShowsTheDefaultTypeAndLeavesTheStoredTable) {
  Refloom::RefTypesMap edited = StoredTable();
  edited[kBook].name = L"Monograph";
  Refloom::SaveRefTypesMap(edited, std::nullopt);
  Refloom::ApplicationUserDefaults().removeObjectForKey("DefRefType");
  open(P::kReferenceTypesPanel);
  pf::MenuItem* selected = prefs().refTypesPopUp.get()->selectedItem();
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->representedObject().integerValue(), P::kDefaultRefType);
  EXPECT_FALSE(prefs().isPanelDirty(P::kReferenceTypesPanel));
  EXPECT_EQ(prefs().refTypesMap().at(kBook).name, L"Monograph") << "the stored table";
  // Another panel saved leaves the user's names as they are.
  choose(P::kReadStatusPanel);
  click(prefs().boldIfUnreadCheck);
  save();
  EXPECT_EQ(StoredTable().at(kBook).name, L"Monograph");
}

TEST_F(RefTypesTest, TheEditorsOKMarksThePanelRevertGoesBackAndExportWritesWhatIsShown) {
  open(P::kReferenceTypesPanel);
  agent.expect(Ask::modalWindow(RefTypeEditorController::kNibName))
      .during([&] {
        RefTypeEditorController& e = editor();
        showType(e, kBook);
        editRow(e, 0, "Monograph");
      })
      .click("OK");
  prefs().showRefEditor(nullptr);
  agent.verify();
  EXPECT_TRUE(prefs().isPanelDirty(P::kReferenceTypesPanel));
  EXPECT_EQ(prefs().refTypesMap().at(kBook).name, L"Monograph");
  EXPECT_NE(StoredTable().at(kBook).name, L"Monograph") << "stored only at Save";

  // Exported before Save, the file holds the names shown; the engine's table is unchanged.
  const fs::path file = home.path() / "Types.xml";
  agent.expect(Ask::savePanel()).choose(file);
  prefs().onBnClickedExport(nullptr);
  std::ifstream in(file);
  std::stringstream xml;
  xml << in.rdbuf();
  EXPECT_NE(xml.str().find("Monograph"), std::string::npos);
  EXPECT_EQ(pf::test::runCommand("xmllint --noout " + pf::test::shellQuoted(file.string())).status,
            0);
  EXPECT_NE(StoredTable().at(kBook).name, L"Monograph");

  // Revert shows the stored table again.
  prefs().doRevertPanel(nullptr);
  EXPECT_NE(prefs().refTypesMap().at(kBook).name, L"Monograph");
  EXPECT_FALSE(prefs().isPanelDirty(P::kReferenceTypesPanel));

  // Imported, the file's table is the working copy until Save stores it.
  agent.expect(Ask::openPanel()).choose(file);
  prefs().onBnClickedImport(nullptr);
  EXPECT_TRUE(prefs().isPanelDirty(P::kReferenceTypesPanel));
  EXPECT_EQ(prefs().refTypesMap().at(kBook).name, L"Monograph");
  EXPECT_NE(StoredTable().at(kBook).name, L"Monograph");
  save();
  EXPECT_EQ(StoredTable().at(kBook).name, L"Monograph");
  EXPECT_EQ(posted, (std::vector<std::int64_t>{1 << P::kReferenceTypesPanel}));
}

TEST_F(RefTypesTest, TheEditorShowsEachTypeBesideTheGenericOneAndNeverEditsTheGenericOne) {
  open(P::kReferenceTypesPanel);
  const Refloom::RefTypesMap before = prefs().refTypesMap();
  agent.expect(Ask::modalWindow(RefTypeEditorController::kNibName))
      .during([&] {
        RefTypeEditorController& e = editor();
        pf::PopUpButton& popup = *e.refTypePopup.get();
        EXPECT_LT(popup.indexOfItemWithRepresentedObject(pf::Value(std::int64_t(kGeneric))), 0);
        LeftColumnRefTypeTableSource& generic = *e.leftTableDataSource.get();
        MainRefTypeTableSource& shown = *e.mainTableDataSource.get();
        ASSERT_EQ(generic.fieldNames().size(), shown.fieldNames().size());
        EXPECT_EQ(e.mainView.get()->numberOfRows(), e.leftView.get()->numberOfRows());
        EXPECT_FALSE(e.leftView.get()->isRowSelected(0));
        e.leftView.get()->selectRowIndexes_byExtendingSelection({1}, false);
        EXPECT_EQ(e.leftView.get()->numberOfSelectedRows(), 0) << "the generic column";
        // The type's name row enables the defaults but never apply to all.
        showType(e, kBook);
        editRow(e, 0, "Monograph");
        EXPECT_TRUE(e.m_RefloomDefaultsButton.get()->isEnabled());
        EXPECT_FALSE(e.m_ApplyToAllButton.get()->isEnabled());
        // The last field's name applied to every type but the generic one.
        const long last = e.mainView.get()->numberOfRows() - 1;
        editRow(e, last, "Shelf mark");
        EXPECT_TRUE(e.m_ApplyToAllButton.get()->isEnabled());
        e.onApplyToAllRefsButton(nullptr);
        EXPECT_FALSE(e.m_ApplyToAllButton.get()->isEnabled());
        const HVServices::FieldID field = e.fieldIDList().back();
        for (const auto& [type, entry] : e.refTypesMap())
          if (type == kGeneric)
            EXPECT_NE(entry.fieldNames.at(field), L"Shelf mark");
          else
            EXPECT_EQ(entry.fieldNames.at(field), L"Shelf mark") << type;
        // Switching types keeps the edits of the type left.
        showType(e, HVServices::RefTypes::kBookSection);
        EXPECT_EQ(e.refTypesMap().at(kBook).name, L"Monograph");
        // An emptied name becomes the engine's own name, hidden.
        showType(e, kBook);
        editRow(e, 0, "");
        showType(e, HVServices::RefTypes::kBookSection);
        EXPECT_EQ(e.refTypesMap().at(kBook).name.substr(0, 1), L".");
        // Back to the defaults: the type's own name, the buttons off, the generic one listed.
        showType(e, kBook);
        e.onRefloomDefaultsButton(nullptr);
        EXPECT_FALSE(e.m_RefloomDefaultsButton.get()->isEnabled());
        EXPECT_EQ(e.refTypesMap().at(kBook).name, before.at(kBook).name);
        EXPECT_GE(popup.indexOfItemWithRepresentedObject(pf::Value(std::int64_t(kGeneric))), 0);
      })
      .click("Cancel");
  prefs().showRefEditor(nullptr);
  EXPECT_EQ(prefs().refTypesMap(), before) << "Cancel keeps the panel's copy";
  EXPECT_FALSE(prefs().isPanelDirty(P::kReferenceTypesPanel));
}

TEST_F(RefTypesTest, ATypeWithoutAFieldShowsAnEmptyRowAndTheNameRowIsBold) {
  Refloom::RefTypesMap map = StoredTable();
  Refloom::RefTypeFieldList fields;
  Refloom::LoadRefTypesMap(map, fields);
  map[kBook].fieldNames.erase(fields.front());
  map[kGeneric].fieldNames.erase(fields.back());
  MainRefTypeTableSource shown;
  shown.initDataSource_withFieldIDs(&map, fields);
  shown.updateDataSource(kBook);
  EXPECT_EQ(U(shown.dataForRow(1)), "");
  shown.save();
  EXPECT_EQ(map.at(kBook).fieldNames.at(fields.front()), L"");
  LeftColumnRefTypeTableSource generic;
  generic.initDataSource_withFieldIDs(&map, fields);
  EXPECT_EQ(U(generic.fieldNames().back()), "");
  EXPECT_TRUE(RefTypeEditorController::tableView_willDisplayCell_forTableColumn_row(0)->isBold());
  EXPECT_FALSE(RefTypeEditorController::tableView_willDisplayCell_forTableColumn_row(1)->isBold());
}

}  // namespace
