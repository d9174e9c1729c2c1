/*
 * Answers an attention request with 0 while the optional ignore check says so; otherwise
 * pf::Application handles it.
 */
#include "app/core/Window/OZApplication.h"

#include "app/core/Application/OZApplicationParts.h"

long OZApplication::requestUserAttention(int type) {
  auto& ignore = Refloom::OZApplicationParts::shared().ignoreRequestUserAttention;
  if (ignore && ignore()) return 0;
  return pf::Application::requestUserAttention(type);
}
