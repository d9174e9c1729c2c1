#include "app/core/Controllers/ErrorToResource.h"

std::int64_t ErrorToResource(std::int16_t code) {
  if (code < 23001) return 0;
  if (code <= 23011) return code - 21999;
  if (code <= 23021) return code - 21997;
  if (code <= 23039) return code - 21992;
  if (code <= 23042) return code - 21991;
  if (code <= 23046) return code - 22018;
  if (code == 23047) return 1013;
  if (code <= 23051) return code - 21995;
  return 1001;
}
