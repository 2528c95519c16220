// The file-handle owner moved to the services library; this name stays for the views until they move too.
#pragma once

#include "services/FileHandle.h"
