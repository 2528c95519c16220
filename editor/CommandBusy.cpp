// CommandBusy: the process-wide command flag.
#include "editor/CommandBusy.h"

bool CommandBusy = false;
