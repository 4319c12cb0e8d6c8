// The registry on Linux: a small file-backed store of typed values (REG_SZ, REG_DWORD) under
// <root>/etc/bramlind/registry, one folder per key and one human-readable values file per key, written
// atomically. TRegistry offers the class the product code calls; the Reg* functions the handle-based calls.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "rtl/SysUtils.h"
#include "rtl/WinError.h"

BRAMLIND_DECLARE_EXCEPTION(ERegistryException, Exception)

// A registry key handle: the predefined roots and handles of opened keys (see RegOpenKeyEx).
struct TRegKeyData;
using HKEY = TRegKeyData *;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002u});

inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_DWORD = 4;

// One typed value of a key.
struct TRegValue {
  QString Name;  // empty = the key's default value
  uint32_t Type = REG_NONE;
  QString Text;        // REG_SZ
  uint32_t Dword = 0;  // REG_DWORD
};

// The folder that holds a hive of the store (HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT); empty for a root
// key the store does not keep.
QString RegistryHiveFolder(HKEY root);

// Handle-based access, with Windows results (ERROR_SUCCESS or an error code; the code is also left in
// the per-thread last error). Key paths use backslashes; a leading backslash is ignored; names of keys
// and values are matched without regard to case.
int32_t RegOpenKeyEx(HKEY key, const QString &subKey, uint32_t access, HKEY *result);
int32_t RegCreateKeyEx(HKEY key, const QString &subKey, uint32_t access, HKEY *result);
int32_t RegCloseKey(HKEY key);
int32_t RegQueryValue(HKEY key, const QString &name, TRegValue *value);
// A name or text with half of a surrogate pair, or a value that would make the key's values file larger than
// its reader accepts (4 MiB), is refused with ERROR_INVALID_PARAMETER and changes nothing; so is a key name
// with half of a surrogate pair.
int32_t RegSetValue(HKEY key, const TRegValue &value);
int32_t RegDeleteValue(HKEY key, const QString &name);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some, as Windows does).
int32_t RegDeleteKey(HKEY key, const QString &subKey);
int32_t RegEnumValueNames(HKEY key, QStringList *names);
int32_t RegEnumKeyNames(HKEY key, QStringList *names);
// The folder and the values file of an opened key (for the key security and for tests).
QString RegKeyFolder(HKEY key);
QString RegKeyValuesFile(HKEY key);
// What is wrong with a key's values file: its content is not in the store's format (Damaged), or a folder,
// a link or something else that is no regular file stands at its name.
enum class TRegValuesFault { None, Damaged, Folder, Link, NoFile };
// The values file of an existing key when it cannot be read as one (what ERROR_BADDB reports), and in
// fault what is wrong with it; empty (and None) when the key is missing or its file is sound.
QString RegDamagedValuesFile(HKEY root, const QString &subKey, TRegValuesFault *fault = nullptr);
// The elevated set-up's repair of an existing key whose values file is a folder, a link or anything else
// but a regular file: what stands there is set aside (renamed beside it, so nothing of it is lost) and the
// key's values can be written anew. ERROR_SUCCESS with the values file's path in file, the new name in
// setAside and what stood there in fault; file and setAside empty when there was nothing to set aside (a
// missing key, a missing or regular values file).
int32_t RegSetAsideMisplacedValues(HKEY root, const QString &subKey, QString *file, QString *setAside,
                                   TRegValuesFault *fault);

// The registry class of the run-time library: one current key below a root key.
class TRegistry {
 public:
  explicit TRegistry(uint32_t access = KEY_ALL_ACCESS);
  ~TRegistry();
  TRegistry(const TRegistry &) = delete;
  TRegistry &operator=(const TRegistry &) = delete;

  HKEY RootKey() const { return FRootKey; }
  void SetRootKey(HKEY root);
  uint32_t Access() const { return FAccess; }
  void SetAccess(uint32_t access) { FAccess = access; }
  HKEY CurrentKey() const { return FCurrentKey; }
  QString CurrentPath() const { return FCurrentPath; }

  // Opens a key relative to the current key (absolute with a leading backslash); false when it cannot.
  bool OpenKey(const QString &key, bool canCreate);
  bool OpenKeyReadOnly(const QString &key);
  void CloseKey();
  bool KeyExists(const QString &key);
  bool DeleteKey(const QString &key);
  bool ValueExists(const QString &name);
  bool DeleteValue(const QString &name);
  void GetValueNames(QStringList &names);
  void GetKeyNames(QStringList &names);

  // A missing value (or no open key) reads as the empty text; a value of another type or a values file that
  // cannot be read raises ERegistryException.
  QString ReadString(const QString &name);
  // A missing value or one of another type raises ERegistryException.
  int ReadInteger(const QString &name);
  // Failures raise ERegistryException.
  void WriteString(const QString &name, const QString &value);
  void WriteInteger(const QString &name, int value);

 private:
  HKEY BaseKeyFor(const QString &key, QString *relative) const;
  std::optional<TRegValue> ReadValue(const QString &name);

  HKEY FRootKey = HKEY_CURRENT_USER;
  HKEY FCurrentKey = nullptr;
  QString FCurrentPath;
  uint32_t FAccess;
};
