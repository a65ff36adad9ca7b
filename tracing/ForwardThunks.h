// The tracing library's forwarding thunks: a row of small jumps, one for each ordinal of the
// library it stands in for that is not traced. A stand-in written for a particular library
// (ForwardingImage) exports each of that library's other functions at the thunk of its index;
// the first call of a thunk finds the function of that ordinal in the library stood in for,
// and later calls jump straight there.
#pragma once

#include <cstdint>

constexpr uint32_t ForwardThunkCount = 1024;
constexpr uint32_t ForwardThunkSize = 8;           // bytes from one thunk to the next
constexpr char ForwardThunksExport[] = "forward_thunks";  // the first thunk, exported under this name
