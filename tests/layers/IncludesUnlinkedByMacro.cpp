// Links the operating system layer, not the window layer.
#define BRAMLIND_FORMS_HEADER "vcl/Forms.h"
#include BRAMLIND_FORMS_HEADER
