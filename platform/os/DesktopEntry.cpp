// Desktop entries in the freedesktop desktop entry format, version 1.5.
#include "os/DesktopEntry.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cerrno>

#include "os/ShellFolders.h"
#include "rtl/AtomicFile.h"
#include "rtl/RegularFile.h"
#include "rtl/WinError.h"

namespace {

const QString kGroup = QStringLiteral("[Desktop Entry]");
constexpr qint64 kMaxEntrySize = 1024 * 1024;

QString EscapeString(const QString &value) {
  QString out;
  for (const QChar c : value) {
    switch (c.unicode()) {
      case '\\':
        out += QStringLiteral("\\\\");
        break;
      case '\n':
        out += QStringLiteral("\\n");
        break;
      case '\r':
        out += QStringLiteral("\\r");
        break;
      case '\t':
        out += QStringLiteral("\\t");
        break;
      default:
        out += c;
    }
  }
  // Readers drop blanks around the value, so a blank at either end is written as "\s".
  if (out.startsWith(u' ')) out.replace(0, 1, QStringLiteral("\\s"));
  if (out.endsWith(u' ')) out.replace(out.size() - 1, 1, QStringLiteral("\\s"));
  return out;
}

QString UnescapeString(const QString &value) {
  QString out;
  for (int i = 0; i < value.size(); ++i) {
    if (value[i] != u'\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i].unicode()) {
      case 's':
        out += u' ';
        break;
      case 'n':
        out += u'\n';
        break;
      case 'r':
        out += u'\r';
        break;
      case 't':
        out += u'\t';
        break;
      case '\\':
        out += u'\\';
        break;
      default:
        out += u'\\', out += value[i];
    }
  }
  return out;
}

// The blanks a reader drops at the start of a line, around the "=" and at the end of a line (ASCII only,
// as other readers of the format do; a carriage return ends a line written on Windows).
bool IsBlank(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

QString TrimBlanks(const QString &text) {
  qsizetype first = 0, end = text.size();
  while (first < end && IsBlank(text[first])) ++first;
  while (end > first && IsBlank(text[end - 1])) --end;
  return text.mid(first, end - first);
}

// A key of the format: letters, digits and "-", then a locale in brackets where one is given.
bool IsEntryKey(const QString &key) {
  static const QRegularExpression kKey(
      QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]+(\\[[A-Za-z0-9_.@-]+\\])?")));
  return kKey.match(key).hasMatch();
}

bool NeedsQuotes(const QString &arg) {
  static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  if (arg.isEmpty()) return true;
  for (const QChar c : arg)
    if (kReserved.contains(c)) return true;
  return false;
}

bool IsUrl(const QString &target) {
  const QUrl url(target, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                           scheme == QLatin1String("ftp") || scheme == QLatin1String("mailto"));
}

}  // namespace

bool IsDesktopEntryValue(const QString &value) {
  if (!value.isValidUtf16()) return false;
  for (const QChar c : value)
    if (c.category() == QChar::Other_Control && c != u'\n' && c != u'\r' && c != u'\t') return false;
  return true;
}

QString DesktopValue(const TDesktopKeys &keys, const QString &key) {
  for (const auto &kv : keys)
    if (kv.first == key) return kv.second;
  return {};
}

void SetDesktopValue(TDesktopKeys &keys, const QString &key, const QString &value) {
  for (auto &kv : keys)
    if (kv.first == key) {
      kv.second = value;
      return;
    }
  keys.append({key, value});
}

bool WriteDesktopEntry(const QString &path, const TDesktopKeys &keys) {
  QString text = kGroup + u'\n';
  for (const auto &kv : keys) {
    if (!IsEntryKey(kv.first) || !IsDesktopEntryValue(kv.second)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    text += kv.first + u'=' + EscapeString(kv.second) + u'\n';
  }
  const QByteArray bytes = text.toUtf8();
  if (bytes.size() > kMaxEntrySize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!WriteFileAtomically(path, bytes, 0755)) return false;
  GiveToInvokingUser(path);
  return true;
}

bool ReadDesktopEntry(const QString &path, TDesktopKeys *keys) {
  keys->clear();
  // A pipe or device at the name is no entry and is not waited on.
  QByteArray bytes;
  if (!ReadSmallRegularFile(path, kMaxEntrySize, bytes)) {
    SetLastError(errno == ENOENT                                        ? ERROR_FILE_NOT_FOUND
                 : errno == EISDIR || errno == EINVAL || errno == EFBIG ? ERROR_BAD_FORMAT
                                                                        : ERROR_ACCESS_DENIED);
    return false;
  }
  bool inGroup = false, seenGroup = false;
  for (const QString &raw : QString::fromUtf8(bytes).split(u'\n')) {
    const QString line = TrimBlanks(raw);
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      inGroup = line == kGroup;
      seenGroup = seenGroup || inGroup;
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (!inGroup || eq <= 0) continue;
    keys->append({TrimBlanks(line.left(eq)), UnescapeString(TrimBlanks(line.mid(eq + 1)))});
  }
  if (!seenGroup) {
    SetLastError(ERROR_BAD_FORMAT);
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

QString FormatExec(const QStringList &commandLine) {
  QStringList parts;
  for (const QString &arg : commandLine) {
    QString quoted = arg;
    quoted.replace(u'%', QStringLiteral("%%"));
    if (NeedsQuotes(arg)) {
      QString inner;
      for (const QChar c : quoted) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') inner += u'\\';
        inner += c;
      }
      quoted = u'"' + inner + u'"';
    }
    parts.append(quoted);
  }
  return parts.join(u' ');
}

bool ParseExec(const QString &exec, QStringList *commandLine) {
  commandLine->clear();
  QString current;
  bool inArg = false, quoted = false;
  for (int i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      if (c == u'\\' && i + 1 < exec.size()) {
        current += exec[++i];
      } else if (c == u'"') {
        quoted = false;
      } else {
        current += c;
      }
    } else if (c == u' ' || c == u'\t') {
      if (inArg) commandLine->append(current);
      current.clear();
      inArg = false;
    } else if (c == u'"') {
      quoted = inArg = true;
    } else {
      current += c;
      inArg = true;
    }
  }
  if (quoted) return false;
  if (inArg) commandLine->append(current);
  for (QString &arg : *commandLine) arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
  return true;
}

QStringList SplitCommandLine(const QString &text) {
  QStringList args;
  QString current;
  bool inArg = false, quoted = false;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\\') {
      int slashes = 0;
      while (i < text.size() && text[i] == u'\\') ++slashes, ++i;
      if (i < text.size() && text[i] == u'"') {
        current += QString(slashes / 2, u'\\');
        if (slashes % 2) {
          current += u'"';
        } else {
          quoted = !quoted;
        }
      } else {
        current += QString(slashes, u'\\');
        --i;
      }
      inArg = true;
    } else if (c == u'"') {
      if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
        current += u'"';
        ++i;
      } else {
        quoted = !quoted;
      }
      inArg = true;
    } else if ((c == u' ' || c == u'\t') && !quoted) {
      if (inArg) args.append(current);
      current.clear();
      inArg = false;
    } else {
      current += c;
      inArg = true;
    }
  }
  if (inArg) args.append(current);
  return args;
}

QString ShellLinkEntryPath(const QString &linkFileName) {
  if (linkFileName.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
    return linkFileName.chopped(4) + QStringLiteral(".desktop");
  return linkFileName + QStringLiteral(".desktop");
}

bool WriteShellLink(const QString &linkFileName, const TShellLink &link) {
  if (link.Target.isEmpty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const QString path = ShellLinkEntryPath(linkFileName);
  TDesktopKeys keys;
  keys.append({QStringLiteral("Version"), QStringLiteral("1.0")});
  keys.append({QStringLiteral("Name"), QFileInfo(path).completeBaseName()});
  if (!link.Description.isEmpty()) keys.append({QStringLiteral("Comment"), link.Description});
  if (IsUrl(link.Target)) {
    keys.append({QStringLiteral("Type"), QStringLiteral("Link")});
    keys.append({QStringLiteral("URL"), link.Target});
  } else {
    keys.append({QStringLiteral("Type"), QStringLiteral("Application")});
    keys.append({QStringLiteral("Exec"), FormatExec(QStringList{link.Target} + link.Arguments)});
    if (!link.WorkingFolder.isEmpty()) keys.append({QStringLiteral("Path"), link.WorkingFolder});
    keys.append({QStringLiteral("Terminal"), QStringLiteral("false")});
  }
  // An entry names its icon by absolute path or by icon name; a URL (a link whose icon is its target)
  // names none.
  const QString &icon = link.IconFile;
  if (!icon.isEmpty() && !IsUrl(icon) && (QFileInfo(icon).isAbsolute() || !icon.contains(u'/')))
    keys.append({QStringLiteral("Icon"), icon});
  return WriteDesktopEntry(path, keys);
}

bool ReadShellLink(const QString &linkFileName, TShellLink *link) {
  *link = TShellLink{};
  TDesktopKeys keys;
  if (!ReadDesktopEntry(ShellLinkEntryPath(linkFileName), &keys)) return false;
  link->Description = DesktopValue(keys, QStringLiteral("Comment"));
  link->IconFile = DesktopValue(keys, QStringLiteral("Icon"));
  if (DesktopValue(keys, QStringLiteral("Type")) == QLatin1String("Link")) {
    link->Target = DesktopValue(keys, QStringLiteral("URL"));
    return !link->Target.isEmpty();
  }
  QStringList commandLine;
  if (!ParseExec(DesktopValue(keys, QStringLiteral("Exec")), &commandLine) || commandLine.isEmpty()) {
    SetLastError(ERROR_BAD_FORMAT);
    return false;
  }
  link->Target = commandLine.takeFirst();
  link->Arguments = commandLine;
  link->WorkingFolder = DesktopValue(keys, QStringLiteral("Path"));
  return true;
}
