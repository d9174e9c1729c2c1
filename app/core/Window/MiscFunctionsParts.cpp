#include "MiscFunctionsParts.h"

MiscFunctionsParts& MiscFunctionsParts::shared() {
  static MiscFunctionsParts parts;
  return parts;
}
