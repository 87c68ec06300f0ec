// The one limit on paths throughout: bytes for a path, its terminator
// included. It is what the Windows file dialog and the classic Windows path
// functions take, and every layer's path buffer is this size.
#pragma once

#include <cstdint>

constexpr int32_t PATH_CAPACITY = 260;
