// Shell services of the tool units: releasing the memory blocks the shell hands out.
#pragma once

namespace ShellTools {

// Releases a block the shell allocated (with CoTaskMemFree) when the reference holds one, and clears the
// reference so it can never be released twice.
void FreeCoTaskMemory(void *&block);

}  // namespace ShellTools
