// The built-in icon library resource ZELT_ICON_LIB, compiled in from the program's own icon sources.
#pragma once

// True when the program carries the resource (a program links the library target to carry it).
bool HasBuiltInIconLibrary();
