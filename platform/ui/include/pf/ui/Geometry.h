#pragma once

// The window side's geometry is the platform's own (points, rectangles and sizes that the
// PDF model shares without reaching the window layer).
#include "pf/Geometry.h"
