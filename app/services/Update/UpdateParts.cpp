/*
 * Holds the process's single UpdateParts, created on first use, where one side installs functions
 * that the other calls.
 */
#include "app/services/Update/UpdateParts.h"

UpdateParts& UpdateParts::shared() {
  static UpdateParts parts;
  return parts;
}
