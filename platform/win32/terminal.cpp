// The terminal conventions of the Windows console: it always draws cells,
// and it keeps its own picture through a resize or a stop, so no redraw is
// ever due.
#include "platform/console_backend.h"

bool con_backend_can_draw() { return true; }

bool con_backend_redraw_due() { return false; }
