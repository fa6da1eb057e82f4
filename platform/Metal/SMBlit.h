#pragma once
// Runs a recorded copy from a texture into a buffer when its command buffer is
// committed.

#include "platform/Metal/SMCommands.h"

// Copies the region when it lies wholly inside the source texture, the stride
// holds at least one row of it and every row fits the buffer from the offset;
// otherwise copies nothing, logs why, and answers false.
bool smExecuteBlitCopy(const SMBlitCopy& copy);
