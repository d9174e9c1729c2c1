/*
 * Tests how references with missing files are detected and how a group of them drops a reference
 * once its file is back. Each test creates small files, stores references that link to them
 * through add(), and passes the returned keys to IsMissingLink. The second test then builds a
 * group from the missing ones, attaches the rule with SetRuleCallback and triggers it by hand. The
 * group's "Hint" property names the reference the rule is to look at, so it must be set before
 * each trigger.
 */
#include "HVServices/FieldIds.h"
#include "app/core/Controllers/IMissingLinksGroup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IRequest.h"
#include "HVServices/IString.h"
#include "HVServices/ServiceIds.h"
#include "Refloom/IGroupsExtension.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/tests/StorageEngineFixture.h"

namespace fs = std::filesystem;
using Ovalith::CBasePtr;

namespace {

using F = HVServices::Fields;

class MissingLinksGroupTest : public StorageEngineFixture {
 protected:
  // The base class has to run first, since it provides the open library that is asked for its
  // folder here.
  void SetUp() override {
    StorageEngineFixture::SetUp();
    CBasePtr<HVServices::IString> folder;
    ASSERT_EQ(db->GetFolderPath(0, folder.Out()), 0);
    data = folder->c_str();
  }

  // The parent folders are created first because an output stream does not make them. The same few
  // bytes serve for PDFs and figures alike, as the tests depend on the file being there and not on
  // its content.
  static void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "%PDF-1.4\n";
  }
  // Several links go into one string, separated by "\r". An empty argument leaves its field unset,
  // and the returned string is the new reference's key.
  std::string add(const std::wstring& links, const std::wstring& figure = L"") {
    OZRecord record;
    record.SetField(F::kTitle, L"A reference");
    if (!links.empty()) record.SetField(F::kFileAttachments, links.c_str());
    if (!figure.empty()) record.SetField(F::kFigure, figure.c_str());
    return StoreXML(db.get(), "", record, false);
  }
  // Widens the path byte by byte and escapes nothing, so it suits only plain ASCII paths without
  // characters that a URL must encode.
  static std::wstring fileURL(const fs::path& p) {
    const std::string s = p.string();
    return L"file://" + std::wstring(s.begin(), s.end());
  }
  // Also accepts a group, which is itself a record list. The set makes comparisons independent of
  // order, but it hides duplicates, and a key that cannot be read is left out.
  std::set<std::string> members(HVServices::IRecordList* list) {
    std::set<std::string> out;
    for (std::int64_t i = 0; i < list->GetCount(); ++i) {
      CBasePtr<HVServices::IString> key;
      if (list->GetRecordKey(i, key.Out()) == 0) out.insert(key->c_str());
    }
    return out;
  }
  Refloom::IGroupsExtension* groupsExtension() {
    // The cast is unchecked, so the interface type has to match the extension ID that is
    // requested.
    return static_cast<Refloom::IGroupsExtension*>(
        GetRequest()->GetExtension(HVServices::ExtensionID::kGroups));
  }

  fs::path data;
};

TEST_F(MissingLinksGroupTest, IsMissingLinkLooksAtTheFigureAndEveryAttachmentUntilOneIsGone) {
  const fs::path outside = dir.path() / "Linked" / "report.pdf";
  touch(data / "PDF/1/a.pdf");
  touch(data / "PDF/2/b.pdf");
  touch(data / "PDF/3/c.pdf");
  touch(data / "Figures/1/fig.png");
  touch(outside);

  const std::string none = add(L"");
  // An "ozdata:" link is resolved below the PDF folder, so "ozdata:1/a.pdf" means PDF/1/a.pdf,
  // whereas a figure path starts at the data folder itself.
  const std::string present = add(L"ozdata:1/a.pdf\r" + fileURL(outside), L"Figures/1/fig.png");
  // A web address has no file on disk to look for, so it does not count as missing.
  const std::string web = add(L"https://example.org/paper.pdf");
  const std::string figureGone = add(L"ozdata:1/a.pdf", L"Figures/2/gone.png");
  // The missing file sits between two that exist, so a check of only the first or only the last
  // attachment would give the wrong answer.
  const std::string secondGone = add(L"ozdata:1/a.pdf\rozdata:9/gone.pdf\rozdata:3/c.pdf");
  const std::string outsideGone = add(fileURL(dir.path() / "Linked" / "gone.pdf"));

  const struct {
    const std::string& key;
    bool missing;
  } cases[] = {{none, false},      {present, false},   {web, false},
               {figureGone, true}, {secondGone, true}, {outsideGone, true}};
  for (const auto& c : cases)
    EXPECT_EQ(IMissingLinksGroup::IsMissingLink(db.get(), c.key.c_str()), c.missing) << c.key;

  // What cannot be read counts as missing.
  EXPECT_TRUE(IMissingLinksGroup::IsMissingLink(nullptr, present.c_str()));
  EXPECT_TRUE(IMissingLinksGroup::IsMissingLink(db.get(), "no such key"));
}

TEST_F(MissingLinksGroupTest,
       TheGroupHoldsExactlyTheReferencesWithAMissingFileAndLetsRepairedOnesGo) {
  touch(data / "PDF/1/a.pdf");
  touch(data / "PDF/2/b.pdf");
  touch(data / "PDF/3/c.pdf");
  const std::string a = add(L"ozdata:1/a.pdf");
  const std::string b = add(L"ozdata:2/b.pdf");
  // Shares 1/a.pdf with the first reference, which must stay out of the group. Only this one also
  // links 3/c.pdf, the file removed below.
  const std::string c = add(L"ozdata:1/a.pdf\rozdata:3/c.pdf");
  const std::string bare = add(L"");
  // One file goes: the references that link it are the missing ones.
  fs::remove(data / "PDF/3/c.pdf");

  // Find Missing Links tests every reference and posts the group with icon 1060.
  CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
  CBasePtr<HVServices::IRecordList> missing;
  ASSERT_EQ(service->CreateRecordList(missing.Out()), 0);
  // members() returns a copy of the keys, so the loop does not depend on the list it was read
  // from.
  for (const auto& key : members(all.get()))
    if (IMissingLinksGroup::IsMissingLink(db.get(), key.c_str())) {
      ASSERT_EQ(missing->AddRecordKey(key.c_str()), 0);
    }
  CBasePtr<HVServices::IGroups> groups;
  ASSERT_EQ(db->GetGroups(groups.Out()), 0);
  CBasePtr<HVServices::IGroup> group;
  ASSERT_EQ(groups->CreateGroup("Missing File Links", 2, missing.get(), group.Out()), 0);
  // The rule is attached only for the matching icon number: 1061 is refused, 1060 accepted.
  EXPECT_FALSE(IMissingLinksGroup::SetRuleCallback(db.get(), group.get(), 1061));
  ASSERT_TRUE(IMissingLinksGroup::SetRuleCallback(db.get(), group.get(), 1060));
  EXPECT_EQ(members(group.get()), (std::set<std::string>{c}));

  CBasePtr<HVServices::IString> property;
  ASSERT_EQ(group->GetProperty("AutoHide", property.Out()), 0);
  EXPECT_STREQ(property->c_str(), "1");
  // Reuses the same pointer, which from here on holds the rule's key; the lookup below depends on
  // that.
  ASSERT_EQ(group->GetProperty("RuleCallback", property.Out()), 0);
  EXPECT_STREQ(property->c_str(), "25d67315-aa1a-43af-807b-67385856be84");

  // The rule task finds the rule by the group's key and calls it with a hint.
  CBasePtr<HVServices::IRuleCallback> rule;
  ASSERT_EQ(groupsExtension()->GetRuleCallback(db.get(), property->c_str(), rule.Out()), 0);

  // A reference outside the group: nothing happens.
  ASSERT_EQ(group->SetProperty("Hint", b.c_str()), 0);
  // False means the rule changed nothing. This reference is not in the group, and its file is
  // present.
  EXPECT_FALSE(rule->TriggerRule(db.get(), group.get()));
  // Still missing: it stays.
  ASSERT_EQ(group->SetProperty("Hint", c.c_str()), 0);
  EXPECT_FALSE(rule->TriggerRule(db.get(), group.get()));
  EXPECT_EQ(members(group.get()), (std::set<std::string>{c}));
  // Its file came back: it leaves the group and the groups pane is refreshed.
  touch(data / "PDF/3/c.pdf");
  // The hint still names the same reference as in the previous trigger; only the file on disk has
  // changed, which turns the answer to true.
  EXPECT_TRUE(rule->TriggerRule(db.get(), group.get()));
  EXPECT_TRUE(members(group.get()).empty());

  // Without a hint, a library or a group the rule does nothing.
  ASSERT_EQ(group->SetProperty("Hint", nullptr), 0);
  // The group is already empty by now, so these three calls check the return value and that null
  // arguments are tolerated.
  EXPECT_FALSE(rule->TriggerRule(db.get(), group.get()));
  EXPECT_FALSE(rule->TriggerRule(nullptr, group.get()));
  EXPECT_FALSE(rule->TriggerRule(db.get(), nullptr));
  (void)a;
  (void)bare;
}

}  // namespace
