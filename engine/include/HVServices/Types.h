#pragma once

#include <cstdint>
#include <vector>

namespace HVServices {

// Engine result code: 0 success, 23000 and above failures (ResultCodes.h).
using HVResult = std::int16_t;

// Engine field ids (2 record number, 3 title, 4 authors, 34 file attachments,
// 55 figure, 71 read, 72 rating, 20485/20486/20488 foreign key) and global
// reference-type ids (13 Generic, 17 the default for new records).
using FieldID = std::int32_t;
using ReferenceTypeID = std::int32_t;

// The parameters of a controller message as the window side forwards them.
using ParameterVector = std::vector<std::int64_t>;

}  // namespace HVServices
