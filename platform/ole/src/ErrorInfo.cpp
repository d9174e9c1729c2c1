/*
 * Implements the per-thread error description as a reference-counted object with a thread-local
 * pointer to the current one. That pointer owns a reference, which set replaces and take passes on
 * to the caller.
 */
#include "pf/ole/ErrorInfo.h"

#include <atomic>
#include <new>

#include "pf/ole/Bstr.h"

namespace pf::ole {

namespace {

class DescribedError final : public ErrorInfo {
 public:
  explicit DescribedError(std::wstring description) : description_(std::move(description)) {}

  std::uint32_t addRef() override { return ++refs_; }
  std::uint32_t release() override {
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HResult description(BSTR* out) const override {
    if (out == nullptr) return E_POINTER;
    *out = Bstr::fromWide(description_);
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
  }

 private:
  ~DescribedError() override = default;
  // Starts at 1, the reference that create gives its caller.
  std::atomic<std::uint32_t> refs_{1};
  std::wstring description_;
};

thread_local ErrorInfo* tCurrent = nullptr;

}  // namespace

ErrorInfo* ErrorInfo::create(const std::wstring& description) {
  return new (std::nothrow) DescribedError(description);
}

void ErrorInfo::set(ErrorInfo* info) {
  // Must come before the release below: setting the object that is already current could otherwise
  // delete it.
  if (info != nullptr) info->addRef();
  ErrorInfo* old = tCurrent;
  tCurrent = info;
  if (old != nullptr) old->release();
}

HResult ErrorInfo::take(ErrorInfo** out) {
  if (out == nullptr) return E_POINTER;
  *out = tCurrent;
  tCurrent = nullptr;
  return *out == nullptr ? S_FALSE : S_OK;
}

}  // namespace pf::ole
