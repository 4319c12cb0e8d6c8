// The configuration store of the database client components.
#include "nx/nxConfig.h"

#include "nxprotocol/nxSecretFile.h"
#include "rtl/KeyValueFile.h"

namespace {
constexpr qint64 kMaxConfigFile = 1024 * 1024;
}  // namespace

const TnxConfigStore::TSection *TnxConfigStore::Find(const QString &section) const {
  for (const TSection &s : FSections)
    if (s.Name.compare(section, Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

bool TnxConfigStore::HasValue(const QString &section, const QString &name) const {
  if (const TSection *s = Find(section))
    for (const TnxConfigSetting &v : s->Values)
      if (v.Name.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString TnxConfigStore::ReadValue(const QString &section, const QString &name,
                                  const QString &defaultValue) const {
  if (const TSection *s = Find(section))
    for (const TnxConfigSetting &v : s->Values)
      if (v.Name.compare(name, Qt::CaseInsensitive) == 0) return v.Value;
  return defaultValue;
}

void TnxConfigStore::WriteValue(const QString &section, const QString &name, const QString &value) {
  auto *s = const_cast<TSection *>(Find(section));
  if (!s) {
    FSections.append({section, {}});
    s = &FSections.last();
  }
  for (TnxConfigSetting &v : s->Values)
    if (v.Name.compare(name, Qt::CaseInsensitive) == 0) {
      v.Value = value;
      return;
    }
  s->Values.append({name, value});
}

QStringList TnxConfigStore::Sections() const {
  QStringList names;
  for (const TSection &s : FSections) names.append(s.Name);
  return names;
}

bool TnxConfigStore::LoadFromFile(const QString &path, QString &error) {
  TKeyValueLines lines;
  switch (ReadKeyValueFile(path, kMaxConfigFile, lines, error)) {
    case TKeyValueRead::Missing:
      FSections.clear();
      return true;
    case TKeyValueRead::Refused:
    case TKeyValueRead::Damaged:
      return false;
    case TKeyValueRead::Read:
      break;
  }
  TnxConfigStore read;
  for (const TKeyValueLine &line : lines) {
    // Every value belongs to a component's section. A section that holds no value is not kept.
    if (line.Section.isEmpty()) {
      error = QStringLiteral("%1, line %2: a setting before any section").arg(path).arg(line.Number);
      return false;
    }
    read.WriteValue(line.Section, line.Key,
                    QString::fromUtf8(QByteArray::fromPercentEncoding(TrimmedEnd(line.Value))));
  }
  *this = read;
  return true;
}

bool TnxConfigStore::SaveToFile(const QString &path, QString &error) const {
  QByteArray content;
  for (const TSection &s : FSections) {
    content += '[' + s.Name.toUtf8() + "]\n";
    for (const TnxConfigSetting &v : s.Values)
      content += v.Name.toUtf8() + '=' + v.Value.toUtf8().toPercentEncoding() + '\n';
  }
  return nx::WriteSecretFile(path, content, error);
}
