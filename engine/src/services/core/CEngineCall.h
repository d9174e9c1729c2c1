#pragma once

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "HVServices/IString.h"
#include "HVServices/IStringImp.h"
#include "HVServices/IWideString.h"
#include "HVServices/IWideStringImp.h"
#include "HVServices/ResultCodes.h"
#include "engine/src/storage/Status.h"

namespace ozcore {

// The boundary rules of the storage services in one place: no exception
// leaves a method, store failures become the engine's codes (the message of
// the last one is kept for diagnostics), out-parameters get one reference.
class CEngineCall {
 public:
  template <class F>
  static HVServices::HVResult Run(F&& body) noexcept {
    try {
      return body();
    } catch (const std::bad_alloc&) {
      Remember("Out of memory.");
      return HVServices::kErrMemory;
    } catch (const std::exception& e) {
      Remember(e.what());
      return HVServices::kErrGeneric;
    } catch (...) {
      Remember("Unexpected failure.");
      return HVServices::kErrGeneric;
    }
  }

  static HVServices::HVResult Result(const OZ::Store::Status& status) {
    if (status.isOk()) return HVServices::kNoError;
    Remember(status.message());
    return status.code();
  }
  static HVServices::HVResult Fail(HVServices::HVResult code, std::string message) {
    Remember(std::move(message));
    return code;
  }

  // The message of the most recent failure on the calling thread.
  static const std::string& LastMessage();

  static HVServices::HVResult SetString(HVServices::IString** out, std::string_view text);
  static HVServices::HVResult SetWideString(HVServices::IWideString** out, std::wstring_view text);

 private:
  static void Remember(std::string message);
};

}  // namespace ozcore
