// The shared helper library: one include for all of its parts.
#pragma once

#include "KTToolsForms.h"
#include "KTToolsScoped.h"
#include "KTToolsText.h"
