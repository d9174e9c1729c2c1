#pragma once

// A connection of a client that fetches plain pages, for the tests of the call machinery:
// the binding over the real SOAP library, and a state that keeps what the transport passed.

#include <stdsoap2.h>

#include <string>
#include <vector>

#include "formats/webcall/CConnectionState.h"
#include "formats/webcall/CSoapBinding.h"

namespace webcalltest {

class RecordingState : public WebCall::CConnectionState {
 public:
  std::string connected;
  std::string sent;
  std::string received;
  std::vector<std::string> headers;

 protected:
  void Connecting(const char* host, int port) override {
    connected = std::string(host ? host : "") + ":" + std::to_string(port);
  }
  void Sent(const char* bytes, std::size_t length) override { sent.append(bytes, length); }
  void Received(const char* bytes, std::size_t length) override { received.append(bytes, length); }
  void HeaderReceived(const char* key, const char* value) override {
    headers.push_back(std::string(key ? key : "") + ": " + (value ? value : ""));
  }
};

class PageBinding : public WebCall::CSoapBinding {
 public:
  // A GET of the address: the library's code, the page's body in body.
  int Get(const std::string& address, std::string& body) {
    if (!soap) return SOAP_EOM;
    soap_begin(soap);
    if (soap_GET(soap, address.c_str(), nullptr) || soap_begin_recv(soap))
      return soap_closesock(soap);
    std::size_t length = 0;
    const char* text = soap_http_get_body(soap, &length);
    if (soap->error) return soap_closesock(soap);
    body.assign(text ? text : "", text ? length : 0);
    if (soap_end_recv(soap)) return soap_closesock(soap);
    return soap_closesock(soap);
  }
};

class PageConnection : public PageBinding {
 public:
  explicit PageConnection(const WebCall::CConnectionState::Settings& settings = {}) {
    if (soap) tls = m_state.Attach(soap, settings);
  }
  ~PageConnection() override { m_state.Detach(soap); }

  RecordingState& State() { return m_state; }
  const RecordingState& State() const { return m_state; }

  // The library's code of the TLS set-up.
  int tls = 0;

 private:
  RecordingState m_state;
};

}  // namespace webcalltest
