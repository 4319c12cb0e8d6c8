// The shared helper library: one include for all of its parts.
#pragma once

#include "Common/ToolsGui/KTToolsScoped.h"
#include "KTTools/KTToolsFiles.h"
#include "KTTools/KTToolsProcess.h"
#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsSystem.h"
#include "KTTools/KTToolsText.h"
#include "KTToolsDialogs.h"
#include "KTToolsForms.h"
