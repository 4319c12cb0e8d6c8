// The configuration store of the database client components.
#include "nxConfig.h"

#include "nxSecretFile.h"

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
  QByteArray content;
  switch (nx::ReadSecretFile(path, kMaxConfigFile, content, error)) {
    case nx::TSecretFileRead::Missing:
      FSections.clear();
      return true;
    case nx::TSecretFileRead::Refused:
      return false;
    case nx::TSecretFileRead::Read:
      break;
  }
  TnxConfigStore read;
  QString section;
  bool inSection = false;
  const QList<QByteArray> lines = content.split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    if (line.isEmpty() || line.startsWith('#') || line.startsWith(';')) continue;
    if (line.startsWith('[') && line.endsWith(']') && line.size() > 2) {
      section = QString::fromUtf8(line.mid(1, line.size() - 2)).trimmed();
      inSection = true;
      continue;
    }
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0 || !inSection) {
      error = QStringLiteral("%1, line %2: no section, setting or comment").arg(path).arg(i + 1);
      return false;
    }
    read.WriteValue(section, QString::fromUtf8(line.left(eq).trimmed()),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(eq + 1))));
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
