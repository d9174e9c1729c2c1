#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "formats/webcall/CConnectionState.h"

struct soap;

class CWebServiceLog;

// What one sync connection's SOAP context carries besides the library's own state and the
// cancel every web call has: the switches and files of the call being made, and the log.
class CSoapCallState : public WebCall::CConnectionState {
 public:
  // The state of a context, or null for a context made elsewhere.
  static CSoapCallState* Of(struct soap* soap);

  // The deployment's key and secret that the sign-in request carries (never built in).
  std::wstring devKey;
  std::wstring secret;

  // Downloads: every attachment of a reply goes to this file name in the download folder.
  std::string downloadName;
  std::filesystem::path downloadFolder;
  // Uploads: the file being streamed, closed by the stream's close or after the send.
  std::FILE* uploadFile = nullptr;

  // The call's log, or null when logs are off.
  CWebServiceLog* log = nullptr;

  // The seconds a call that uploads or downloads a file may take.
  double transferSeconds = 0;

  // Run by the writer once the request is built and before it goes out: from then on the
  // call reads nothing of its bag. Set by the call's thread for the writer's duration.
  std::function<void()> requestBuilt;

 protected:
  void Connecting(const char* host, int port) override;
  void Sent(const char* bytes, std::size_t length) override;
  void Received(const char* bytes, std::size_t length) override;
};
