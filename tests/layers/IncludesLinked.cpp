// Links the operating system layer: its headers, and those of the run-time layer below it, are found.
#include <os/Process.h>

#include "os/Process.h"
#include "rtl/SysUtils.h"
