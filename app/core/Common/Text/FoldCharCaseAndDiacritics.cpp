#include "app/core/Common/Text/FoldCharCaseAndDiacritics.h"

#include "Ovalith/CBasePtr.h"
#include "Refloom/ISpecialTransformService.h"
#include "app/core/Services/EngineServices.h"

namespace stl_extensions {

namespace {

// The service, held with a reference once the engine has one; released by the
// static destructors.
Refloom::ISpecialTransformService* TransformService() {
  static Ovalith::CBasePtr<Refloom::ISpecialTransformService> service;
  if (!service) service = GetTransformService();
  return service.get();
}

wchar_t Fold(Refloom::ISpecialTransformService* service, wchar_t c) {
  wchar_t folded = c;
  if (service->FoldCharacter(c, &folded) != 0) return c;
  return folded;
}

}  // namespace

bool FoldCharCaseAndDiacritics(wchar_t a, wchar_t b) {
  if (a == b) return true;
  Refloom::ISpecialTransformService* service = TransformService();
  if (!service) return false;
  return Fold(service, a) == Fold(service, b);
}

}  // namespace stl_extensions
