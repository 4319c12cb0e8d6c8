// A shared library loaded while the program runs (LoadLibrary and GetProcAddress): for a large library
// that only part of a program's work needs, so that the program does not map and bind it at every start.
#pragma once

#include <QString>
#include <cstring>
#include <type_traits>
#include <utility>

class TSharedLibrary {
 public:
  // Loads the library of this file name, found as the dynamic loader finds the libraries a program names
  // (a name without a folder is searched in the system's library folders). Loaded() tells whether it
  // was; Error() says why not. A library once loaded stays for the life of the process, as one the
  // program names does: its exit handlers may run at the process's end.
  explicit TSharedLibrary(const char *fileName);
  TSharedLibrary(const TSharedLibrary &) = delete;
  TSharedLibrary &operator=(const TSharedLibrary &) = delete;

  bool Loaded() const { return FHandle != nullptr; }
  // The loader's own account of the last failure (the library's name included), else empty.
  const QString &Error() const { return FError; }
  // The address of a function or variable of the library, or null with Error() saying why.
  void *Symbol(const char *name);
  // A function of the library as a pointer of its declared type (decltype(&::name)); false, with Error()
  // naming it, when the library lacks it.
  template <typename Pointer>
  bool Find(const char *name, Pointer &function) {
    static_assert(std::is_function_v<std::remove_pointer_t<Pointer>>);
    void *address = Symbol(name);
    std::memcpy(&function, &address, sizeof(function));
    return address != nullptr;
  }

 private:
  void *FHandle = nullptr;
  QString FError;
};

// A table of a library's functions, filled by fill(library, table) (false when a function is missing):
// empty when the library was loaded and every function found, else the loader's reason. The table is left
// as it was unless every function was found. The library stays loaded when the object goes, as one the
// program names does.
template <typename Table, typename Fill>
QString LoadFunctionTable(const char *fileName, Table &table, Fill fill) {
  TSharedLibrary library(fileName);
  Table found;
  if (!library.Loaded() || !fill(library, found)) return library.Error();
  table = found;
  return QString();
}

// The table of load(fileName, table) made once for the process, the first time it is asked for, with the
// reason it could not be (empty when it was). Later calls answer the same, whatever file name they give.
template <typename Table, QString (*Load)(const char *, Table &)>
const std::pair<Table, QString> &FunctionTableOnce(const char *fileName) {
  static const std::pair<Table, QString> loaded = [fileName] {
    std::pair<Table, QString> l;
    l.second = Load(fileName, l.first);
    return l;
  }();
  return loaded;
}
