// The citation list of a document: reading order with notes, groups of touching fields,
// sections; its ignored texts; and the format sink.

#include <gtest/gtest.h>

#include "formats/link/AddinEventHandler.h"
#include "pf/word/Application.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/Note.h"
#include "pf/word/Section.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/IDocumentState.h"
#include "wordaddin/document/StyledText.h"
#include "wordaddin/document/WTFormatSinkImp.h"
#include "wordaddin/document/WTProgress.h"
#include "wordaddin/document/tests/AddinDocumentTest.h"

namespace WT::test {
namespace {

// The citations share author and year and differ in the record number, which runs from 1 to size,
// so a group of 200 has no two alike.
std::vector<Citation> Group(const wchar_t* author, int size) {
  std::vector<Citation> group;
  for (int i = 0; i < size; ++i)
    group.push_back(MakeCitation(author, L"2000", std::to_wstring(i + 1).c_str()));
  return group;
}

class CitationListTest : public AddinDocumentTest {
 protected:
  // Inserts a field at the position and answers the position after it.
  std::int32_t CiteAt(const Ovalith::CBasePtr<IDocument>& model, const pf::word::RangePtr& at,
                      const std::vector<Citation>& group) {
    // The position answered lies just past the field's end mark. A field inserted there touches
    // this one, and one inserted a character later does not.
    InsertCitations(model, at, group, L"(c)");
    // The range now covers the new field.
    return at->field(1)->result()->end() + 1;
  }
  // Reads the list as it was last built, so BuildCitationList has to run first.
  std::vector<int> Contiguous(const Ovalith::CBasePtr<IDocument>& model) {
    std::vector<int> out;
    for (const auto& entry : model->GetDocState()->m_citations)
      out.push_back(entry.citation.Contiguous);
    return out;
  }
};

TEST_F(CitationListTest, TouchingFieldsContinueAGroupOfAtMost250Citations) {
  auto doc = NewDocument(u"Touching , apart  end.");
  auto model = Model(doc);
  auto at = After(doc, u"Touching");
  const std::int32_t end = CiteAt(model, at, Group(L"Ash", 1));
  CiteAt(model, doc->range(end, end), Group(L"Birch", 2));
  // Searched for only after the first two insertions, as these move all the text behind them.
  auto apart = After(doc, u"apart");
  const std::int32_t gap = CiteAt(model, apart, Group(L"Cole", 1));
  CiteAt(model, doc->range(gap + 1, gap + 1), Group(L"Dale", 1));  // one character between
  ASSERT_EQ(model->GetDocState()->BuildCitationList(), 1);
  // Ash opens a group and the two Birch citations of the touching field continue it, giving 0, 1,
  // 1. Cole opens another, and Dale, one space further on, opens its own.
  EXPECT_EQ(Contiguous(model), (std::vector<int>{0, 1, 1, 0, 0}));

  struct Case {
    int before;
    int wantFirst;  // Contiguous of the second field's first citation
  };
  // The second field holds 200 citations. After 60 the group would reach 260, over the limit, so
  // the field starts a new group; after 50 it comes to exactly 250 and still continues the first.
  for (const Case& c : {Case{60, 0}, Case{50, 1}}) {
    auto big = NewDocument(u"Here .");
    auto bigModel = Model(big);
    const std::int32_t after = CiteAt(bigModel, After(big, u"Here"), Group(L"Ash", c.before));
    CiteAt(bigModel, big->range(after, after), Group(L"Birch", 200));
    ASSERT_EQ(bigModel->GetDocState()->BuildCitationList(), 1);
    const auto& list = bigModel->GetDocState()->m_citations;
    ASSERT_EQ(list.size(), static_cast<std::size_t>(c.before + 200));
    // The list counts from zero, so index c.before is the first citation of the second field.
    EXPECT_EQ(list[static_cast<std::size_t>(c.before)].citation.Contiguous, c.wantFirst);
    // Whichever way the second field starts, its later citations continue its own first one.
    EXPECT_EQ(list.back().citation.Contiguous, 1);
  }
}

// A reference cited in many places carries its record in each field: the list holds it once.
TEST_F(CitationListTest, CitationsOfOneRecordShareItsRecordText) {
  auto doc = NewDocument(u"First , second , third .");
  auto model = Model(doc);
  // Builds a group of one citation whose record text depends on the number and title given, so two
  // calls with the same arguments yield equal texts made separately.
  auto cite = [](const wchar_t* recNum, const wchar_t* title) {
    Citation c = MakeCitation(L"Marchbank", L"2009", recNum);
    c.MDL = CString(L"<record><rec-number>") + recNum + L"</rec-number><titles><title>" + title +
            L"</title></titles></record>";
    return std::vector<Citation>{c};
  };
  CiteAt(model, After(doc, u"First"), cite(L"3", L"Salt Marsh Grasses of the Eastern Shore"));
  CiteAt(model, After(doc, u"second"), cite(L"5", L"Tidal Creeks and Their Keepers"));
  CiteAt(model, After(doc, u"third"), cite(L"3", L"Salt Marsh Grasses of the Eastern Shore"));
  ASSERT_EQ(model->GetDocState()->BuildCitationList(), 1);
  const auto& list = model->GetDocState()->m_citations;
  ASSERT_EQ(list.size(), 3u);
  // Gives the address of the characters, to tell shared storage from texts that are merely equal.
  auto buffer = [&](std::size_t i) {
    return static_cast<const wchar_t*>(list[i].citation.citation.MDL);
  };
  EXPECT_EQ(list[0].citation.citation.MDL, list[2].citation.citation.MDL);
  // Equal text would pass with two copies as well; the equal address shows that the first and
  // third citation hold one buffer. Record 5 must have a buffer of its own.
  EXPECT_EQ(buffer(0), buffer(2));
  EXPECT_NE(buffer(0), buffer(1));
}

TEST_F(CitationListTest, ACitationWithANoteBreaksTheGroup) {
  auto doc = NewDocument(u"Text .");
  auto model = Model(doc);
  auto group = Group(L"Ash", 3);
  // Only the second of three citations has a note, yet the effect reaches further: the others in
  // its field and the touching field after it stand alone too, so all four are 0.
  group[1].Note = L"See the appendix.";
  const std::int32_t end = CiteAt(model, After(doc, u"Text"), group);
  CiteAt(model, doc->range(end, end), Group(L"Birch", 1));
  ASSERT_EQ(model->GetDocState()->BuildCitationList(), 1);
  EXPECT_EQ(Contiguous(model), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(CitationListTest, NoteCitationsSortWhereTheirMarkStands) {
  auto doc = OpenFixture("manuscript.docx");
  auto model = Model(doc);
  // In the text before and after footnote 3's mark, at the start of that note and inside it.
  CiteAt(model, After(doc, u"More text"), Group(L"BeforeMark", 1));
  CiteAt(model, After(doc, u"to follow"), Group(L"AfterMark", 1));
  auto note = doc->note(pf::word::StoryType::Footnotes, 3)->range();
  auto inside = note->duplicate();
  // Five characters into the note, on a duplicate, so that note itself still marks the note's
  // whole range. This field goes in before the one at the note's start, which then pushes it back
  // without making the position wrong.
  inside->setRange(note->start() + 5, note->start() + 5);
  CiteAt(model, inside, Group(L"InNote", 1));
  auto atStart = note->duplicate();
  atStart->collapse(pf::word::Collapse::Start);
  CiteAt(model, atStart, Group(L"NoteStart", 1));
  CiteAt(model, After(doc, u"Second part begins"), Group(L"Section", 1));
  ASSERT_EQ(model->GetDocState()->BuildCitationList(), 1);

  struct Want {
    std::wstring author;
    int footnote, noteID, section;
  };
  std::vector<Want> got;
  for (const auto& e : model->GetDocState()->m_citations)
    got.push_back({std::wstring(e.citation.citation.Author.View()), e.citation.Footnote,
                   e.citation.NoteID, e.citation.SectionID});
  ASSERT_EQ(got.size(), 5u);
  // This is reading order, not the order of insertion: the note's citations come where its mark
  // stands, between the two in the text. Footnote counts the citations within a note from 1 and is
  // 0 in the main text; NoteID is the note's number, or 1 in the main text.
  const Want want[] = {{L"BeforeMark", 0, 1, 1},
                       {L"NoteStart", 1, 3, 1},
                       {L"InNote", 2, 3, 1},
                       {L"AfterMark", 0, 1, 1},
                       {L"Section", 0, 1, 2}};
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].author, want[i].author);
    EXPECT_EQ(got[i].footnote, want[i].footnote);
    EXPECT_EQ(got[i].noteID, want[i].noteID);
    EXPECT_EQ(got[i].section, want[i].section);
  }
}

// What the progress window was shown; it cancels at a given poll.
struct ShownProgress {
  // The values are static because the dialog gets its presenter from a factory and owns it, so a
  // test has no instance to ask. They also stay readable after the meter is gone. The high default
  // keeps a test from cancelling by accident.
  static inline int cancelAt = 1000;
  static inline int polls = 0;
  static inline int shows = 0;
  static inline int hides = 0;
  static inline bool indeterminate = false;
  static inline CString status;
  static inline int minimum = 0, maximum = 0;
  // Each value set, as a part of the range in force at that moment.
  static inline std::vector<double> fractions;
  static void Reset(int at) {
    cancelAt = at;
    polls = shows = hides = 0;
    indeterminate = false;
    status = CString();
    minimum = maximum = 0;
    fractions.clear();
  }
};

class RecordingPresenter : public CocoaDialogs::CProgressDlg::Presenter {
 public:
  void Show() override { ++ShownProgress::shows; }
  void Hide() override { ++ShownProgress::hides; }
  void SetRange(int minimum, int maximum) override {
    ShownProgress::minimum = minimum;
    ShownProgress::maximum = maximum;
  }
  void SetStatus(const CString& status) override { ShownProgress::status = status; }
  void SetValue(int value) override {
    // With the range 0 to 10 a value of 5 is stored as 0.5. An empty range gives 0 instead of a
    // division by zero.
    const int span = ShownProgress::maximum - ShownProgress::minimum;
    ShownProgress::fractions.push_back(span > 0 ? double(value - ShownProgress::minimum) / span
                                                : 0.0);
  }
  // True means go on. With cancelAt 3 the first two polls answer true and the third false.
  bool Poll() override { return ++ShownProgress::polls < ShownProgress::cancelAt; }
  void Close() override {}
  void SetIndeterminate(bool on) override { ShownProgress::indeterminate = on; }
};

// A meter of the test's own, shown through the recording window, for a scope.
class StShownMeter {
 public:
  // The factory has to be in place before the meter is enabled, since the meter's window is made
  // through it, and the reset comes first so that nothing the new window shows is lost.
  explicit StShownMeter(int cancelAt) {
    ShownProgress::Reset(cancelAt);
    CocoaDialogs::CProgressDlg::SetPresenterFactory([] {
      return std::unique_ptr<CocoaDialogs::CProgressDlg::Presenter>(new RecordingPresenter);
    });
    WTProgress::EnableMeter(1, 0);
  }
  ~StShownMeter() {
    // The meter goes before the factory is taken back, the reverse of the constructor.
    WTProgress::DisableMeter();
    CocoaDialogs::CProgressDlg::SetPresenterFactory(nullptr);
  }
};

TEST_F(CitationListTest, ACancelledBuildAnswersZeroAndSortsNothing) {
  auto doc = NewDocument(u"One . Two . Three .");
  auto model = Model(doc);
  for (const auto* after : {u"One", u"Two", u"Three"})
    CiteAt(model, After(doc, after), Group(L"Ash", 1));
  // Cancels at the third poll, partway through the three citations.
  StShownMeter meter(3);
  EXPECT_EQ(model->GetDocState()->BuildCitationList(), 0);
  // What was collected before the cancel stays in the list, so a caller has to go by the answer 0
  // and not by the list being empty.
  EXPECT_EQ(model->GetDocState()->m_citations.size(), 1u);
  EXPECT_FALSE(ShownProgress::status.IsEmpty());
  for (double f : ShownProgress::fractions)
    EXPECT_LE(f, 0.2);  // the build shows on the first fifth of the meter
}

TEST_F(CitationListTest, MetersNestShareAndHideAndTheirRangesMapOntoPartsOfTheBar) {
  auto doc = NewDocument(u"Text.");
  auto model = Model(doc);
  // Code that reports progress need not know whether a meter exists: without one these calls
  // change nothing and answer that work may go on.
  EXPECT_EQ(WTProgress::SetValue(5), 1) << "no meter: go on";
  EXPECT_TRUE(WTProgress::PumpMessages());
  WTProgress::SetMessage(22009u);
  EXPECT_EQ(WTProgress::Current(), nullptr);

  // Switched on beforehand so that the test can see the meter turn it off and later restore it.
  doc->setTrackRevisions(true);
  ShownProgress::Reset(1000);
  CocoaDialogs::CProgressDlg::SetPresenterFactory([] {
    return std::unique_ptr<CocoaDialogs::CProgressDlg::Presenter>(new RecordingPresenter);
  });
  WTProgress::EnableMeter(1, 1);
  IProgress* outer = WTProgress::Current();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(app_->cursor, 0) << "the wait cursor shows with a meter";
  EXPECT_FALSE(doc->trackRevisions()) << "tracking is off while the outer meter lives";
  struct Case {
    long low, high, from, to;
    int minimum, maximum;
  };
  // The values low to high are to fill the bar from one percentage to another, so the window's
  // range is stretched around them. 1000 steps on the first 20 percent need a bar of 5000. Ten
  // steps on 20 to 80 percent leave 10 × 20 / 60, about 3.3, on either side, hence -3 to 13.
  for (const Case& c :
       {Case{0, 100, 0, 100, 0, 100}, Case{0, 1000, 0, 20, 0, 5000}, Case{0, 10, 20, 80, -3, 13}}) {
    WTProgress::SetRange(c.low, c.high, c.from, c.to);
    EXPECT_EQ(ShownProgress::minimum, c.minimum);
    EXPECT_EQ(ShownProgress::maximum, c.maximum);
  }
  // Enabling again makes no second window, and the matching disable leaves the outer meter in
  // place; each enable needs its own disable.
  WTProgress::EnableMeter(1, 1);
  EXPECT_EQ(WTProgress::Current(), outer) << "a nested operation shares the meter";
  WTProgress::DisableMeter();
  EXPECT_EQ(WTProgress::Current(), outer);

  // Hidden while a dialog shows: an inner operation has its own meter meanwhile.
  WTProgress::HideMeter();
  EXPECT_EQ(ShownProgress::hides, 1);
  // While hidden, the outer meter counts as absent, so values set now do not reach it.
  EXPECT_EQ(WTProgress::Current(), nullptr);
  EXPECT_EQ(WTProgress::SetValue(3), 1);
  WTProgress::EnableMeter(1, 0);
  IProgress* inner = WTProgress::Current();
  EXPECT_NE(inner, nullptr);
  EXPECT_NE(inner, outer);
  // The inner meter ends before the outer one is shown again, and its end must not bring the outer
  // one back by itself.
  WTProgress::DisableMeter();
  EXPECT_EQ(WTProgress::Current(), nullptr);
  WTProgress::ShowMeter();
  EXPECT_EQ(WTProgress::Current(), outer);
  EXPECT_GE(ShownProgress::shows, 1);

  // A range is placed by its story and its start within it.
  const long total = WTProgress::CalcDocumentRange(model.get());
  // The document has a main text only, so the whole range is the length of that story and its
  // beginning has the value 0.
  EXPECT_EQ(total, doc->content()->end());
  EXPECT_EQ(WTProgress::CalcRangeValue(doc->content()), 0);

  // Balances the first EnableMeter of this test; only now are change tracking and the cursor put
  // back.
  WTProgress::DisableMeter();
  EXPECT_EQ(WTProgress::Current(), nullptr);
  EXPECT_TRUE(doc->trackRevisions()) << "restored with the last meter";
  EXPECT_EQ(app_->cursor, 2);

  // With the online source every new meter spins.
  SetActiveServer(1);
  WTProgress::EnableMeter(1, 0);
  EXPECT_TRUE(ShownProgress::indeterminate);
  WTProgress::DisableMeter();
  SetActiveServer(0);
  CocoaDialogs::CProgressDlg::SetPresenterFactory(nullptr);
}

TEST_F(CitationListTest, TheScanChangesTaskReportsEditedAddedAndRemovedCitations) {
  auto doc = NewDocument(u"One . Two . Three .");
  auto model = Model(doc);
  for (const auto* after : {u"One", u"Two", u"Three"})
    CiteAt(model, After(doc, after), Group(L"Ash", 1));
  model->SetPenwiseDocument();
  // Calls until the task finishes, at most a bound.
  auto walk = [&](CScanChangesTask& task) -> int {
    for (int i = 0; i < 20; ++i)
      if (const int answer = task.OnNeedsReformat(model.get()); answer != kNotFinished)
        return answer;
    return kNotFinished;
  };
  CScanChangesTask task;
  // With nothing remembered yet there is nothing to compare, so even a document that already holds
  // citations reports no change.
  EXPECT_EQ(task.OnNeedsReformat(model.get()), kNoReformat) << "the first call only remembers";
  EXPECT_EQ(walk(task), kNoReformat) << "nothing changed";

  auto fields = doc->content()->fields();
  fields[1]->result()->setText(u"(edited)");
  EXPECT_EQ(walk(task), kReformatNow);
  // Takes the present state as the new basis. Without it the next walk would compare with the
  // state before the edit and report the same change again.
  task.UpdateReformatInfo(model.get());
  EXPECT_EQ(walk(task), kNoReformat);

  // The whole field goes, marks included, which leaves two citations. The word "Three" remains in
  // the text and serves below as the place for a new one.
  MakeFieldRange(doc->content()->fields()[2])->remove();
  EXPECT_EQ(walk(task), kReformatNow) << "one fewer";
  task.UpdateReformatInfo(model.get());
  CiteAt(model, After(doc, u"Three"), Group(L"Cole", 1));
  EXPECT_EQ(walk(task), kReformatNow) << "one more";

  CScanChangesTask empty;
  auto plain = Model(NewDocument(u"No citations."));
  plain->SetPenwiseDocument();
  // The task has its basis from this call, so the check below is a real comparison of no citations
  // with none and not the first call that only remembers.
  empty.UpdateReformatInfo(plain.get());
  EXPECT_EQ(empty.OnNeedsReformat(plain.get()), kNoReformat);

  // Both scans off: no task, nothing to do.
  InstantFormatSpec off = model->GetInstantFormatSpec();
  off.ScanChanges = 0;
  off.ScanUnformatted = 0;
  model->UpdateInstantFormatSpec(off);
  EXPECT_FALSE(model->GetDocState()->HasScanTasks());
  EXPECT_EQ(model->GetDocState()->NeedsReformat(), kNoReformat);
}

TEST_F(CitationListTest, IgnoredTextsKeepDuplicatesAndCase) {
  auto model = Model(NewDocument(u"Text."));
  IDocumentState* state = model->GetDocState();
  state->AddIgnoredString(L"{Birch}");
  state->AddIgnoredString(L"{Ash}");
  state->AddIgnoredString(L"{Ash}");
  EXPECT_EQ(state->m_ignoredStrings.size(), 3u);
  // The front is not the text added first, so callers cannot rely on the order of adding.
  EXPECT_EQ(state->m_ignoredStrings.front(), CString(L"{Ash}"));
  EXPECT_TRUE(state->IsIgnoredString(L"{Birch}"));
  // The comparison is exact: a difference in case makes another text.
  EXPECT_FALSE(state->IsIgnoredString(L"{birch}"));
  state->ResetIgnoredStrings();
  EXPECT_FALSE(state->IsIgnoredString(L"{Ash}"));
}

TEST_F(CitationListTest, TheFormatSinkHandsOverOnlyToAnOpenDocument) {
  std::vector<IDocument*> queued;
  // Replaces the real queue with one that notes which document a result was handed over for.
  SetFormatResultQueue([&](IDocument* d, IFormatResult*) { queued.push_back(d); });
  WTAddinState state;
  // The global points at a local object and the queue's function refers to the local vector, so
  // both have to be withdrawn before the test returns.
  gAddinState = &state;
  auto doc = NewDocument(u"Text.");
  auto model = Model(doc);
  model->SetPenwiseDocument();
  auto sink = WTFormatSinkImp::Make(model.get());
  auto result = WTFormatResult::Make(FormatResult());

  {
    // The meter lives only for the update; what it showed is checked after the scope from the
    // static record.
    StShownMeter meter(100);
    sink->OnUpdate(L"Formatting", 0, 10, 5);
  }
  EXPECT_EQ(ShownProgress::status, CString(L"Formatting"));
  ASSERT_EQ(ShownProgress::fractions.size(), 1u);
  // The update gives the range 0 to 10 and the value 5, which is half of the bar.
  EXPECT_DOUBLE_EQ(ShownProgress::fractions[0], 0.5);

  // Stands for a format under way, so that the abort has something to clear.
  model->GetDocState()->m_pendingFormat = 1;
  sink->OnAbort();
  EXPECT_EQ(model->GetDocState()->m_pendingFormat, 0);
  EXPECT_TRUE(state.BackgroundTasksRunning());

  sink->OnComplete(result.get());
  EXPECT_EQ(queued, std::vector<IDocument*>{model.get()});
  // The model is still held here after the close, so its state can be read while the sink has to
  // notice that the document is gone.
  doc->close();
  sink->OnComplete(result.get());
  // Set by hand once more: if the sink acted on the closed document the abort would clear it. It
  // stays 1, and the queue keeps its single entry from before the close.
  model->GetDocState()->m_pendingFormat = 1;
  sink->OnAbort();
  EXPECT_EQ(queued.size(), 1u);
  EXPECT_EQ(model->GetDocState()->m_pendingFormat, 1);
  gAddinState = nullptr;
  SetFormatResultQueue(nullptr);
}

}  // namespace
}  // namespace WT::test
