// Owning holders: heap objects a function or an object creates for itself are freed on every way out,
// exceptions included. Part of KTTools (KTTools.h), kept beside the tool units because they build on it too
// (the tool units' device context is such a holder), and it needs nothing above them.
#pragma once

#include "Tools/MessageTools.h"
#include "Tools/StreamTools.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "vcl/Forms.h"

#include <QString>
#include <new>
#include <type_traits>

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

// Owns an ini-file object on the named file.
class TScopedIniFile : public TScopedPointer<TIniFile> {
 public:
  explicit TScopedIniFile(const QString &fileName) : TScopedPointer(new TIniFile(fileName)) {}
};

// Own the tool unit's file and resource streams; opening failures raise their errors.
class TScopedIFileStream : public TScopedPointer<StreamTools::TIFileStream> {
 public:
  TScopedIFileStream(const QString &fileName, uint32_t mode)
      : TScopedPointer(new StreamTools::TIFileStream(fileName, mode)) {}
};

class TScopedIResourceStream : public TScopedPointer<StreamTools::TIResourceStream> {
 public:
  TScopedIResourceStream(quintptr instance, const QString &resourceName, const QString &resourceType)
      : TScopedPointer(new StreamTools::TIResourceStream(instance, resourceName, resourceType)) {}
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

// Creates a form or data module once into a pointer variable kept elsewhere (typically a global).
template <typename T>
class TScopedForm {
 public:
  // Nothing is created while the variable holds an object. A new object is owned by the application when
  // asked, else by nobody; its construction bracket is closed (Loaded, OnCreate) as the application's own
  // CreateForm does, and a new form stays above the form that is active when it shows (pmAuto). True when the
  // variable holds an object afterwards. Running out of memory shows the error box and leaves the variable
  // null; any other exception of the constructor passes through.
  static bool CreateForm(T *&variable, bool ownedByApplication) {
    if (variable) return true;
    try {
      variable = new T(ownedByApplication ? static_cast<TComponent *>(Application) : nullptr);
    } catch (const std::bad_alloc &) {
      variable = nullptr;
    }
    if constexpr (std::is_base_of_v<TCustomForm, T> || std::is_base_of_v<TDataModule, T>) {
      if (variable) variable->AfterConstruction();
    }
    if constexpr (std::is_base_of_v<TCustomForm, T>) {
      if (variable) variable->SetPopupMode(pmAuto);
    }
    if (!variable)
      MessageTools::ShowMessageBox(MessageTools::MB_ICONERROR,
                                   MessageTools::TranslateShownText(
                                       QStringLiteral("Can't create form.\nMaybe the system ressources are "
                                                      "low.\nPlease close all not needed programs.")));
    return variable != nullptr;
  }
};

}  // namespace KTTools
