// Linux implementation of the run-time library load with dlopen(3).
#include "SharedLibrary.h"

#include <dlfcn.h>

namespace {

QString LastLoaderError(const char *fallback) {
  const char *error = ::dlerror();
  return QString::fromLocal8Bit(error ? error : fallback);
}

}  // namespace

TSharedLibrary::TSharedLibrary(const char *fileName) {
  // Every function is bound at once, so that a library that lacks one its own code needs fails here and
  // not in the middle of a call; its names stay out of the program's global scope.
  FHandle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  if (!FHandle) FError = LastLoaderError(fileName);
}

void *TSharedLibrary::Symbol(const char *name) {
  if (!FHandle) return nullptr;
  ::dlerror();
  void *address = ::dlsym(FHandle, name);
  if (!address) FError = LastLoaderError(name);
  return address;
}
