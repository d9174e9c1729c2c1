// The rating row of a reference's fields over a real library: the stars it shows for the
// field's text, its place under the title, and where a click goes: straight into the library
// for a reference it holds, a changed mark for a new one or in a window that saves nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Application/OZLibraryDocumentProtocol.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/references/Window/Document/OZReferenceWindow.h"
#include "app/references/Window/Document/OZReferenceWindowLibrary.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Fields/OZRefRatingCell.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "foundation/Common/Preferences.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Window.h"

namespace {

using HVServices::Fields;
using Ovalith::CBasePtr;

// The library as a rating click reaches it: what the grid's write path is asked to write,
// and to which records.
class RatedLibrary : public pf::Document,
                     public Refloom::OZLibraryDocumentProtocol,
                     public OZReferenceWindowLibrary {
 public:
  // One request to the write path. The defaulted comparison lets a test check keys, field and
  // value of all requests in a single expectation, so an extra or missing write fails too.
  struct Write {
    std::vector<std::string> records;
    std::int32_t field;
    std::string value;
    bool operator==(const Write&) const = default;
  };
  // The database goes into a list of its own because dbList() has to hand one out. The checks are
  // EXPECT because a fatal gtest assertion returns from its function and cannot be used in a
  // constructor.
  explicit RatedLibrary(CBasePtr<HVServices::IDatabase> db) : m_db(std::move(db)) {
    EXPECT_EQ(GetDatabaseService()->CreateDatabaseList(m_list.Out()), 0);
    EXPECT_EQ(m_list->AddDatabase(m_db.get()), 0);
  }
  bool canCloseLibraryDocument() override { return true; }
  CBasePtr<HVServices::IDatabase> getDatabase() override { return m_db; }
  HVServices::IDatabaseList* dbList() const override { return m_list.get(); }
  bool IsReadOnly() const override { return false; }
  bool recordInTrash(const char*) override { return false; }
  // Null until open() has put the library's records into shown.
  CBasePtr<HVServices::IRecordList> currentRecordList() override { return shown; }
  void reloadData() override {}
  void selectRefID_byExtendingSelection(const char*, bool) override {}
  void notifyRecordsAdded(HVServices::IRecordList*) override {}
  // Only notes the request and leaves the database as it was, so stars seen after a click come
  // from the cell and not from a stored value read back. The keys are read out at once, in list
  // order, so no hold on the caller's list is needed. The value must not be null, since a
  // std::string is built from it.
  void recordsChangedInGrid_field_value(HVServices::IRecordList* records, std::int32_t field,
                                        const char* value) override {
    Write w{{}, field, value};
    for (std::int64_t i = 0; i < records->GetCount(); ++i) {
      CBasePtr<HVServices::IString> key;
      // A key that cannot be read is left out, which shows up as a shorter record list in the
      // comparison.
      if (records->GetRecordKey(i, key.Out()) == 0 && key) w.records.emplace_back(key->c_str());
    }
    writes.push_back(std::move(w));
  }
  void UpdateQuickEdit(bool) override {}

  CBasePtr<HVServices::IRecordList> shown;
  std::vector<Write> writes;

 private:
  CBasePtr<HVServices::IDatabase> m_db;
  CBasePtr<HVServices::IDatabaseList> m_list;
};

// A window that shows references of its own and saves ratings itself.
class SavingWindow : public pf::Window, public OZRatingSaveTarget {
 public:
  // The value is on the field's scale of 20 a star, so five stars arrive as 100. The answer true
  // means saved and false means refused; a test changes it between clicks.
  std::optional<bool> saveRatingNow(OZRatingItemView&, int value) override {
    saved.push_back(value);
    return answer;
  }
  std::vector<int> saved;
  std::optional<bool> answer = true;
};

// A left click x points from the left edge of the stars.
void clickAt(OZRatingItemView& view, double x) {
  pf::Event e;
  e.type = pf::EventType::LeftMouseDown;
  e.clickCount = 1;
  // The event carries window coordinates, so the point is converted out of the view first. Each
  // star is 16 points wide: x = 15.9 lights one star, x = 50 four, and x = 200, past the last
  // star, all five.
  const pf::Point p = view.convertPointTo(pf::Point{x, 8}, nullptr);
  e.x = p.x;
  e.y = p.y;
  view.mouseDown(e);
}

class RatingCellTest : public ::testing::Test {
 protected:
  // The engine has to be loaded before a library can be created, and the rating preference has to
  // be on before a window builds its rows, or there is no rating cell to find. A fatal failure
  // here skips the test body but still runs TearDown.
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    ReferenceWindowController::registerNibs(pf::NibRegistry::shared());
    ASSERT_TRUE(apptest::CreateLibrary(home.path() / "Rated.ozk", db));
    Common::Preferences::bShowRatingInReferenceViews = true;
    // Opening a reference writes nothing else into the library.
    Common::Preferences::bReadIfOpenInReferenceWindow = false;
    library = pf::make<RatedLibrary>(db);
  }
  // The preference is shared by the whole process, so it is switched off again for later tests.
  // The controller goes before the library document it was given as a plain pointer, and the
  // database is closed last.
  void TearDown() override {
    Common::Preferences::bShowRatingInReferenceViews = false;
    controller = nullptr;
    library = nullptr;
    // The pointer is null when SetUp stopped before the library was created.
    if (db) (void)db->Close();
  }
  // Returns the new record's key, the same text the library later reports for it in a write.
  std::string add(const wchar_t* title, const wchar_t* rating) {
    OZRecord r;
    r.SetReferenceType(17);
    CStyledString s;
    s.text = title;
    r.SetField(Fields::kTitle, s);
    s.text = rating;
    r.SetField(Fields::kRating, s);
    return StoreXML(db.get(), nullptr, r, false);
  }
  // The window of the first reference, or of a new one.
  OZRefRatingCell* open(bool existing) {
    // An existing reference is opened with the list's real count, index 0 and its key; a new one
    // with -1 for both numbers and a null key. The result is null when the window has no field
    // table or the row's cell is not a rating cell, so callers check it before use.
    controller = pf::make<ReferenceWindowController>();
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(db->GetAllRecords(list.Out()), 0);
    // The library must show the same list the window is opened on.
    library->shown = list;
    controller->setParentLibraryDocument_recordCount_database_recList(
        library.get(), existing ? list->GetCount() : -1, db, list);
    CBasePtr<HVServices::IString> id;
    if (existing) {
      EXPECT_EQ(list->GetRecordKey(0, id.Out()), 0);
    }
    EXPECT_TRUE(controller->setRecordInfo_itsID(existing ? 0 : -1, id));
    OZRefItemTable* table = controller->masterView();
    if (!table) return nullptr;
    return dynamic_cast<OZRefRatingCell*>(table->cellAt(table->RowIDforFieldID(Fields::kRating)));
  }
  // Members are destroyed in reverse order, so the home folder that holds the library file
  // outlives the database and everything opened over it.
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  CBasePtr<HVServices::IDatabase> db;
  pf::Ref<RatedLibrary> library;
  pf::Ref<ReferenceWindowController> controller;
};

TEST_F(RatingCellTest, TheRowShowsTheFieldsStarsUnderItsTitleAndGivesBackTheScale) {
  // The cell stands alone here, without a table or window, so only its own conversion and layout
  // are tested.
  auto cell = TitledTextView::create<OZRefRatingCell>(pf::Rect(0, 0, 300, 40));
  cell->setTitle(pf::String(u"Rating"));
  ASSERT_NE(cell->ratingView(), nullptr);
  EXPECT_EQ(cell->contentsView(), cell->ratingView());
  EXPECT_EQ(cell->ratingView()->frame().height(), OZRefRatingCell::kRatingHeight);
  struct Case {
    const char16_t* text;
    int stars;
    const char* back;
  };
  // A started step of 20 counts as a whole star: 50 / 20 = 2.5 gives three. The text still comes
  // back as 50, not rounded to 60. Values outside 0 to 100, words and empty text all give no stars
  // and come back as 0.
  for (const Case& c : {Case{u"50", 3, "50"}, Case{u"100", 5, "100"}, Case{u"101", 0, "0"},
                        Case{u"-20", 0, "0"}, Case{u"abc", 0, "0"}, Case{u"", 0, "0"}}) {
    cell->setAttributedContents(pf::AttributedString(pf::String(c.text)));
    EXPECT_EQ(cell->ratingView()->stars(), c.stars) << c.back;
    ASSERT_NE(cell->getAttributedContents(), nullptr);
    EXPECT_EQ(cell->getAttributedContents()->string().displayUtf8(), c.back);
  }
  // Contents set by code do not count as a user's change.
  EXPECT_FALSE(cell->changed());

  cell->adjustContentsFrame();
  const pf::Point inset = cell->inset();
  // The inset counts twice, above and below the stars, while their origin below includes it once.
  EXPECT_EQ(cell->frame().height(), cell->titleHeight() + TitledTextView::kTitleGap +
                                        OZRefRatingCell::kRatingHeight + 2 * inset.y);
  EXPECT_EQ(cell->ratingView()->frame().origin.x, inset.x);
  EXPECT_EQ(cell->ratingView()->frame().origin.y,
            cell->titleHeight() + TitledTextView::kTitleGap + inset.y);

  // The cell has to pass the flag on, because the star view is what receives the clicks.
  cell->setReadOnly(true);
  EXPECT_TRUE(cell->ratingView()->getReadOnly());
}

TEST_F(RatingCellTest, AClickOnAReferenceTheLibraryHoldsGoesStraightIntoTheLibrary) {
  const std::string id = add(L"Dunes", L"60");
  OZRefRatingCell* cell = open(true);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->ratingView()->stars(), 3);
  clickAt(*cell->ratingView(), 16 * 3 + 2);  // on the fourth star
  using W = RatedLibrary::Write;
  // Exactly one write for one click, to the record that was added: 4 stars * 20 = 80.
  EXPECT_EQ(library->writes, (std::vector<W>{W{{id}, Fields::kRating, "80"}}));
  EXPECT_EQ(cell->ratingView()->stars(), 4);
  // The value has already gone to the library, so neither the row nor the window may be left
  // marked as edited.
  EXPECT_FALSE(cell->changed());
  EXPECT_FALSE(controller->referenceWindow()->isDocumentEdited());
  // A click on the highest lit star takes it away.
  clickAt(*cell->ratingView(), 16 * 3 + 2);
  ASSERT_EQ(library->writes.size(), 2u);
  // Four stars are lit from the first click, so the same spot now leaves three: 3 * 20 = 60.
  EXPECT_EQ(library->writes[1].value, "60");
  EXPECT_EQ(cell->getAttributedContents()->string().displayUtf8(), "60");
}

TEST_F(RatingCellTest, AClickOnANewReferenceOnlyMarksTheRowChanged) {
  // The older record makes the library non-empty, so a click that wrongly wrote to an existing
  // reference would have one to write to.
  add(L"Older", L"0");
  OZRefRatingCell* cell = open(false);
  ASSERT_NE(cell, nullptr);
  // Just short of the border at 16 points, so still the first star.
  clickAt(*cell->ratingView(), 15.9);
  EXPECT_TRUE(library->writes.empty());
  EXPECT_EQ(cell->ratingView()->stars(), 1);
  EXPECT_TRUE(cell->changed());
  EXPECT_EQ(cell->getAttributedContents()->string().displayUtf8(), "20");
}

TEST_F(RatingCellTest, OtherWindowsDecideOrLeaveTheRowMarkedChanged) {
  auto cell = TitledTextView::create<OZRefRatingCell>(pf::Rect(0, 0, 300, 40));
  cell->setAttributedContents(pf::AttributedString(pf::String(u"40")));

  // A window that saves ratings itself: saved, unchanged; refused, the stars stay.
  auto saving = pf::make<SavingWindow>();
  saving->contentView()->addSubview(cell);
  // The stars end at 5 * 16 = 80 points; a click beyond them counts as the fifth.
  clickAt(*cell->ratingView(), 200);
  EXPECT_EQ(saving->saved, std::vector<int>{100});
  EXPECT_EQ(cell->ratingView()->stars(), 5);
  EXPECT_FALSE(cell->changed());
  saving->answer = false;
  // This click asks for one star, so five stars afterwards show that the refusal was respected.
  clickAt(*cell->ratingView(), 1);
  EXPECT_EQ(cell->ratingView()->stars(), 5);
  EXPECT_FALSE(cell->changed());

  // Any other window: the row is marked changed, and so is the window's document.
  auto plain = pf::make<pf::Window>();
  plain->contentView()->addSubview(cell);
  clickAt(*cell->ratingView(), 1);
  EXPECT_EQ(cell->ratingView()->stars(), 1);
  EXPECT_TRUE(cell->changed());
  EXPECT_TRUE(plain->isDocumentEdited());

  // Without a window nothing happens; read-only ignores clicks.
  cell->removeFromSuperview();
  // Cleared so that the last check can tell whether either of the following clicks marked the row
  // again.
  cell->setChanged(false);
  // At 40 points the click would light the third star, so a count still at one proves it was
  // ignored.
  clickAt(*cell->ratingView(), 40);
  EXPECT_EQ(cell->ratingView()->stars(), 1);
  plain->contentView()->addSubview(cell);
  cell->setReadOnly(true);
  clickAt(*cell->ratingView(), 40);
  EXPECT_EQ(cell->ratingView()->stars(), 1);
  EXPECT_FALSE(cell->changed());
}

}  // namespace
