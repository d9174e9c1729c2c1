/*
 * Ties one SOAP context to the binding's life; teardown deletes its managed objects, then its
 * temporary data, then the context itself.
 */
#include "formats/webcall/CSoapBinding.h"

#include <stdsoap2.h>

#include "formats/webcall/SoapRuntime.h"

namespace WebCall {

CSoapBinding::CSoapBinding() : soap(SoapRuntime::NewContext(SOAP_IO_DEFAULT, SOAP_IO_DEFAULT)) {}

CSoapBinding::~CSoapBinding() {
  if (!soap) return;
  soap_destroy(soap);
  soap_end(soap);
  soap_free(soap);
}

}  // namespace WebCall
