// Merging the library's new version of a record with the user's edits.

#include "app/references/MergeSyncRecordWithUserEdits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HVServices/FieldIds.h"

namespace {

using HVServices::Fields;

// Empty lines are dropped, so "\r\rA\r\r\rZ\r" gives just A and Z, and empty text gives no lines.
std::vector<std::wstring> linesOf(const std::wstring& text) {
  std::vector<std::wstring> lines;
  std::wstring line;
  // The added carriage return flushes the last line, which would otherwise be lost when the text
  // does not end in one.
  for (wchar_t c : text + L"\r") {
    if (c != L'\r') {
      line += c;
    } else if (!line.empty()) {
      lines.push_back(line);
      line.clear();
    }
  }
  return lines;
}

// An attachment helper with the contract of the reference editor's: one link
// per non-empty line, the line being the link's path; deleting a link leaves
// the other lines joined by carriage returns, in one plain run.
class FakeAttachmentHelper : public IAttachmentFieldHelper {
 public:
  // A link's index in the list is its index among the non-empty lines, the same numbering
  // DeleteLink uses.
  void GetInfo(const std::wstring& fieldText, std::vector<LinkInfoRec>& links) override {
    links.clear();
    for (const auto& line : linesOf(fieldText))
      links.push_back({line, line, false});
  }
  bool DeleteLink(int position, CStyledString& fieldText) override {
    // Noted before the checks, so a refused attempt is recorded too.
    deletions.push_back(position);
    auto lines = linesOf(fieldText.text);
    // A refusal leaves the field's text untouched.
    if (refuseDeletes || position < 0 || position >= static_cast<int>(lines.size())) return false;
    lines.erase(lines.begin() + position);
    std::wstring joined;
    for (const auto& l : lines)
      joined += (joined.empty() ? L"" : L"\r") + l;
    fieldText = CStyledString(joined.c_str());
    return true;
  }
  void CommitSyncChanges(const std::wstring& syncedText) override { commits.push_back(syncedText); }
  // The frame is both input and output of a merge: a test sets it to the text last read, and the
  // merge replaces it with the synced text.
  void SetRevertFrame(const std::wstring& fieldText) override { revert = fieldText; }
  const std::wstring& GetRevertFrame() const override { return revert; }

  std::wstring revert;
  bool refuseDeletes = false;
  std::vector<int> deletions;
  std::vector<std::wstring> commits;
};

class FakeFigureHelper : public IFigureFieldHelper {
 public:
  void SetRevertFrame(const std::wstring& fieldText) override { revert = fieldText; }
  // A starting value that no record holds, so a frame set to empty text can be told from one never
  // set.
  std::wstring revert = L"<unset>";
};

// Fields not listed stay unset, which the merge treats differently from a field set to empty text.
OZRecord record(HVServices::ReferenceTypeID type,
                std::initializer_list<std::pair<HVServices::FieldID, const wchar_t*>> fields) {
  OZRecord r;
  r.SetReferenceType(type);
  for (const auto& [id, text] : fields)
    r.SetField(id, CStyledString(text));
  return r;
}

std::wstring textOf(const OZRecord& r, HVServices::FieldID id) {
  return r.GetField(id).text;
}

}  // namespace

TEST(MergeSyncRecordWithUserEdits, WithoutEditsTheSyncedRecordComesBack) {
  OZRecord synced = record(5, {{Fields::kTitle, L"New title"},
                               {Fields::kFileAttachments, L"a.pdf"},
                               {Fields::kFigure, L"f.png"}});
  synced.SetTimestamps(1000, 2000);
  FakeAttachmentHelper attachments;
  // An outdated frame, to show that it moves on to the synced text even when the user changed
  // nothing.
  attachments.revert = L"old.pdf";
  FakeFigureHelper figure;
  const OZRecord merged =
      MergeSyncRecordWithUserEdits(synced, OZRecord(), 0, &attachments, &figure);
  EXPECT_EQ(merged, synced);
  EXPECT_EQ(attachments.revert, L"a.pdf");
  EXPECT_EQ(figure.revert, L"f.png");
  // With no edit to the attachment field there is nothing to merge, so no commit is made.
  EXPECT_TRUE(attachments.commits.empty());

  // A type passed replaces the synced one; 0 keeps it whatever the edits hold.
  EXPECT_EQ(
      MergeSyncRecordWithUserEdits(synced, OZRecord(), 9, nullptr, nullptr).GetReferenceType(), 9);
  EXPECT_EQ(
      MergeSyncRecordWithUserEdits(synced, record(7, {}), 0, nullptr, nullptr).GetReferenceType(),
      5);
}

TEST(MergeSyncRecordWithUserEdits, EditedFieldsComeFromTheUserTheRestFromTheSync) {
  OZRecord synced = record(5, {{Fields::kTitle, L"Title from the sync"}, {Fields::kYear, L"2024"}});
  synced.SetTimestamps(11, 22);
  CStyleRunElement run;
  // Covers the 8 characters of "My title".
  run.length = 8;
  run.face = 0x01;  // bold
  CStyledString bold;
  bold.AddStyledText(L"My title", 8, run);
  OZRecord edits;
  edits.SetField(Fields::kTitle, bold);
  const OZRecord merged = MergeSyncRecordWithUserEdits(synced, edits, 0, nullptr, nullptr);
  // Compares the styled strings whole, so the user's bold run has to survive along with the text.
  EXPECT_EQ(merged.GetField(Fields::kTitle), bold);
  EXPECT_EQ(textOf(merged, Fields::kYear), L"2024");
  std::int64_t added = 0, modified = 0;
  merged.GetTimestamps(added, modified);
  // Both times come from the synced record; the edits carry none of their own.
  EXPECT_EQ(added, 11);
  EXPECT_EQ(modified, 22);
}

TEST(MergeSyncRecordWithUserEdits, AttachmentLinksMergeLinkByLink) {
  struct Case {
    const char* what;
    // The text both sides started from. A link here but not in the user's text was removed by the
    // user; one in the user's text but not here was added.
    const wchar_t* lastRead;
    const wchar_t* user;
    const wchar_t* synced;
    const wchar_t* merged;
  };
  // Removals are applied to the synced text, then the user's additions are appended. In the
  // position row the user dropped A and C from A, B, C. A is deleted at 0, which leaves B, C, D,
  // so C, once at 2, is deleted at 1 and B, D remain. Since paths compare with their case, x.pdf
  // to X.pdf is one removal and one addition.
  const Case cases[] = {
      {"user removed X, sync added Y", L"A\rX", L"A", L"A\rX\rY", L"A\rY"},
      {"user added Z, sync removed X", L"A\rX", L"A\rX\rZ", L"A", L"A\rZ"},
      {"added link equal to a synced one is appended again", L"A", L"A\rB", L"A\rB", L"A\rB\rB"},
      {"empty synced field and one added link", L"", L"Z", L"", L"Z"},
      {"paths differing in case are different links", L"A\rx.pdf", L"A\rX.pdf", L"A\rx.pdf",
       L"A\rX.pdf"},
      {"positions count without links already deleted", L"A\rB\rC", L"B", L"A\rB\rC\rD", L"B\rD"},
      {"user removed everything", L"A\rB", L"", L"A\rB\rC", L"C"},
      {"empty lines of the user's text are no links", L"A", L"\r\rA\r\r\rZ\r", L"A", L"A\rZ"},
      {"a removed link the sync removed too", L"A\rX", L"A", L"A", L"A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new helper for each case, because it gathers commits and deletions.
    FakeAttachmentHelper helper;
    helper.revert = c.lastRead;
    const OZRecord synced = record(5, {{Fields::kFileAttachments, c.synced}});
    const OZRecord edits = record(5, {{Fields::kFileAttachments, c.user}});
    const OZRecord merged = MergeSyncRecordWithUserEdits(synced, edits, 0, &helper, nullptr);
    EXPECT_EQ(textOf(merged, Fields::kFileAttachments), c.merged);
    // Committed exactly once, with the text as synced and not as merged.
    EXPECT_EQ(helper.commits, std::vector<std::wstring>{c.synced});
    // The frame also holds the synced text, so the user's own additions still differ from it after
    // the merge.
    EXPECT_EQ(helper.revert, c.synced);
  }
}

TEST(MergeSyncRecordWithUserEdits, RefusedDeletionKeepsTheLinkAndItsPosition) {
  FakeAttachmentHelper helper;
  helper.revert = L"A\rB";
  helper.refuseDeletes = true;
  // The user's field is set but empty, which is an edit: it removes A and B. C was not in the text
  // last read, so no deletion is tried for it.
  const OZRecord merged = MergeSyncRecordWithUserEdits(
      record(5, {{Fields::kFileAttachments, L"A\rB\rC"}}),
      record(5, {{Fields::kFileAttachments, L""}}), 0, &helper, nullptr);
  EXPECT_EQ(textOf(merged, Fields::kFileAttachments), L"A\rB\rC");
  // B is still looked for at its position among links that all remain.
  EXPECT_EQ(helper.deletions, (std::vector<int>{0, 1}));
}

TEST(MergeSyncRecordWithUserEdits, WithoutAnAttachmentHelperTheUsersFieldWins) {
  FakeFigureHelper figure;
  const OZRecord merged = MergeSyncRecordWithUserEdits(
      record(5, {{Fields::kFileAttachments, L"A\rY"}, {Fields::kFigure, L"new.png"}}),
      record(5, {{Fields::kFileAttachments, L"A\rZ"}}), 0, nullptr, &figure);
  // Links cannot be told apart without the helper, so the user's text is taken whole and the
  // synced Y is not merged in.
  EXPECT_EQ(textOf(merged, Fields::kFileAttachments), L"A\rZ");
  // The figure's frame follows the synced record although the user did not edit that field.
  EXPECT_EQ(figure.revert, L"new.png");
}

TEST(MergeSyncRecordWithUserEdits, LinksCompareByExactPath) {
  using Link = IAttachmentFieldHelper::LinkInfoRec;
  // Only the path decides: the first text and the flag differ here, and the links are still equal.
  EXPECT_TRUE(comp_link_path(Link{L"one", L"a/b.pdf", false}, Link{L"two", L"a/b.pdf", true}));
  EXPECT_TRUE(comp_link_path(Link{}, Link{}));
  EXPECT_FALSE(comp_link_path(Link{L"", L"a/b.pdf", false}, Link{L"", L"a/B.pdf", false}));
  // A path that merely begins with the other is a different link.
  EXPECT_FALSE(comp_link_path(Link{L"", L"a/b.pdf", false}, Link{L"", L"a/b.pdf2", false}));
  EXPECT_FALSE(comp_link_path(Link{L"", L"", false}, Link{L"", L"x", false}));
}

TEST(MergeSyncRecordWithUserEdits, AddedLinkWithoutALineAddsNoEmptyLine) {
  // A helper that lists one link more than the user's text has lines.
  class ExtraLinkHelper : public FakeAttachmentHelper {
   public:
    void GetInfo(const std::wstring& fieldText, std::vector<LinkInfoRec>& links) override {
      FakeAttachmentHelper::GetInfo(fieldText, links);
      // Only the user's text gets the extra entry, so the ghost looks like an added link whose
      // index, 2, lies beyond the two lines A and Z.
      if (fieldText == L"A\rZ") links.push_back({L"", L"ghost", false});
    }
  };
  ExtraLinkHelper helper;
  helper.revert = L"A";
  const OZRecord merged = MergeSyncRecordWithUserEdits(
      record(5, {{Fields::kFileAttachments, L"A"}}),
      record(5, {{Fields::kFileAttachments, L"A\rZ"}}), 0, &helper, nullptr);
  // Z is appended and the ghost adds nothing, not even a trailing carriage return.
  EXPECT_EQ(textOf(merged, Fields::kFileAttachments), L"A\rZ");
}
