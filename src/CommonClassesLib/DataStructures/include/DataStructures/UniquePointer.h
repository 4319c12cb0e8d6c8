// The owning pointer of the common class library: like TScopedPointer, but an empty one raises a
// CEnhancedException that says where it was dereferenced.
#pragma once

#include "DataStructures/CEnhancedException.h"

template <typename T>
class CUniquePointerT {
 public:
  explicit CUniquePointerT(T *pointer = nullptr) : FPointer(pointer) {}
  CUniquePointerT(const CUniquePointerT &) = delete;
  CUniquePointerT &operator=(const CUniquePointerT &) = delete;
  ~CUniquePointerT() { delete FPointer; }

  T *operator->() const {
    if (!FPointer) ThrowNotDereferencable("operator CUniquePointerT<T>::->", __LINE__);
    return FPointer;
  }
  T &operator*() const {
    if (!FPointer) ThrowNotDereferencable("operator CUniquePointerT<T>::*", __LINE__);
    return *FPointer;
  }
  // The held object without a check; nullptr when empty.
  T *Get() const { return FPointer; }

 private:
  [[noreturn]] static void ThrowNotDereferencable(const char *operation, int line) {
    CEnhancedException error("CUniquePointerT not dereferencable", __TIME__);
    error.AddLocation(operation, __FILE__, line);
    throw error;
  }

  T *FPointer;
};
