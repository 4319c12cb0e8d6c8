// Ini files with the semantics of the Windows profile functions, working on the exact bytes of the file:
// sections and keys are found ignoring case, the first match wins, values are read trimmed and without one
// pair of enclosing quotes, a key is written in place or at the end of its section, a new section at the
// end of the file, and every line the engine does not understand (comments, blank lines, odd text) keeps
// its bytes. TIniFile writes each change to the disk at once; TMemIniFile keeps changes in memory until
// UpdateFile. The file is replaced atomically (temporary file, then rename).
#pragma once

#include <sys/types.h>
#include <QString>
#include <memory>

#include "rtl/Classes.h"

class TCustomIniFile {
 public:
  explicit TCustomIniFile(const QString &fileName) : FFileName(fileName) {}
  TCustomIniFile(const TCustomIniFile &) = delete;
  TCustomIniFile &operator=(const TCustomIniFile &) = delete;
  virtual ~TCustomIniFile() = default;

  const QString &FileName() const { return FFileName; }

  // The value of the first key of that name in the first section of that name, or the default.
  virtual QString ReadString(const QString &section, const QString &ident, const QString &defaultValue) = 0;
  // A section or key name that could not be read back (empty, not IsSingleLineText, a key holding '=' or
  // starting with '[' or ';', a section holding ']') or a value that is not IsSingleLineText (a line break,
  // tab or other control character, broken text) raise EIniFileException, as does a file that cannot be
  // written ("Unable to write to <file>").
  virtual void WriteString(const QString &section, const QString &ident, const QString &value) = 0;
  // The key names of a section / the names of all sections (each once) / "name=value" of each key, in file
  // order. The list is cleared first.
  virtual void ReadSection(const QString &section, TStrings &strings) = 0;
  virtual void ReadSections(TStrings &strings) = 0;
  virtual void ReadSectionValues(const QString &section, TStrings &strings) = 0;
  // Removes every section of that name with all its lines.
  virtual void EraseSection(const QString &section) = 0;
  virtual void DeleteKey(const QString &section, const QString &ident) = 0;
  virtual void UpdateFile() = 0;

  // "0x"/"$" hex is accepted; text that is no integer gives the default.
  int ReadInteger(const QString &section, const QString &ident, int defaultValue);
  void WriteInteger(const QString &section, const QString &ident, int value);
  // Any integer other than 0 is true; written as "1" / "0".
  bool ReadBool(const QString &section, const QString &ident, bool defaultValue);
  void WriteBool(const QString &section, const QString &ident, bool value);
  // Always with '.' as the decimal separator.
  double ReadFloat(const QString &section, const QString &ident, double defaultValue);
  void WriteFloat(const QString &section, const QString &ident, double value);
  // A section exists when it holds at least one key.
  virtual bool SectionExists(const QString &section);
  virtual bool ValueExists(const QString &section, const QString &ident);

 protected:
  void CheckWrite(const QString &section, const QString &ident, const QString &value) const;
  void SetFileName(const QString &fileName) { FFileName = fileName; }

 private:
  QString FFileName;
};

class TIniContent;

// Shared engine of TIniFile and TMemIniFile.
class TIniFileBase : public TCustomIniFile {
 public:
  explicit TIniFileBase(const QString &fileName);
  ~TIniFileBase() override;

  QString ReadString(const QString &section, const QString &ident, const QString &defaultValue) override;
  void WriteString(const QString &section, const QString &ident, const QString &value) override;
  void ReadSection(const QString &section, TStrings &strings) override;
  void ReadSections(TStrings &strings) override;
  void ReadSectionValues(const QString &section, TStrings &strings) override;
  void EraseSection(const QString &section) override;
  void DeleteKey(const QString &section, const QString &ident) override;
  bool ValueExists(const QString &section, const QString &ident) override;

 protected:
  // Brings the content up to date before a read or a change (TIniFile: from the disk when the file changed).
  virtual void BeforeUse(bool forWrite) { (void)forWrite; }
  // Called after each change (TIniFile: writes the file).
  virtual void AfterChange() {}
  // Reads the file into the content; a missing file gives an empty content. False when the file exists
  // but cannot be read (the content is then left as it was).
  bool LoadContent();
  // Replaces the file atomically with the content; EIniFileException on failure.
  void SaveContent();

  std::unique_ptr<TIniContent> FContent;
};

// Every write goes to the disk at once; reads see changes made to the file by others.
class TIniFile : public TIniFileBase {
 public:
  explicit TIniFile(const QString &fileName);
  void UpdateFile() override {}

 protected:
  void BeforeUse(bool forWrite) override;
  void AfterChange() override;

 private:
  struct TStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const TStamp &) const = default;
  };
  TStamp CurrentStamp() const;
  void Refresh(bool forWrite);
  TStamp FStamp;
  bool FLoaded = false;
};

// Loads the file once (EFOpenError when it exists but cannot be read, so that nothing is overwritten
// unseen); changes stay in memory until UpdateFile writes the whole file.
class TMemIniFile : public TIniFileBase {
 public:
  explicit TMemIniFile(const QString &fileName);
  void UpdateFile() override { SaveContent(); }
  // Forgets every section (in memory).
  void Clear();
  // The lines of the content / replaces the content with lines (in memory).
  void GetStrings(TStrings &strings);
  void SetStrings(const TStrings &strings);
  // Another file name; with reload the content is read from that file.
  void Rename(const QString &fileName, bool reload);
};
