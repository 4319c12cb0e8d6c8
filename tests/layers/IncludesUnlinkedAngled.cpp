// Links the operating system layer, not the window layer.
#include <vcl/Forms.h>
