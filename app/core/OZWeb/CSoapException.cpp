/*
 * Pairs a web call's error code with a message text held by std::runtime_error.
 */
#include "app/core/OZWeb/CSoapException.h"

CSoapException::CSoapException(int errorCode, const std::string& message)
    : std::runtime_error(message), m_errorCode(errorCode) {}
