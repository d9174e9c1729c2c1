// The application and the engine call each other by vtable slot, and the slot
// numbers are what the callers rely on. These checks read the slot of every
// method a caller names by number, from the member-function pointer itself.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IDatabaseNotifyCallback2.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IFormatServiceCallback.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroupSet.h"
#include "HVServices/IGroupSets.h"
#include "HVServices/IGroups.h"
#include "HVServices/IIdleExtension.h"
#include "HVServices/IProgress.h"
#include "HVServices/IRecordAttachments.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IRegisterService.h"
#include "HVServices/IRequest.h"
#include "HVServices/IRuleCallback.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/IUIDatabase.h"
#include "HVServices/IUIServiceNotifyCallback.h"
#include "HVServices/IWideString.h"
#include "HVServices/IWideStringList.h"
#include "Refloom/IAutoCompleteParser.h"
#include "Refloom/ICitationInsertion.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IDatabaseScrap.h"
#include "Refloom/IGroupRecordStamps.h"
#include "Refloom/IGroupsExtension.h"
#include "Refloom/IImageCollection.h"
#include "Refloom/ILibraryWindowCallback.h"
#include "Refloom/INotifyChangedRecord.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IPdfCollection.h"
#include "Refloom/IPdfFileService.h"
#include "Refloom/IPrefsService.h"
#include "Refloom/IProgressExtension.h"
#include "Refloom/IRecordComments.h"
#include "Refloom/IRecordListExtension.h"
#include "Refloom/IRecordParser.h"
#include "Refloom/IRetractionWatchList.h"
#include "Refloom/ISpecialTransformService.h"
#include "Refloom/ITermList.h"
#include "Refloom/ITermLists.h"
#include "Refloom/IUIServicesCallback.h"
#include "Refloom/IUIServicesExtension.h"
#include "Refloom/IWideStyledString.h"
#include "Refloom/IWordListService.h"
#include "engine/tests/engine_test_support.h"

namespace {

using engine_test::SlotOf;

// SlotOf gives the zero-based place of a virtual method in its interface's vtable. EXPECT_EQ lets
// a test go on after a failure, so one method inserted into an interface shows as a run of
// failures, each one too high, from the insertion on. A method that is renamed or removed stops
// the build instead, since its pointer can no longer be formed.
TEST(InterfaceSlots, RootAndRequest) {
  // Release at 3 means that a method added by an interface deriving from IBase cannot sit below 4.
  // That is the lowest number at which many of the interfaces below are checked.
  EXPECT_EQ(SlotOf(&Ovalith::IBase::AddRef), 2);
  EXPECT_EQ(SlotOf(&Ovalith::IBase::Release), 3);
  // GetService has the number that Release has in IBase, so a slot number means nothing without
  // its interface: slot 3 called on the wrong kind of pointer enters a different method.
  EXPECT_EQ(SlotOf(&HVServices::IRequest::GetService), 3);
  EXPECT_EQ(SlotOf(&HVServices::IRequest::GetExtension), 4);
  EXPECT_EQ(SlotOf(&HVServices::IRegisterService::RegisterService), 4);
  // Slot 5 has no check of its own. Adding or dropping a method between these two moves
  // RegisterFactory off 6 and is caught, but putting another method into slot 5 in place of the
  // present one is not.
  EXPECT_EQ(SlotOf(&HVServices::IRegisterService::RegisterFactory), 6);
  EXPECT_EQ(SlotOf(&HVServices::IIdleExtension::OnIdle), 4);
  EXPECT_EQ(SlotOf(&Refloom::IUIServicesExtension::SetUIServicesCallback), 4);
  EXPECT_EQ(SlotOf(&Refloom::IUIServicesExtension::PreferencesChanged), 5);
}

// Only HVServices is opened here, and each interface counts its slots by itself, so the same
// numbers come back from one group of checks to the next.
TEST(InterfaceSlots, DatabasesListsAndRecords) {
  using namespace HVServices;
  EXPECT_EQ(SlotOf(&IDatabaseService::OpenDatabase), 4);
  EXPECT_EQ(SlotOf(&IDatabaseService::CreateDatabase), 5);
  EXPECT_EQ(SlotOf(&IDatabaseService::CreateDatabaseList), 6);
  EXPECT_EQ(SlotOf(&IDatabaseService::GetDatabaseList), 8);

  EXPECT_EQ(SlotOf(&IDatabaseList::AddDatabase), 4);
  EXPECT_EQ(SlotOf(&IDatabaseList::CreateRecordList), 9);

  EXPECT_EQ(SlotOf(&IDatabase::Close), 4);
  EXPECT_EQ(SlotOf(&IDatabase::GetRecordCount), 6);
  EXPECT_EQ(SlotOf(&IDatabase::GetAllRecords), 7);
  // The ten slots from 8 to 17 are not named. One method inserted among them leaves the three
  // checks above passing and fails this one and the four IDatabase checks after it, with 19 in
  // place of 18, 20 in place of 19 and so on.
  EXPECT_EQ(SlotOf(&IDatabase::IsTemporary), 18);
  EXPECT_EQ(SlotOf(&IDatabase::GetUIDatabase), 19);
  EXPECT_EQ(SlotOf(&IDatabase::Search), 20);
  EXPECT_EQ(SlotOf(&IDatabase::GetGroups), 27);
  EXPECT_EQ(SlotOf(&IDatabase::GetRecordAttachments), 34);
  EXPECT_EQ(SlotOf(&IUIDatabase::Notify), 8);

  EXPECT_EQ(SlotOf(&IRecordList::GetCount), 4);
  EXPECT_EQ(SlotOf(&IRecordList::GetRecordKey), 5);
  EXPECT_EQ(SlotOf(&IRecordList::GetRecordDatabase), 6);
  EXPECT_EQ(SlotOf(&IRecordList::SortRecords), 7);
  EXPECT_EQ(SlotOf(&IRecordList::AddRecordKey), 8);
  EXPECT_EQ(SlotOf(&IRecordList::AppendList), 11);
  EXPECT_EQ(SlotOf(&IRecordList::Copy), 13);
  EXPECT_EQ(SlotOf(&IRecordList::RemoveRecordKey), 18);
  // The name carries its own slot number, so this check also keeps name and place in step: a
  // method inserted anywhere before it would leave Reserved20 at 21.
  EXPECT_EQ(SlotOf(&IRecordList::Reserved20), 20);

  // Narrow and wide strings are held to the same numbers, 5 for c_str and 6 for length, and both
  // kinds of list have item at 6. A method inserted early in only one of a pair breaks that match
  // as well as its own checks.
  EXPECT_EQ(SlotOf(&IString::c_str), 5);
  EXPECT_EQ(SlotOf(&IString::length), 6);
  EXPECT_EQ(SlotOf(&IWideString::c_str), 5);
  EXPECT_EQ(SlotOf(&IWideString::length), 6);
  EXPECT_EQ(SlotOf(&IStringList::push_back), 4);
  EXPECT_EQ(SlotOf(&IStringList::size), 5);
  EXPECT_EQ(SlotOf(&IStringList::item), 6);
  EXPECT_EQ(SlotOf(&IWideStringList::item), 6);
}

TEST(InterfaceSlots, AttachmentsAndGroups) {
  using namespace HVServices;
  EXPECT_EQ(SlotOf(&IRecordAttachments::GetAttachmentsCursor), 11);
  EXPECT_EQ(SlotOf(&IRecordAttachments::GetFigure), 12);
  // A nested interface has a vtable and a numbering of its own, separate from the enclosing one.
  // GetFileObject is at 7 here but at 14 in IAttachmentsCursor, so the number cannot be carried
  // over from one to the other on the strength of the name.
  EXPECT_EQ(SlotOf(&IRecordAttachments::IRecordFigure::GetFileObject), 7);
  EXPECT_EQ(SlotOf(&IRecordAttachments::IRecordFigure::GetFileEntry), 8);
  EXPECT_EQ(SlotOf(&IRecordAttachments::IAttachmentsCursor::Next), 4);
  EXPECT_EQ(SlotOf(&IRecordAttachments::IAttachmentsCursor::GetFileObject), 14);
  EXPECT_EQ(SlotOf(&IRecordAttachments::IAttachmentsCursor::GetAttachment), 15);
  EXPECT_EQ(SlotOf(&IRecordAttachments::IFileObject::GetPath), 6);
  // These checks do not follow slot order. Sorted, the IPdfCollection numbers are 4 to 8, 10 to 13
  // and 17, which leaves 9 and 14 to 16 without a check.
  EXPECT_EQ(SlotOf(&Refloom::IPdfCollection::RemoveLink), 5);
  EXPECT_EQ(SlotOf(&Refloom::IPdfCollection::DeleteUnreferenced), 6);
  EXPECT_EQ(SlotOf(&Refloom::IPdfCollection::ListLinks), 11);
  EXPECT_EQ(SlotOf(&Refloom::IPdfCollection::AddLink), 4);
  EXPECT_EQ(SlotOf(&Refloom::IPdfCollection::CanRenameRelative), 10);
  EXPECT_EQ(SlotOf(&Refloom::IPdfCollection::GetLinkLimit), 12);
  EXPECT_EQ(SlotOf(&Refloom::IPdfCollection::CanMakeRelative), 7);
  EXPECT_EQ(SlotOf(&Refloom::IPdfCollection::MakeRelative), 8);
  EXPECT_EQ(SlotOf(&Refloom::IPdfCollection::WouldExceedLinkLimit), 13);
  EXPECT_EQ(SlotOf(&Refloom::IPdfCollection::GetLongestNewName), 17);
  EXPECT_EQ(SlotOf(&Refloom::IPdfFileService::OpenPdf), 4);
  EXPECT_EQ(SlotOf(&Refloom::IPdfDocument::GetStrings), 5);
  // Slot 0 means that nothing is inherited in front of the sink's own methods. Giving it a base
  // with virtual methods, or declaring a virtual destructor first, would push both methods up and
  // break callers that use 0 and 1.
  EXPECT_EQ(SlotOf(&Refloom::IPdfCollection::IGetLinkInfoSink::WriteLinkInfo), 0);
  EXPECT_EQ(SlotOf(&Refloom::IPdfCollection::IGetLinkInfoSink::WriteLinkInfoEx), 1);
  EXPECT_EQ(SlotOf(&Refloom::IImageCollection::CaptureImage), 4);
  EXPECT_EQ(SlotOf(&Refloom::IImageCollection::DeleteImage), 5);
  EXPECT_EQ(SlotOf(&Refloom::IImageCollection::KeyToPath), 6);

  EXPECT_EQ(SlotOf(&Refloom::IGroupsExtension::GetSetReader), 4);
  EXPECT_EQ(SlotOf(&Refloom::IGroupsExtension::GetSetWriter), 5);
  EXPECT_EQ(SlotOf(&Refloom::IGroupsExtension::RegisterRuleCallback), 6);
  EXPECT_EQ(SlotOf(&Refloom::IGroupsExtension::NoteSetMembership), 8);
  EXPECT_EQ(SlotOf(&Refloom::IGroupsExtension::GetHeldRecords), 9);
  EXPECT_EQ(SlotOf(&Refloom::IGroupRecordStamps::IsStampCurrent), 4);
  EXPECT_EQ(SlotOf(&Refloom::IGroupRecordStamps::UpdateStamp), 5);
  EXPECT_EQ(SlotOf(&Refloom::IGroupRecordStamps::InvalidateStamp), 6);
  // This closes the run begun above: with 7, the IGroupsExtension checks cover 4 to 9 without a
  // gap, so swapping two of those six methods fails two checks.
  EXPECT_EQ(SlotOf(&Refloom::IGroupsExtension::GetRuleCallback), 7);
  EXPECT_EQ(SlotOf(&IGroups::GetGroupCount), 7);
  EXPECT_EQ(SlotOf(&IGroups::GetGroup), 8);
  EXPECT_EQ(SlotOf(&IGroups::SortGroupIds), 11);
  EXPECT_EQ(SlotOf(&IGroups::GetGroupSets), 13);
  EXPECT_EQ(SlotOf(&IGroups::StoreGroup), 14);
  // The first IGroup check is at 21, so a method added or removed anywhere in slots 0 to 20 shows
  // here first and moves GetName and GetProperty by the same amount.
  EXPECT_EQ(SlotOf(&IGroup::GetID), 21);
  EXPECT_EQ(SlotOf(&IGroup::GetName), 22);
  EXPECT_EQ(SlotOf(&IGroup::GetProperty), 29);
  EXPECT_EQ(SlotOf(&IGroupSets::WriteGroupSet), 5);
  EXPECT_EQ(SlotOf(&IGroupSets::OpenGroupSet), 7);
  EXPECT_EQ(SlotOf(&IGroupSets::GetGroupSetIds), 8);
  EXPECT_EQ(SlotOf(&IGroupSet::GetName), 5);
  EXPECT_EQ(SlotOf(&IGroupSet::GetGroupIds), 6);
  EXPECT_EQ(SlotOf(&IRuleCallback::TriggerRule), 4);
  EXPECT_EQ(SlotOf(&IUIServiceNotifyCallback::Notify), 4);
}

// Both IReferenceType and IReferenceTypeInfo have a first and next pair for walking fields, at 10
// and 11 in the one and at 8 and 9 in the other. The pairs are not interchangeable by number.
TEST(InterfaceSlots, ReferenceTypes) {
  using namespace HVServices;
  EXPECT_EQ(SlotOf(&IReferenceType::GetListFieldName), 8);
  EXPECT_EQ(SlotOf(&IReferenceType::GetFirstListField), 10);
  EXPECT_EQ(SlotOf(&IReferenceType::GetNextListField), 11);
  EXPECT_EQ(SlotOf(&IReferenceType::GetReferenceTypeTable), 16);
  EXPECT_EQ(SlotOf(&IReferenceTypeTable::GetCount), 4);
  EXPECT_EQ(SlotOf(&IReferenceTypeTable::GetTypeAt), 5);
  EXPECT_EQ(SlotOf(&IReferenceTypeTable::GetFieldList), 6);
  EXPECT_EQ(SlotOf(&IReferenceTypeTable::GetTypeByID), 7);
  // Eleven unnamed slots, 8 to 18, separate this lookup from GetTypeByID at 7. A method inserted
  // among them fails this check alone, since the other IReferenceTypeTable checks all lie below.
  EXPECT_EQ(SlotOf(&IReferenceTypeTable::GetTypeByNumber), 19);
  EXPECT_EQ(SlotOf(&IReferenceTypeInfo::GetName), 4);
  EXPECT_EQ(SlotOf(&IReferenceTypeInfo::GetID), 5);
  EXPECT_EQ(SlotOf(&IReferenceTypeInfo::GetFieldLabel), 7);
  EXPECT_EQ(SlotOf(&IReferenceTypeInfo::GetFirstField), 8);
  EXPECT_EQ(SlotOf(&IReferenceTypeInfo::GetNextField), 9);
}

TEST(InterfaceSlots, RecordsCommentsAndExtensions) {
  using namespace Refloom;
  // The nine IParsedRecord checks run from 4 to 12 without a gap, so any change of order among
  // them is caught. Swapping BeginField and EndField, for example, would give 11 and 9 where 9 and
  // 11 are expected.
  EXPECT_EQ(SlotOf(&IParsedRecord::SetReferenceType), 4);
  EXPECT_EQ(SlotOf(&IParsedRecord::GetDates), 5);
  EXPECT_EQ(SlotOf(&IParsedRecord::GetFieldText), 6);
  EXPECT_EQ(SlotOf(&IParsedRecord::Save), 7);
  EXPECT_EQ(SlotOf(&IParsedRecord::GetField), 8);
  EXPECT_EQ(SlotOf(&IParsedRecord::BeginField), 9);
  EXPECT_EQ(SlotOf(&IParsedRecord::AddFieldText), 10);
  EXPECT_EQ(SlotOf(&IParsedRecord::EndField), 11);
  EXPECT_EQ(SlotOf(&IParsedRecord::GetFieldTerms), 12);
  EXPECT_EQ(SlotOf(&IRecordParser::ParseListRecord), 6);

  EXPECT_EQ(SlotOf(&IRecordComments::GetComment), 4);
  EXPECT_EQ(SlotOf(&IRecordComments::BeginNewComment), 5);
  EXPECT_EQ(SlotOf(&IRecordComments::FinishNewComment), 6);
  EXPECT_EQ(SlotOf(&IRecordComments::BeginChange), 7);
  EXPECT_EQ(SlotOf(&IRecordComments::FinishChange), 8);
  EXPECT_EQ(SlotOf(&IRecordComments::DeleteComment), 9);
  // The callback nested in IRecordComments starts its own count, so AddText has 4 just as
  // GetComment does.
  EXPECT_EQ(SlotOf(&IRecordComments::ICommentTextCallback::AddText), 4);

  // This interface is in HVServices, while only Refloom is opened in this test, hence the full
  // name. Slots 7 and 8 lie between OnEndRecord and OnEndCite and are not checked.
  EXPECT_EQ(SlotOf(&HVServices::IFormatServiceCallback::OnBeginRecord), 4);
  EXPECT_EQ(SlotOf(&HVServices::IFormatServiceCallback::OnFormatText), 5);
  EXPECT_EQ(SlotOf(&HVServices::IFormatServiceCallback::OnEndRecord), 6);
  EXPECT_EQ(SlotOf(&HVServices::IFormatServiceCallback::OnEndCite), 9);

  EXPECT_EQ(SlotOf(&IDatabaseExtension::GetDatabaseProperty), 4);
  EXPECT_EQ(SlotOf(&IDatabaseExtension::SetDatabaseProperty), 5);
  EXPECT_EQ(SlotOf(&IDatabaseExtension::GetTermLists), 7);
  EXPECT_EQ(SlotOf(&IDatabaseExtension::ConvertLinksToStored), 10);
  EXPECT_EQ(SlotOf(&IDatabaseExtension::ConvertFiguresToAttachments), 11);
  EXPECT_EQ(SlotOf(&IDatabaseExtension::RenameAttachment), 12);
  EXPECT_EQ(SlotOf(&IDatabaseExtension::RenameAttachments), 13);
  EXPECT_EQ(SlotOf(&IDatabaseExtension::CopyRecords), 16);
  EXPECT_EQ(SlotOf(&Refloom::ICitationInsertion::InsertCitations), 4);
  // The IDatabaseExtension checks go on here after a jump from 16 to 31. The fourteen slots
  // between have no names in this test, so a fault among them shows only if it changes how many
  // there are.
  EXPECT_EQ(SlotOf(&IDatabaseExtension::SetFieldText), 31);
  EXPECT_EQ(SlotOf(&IDatabaseExtension::SortAndCacheRecords), 32);
  EXPECT_EQ(SlotOf(&IDatabaseExtension::GetCachedSort), 33);
  EXPECT_EQ(SlotOf(&IDatabaseExtension::RedoCachedSort), 36);
  EXPECT_EQ(SlotOf(&IDatabaseExtension::CountRecords), 37);
  EXPECT_EQ(SlotOf(&Refloom::IDatabaseScrap::SerializeRecords), 4);
  EXPECT_EQ(SlotOf(&Refloom::IDatabaseScrap::InsertRecords), 5);
  EXPECT_EQ(SlotOf(&Refloom::IDatabaseScrap::WriteRecordIds), 6);
  EXPECT_EQ(SlotOf(&Refloom::IDatabaseScrap::ResolveRecordIds), 7);
  EXPECT_EQ(SlotOf(&Refloom::IDatabaseScrap::RecordsText), 9);
  // Read and Write have the numbers that AddRef and Release have in IBase. A caller that took a
  // sink for an IBase would enter Read when it meant AddRef, and Write when it meant Release.
  EXPECT_EQ(SlotOf(&Refloom::IDatabaseScrapSink::Read), 2);
  EXPECT_EQ(SlotOf(&Refloom::IDatabaseScrapSink::Write), 3);
  // ITermLists and ITermList differ by one letter and their checks alternate below. The ITermLists
  // numbers are 7, 8 and 10 here, then 4, 5, 9, 11 and 12 further down, which leaves 6 unchecked.
  EXPECT_EQ(SlotOf(&ITermLists::GetCount), 7);
  EXPECT_EQ(SlotOf(&ITermLists::GetTermList), 8);
  EXPECT_EQ(SlotOf(&ITermLists::GetLinkedTermList), 10);
  EXPECT_EQ(SlotOf(&ITermList::GetName), 4);
  EXPECT_EQ(SlotOf(&ITermList::GetTermCount), 13);
  EXPECT_EQ(SlotOf(&ITermLists::CreateTermList), 4);
  EXPECT_EQ(SlotOf(&ITermLists::DeleteTermList), 5);
  EXPECT_EQ(SlotOf(&ITermLists::FindTermList), 9);
  EXPECT_EQ(SlotOf(&ITermLists::GetMaxLinkedFields), 11);
  EXPECT_EQ(SlotOf(&ITermLists::UnlinkField), 12);
  // Slot 5 is SetName in ITermList but DeleteTermList in ITermLists, so taking one interface for
  // the other in a call by number would delete where a rename was meant.
  EXPECT_EQ(SlotOf(&ITermList::SetName), 5);
  EXPECT_EQ(SlotOf(&ITermList::SetDelimiterBits), 11);
  EXPECT_EQ(SlotOf(&ITermList::GetTerm), 14);
  EXPECT_EQ(SlotOf(&ITermList::AddTerm), 19);
  EXPECT_EQ(SlotOf(&ITermList::FindTerm), 24);
  EXPECT_EQ(SlotOf(&ITermList::AddTermsFromRecords), 27);
  EXPECT_EQ(SlotOf(&ITermList::GetLinkedFields), 29);
  EXPECT_EQ(SlotOf(&ITermList::IsLinkedForType), 35);
  // Eleven checks cover 4 to 14 in order, so a new method put before SelectionAtTermEnd fails at
  // least one of them, while one appended after it leaves them all passing.
  EXPECT_EQ(SlotOf(&IAutoCompleteParser::Reset), 4);
  EXPECT_EQ(SlotOf(&IAutoCompleteParser::Parse), 5);
  EXPECT_EQ(SlotOf(&IAutoCompleteParser::Bind), 6);
  EXPECT_EQ(SlotOf(&IAutoCompleteParser::GetTermList), 7);
  EXPECT_EQ(SlotOf(&IAutoCompleteParser::AcceptCompletion), 8);
  EXPECT_EQ(SlotOf(&IAutoCompleteParser::GetTermInfo), 9);
  EXPECT_EQ(SlotOf(&IAutoCompleteParser::GetTermText), 10);
  EXPECT_EQ(SlotOf(&IAutoCompleteParser::GetCursor), 11);
  EXPECT_EQ(SlotOf(&IAutoCompleteParser::GetCursorTerm), 12);
  EXPECT_EQ(SlotOf(&IAutoCompleteParser::RecordCompletion), 13);
  EXPECT_EQ(SlotOf(&IAutoCompleteParser::SelectionAtTermEnd), 14);
  EXPECT_EQ(SlotOf(&ITermCursor::Move), 4);
  EXPECT_EQ(SlotOf(&IRecordListExtension::TypeToSelect), 5);
  EXPECT_EQ(SlotOf(&IRecordListExtension::SortRecordList), 6);
  EXPECT_EQ(SlotOf(&IRecordListExtension::TextOfRecords), 12);
  EXPECT_EQ(SlotOf(&IRecordListExtension::DoForSelected), 16);
  // The sink's method sits at 2, below the 4 where the methods of an interface derived from IBase
  // can begin, so such a sink does not have the slots of IBase in front.
  EXPECT_EQ(SlotOf(&IRecordListExtension::IDoForSelectedSink::OnSelected), 2);
  EXPECT_EQ(SlotOf(&INotifyChangedRecord::RecordShown), 4);
  EXPECT_EQ(SlotOf(&INotifyChangedRecord::RecordSaved), 5);

  // More IRecordListExtension checks, filling in around those above; together they leave 4, 11 and
  // 13 unnamed. Copy is at 7 and RemoveRecordKey at 14 here, against 13 and 18 in IRecordList, so
  // the equal names do not make the two interfaces interchangeable.
  EXPECT_EQ(SlotOf(&IRecordListExtension::Copy), 7);
  EXPECT_EQ(SlotOf(&IRecordListExtension::Union), 8);
  EXPECT_EQ(SlotOf(&IRecordListExtension::Intersection), 9);
  EXPECT_EQ(SlotOf(&IRecordListExtension::Difference), 10);
  EXPECT_EQ(SlotOf(&IRecordListExtension::RemoveRecordKey), 14);
  EXPECT_EQ(SlotOf(&IRecordListExtension::Contains), 15);

  // The first two convert in opposite directions and stand side by side. Exchanging their
  // declarations would still compile, and these two checks would then read 5 and 4.
  EXPECT_EQ(SlotOf(&ISpecialTransformService::GlobalToLocalFieldID), 4);
  EXPECT_EQ(SlotOf(&ISpecialTransformService::LocalToGlobalFieldID), 5);
  EXPECT_EQ(SlotOf(&ISpecialTransformService::GlobalToLocalRefType), 6);
  EXPECT_EQ(SlotOf(&ISpecialTransformService::TransformText), 9);
  EXPECT_EQ(SlotOf(&ISpecialTransformService::TransformTermText), 11);
  EXPECT_EQ(SlotOf(&ISpecialTransformService::MapStyleSortField), 12);
  EXPECT_EQ(SlotOf(&ISpecialTransformService::MapSortFieldToStyle), 13);
  EXPECT_EQ(SlotOf(&ISpecialTransformService::GetLocaleCount), 14);
  EXPECT_EQ(SlotOf(&ISpecialTransformService::GetLocale), 15);

  EXPECT_EQ(SlotOf(&IWordListService::CreateWordList), 4);
  EXPECT_EQ(SlotOf(&IWordListService::SaveCaseList), 5);
  EXPECT_EQ(SlotOf(&IWordListService::SaveSortingStopLists), 6);
  EXPECT_EQ(SlotOf(&IWordListService::GetAuthorStopList), 7);
  EXPECT_EQ(SlotOf(&IWordListService::GetTitleStopList), 8);
  EXPECT_EQ(SlotOf(&IWordListService::GetCaseList), 9);
  // The defaults are not in the order of the getters above, which go author, title, case. Here the
  // case list comes first, so the distance to the default is one slot for the case list (9 to 10)
  // but four for the author list (7 to 11) and the title list (8 to 12).
  EXPECT_EQ(SlotOf(&IWordListService::GetDefaultCaseList), 10);
  EXPECT_EQ(SlotOf(&IWordListService::GetDefaultAuthorStopList), 11);
  EXPECT_EQ(SlotOf(&IWordListService::GetDefaultTitleStopList), 12);
}

TEST(InterfaceSlots, ApplicationObjects) {
  using namespace Refloom;
  EXPECT_EQ(SlotOf(&IPrefsService::raw_GetDefaultFindDuplicates), 4);
  EXPECT_EQ(SlotOf(&IPrefsService::raw_GetFindDuplicates), 5);
  EXPECT_EQ(SlotOf(&IPrefsService::raw_SetFindDuplicates), 6);

  // Seven checks are spread over slots 4 to 38. A method inserted between 20 and 30 fails only the
  // last three, so the first failing line gives the upper end of the stretch in which the change
  // lies, and the passing line before it the lower end.
  EXPECT_EQ(SlotOf(&IUIServicesCallback::AddToolsMenuItem), 4);
  EXPECT_EQ(SlotOf(&IUIServicesCallback::GetProgressDialog), 12);
  EXPECT_EQ(SlotOf(&IUIServicesCallback::GetWindowCallback), 13);
  EXPECT_EQ(SlotOf(&IUIServicesCallback::OpenLibrary), 19);
  EXPECT_EQ(SlotOf(&IUIServicesCallback::NotifyLibraryChanged), 31);
  EXPECT_EQ(SlotOf(&IUIServicesCallback::GetUserDatabases), 35);
  EXPECT_EQ(SlotOf(&IUIServicesCallback::OnPenwiseApplicationChanged), 38);

  EXPECT_EQ(SlotOf(&IWindowCallback::GetType), 4);
  EXPECT_EQ(SlotOf(&ILibraryWindowCallback::Display), 5);
  EXPECT_EQ(SlotOf(&ILibraryWindowCallback::CloseDatabase), 13);
  EXPECT_EQ(SlotOf(&ILibraryWindowCallback::SendControllerNotification), 19);

  using HVServices::IDatabaseNotifyCallback2;
  EXPECT_EQ(SlotOf(&IDatabaseNotifyCallback2::OnRecordCreated), 4);
  EXPECT_EQ(SlotOf(&IDatabaseNotifyCallback2::OnRecordChanged), 5);
  EXPECT_EQ(SlotOf(&IDatabaseNotifyCallback2::OnDatabaseClosed), 7);
  EXPECT_EQ(SlotOf(&IDatabaseNotifyCallback2::OnRecordSalvagedFromTrash), 11);
  // The plain and the Ex form of the change notice have separate slots, 5 and 12. Overriding one
  // in an implementation does not redirect calls made through the other.
  EXPECT_EQ(SlotOf(&IDatabaseNotifyCallback2::OnRecordChangedEx), 12);

  using HVServices::IProgress;
  EXPECT_EQ(SlotOf(&IProgress::BeginProgress), 4);
  EXPECT_EQ(SlotOf(&IProgress::EndProgress), 6);
  EXPECT_EQ(SlotOf(&IProgress::CheckProgress), 9);
  // The numbers checked for IProgressExtension begin at 10, directly after CheckProgress at 9, so
  // the two sets do not overlap. A method inserted before CheckProgress moves it to 10, onto the
  // number expected here.
  EXPECT_EQ(SlotOf(&IProgressExtension::IsIndeterminate), 10);
  EXPECT_EQ(SlotOf(&IProgressExtension::StopModal), 16);

  // c_str is at 4 here but at 5 in IString and IWideString, so a styled string cannot stand in for
  // a plain one in a call by number.
  EXPECT_EQ(SlotOf(&IWideStyledString::c_str), 4);
  EXPECT_EQ(SlotOf(&IWideStyledString::get_style_run), 7);
  EXPECT_EQ(SlotOf(&IWideStyledString::assign), 8);
  EXPECT_EQ(SlotOf(&IRetractionWatchList::GetCount), 4);
  EXPECT_EQ(SlotOf(&IRetractionWatchList::GetItem), 5);
}

}  // namespace
