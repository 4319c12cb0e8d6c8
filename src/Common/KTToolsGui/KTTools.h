// The shared helper library: one include for all of its parts.
#pragma once

#include "Common/KTTools/KTToolsFiles.h"
#include "Common/KTTools/KTToolsProcess.h"
#include "Common/KTTools/KTToolsProgram.h"
#include "Common/KTTools/KTToolsSystem.h"
#include "Common/KTTools/KTToolsText.h"
#include "Common/ToolsGui/KTToolsScoped.h"
#include "KTToolsDialogs.h"
#include "KTToolsForms.h"
