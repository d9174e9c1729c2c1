/*
 * Maps a failed sync call to a Transfer::error and to the text the user reads.
 * TranslateSoapException switches on the transport's error code; a service fault is decided
 * further by its fault code, and the limit errors take their number from the exception's
 * description. The cases only fill a local message and result, and the shared end of the function
 * writes the message to the bag and then to the preference. An outcome of errNone is possible, and
 * callers must treat it as success.
 */
#include "app/sync/Sync/SyncFaults.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "formats/webcall/error/CSoapException.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/TextConversion.h"

namespace OZWebSync {

namespace {

// The fault codes of the service that decide the outcome, compared byte for byte.
constexpr char kInvalidGroupGuid[] = "Server.invalidGroupGuid";
constexpr char kInvalidGroupSetGuid[] = "Server.invalidGroupSetGuid";
constexpr char kInvalidReferenceGuid[] = "Server.invalidReferenceGuid";
constexpr char kInvalidResourceGuid[] = "Server.invalidResourceGuid";
constexpr char kInternalEmailException[] = "Server.SharedLibrary.internalEmailException";
constexpr char kAccessDenied[] = "Server.SyncException.accessDenied";
constexpr char kRegistrationError[] = "Server.AuthenticationToken.registrationError";
constexpr char kStorageLimitExceeded[] = "Server.fileStorageLimitExceeded";

// The match is exact and case-sensitive, so an unlisted or empty code falls through to errSync.
// The four invalid-guid codes ask for a recovery sync. The mail failure gives errNone, which lets
// AwaitSynchronouslyHandler finish the call as done.
Transfer::error outcomeOfFault(const std::string& faultCode) {
  if (faultCode == kInvalidGroupGuid || faultCode == kInvalidGroupSetGuid ||
      faultCode == kInvalidReferenceGuid || faultCode == kInvalidResourceGuid)
    return Transfer::errRecoverySync;
  if (faultCode == kInternalEmailException) return Transfer::errNone;
  if (faultCode == kAccessDenied) return Transfer::errAccessDenied;
  if (faultCode == kRegistrationError) return Transfer::errRegistration;
  if (faultCode == kStorageLimitExceeded) return Transfer::errStorageLimit;
  return Transfer::errSync;
}

// The bound that acted, which the transport gives as the description's number.
std::uint64_t faultNumber(const CSoapException& exception) {
  // Parsing stops at the first character that is not a digit, and a description without a leading
  // number gives 0, which then appears in the message as it is.
  return std::strtoull(exception.GetDescription().c_str(), nullptr, 10);
}

// The text is looked up with its placeholder still in it, so one translation serves every value.
// Only the first %1 is replaced, and a translation without one is returned unchanged.
std::string faultText(const char* text, const std::string& value) {
  std::string out = Common::LocalizedText(text);
  if (const std::size_t at = out.find("%1"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// Seconds as the user reads a wait: in seconds, minutes or hours.
std::string faultDuration(std::uint64_t seconds) {
  // Division drops the remainder: 119 stays "119 seconds", 120 becomes "2 minutes" and so does
  // 179, 7199 gives "119 minutes" and 7200 "2 hours". The thresholds sit at two units, so the
  // singular is never needed.
  if (seconds < 120) return faultText("%1 seconds", std::to_string(seconds));
  if (seconds < 7200) return faultText("%1 minutes", std::to_string(seconds / 60));
  return faultText("%1 hours", std::to_string(seconds / 3600));
}

}  // namespace

Transfer::error TranslateSoapException(const CSoapException& exception,
                                       Transfer::ITransferDetails* details) {
  // Checked before anything is written. The error handler in SyncHelper.cpp catches this throw and
  // makes it the call's error.
  if (!details) throw Transfer::errNoSuchKey;
  const std::int32_t code = exception.GetErrorCode();
  std::ostringstream message;
  Transfer::error result = Transfer::errSync;
  switch (code) {
    case SoapError::kEndOfFile:
    case SoapError::kClientFault:
    case SoapError::kTagMismatch:
    case SoapError::kTcpError:
    case SoapError::kHttpError:
      message << "Refloom could not connect to the online sync service.\n\n"
              << "This may be due to a temporary Internet or Server error. Please try again.";
      result = Transfer::errConnect;
      break;
    case SoapError::kNoMethod:
    case SoapError::kVersionMismatch:
      message << "The online sync service is unavailable.\n\n"
              << "This online service or feature is not yet publicly available.\n\n"
              << "Please try again later when it is.";
      result = Transfer::errUnavailable;
      break;
    case SoapError::kFault: {
      const std::string faultCode = exception.GetFaultCode();
      // Stored ahead of the message, so the bag already holds the fault code if it refuses the
      // message below.
      Transfer::ThrowOnError(details->SetInfo(Transfer::akServerErrorCode, faultCode.c_str()));
      result = outcomeOfFault(faultCode);
      message << pf::wideToUtf8Replacing(exception.GetErrorMessage());
      break;
    }
    case SoapError::kReplyTooLarge:
      // The limit arrives in bytes and the shift turns it into whole megabytes: 67108864 >> 20 is
      // 64.
      message << faultText(
          "The online sync service sent an answer larger than %1 MB, more than Refloom takes "
          "in one answer.\n\nIf your library's references are this large, the site setting "
          "\"settings.sync.max-reply-mb\" raises the limit.",
          std::to_string(faultNumber(exception) >> 20));
      result = Transfer::errSync;
      break;
    case SoapError::kCallTooSlow:
      message << faultText(
          "The online sync service answered too slowly: its answer was not complete after "
          "%1.\n\nPlease try again later.",
          faultDuration(faultNumber(exception)));
      result = Transfer::errConnect;
      break;
    case SoapError::kRunTooLong:
      message << faultText(
          "The sync was stopped after %1: the online sync service answered too slowly.\n\n"
          "The next sync goes on from where this one stopped.",
          faultDuration(faultNumber(exception)));
      result = Transfer::errConnect;
      break;
    case SoapError::kStoppedAnswering:
      message << Common::LocalizedText(
          "The online sync service stopped answering: it took the request, but its answer "
          "did not come in full.\n\nThis may be due to a temporary Internet or Server error. "
          "Please try again.");
      result = Transfer::errConnect;
      break;
    case SoapError::kUnreadableReply:
      message << Common::LocalizedText(
          "The online sync service answered with something unreadable.\n\nPlease try again "
          "later.");
      result = Transfer::errSync;
      break;
    case SoapError::kCancelled:
      // No text is added, so the shared end writes an empty message to the bag and the preference,
      // replacing that of an earlier failure.
      result = Transfer::errCancelled;
      break;
    default:
      message << "A \"Sync\" error has occurred (" << code << ").\n\n"
              << "Consult Refloom documentation or Help for more information.";
      result = Transfer::errSync;
      break;
  }
  const std::string text = message.str();
  // The bag comes first: if it refuses the text, the throw leaves the preference with its previous
  // message.
  Transfer::ThrowOnError(details->SetInfo(Transfer::akMessage, text.c_str()));
  Common::Preferences::strSyncLastErrorMessage = pf::utf8ToWideReplacing(text);
  return result;
}

}  // namespace OZWebSync
