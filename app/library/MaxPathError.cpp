/*
 * Builds the error by handing its message unchanged to CZipError.
 */
#include "app/library/MaxPathError.h"

MaxPathError::MaxPathError(const std::string& message) : CZipError(message) {}
