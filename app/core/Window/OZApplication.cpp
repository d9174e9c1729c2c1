#include "Window/OZApplication.h"

#include "Application/OZApplicationParts.h"

long OZApplication::requestUserAttention(int type) {
  auto& ignore = Refloom::OZApplicationParts::shared().ignoreRequestUserAttention;
  if (ignore && ignore()) return 0;
  return pf::Application::requestUserAttention(type);
}
