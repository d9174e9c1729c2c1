#pragma once

#include <cstdint>
#include <vector>

namespace HVServices {

// Engine result code: 0 success, kErrGeneric and above failures (ResultCodes.h).
using HVResult = std::int16_t;

// Engine field ids (named in FieldIds.h) and global reference-type ids (named
// in RefTypeIds.h).
using FieldID = std::int32_t;
using ReferenceTypeID = std::int32_t;

// The parameters of a controller message as the window side forwards them.
using ParameterVector = std::vector<std::int64_t>;

}  // namespace HVServices
