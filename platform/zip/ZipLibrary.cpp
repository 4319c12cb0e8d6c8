// libzip's table, filled on first use.
#include "ZipLibrary.h"

#include <atomic>

#include "os/SharedLibrary.h"

#include "ZipForge.h"

namespace ziplibrary {

namespace {

// The file Functions loads; read once, by the first call.
std::atomic<const char *> gFunctionsFileName{nullptr};

}  // namespace

void UseLibraryFileName(const char *fileName) {
  gFunctionsFileName = fileName;
}

const char *LibraryFileName() {
  return BRAMLIND_ZIP_SONAME;
}

QString LoadFunctions(const char *fileName, TFunctions &functions) {
  const QString error =
      LoadFunctionTable(fileName, functions, [](TSharedLibrary &library, TFunctions &found) {
        bool all = true;
#define ZIP_LIBRARY_FIND(name) all = all && library.Find(#name, found.name);
        ZIP_LIBRARY_FUNCTIONS(ZIP_LIBRARY_FIND)
#undef ZIP_LIBRARY_FIND
        return all;
      });
  return error.isEmpty() ? error : QStringLiteral("The archive library cannot be used: %1").arg(error);
}

const TFunctions &Functions() {
  const auto &loaded = FunctionTableOnce<TFunctions, &LoadFunctions>([] {
    const char *named = gFunctionsFileName;
    return named ? named : LibraryFileName();
  }());
  if (!loaded.second.isEmpty()) throw EZipForgeError(loaded.second);
  return loaded.first;
}

}  // namespace ziplibrary
