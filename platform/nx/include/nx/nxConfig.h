// The configuration store of the database client components: one section of named values per component,
// kept in a file that only its owner may read, since a transport's values can hold its key.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One setting of a component with its value as text.
struct TnxConfigSetting {
  QString Name;
  QString Value;
  bool operator==(const TnxConfigSetting &) const = default;
};
using TnxConfigSettings = QList<TnxConfigSetting>;

class TnxConfigStore {
 public:
  // Section and value names are compared without regard to case.
  bool HasValue(const QString &section, const QString &name) const;
  QString ReadValue(const QString &section, const QString &name, const QString &defaultValue) const;
  void WriteValue(const QString &section, const QString &name, const QString &value);
  QStringList Sections() const;
  void Clear() { FSections.clear(); }

  // The file holds "[section]" lines, "name=value" lines and comments ("#" or ";"). Values are written
  // percent-encoded (UTF-8), so line breaks, blanks at the ends and every other character survive.
  // A missing file gives an empty store. False with `error` set for a file that others may read, a line
  // that is none of these or a section-less value; the store is then unchanged. Values are never quoted
  // in an error: they may be secrets.
  bool LoadFromFile(const QString &path, QString &error);
  // Writes the file private to its owner (mode 0600), replacing it whole.
  bool SaveToFile(const QString &path, QString &error) const;

 private:
  struct TSection {
    QString Name;
    TnxConfigSettings Values;
  };
  const TSection *Find(const QString &section) const;
  QList<TSection> FSections;
};
