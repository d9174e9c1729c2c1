/*
 * Hands the message to CZipError unchanged and adds no state.
 */
#include "app/library/zip/MaxPathError.h"

MaxPathError::MaxPathError(const std::string& message) : CZipError(message) {}
