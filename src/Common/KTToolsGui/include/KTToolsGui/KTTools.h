// The shared helper library: one include for all of its parts.
#pragma once

#include "KTTools/KTToolsFiles.h"
#include "KTTools/KTToolsProcess.h"
#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsSystem.h"
#include "KTTools/KTToolsText.h"
#include "KTToolsGui/KTToolsDialogs.h"
#include "KTToolsGui/KTToolsForms.h"
#include "ToolsGui/KTToolsScoped.h"
