/*
 * Fetches the border colour anew at each call, so a recomputed palette shows.
 */
#include "app/core/Window/OZBox.h"

#include "app/core/Window/OZColorExtensions.h"

pf::Ref<pf::Color> OZBox::borderColor() const {
  return OZColorExtensions::ozDividingLineColor();
}
