/*
 * Checks by counting how engine objects live and die: a new object starts without an owner, owning
 * pointers add and drop references, and the last release destroys it. A Probe adds one to an int
 * on the test's stack when it is destroyed, which tells a dropped reference from a destroyed
 * object. The last two tests cover string objects, which keep their own copy of the text, and the
 * message key that a result code gives.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "HVServices/IStringImp.h"
#include "HVServices/IWideStringImp.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"

namespace {

// Counts destructions so that tests see exactly when an object goes.
class Probe : public Ovalith::CBaseObject<Ovalith::IBase> {
 public:
  explicit Probe(int* deaths) : m_deaths(deaths) {}
  ~Probe() override { ++*m_deaths; }

 private:
  int* m_deaths;
};

TEST(ReferenceCounting, NewObjectStartsAtZeroAndDiesAtTheLastRelease) {
  int deaths = 0;
  auto* p = new Probe(&deaths);
  EXPECT_EQ(p->RefCount(), 0);
  EXPECT_EQ(p->AddRef(), 1);
  EXPECT_EQ(p->AddRef(), 2);
  EXPECT_EQ(p->Release(), 1);
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(p->Release(), 0);
  EXPECT_EQ(deaths, 1);
}

TEST(ReferenceCounting, OwningPointerHoldsOneReference) {
  int deaths = 0;
  auto* p = new Probe(&deaths);
  {
    Ovalith::CBasePtr<Probe> a(p);
    EXPECT_EQ(p->RefCount(), 1);
    // The copy adds a reference, while the move below hands b's over, so the count stays at 2 with
    // a and c as holders. Both let go at the closing brace, which makes one death.
    Ovalith::CBasePtr<Probe> b = a;
    EXPECT_EQ(p->RefCount(), 2);
    Ovalith::CBasePtr<Probe> c = std::move(b);
    EXPECT_EQ(p->RefCount(), 2);
    EXPECT_FALSE(b);  // NOLINT(bugprone-use-after-move): the moved-from pointer is empty
  }
  EXPECT_EQ(deaths, 1);
}

TEST(ReferenceCounting, AssigningTheSameObjectKeepsItAlive) {
  int deaths = 0;
  Ovalith::CBasePtr<Probe> a(new Probe(&deaths));
  Probe* raw = a.get();
  a = raw;  // the only reference: must not be released first
  auto& same = a;
  a = same;
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(raw->RefCount(), 1);
  a = new Probe(&deaths);
  EXPECT_EQ(deaths, 1);
  a = nullptr;
  EXPECT_EQ(deaths, 2);
}

TEST(ReferenceCounting, OutParameterSlotTakesOverTheCalleesReference) {
  int deaths = 0;
  Ovalith::CBasePtr<Probe> held(new Probe(&deaths));
  // Out() gives the address of the emptied pointer, and what is written there is taken as already
  // counted. That is why fresh stays at 1 instead of going to 2.
  Probe** slot = held.Out();  // releases what was held
  EXPECT_EQ(deaths, 1);
  auto* fresh = new Probe(&deaths);
  fresh->AddRef();  // the callee's reference for the caller
  *slot = fresh;
  EXPECT_EQ(held.get(), fresh);
  EXPECT_EQ(fresh->RefCount(), 1);
  // Detach() gives the pointer up without a release and Attach() takes it back without an
  // AddRef(), so the count is 1 throughout and reset() is the last release.
  Probe* detached = held.Detach();
  EXPECT_EQ(detached->RefCount(), 1);
  held.Attach(detached);
  held.reset();
  EXPECT_EQ(deaths, 2);
}

TEST(ReferenceCounting, StringObjectsCopyTheirText) {
  std::string text = "Zoë";
  auto* s = HVServices::IStringImp::CreateInstance(text.c_str());
  ASSERT_NE(s, nullptr);
  Ovalith::CBasePtr<HVServices::IString> owned(s);
  text[0] = 'X';
  EXPECT_STREQ(owned->c_str(), "Zoë");
  // Z and o take one byte each and ë takes two in UTF-8, which makes 4; the wide string below
  // counts the same text as 3.
  EXPECT_EQ(owned->length(), 4);  // bytes
  EXPECT_EQ(owned->assign(nullptr), 0);
  EXPECT_STREQ(owned->c_str(), "");

  Ovalith::CBasePtr<HVServices::IWideString> wide(
      HVServices::IWideStringImp::CreateInstance(L"Zoë"));
  EXPECT_EQ(wide->length(), 3);  // characters
  EXPECT_STREQ(wide->c_str(), L"Zoë");
}

TEST(ResultCodes, KeysOfTheMessageTable) {
  struct Case {
    HVServices::HVResult code;
    const char* key;
  } cases[] = {
      {23020, "Service Error: Database Is Read-Only"},
      {23001, "Service Error: Record Locked"},
      {23022, "Service Error Remote Connection: Unknown Error"},
      {23042, "Service Error RTF Scan: Encountered error while scanning paper"},
      {23046, "Service Error: Cannot Create Data Folder"},
      // Codes the table does not list show the generic text.
      {23009, "Service Error: Generic"},
      {23012, "Service Error: Generic"},
      {23047, "Service Error: Generic"},
      {23055, "Service Error: Generic"},
      {23000, "Service Error: Generic"},
      {-1, "Service Error: Generic"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(HVServices::ResultCodeKey(c.code), c.key) << c.code;
  }
}

}  // namespace
