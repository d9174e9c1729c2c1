#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Ovalith/IBase.h"

namespace Transfer {

// The bag of values of one web call, filled by the sync client. Every value is
// kept as wide text (integers and pointers as decimal digits), so a pointer
// stored with the integer setter reads back with the pointer getter. Getters
// answer 0 when the key is present, 14 when it is missing, 15 on a failure.
// The sync client implements it; this side only reads it.
class ITransferDetails : public Ovalith::IBase {
 public:
  virtual std::int32_t GetInfo(const char* key, std::string& value) noexcept = 0;
  virtual std::int32_t GetInfo(const wchar_t* key, std::wstring& value) noexcept = 0;
  virtual std::int32_t GetInfo(const wchar_t* key, std::int64_t& value) noexcept = 0;
  virtual std::int32_t GetInfo(const wchar_t* key, void** value) noexcept = 0;
  virtual std::int32_t SetInfo(const char* key, const char* value) noexcept = 0;
  virtual std::int32_t SetInfo(const wchar_t* key, const wchar_t* value) noexcept = 0;
  virtual std::int32_t SetInfo(const wchar_t* key, void* value) noexcept = 0;
  virtual std::int32_t SetInfo(const wchar_t* key, std::int64_t value) noexcept = 0;
};

inline constexpr std::int32_t kInfoPresent = 0;
inline constexpr std::int32_t kInfoMissing = 14;
inline constexpr std::int32_t kInfoFailed = 15;

// Keys of the values that the library controller's sharing, activity and
// journal-matching requests write and read (wide keys unless marked narrow).
inline constexpr wchar_t kMessage[] = L"keyMessageRecordTransfer";
inline constexpr wchar_t kProxy[] = L"keyProxy";
inline constexpr wchar_t kTeamGuid[] = L"keyTeamGuid";
inline constexpr char akTeamGuid[] = "keyTeamGuid";
inline constexpr wchar_t kInviteList[] = L"keyInviteList";
inline constexpr wchar_t kInviteMessage[] = L"keyInviteMessage";
inline constexpr wchar_t kReadOnly[] = L"keyReadOnly";
inline constexpr wchar_t kSharedUserList[] = L"keySharedUserList";
inline constexpr wchar_t kMaxSeats[] = L"keyMaxSeats";
inline constexpr wchar_t kEmail[] = L"keyEmail";
inline constexpr wchar_t kToken[] = L"keyToken";
inline constexpr char akGroupID[] = "keyGroupID";
inline constexpr wchar_t kUser[] = L"keyUserRecordTransfer";
inline constexpr wchar_t kPassword[] = L"keyPasswordRecordTransfer";
inline constexpr wchar_t kAuthToken[] = L"keyAuthTokenRecordTransfer";
inline constexpr wchar_t kCitations[] = L"keyCitations";
inline constexpr wchar_t kRequestID[] = L"keyRequestID";

namespace RetractionWatch {
// The key of the notice list of a retraction lookup, held as a pointer.
inline constexpr wchar_t kRetractions[] = L"keyRetractions";
// One notice: "id", "originalPaperDoi", "originalPaperPubmedId", "reason", "urls".
using Notice = std::map<std::string, std::string>;
using NoticeList = std::vector<Notice>;
}  // namespace RetractionWatch

}  // namespace Transfer
