#pragma once

struct soap;

namespace WebCall {

// What every client binding of a web service holds: one SOAP context, made with the binding
// (none when the library cannot be used in this process) and destroyed with it. A binding
// adds its service's operations, each answering 20 without sending when there is no context.
class CSoapBinding {
 public:
  CSoapBinding();
  virtual ~CSoapBinding();
  CSoapBinding(const CSoapBinding&) = delete;
  CSoapBinding& operator=(const CSoapBinding&) = delete;

  struct soap* soap;
};

}  // namespace WebCall
