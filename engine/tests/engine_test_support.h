#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IProgress.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/core/CRequest.h"
#include "pf/test/TempDir.h"

namespace engine_test {

// The vtable slot of a virtual member function. Under the Itanium C++ ABI a pointer to a
// virtual member holds 1 + the entry's byte offset from the object's vtable address point,
// where slot 0 is the complete destructor.
template <class C, class F>
int SlotOf(F C::*method) {
  struct Representation {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
  } r;
  static_assert(sizeof(method) == sizeof(r));
  std::memcpy(&r, &method, sizeof r);
  if ((r.ptr & 1) == 0) return -1;  // not virtual
  return static_cast<int>((r.ptr - 1) / sizeof(void*));
}

// A fresh engine request for each test, with its database service and database extension.
class EngineRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    request = std::make_unique<ozcore::CRequest>();
    service = dynamic_cast<HVServices::IDatabaseService*>(
        request->GetService(HVServices::ServiceID::kDatabase));
    extension =
        extensionOf<Refloom::IDatabaseExtension>(HVServices::ExtensionID::kDatabaseExtension);
    ASSERT_TRUE(service && extension);
  }
  void TearDown() override { request.reset(); }

  template <class T>
  T* extensionOf(std::int32_t id) const {
    return dynamic_cast<T*>(request->GetExtension(id));
  }

  std::unique_ptr<ozcore::CRequest> request;
  HVServices::IDatabaseService* service = nullptr;
  Refloom::IDatabaseExtension* extension = nullptr;
};

// A progress window that cancels after a number of steps.
class CancellingProgress : public Ovalith::CBaseObject<HVServices::IProgress> {
 public:
  explicit CancellingProgress(int stepsAllowed) : allowed(stepsAllowed) {}
  void BeginProgress(std::int32_t, std::int32_t total, const wchar_t*) noexcept override {
    ++begun;
    max = total;
  }
  void BeginProgressNoCancel(std::int32_t, std::int32_t, const wchar_t*) noexcept override {
    ++begun;
  }
  bool EndProgress() noexcept override {
    ++ended;
    return steps <= allowed;
  }
  bool IncrementProgress() noexcept override { return ++steps <= allowed; }
  bool UpdateProgress(std::int32_t) noexcept override { return ++steps <= allowed; }
  bool CheckProgress() noexcept override { return steps <= allowed; }
  int allowed, steps = 0, begun = 0, ended = 0, max = 0;
};

// The same with a new library, "Papers", made through the service in a temporary folder.
class EngineLibraryTest : public EngineRequestTest {
 protected:
  void SetUp() override {
    EngineRequestTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(service->CreateDatabase(path().c_str(), 0, db.Out()), 0)
        << ozcore::CEngineCall::LastMessage();
  }
  void TearDown() override {
    db = nullptr;
    EngineRequestTest::TearDown();
  }
  // The library file of that name in the temporary folder.
  std::string path(const std::string& name = "Papers") const {
    return (dir.path() / (name + ".ozk")).string();
  }

  pf::test::TempDir dir{"engine-library"};
  Ovalith::CBasePtr<HVServices::IDatabase> db;
};

}  // namespace engine_test
