// The message structs of the controller bus: each unpacks what it packs, also with the
// sender a broadcast appends; a vector too short for a message unpacks to nothing; and an
// object answered through an AnswerSlot passes exactly one reference to the asker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HVServices/IRecordList.h"
#include "Ovalith/CBaseObject.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/MessageCodes.h"

namespace {

using namespace Controller;

// Packs, unpacks and packs again: the same words, with and without a sender behind them,
// and nothing from a vector one word too short.
template <class Msg>
void expectRoundTrip(const Msg& message, bool shortFails = true) {
  SCOPED_TRACE(Msg::kCode);
  // Messages are compared in packed form, so they need no comparison of their own.
  const ParameterVector packed = message.Pack();
  auto back = Msg::Unpack(&packed);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Pack(), packed);
  ParameterVector withSender = packed;
  // Any address serves as the sender; it only has to be one extra word at the end that Unpack must
  // leave alone.
  withSender.push_back(Wire::Word(&message));
  auto fromBus = Msg::Unpack(&withSender);
  ASSERT_TRUE(fromBus);
  EXPECT_EQ(fromBus->Pack(), packed) << "the sender is read as the message's own";
  // An empty message has no last word to cut off. Some callers also switch the check off for their
  // message.
  if (shortFails && !packed.empty()) {
    const ParameterVector cut(packed.begin(), packed.end() - 1);
    EXPECT_FALSE(Msg::Unpack(&cut)) << "a vector too short unpacks";
  }
}

TEST(BusMessages, EveryMessageUnpacksWhatItPacks) {
  std::wstring text = L"T\u00e9xt";
  std::string narrow = "id";
  std::vector<std::wstring> words;
  std::vector<HVServices::FieldID> fields{3, 41};
  HVServices::FieldID field = 0;
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  // These addresses are made up. They are only packed and compared as words and must not be
  // dereferenced; their different values would show up two pointers that were swapped.
  auto* list = reinterpret_cast<HVServices::IRecordList*>(std::intptr_t{0x1000});
  auto* other = reinterpret_cast<HVServices::IRecordList*>(std::intptr_t{0x2000});
  auto* controller = reinterpret_cast<CBaseController*>(std::intptr_t{0x3000});

  expectRoundTrip(RefreshRecordsMsg{list});
  expectRoundTrip(FindMissingLinksMsg{list});
  expectRoundTrip(DisplayListMsg{list, other, true}, false);
  expectRoundTrip(BusDisplayListMsg{list, nullptr, false}, false);
  expectRoundTrip(ShowDialogMsg{DialogId::kImport, controller}, false);
  expectRoundTrip(ResolveDuplicatesMsg{list, &text, &fields});
  RequestAnotherLibraryMsg another;
  another.createNew = true;
  another.path = &text;
  expectRoundTrip(another);
  expectRoundTrip(ProgressMsg{ProgressMsg::kBegin, 1, 9, &text}, false);
  expectRoundTrip(AppendAttachmentMsg{&narrow, &text, true, false}, false);
  expectRoundTrip(PauseFindFullTextMsg{PauseFindFullTextMsg::kCancel});
  expectRoundTrip(ConfirmDialogMsg{11, &text}, false);
  expectRoundTrip(DisplayNameMsg{&text});
  expectRoundTrip(GetTempDatabaseMsg{&database});
  expectRoundTrip(RemotePasswordMsg{&text, true, false, true, &text, &text, nullptr});
  expectRoundTrip(ConfirmRemoteMsg{&text, 1, 20, 40, true});
  expectRoundTrip(ClearOnlineGroupMsg{&text});
  expectRoundTrip(OnlineSearchFinishedMsg{&text});
  expectRoundTrip(OnlineGroupCountMsg{&text});
  expectRoundTrip(AppendOnlineRecordsMsg{5008, list, true});
  expectRoundTrip(AddToTrashMsg{list, true}, false);
  expectRoundTrip(DoMenuItemMsg{MenuId::kMarkAsRead});
  expectRoundTrip(IsGroupIdMsg{narrow.c_str()});
  expectRoundTrip(GetGlobalGroupIdMsg{narrow.c_str(), &narrow});
  expectRoundTrip(PostAutoGroupMsg{&text, list, 1075, 1076});
  expectRoundTrip(PostGroupMsg{6, &text, false, list, true, &narrow});
  expectRoundTrip(DeleteAutoGroupMsg{&text});
  expectRoundTrip(EmptyTrashMsg{true});
  expectRoundTrip(GetDatabasePropertyMsg{51, &narrow});
  expectRoundTrip(DoOpenRecordLinkMsg{54, true, list});
  expectRoundTrip(DoShareGroupMsg{&narrow, &text});
  expectRoundTrip(GetGroupGuidMsg{&narrow, &narrow});
  expectRoundTrip(FormatActivityMsg{1, 2, &narrow, 3, nullptr, &text});
  expectRoundTrip(QuickSearchMsg{&text, &words});
  expectRoundTrip(ConvertLinkMsg{&text, &field});
  expectRoundTrip(ConvertSubpartMsg{7, 1, 3});
  expectRoundTrip(SharedLibraryOwnerMsg{&text, &text});
  // The parts of a refresh travel only on the bus: the sender behind them is left off.
  ParameterVector parts = RefreshPartsMsg{{5, 0, 2, 0, -4}}.Pack();
  // The list of parts has no fixed length, so Unpack takes the last word for the sender. Without
  // this extra word the part -4 would be lost, which is why this message does not go through
  // expectRoundTrip.
  parts.push_back(Wire::Word(&parts));
  auto refresh = RefreshPartsMsg::Unpack(&parts);
  ASSERT_TRUE(refresh);
  EXPECT_EQ(refresh->parts, (ParameterVector{5, 0, 2, 0, -4}));
}

// An engine string that counts its references.
class CountedString : public Ovalith::CBaseObject<HVServices::IString> {
 public:
  HVServices::HVResult assign(const char*) noexcept override { return 0; }
  const char* c_str() noexcept override { return "counted"; }
  std::int64_t length() noexcept override { return 7; }
};

TEST(BusMessages, AnAnswerPassesOneReferenceToTheAskerAndNoneToAnAskerThatGotNone) {
  // The count starts at 1, held by this pointer; the checks below measure every other reference
  // against it.
  Ovalith::CBasePtr<CountedString> object(new CountedString);
  ASSERT_EQ(object->RefCount(), 1);
  {
    // A broadcast: the bus puts the sender first; the handler answers behind it.
    ParameterVector asked;
    // The address is only a filler for the sender's place, so the answer lands at index 1.
    asked.push_back(Wire::Word(&asked));
    using Answer = AnswerSlot<HVServices::IString, BusMsg::kGetUserDatabase>;
    EXPECT_FALSE(Answer::Take(asked)) << "the sender is no answer";
    Answer::Answer(asked, Ovalith::CBasePtr<HVServices::IString>(object.get()));
    // One reference belongs to the test and one now travels in the vector. The temporary pointer
    // passed to Answer has already given back its own.
    EXPECT_EQ(object->RefCount(), 2);
    Ovalith::CBasePtr<HVServices::IString> taken = Answer::Take(asked);
    EXPECT_EQ(taken.get(), object.get());
    // Taking moves the reference out of the vector. A second pointer for the same reference would
    // release it twice.
    EXPECT_FALSE(Answer::Take(asked)) << "an answer is taken once";
  }
  EXPECT_EQ(object->RefCount(), 1) << "the asker released what it was handed";
  {
    // A window message: no sender; the answer is the word behind the asker's own.
    ParameterVector asked{5};
    using Answer = AnswerSlot<HVServices::IString, WindowMsg::kSelectedRecordId>;
    // The 1 is the number of words that belong to the asker, here the single 5. There is nothing
    // behind it yet, so the result is empty.
    EXPECT_FALSE(Answer::Take(asked, 1));
    Answer::Answer(asked, Ovalith::CBasePtr<HVServices::IString>(object.get()));
    // The pointer returned here is a temporary and releases its reference at the end of the
    // statement, which brings the count back to 1.
    EXPECT_TRUE(Answer::Take(asked, 1));
  }
  EXPECT_EQ(object->RefCount(), 1);
}

TEST(BusMessages, TheDisplayedGroupIsReadBehindTheSender) {
  ParameterVector answer{0x4000};
  // With only the sender in the vector nobody has answered, and the result must not pass for the
  // trash.
  EXPECT_FALSE(DisplayedGroupMsg::Read(answer).IsTrash());
  DisplayedGroupMsg::Answer(answer, Controller::GroupSetPart::kAutomatic,
                            DisplayedGroupMsg::kTrashGroup, 0x5000);
  const DisplayedGroupMsg shown = DisplayedGroupMsg::Read(answer);
  EXPECT_EQ(shown.set, Controller::GroupSetPart::kAutomatic);
  EXPECT_EQ(shown.group, DisplayedGroupMsg::kTrashGroup);
  EXPECT_TRUE(shown.IsTrash());
  EXPECT_FALSE(shown.IsOnlineSearch());
}

TEST(BusMessages, TheRelayEnvelopeComesOffAgain) {
  ParameterVector v{1, 2, 3};
  const RelayMsg relay{WindowMsg::kDisplayCurrentGroup, true};
  relay.Wrap(v);
  // The copy lets both ways back be tried on the same envelope: Unwrap takes it off and returns
  // its contents, while Remove below restores the vector that was wrapped in place.
  ParameterVector relayed = v;
  auto unwrapped = RelayMsg::Unwrap(&relayed);
  ASSERT_TRUE(unwrapped);
  EXPECT_EQ(unwrapped->code, WindowMsg::kDisplayCurrentGroup);
  EXPECT_TRUE(unwrapped->defer);
  EXPECT_EQ(relayed, (ParameterVector{1, 2, 3}));
  // 3 is the number of words before wrapping, so everything the envelope added goes and 1, 2, 3
  // remain.
  relay.Remove(v, 3);
  EXPECT_EQ(v, (ParameterVector{1, 2, 3}));
}

}  // namespace
