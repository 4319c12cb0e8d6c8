// Owning holders: heap objects a function or an object creates for itself are freed on every way out,
// exceptions included.
#pragma once

#include "Classes.h"
#include "SysUtils.h"

#include <QString>

namespace KTTools {

// Owns one object; the object dies with the holder or on Reset.
template <typename T>
class TScopedPointer {
 public:
  TScopedPointer() = default;
  explicit TScopedPointer(T *pointer) : FPointer(pointer) {}
  TScopedPointer(const TScopedPointer &) = delete;
  TScopedPointer &operator=(const TScopedPointer &) = delete;
  virtual ~TScopedPointer() { Reset(); }

  // Destroys the held object, if any. An exception raised while destroying it is swallowed: the holder
  // runs on ways out where a second exception would end the program.
  virtual void Reset() {
    T *pointer = FPointer;
    FPointer = nullptr;
    try {
      delete pointer;
    } catch (...) {
    }
  }

  virtual bool IsNull() const { return FPointer == nullptr; }

  virtual T *GetRef() const {
    if (!FPointer)
      throw Exception(
          QStringLiteral("TScopedPointer<T>::GetRef:\r\nAn attempt was made to dereference a NULL pointer."));
    return FPointer;
  }

  T *operator->() const { return GetRef(); }
  T &operator*() const { return *GetRef(); }

 private:
  T *FPointer = nullptr;
};

// Owns the object that sits in a pointer variable kept elsewhere (a global or a member): when the holder
// ends, that object is destroyed and the variable is left null, so later code can test it.
template <typename T>
class TScopedPointerRef {
 public:
  explicit TScopedPointerRef(T **variable) : FVariable(variable) {}
  TScopedPointerRef(const TScopedPointerRef &) = delete;
  TScopedPointerRef &operator=(const TScopedPointerRef &) = delete;
  virtual ~TScopedPointerRef() { Reset(); }

  virtual void Reset() {
    if (!FVariable || !*FVariable) return;
    T *pointer = *FVariable;
    *FVariable = nullptr;
    try {
      delete pointer;
    } catch (...) {
    }
  }

 private:
  T **FVariable;
};

// Owns a file stream opened on the file with the mode (fmOpenRead, fmCreate, ...); opening failures raise
// the stream's error.
class TScopedFileStream : public TScopedPointer<TFileStream> {
 public:
  TScopedFileStream(const QString &fileName, uint16_t mode)
      : TScopedPointer(new TFileStream(fileName, mode)) {}
};

// Brackets changes to a string list: BeginUpdate now, the matching EndUpdate when the bracket ends.
class TScopedStringsUpdate {
 public:
  explicit TScopedStringsUpdate(TStrings *list) : FList(list) {
    if (FList) FList->BeginUpdate();
  }
  TScopedStringsUpdate(const TScopedStringsUpdate &) = delete;
  TScopedStringsUpdate &operator=(const TScopedStringsUpdate &) = delete;
  ~TScopedStringsUpdate() {
    if (FList) FList->EndUpdate();
  }

 private:
  TStrings *FList;
};

// Base of the scoped device-context holders: it holds nothing; the derived holders release their context.
class TScopedDC {
 public:
  TScopedDC() = default;
  TScopedDC(const TScopedDC &) = delete;
  TScopedDC &operator=(const TScopedDC &) = delete;
  virtual ~TScopedDC() = default;
};

}  // namespace KTTools
