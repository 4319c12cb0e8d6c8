// The shared helper library: one include for all of its parts.
#pragma once

#include "KTToolsDialogs.h"
#include "KTToolsFiles.h"
#include "KTToolsForms.h"
#include "KTToolsProcess.h"
#include "KTToolsProgram.h"
#include "KTToolsScoped.h"
#include "KTToolsSystem.h"
#include "KTToolsText.h"
