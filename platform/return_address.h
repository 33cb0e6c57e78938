// The code position that the calling function returns to: where it was
// called from. The short-write and short-read reports name it in the
// debugger output. A compiler builtin, so it stands in the platform layer.
#pragma once

#define RETURN_ADDRESS() (__builtin_extract_return_addr(__builtin_return_address(0)))
