#include "app/sync/Sync/SyncFaults.h"

#include <sstream>

#include "formats/webcall/error/CSoapException.h"
#include "foundation/Common/Preferences.h"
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

}  // namespace

Transfer::error TranslateSoapException(const CSoapException& exception,
                                       Transfer::ITransferDetails* details) {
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
      Transfer::ThrowOnError(details->SetInfo(Transfer::akServerErrorCode, faultCode.c_str()));
      result = outcomeOfFault(faultCode);
      message << pf::wideToUtf8Replacing(exception.GetErrorMessage());
      break;
    }
    case SoapError::kCancelled:
      result = Transfer::errCancelled;
      break;
    default:
      message << "A \"Sync\" error has occurred (" << code << ").\n\n"
              << "Consult Refloom documentation or Help for more information.";
      result = Transfer::errSync;
      break;
  }
  const std::string text = message.str();
  Transfer::ThrowOnError(details->SetInfo(Transfer::akMessage, text.c_str()));
  Common::Preferences::strSyncLastErrorMessage = pf::utf8ToWideReplacing(text);
  return result;
}

}  // namespace OZWebSync
