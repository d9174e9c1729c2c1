/*
 * Creates the shared set on the first call, with its entries empty.
 */
#include "app/core/Window/MiscFunctionsParts.h"

MiscFunctionsParts& MiscFunctionsParts::shared() {
  static MiscFunctionsParts parts;
  return parts;
}
