/*
 * Presents the notice list stored in a transfer's details as numbered items. GetCount and GetItem
 * both fetch the list through Notices on each call, so nothing is cached and a list that appears
 * in the details later is seen. GetItem parses the id to a number and hands the other fields out
 * as new reference-counted strings. Exceptions end here, as a count of 0 or as kErrMemory.
 */
#include "app/core/Controllers/IRetractionWatchListImp.h"

#include <charconv>

#include "HVServices/IStringImp.h"
#include "HVServices/ResultCodes.h"
#include "foundation/Common/CaughtFailure.h"

namespace Controller::PrivateToControllerImplementations {

IRetractionWatchListImp* IRetractionWatchListImp::CreateInstance(
    Transfer::ITransferDetails* details) noexcept {
  try {
    return new IRetractionWatchListImp(details);
  } catch (...) {
    Common::LogCaught();
    return nullptr;
  }
}

const Transfer::RetractionWatch::NoticeList* IRetractionWatchListImp::Notices() const {
  if (!m_details) return nullptr;
  void* value = nullptr;
  if (m_details->GetInfo(Transfer::RetractionWatch::kRetractions, &value) != Transfer::errNone) {
    return nullptr;
  }
  // GetInfo hands back an untyped pointer, so this cast holds only while kRetractions is stored as
  // a NoticeList. The list is read in place and is not freed here.
  return static_cast<const Transfer::RetractionWatch::NoticeList*>(value);
}

std::uint32_t IRetractionWatchListImp::GetCount() noexcept {
  try {
    const auto* notices = Notices();
    return notices ? static_cast<std::uint32_t>(notices->size()) : 0;
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

namespace {

// Replaces an out-parameter's string by a new one holding text.
void Put(HVServices::IString** out, const Transfer::RetractionWatch::Notice& notice,
         const char* key) {
  // A null out-parameter means the caller does not want this field. Otherwise *out must be null or
  // a valid string, since it is released below.
  if (!out) return;
  auto found = notice.find(key);
  // A field the notice lacks becomes an empty string, not an error.
  HVServices::IStringImp* text =
      HVServices::IStringImp::CreateInstance(found == notice.end() ? "" : found->second.c_str());
  if (!text) throw std::bad_alloc();
  // The new string gets the reference the caller must release. The old one is let go only after
  // the new one exists, so running out of memory leaves the caller's string in place.
  text->AddRef();
  if (*out) (*out)->Release();
  *out = text;
}

}  // namespace

HVServices::HVResult IRetractionWatchListImp::GetItem(std::uint32_t index, std::uint32_t* id,
                                                      HVServices::IString** doi,
                                                      HVServices::IString** pubmedId,
                                                      HVServices::IString** reason,
                                                      HVServices::IString** urls) noexcept {
  try {
    const auto* notices = Notices();
    // Without a list the call succeeds and leaves the outputs untouched, whatever the index;
    // callers should go by GetCount, which is 0 then.
    if (!notices) return HVServices::kNoError;
    if (index >= notices->size()) return HVServices::kErrMemory;
    const Transfer::RetractionWatch::Notice& notice = (*notices)[index];
    // The id is the one field a notice must have; the others may be absent.
    auto idText = notice.find("id");
    if (idText == notice.end()) return HVServices::kErrMemory;
    std::uint32_t number = 0;
    const std::string& digits = idText->second;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole text must be a number that fits 32 bits: "123" gives 123, "12a" stops before the
    // end, and "4294967296" is out of range, so the last two are refused. No output has been
    // written at this point.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
      return HVServices::kErrMemory;
    }
    if (id) *id = number;
    Put(doi, notice, "originalPaperDoi");
    Put(pubmedId, notice, "originalPaperPubmedId");
    Put(reason, notice, "reason");
    Put(urls, notice, "urls");
    return HVServices::kNoError;
  } catch (...) {
    Common::LogCaught();
    return HVServices::kErrMemory;
  }
}

}  // namespace Controller::PrivateToControllerImplementations
