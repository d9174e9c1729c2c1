#pragma once

#include <cstdint>

// The string ids of the sync controller's texts (its string table), and the alert kinds and
// answers it uses (MessageTypeButtons.h). The values are fixed by the string table and the
// alerts.
namespace SyncText {

inline constexpr std::int64_t kError = 80;
inline constexpr std::int64_t kStatusNever = 151;
inline constexpr std::int64_t kStatusUnknown = 152;
inline constexpr std::int64_t kStatusLimits = 153;
inline constexpr std::int64_t kStatusInSync = 154;
inline constexpr std::int64_t kStatusBothHaveChanges = 155;
inline constexpr std::int64_t kStatusLocalChanges = 156;
inline constexpr std::int64_t kStatusWebChanges = 157;
inline constexpr std::int64_t kStatusLimitReferences = 158;
inline constexpr std::int64_t kStatusLimitGroups = 159;
inline constexpr std::int64_t kStatusLimitFiles = 160;
inline constexpr std::int64_t kStatusLimitError = 161;
inline constexpr std::int64_t kStatusLimitUnknown = 162;
inline constexpr std::int64_t kCompressLibrary = 163;
inline constexpr std::int64_t kMergeLibrary = 164;
inline constexpr std::int64_t kForgetAccount = 165;
inline constexpr std::int64_t kAccountInfoMissing = 166;
inline constexpr std::int64_t kAccountError = 167;
inline constexpr std::int64_t kAccountLinkError = 168;
inline constexpr std::int64_t kContinue = 169;
inline constexpr std::int64_t kUpdate = 170;
inline constexpr std::int64_t kFinishSyncButton = 171;
inline constexpr std::int64_t kCloseNowButton = 172;
inline constexpr std::int64_t kStatusUnlimited = 178;
inline constexpr std::int64_t kReadOnly = 180;
inline constexpr std::int64_t kReadWrite = 181;
inline constexpr std::int64_t kAccessDenied = 182;
inline constexpr std::int64_t kAuthorizing = 183;
inline constexpr std::int64_t kRetrievingAccountInfo = 184;
inline constexpr std::int64_t kRetrievingGroupSets = 185;
inline constexpr std::int64_t kRetrievingGroups = 186;
inline constexpr std::int64_t kRetrievingReferences = 187;
inline constexpr std::int64_t kSendingUpdates = 188;

}  // namespace SyncText

namespace SyncAlert {

// Alert kinds.
inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kOkCancel = 1;
inline constexpr std::int32_t kYesNo = 2;
inline constexpr std::int32_t kYesNoCancel = 3;
inline constexpr std::int32_t kNoYes = 4;
// Answers.
inline constexpr std::int32_t kAnswerOk = 1;
inline constexpr std::int32_t kAnswerCancel = 2;
inline constexpr std::int32_t kAnswerYes = 6;
inline constexpr std::int32_t kAnswerNo = 7;
// The caller's own buttons answer from this one on, in order.
inline constexpr std::int32_t kFirstOwnButton = 1000;

}  // namespace SyncAlert
