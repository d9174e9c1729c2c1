/*
 * Keeps the last failure message per thread and builds the string objects that engine methods
 * return through out-parameters.
 */
#include "engine/src/services/core/CEngineCall.h"

namespace ozcore {

namespace {
// Each thread's own: engine calls made on a background queue (reading a PDF) fail
// with messages of their own.
std::string& lastMessage() {
  thread_local std::string message;
  return message;
}
}  // namespace

// A success does not clear the message, so it has meaning only right after a failed call; the
// reference shows later failures of the same thread too.
const std::string& CEngineCall::LastMessage() {
  return lastMessage();
}

void CEngineCall::Remember(std::string message) {
  lastMessage() = std::move(message);
}

HVServices::HVResult CEngineCall::SetString(HVServices::IString** out, std::string_view text) {
  if (!out) return Fail(HVServices::kErrNullParameter, "No place for the answer was given.");
  *out = nullptr;
  // A string_view need not end in a null character, but CreateInstance takes a plain pointer, so a
  // terminated copy is made first.
  const std::string copy(text);
  auto* s = HVServices::IStringImp::CreateInstance(copy.c_str());
  if (!s) return Fail(HVServices::kErrMemory, "Out of memory.");
  s->AddRef();
  *out = s;
  return HVServices::kNoError;
}

HVServices::HVResult CEngineCall::SetWideString(HVServices::IWideString** out,
                                                std::wstring_view text) {
  if (!out) return Fail(HVServices::kErrNullParameter, "No place for the answer was given.");
  *out = nullptr;
  const std::wstring copy(text);
  auto* s = HVServices::IWideStringImp::CreateInstance(copy.c_str());
  if (!s) return Fail(HVServices::kErrMemory, "Out of memory.");
  s->AddRef();
  *out = s;
  return HVServices::kNoError;
}

}  // namespace ozcore
