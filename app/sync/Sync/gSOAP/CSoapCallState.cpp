#include "app/sync/Sync/gSOAP/CSoapCallState.h"

#include "app/sync/Sync/gSOAP/CWebServiceLog.h"

CSoapCallState* CSoapCallState::Of(struct soap* soap) {
  return static_cast<CSoapCallState*>(WebCall::CConnectionState::Of(soap));
}

void CSoapCallState::Connecting(const char* host, int port) {
  if (log) log->Trace(std::string("connect ") + (host ? host : "") + ":" + std::to_string(port));
}

void CSoapCallState::Sent(const char* bytes, std::size_t length) {
  if (log) log->Sent(bytes, length);
}

void CSoapCallState::Received(const char* bytes, std::size_t length) {
  if (log) log->Received(bytes, length);
}
