// Renaming attached PDFs: the field pattern of the rename options, the fields the
// engine is given, and the checks of a name typed for one attachment.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IWideStringList.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Records/OZRecord.h"
#include "app/library/PdfRenameFieldSpec.h"
#include "app/references/IRenameSinkImp.h"
#include "app/references/RenameAttachmentChecks.h"
#include "pf/TextConversion.h"

namespace {

using F = HVServices::Fields;

using Ids = std::vector<HVServices::FieldID>;

// A pattern is read as numbers parted by spaces, until three are taken or something that is no
// number turns up: "4 41 3 7 9" gives 4, 41 and 3, while "4 x 3" gives only 4. A 0 means no field
// and is passed over without ending the pattern. Build puts a space after the last number as well,
// so the expected strings end in one.
TEST(PdfRenameFieldSpec, ReadsWritesAndShowsUpToThreeFields) {
  EXPECT_EQ(PdfRenameFieldSpec::Parse(L"4 41 3 "), (Ids{4, 41, 3}));
  EXPECT_EQ(PdfRenameFieldSpec::Parse(L"4 41 3 7 9"), (Ids{4, 41, 3}));
  EXPECT_EQ(PdfRenameFieldSpec::Parse(L"0 41"), (Ids{41}));
  EXPECT_EQ(PdfRenameFieldSpec::Parse(L"4 x 3"), (Ids{4}));
  EXPECT_EQ(PdfRenameFieldSpec::Parse(L""), Ids{});
  EXPECT_EQ(PdfRenameFieldSpec::Build({4, 41, 3}), L"4 41 3 ");
  // Author, author and title in the pop-ups: each field once.
  EXPECT_EQ(PdfRenameFieldSpec::FromPopups({4, 4, 3}), L"4 3 ");
  EXPECT_EQ(PdfRenameFieldSpec::FromPopups({0, 41, 0}), L"41 ");
  // Three empty pop-ups would leave a pattern without fields, so one nonzero choice is needed, in
  // whichever pop-up.
  EXPECT_FALSE(PdfRenameFieldSpec::CanAccept({0, 0, 0}));
  EXPECT_TRUE(PdfRenameFieldSpec::CanAccept({0, 3, 0}));

  const auto names = [](HVServices::FieldID id) -> std::optional<std::wstring> {
    if (id == 4) return L"Author";
    if (id == 41) return L"Year";
    return std::nullopt;
  };
  EXPECT_EQ(PdfRenameFieldSpec::DisplayText(L"4 41 ", names), L"Author + \nYear");
  // A single id without a name withholds the whole text, rather than showing "Author" alone.
  EXPECT_FALSE(PdfRenameFieldSpec::DisplayText(L"4 999 ", names));
}

TEST(RenameSink, GivesTheFieldsAndTheTypeAsANumber) {
  OZRecord record;
  record.SetReferenceType(17);
  record.SetField(F::kAuthor, CStyledString(L"Ørsted, H.\nSecond, A."));
  record.SetField(F::kTitle, CStyledString(L"Title"));
  Refloom::IRenameSinkImp sink(record);
  // The answers keep the order of this array. Id 1 is answered with the reference type, and 41,
  // never set in the record, still takes its place as an empty string, so text and id match by
  // position.
  const HVServices::FieldID ids[] = {1, 4, 3, 41};
  Ovalith::CBasePtr<HVServices::IWideStringList> texts;
  ASSERT_EQ(sink.GetFields(ids, 4, texts.Out()), 0);
  ASSERT_EQ(texts->size(), 4u);
  EXPECT_EQ(std::wstring(texts->item(0)), L"17");
  EXPECT_EQ(std::wstring(texts->item(1)), L"Ørsted, H.\nSecond, A.");
  EXPECT_EQ(std::wstring(texts->item(2)), L"Title");
  EXPECT_EQ(std::wstring(texts->item(3)), L"");
}

TEST(RenameAttachmentChecks, ANameIsTrimmedCorrectedOrRefused) {
  using R = RenameAttachmentChecks::Refusal;
  const std::wstring original = L"Paper.pdf";
  int asked = 0;
  bool changeExtension = false;
  RenameAttachmentChecks::Questions questions;
  questions.confirmExtension = [&](const std::wstring& from, const std::wstring& to) {
    ++asked;
    EXPECT_EQ(from, L".pdf");
    EXPECT_EQ(to, L".txt");
    return changeExtension;
  };
  questions.isDuplicateAttachmentName = [](const std::wstring& n) { return n == L"Other.pdf"; };
  // The extension counts towards the limit: "exactly-twenty-x.pdf" has 20 characters and passes,
  // one letter more makes 21.
  questions.maxLength = 20;
  const struct {
    const wchar_t* typed;
    R refusal;
    const wchar_t* name;
  } cases[] = {
      {L"  New name\n", R::kNone, L"New name.pdf"},  // trimmed; the extension put back
      {L"a/b.pdf", R::kInvalid, nullptr},
      {L"what?.pdf", R::kInvalid, nullptr},
      {L"..", R::kInvalid, nullptr},
      {L"tab\tin.pdf", R::kInvalid, nullptr},
      {L"", R::kInvalid, nullptr},
      {L"PAPER", R::kDuplicate, nullptr},  // the current name in other letters
      {L"Other.pdf", R::kDuplicate, nullptr},
      {L"Νέο όνομα.pdf", R::kNone, L"Νέο όνομα.pdf"},
      {L"exactly-twenty-x.pdf", R::kNone, L"exactly-twenty-x.pdf"},
      {L"exactly-twenty-xy.pdf", R::kTooLong, nullptr},
      {L"notes.txt", R::kExtensionDeclined, nullptr},
  };
  for (const auto& c : cases) {
    // checkFilename changes the string it is given, so each row works on a copy. What a refusal
    // leaves in it is not checked.
    std::wstring name = c.typed;
    EXPECT_EQ(RenameAttachmentChecks::checkFilename(name, original, questions), c.refusal)
        << pf::wideToUtf8Replacing(c.typed);
    if (c.name) {
      EXPECT_EQ(name, c.name);
    }
  }
  // Only "notes.txt" raised the question; a name typed without an extension gets .pdf back
  // unasked.
  EXPECT_EQ(asked, 1);
  changeExtension = true;
  std::wstring text = L"notes.txt";
  EXPECT_EQ(RenameAttachmentChecks::checkFilename(text, original, questions), R::kNone);

  // Without a field table only the file system's limit holds, counted in bytes.
  RenameAttachmentChecks::Questions none;
  // Each λ takes two bytes in UTF-8, so these 130 letters make 260 bytes, where a count of
  // characters would stay well below the usual 255.
  std::wstring greek(130, L'λ');
  EXPECT_EQ(RenameAttachmentChecks::checkFilename(greek, original, none), R::kTooLong);

  // A name differing from the current one only in case, or blank once trimmed, gives nothing to
  // accept.
  EXPECT_FALSE(RenameAttachmentChecks::canAccept(L"paper.PDF", original));
  EXPECT_FALSE(RenameAttachmentChecks::canAccept(L"  ", original));
  EXPECT_TRUE(RenameAttachmentChecks::canAccept(L"paper2.pdf", original));
}

}  // namespace
