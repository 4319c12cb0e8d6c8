// Shell services of the tool units.
#include "Tools/ShellTools.h"

#include "os/ShellFolders.h"

namespace ShellTools {

void FreeCoTaskMemory(void *&block) {
  if (!block) return;
  CoTaskMemFree(block);
  block = nullptr;
}

}  // namespace ShellTools
