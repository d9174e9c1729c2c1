#pragma once

// Records on the clipboard may still need their files; until the library controllers
// can say so, nothing is on it.
inline bool AnyRecordsOnScrap() {
  return false;
}
