// Linux implementation of the file-type registration (shared-mime-info packages and handler entries).
#include "os/FileTypes.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>

#include "os/DesktopEntry.h"
#include "os/Process.h"
#include "rtl/AtomicFile.h"
#include "rtl/RegularFile.h"
#include "rtl/RootPaths.h"
#include "rtl/WinError.h"

namespace {

// Far above any package written here; a larger file at a package's name is not read into memory.
constexpr int64_t kMaxPackageSize = 1024 * 1024;

bool IsSafeName(const QString &name) {
  static const QRegularExpression kSafe(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,63}$"));
  return kSafe.match(name).hasMatch();
}

// The product's class names carry blanks and other characters ("Bramlind 3_PatDat"): the MIME type and
// the package file take a lower-case form made of letters, digits, "_", "." and "-" only, never starting
// or ending with "." or "-", so a class name can never lead out of the MIME folder.
QString ClassSlug(const QString &className) {
  if (className.isEmpty() || className.size() > 64) return {};
  QString slug;
  for (const QChar c : className.toLower()) {
    if (c.unicode() < 0x20 || c == u'/' || c == u'\\') return {};
    const bool plain = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.';
    if (plain)
      slug += c;
    else if (!slug.endsWith(u'-'))
      slug += u'-';
  }
  while (slug.startsWith(u'.') || slug.startsWith(u'-')) slug.remove(0, 1);
  while (slug.endsWith(u'.') || slug.endsWith(u'-')) slug.chop(1);
  return slug.contains(QStringLiteral("..")) ? QString() : slug;
}

bool IsSafeExtension(const QString &extension) {
  return extension.size() > 1 && extension.startsWith(u'.') && IsSafeName(extension.mid(1));
}

QString MimeFolder() {
  return MachinePath(QStringLiteral("/usr/local/share/mime"));
}
QString ApplicationsFolder() {
  return MachinePath(QStringLiteral("/usr/local/share/applications"));
}

QString HandlerName(const QString &program) {
  QString base = QFileInfo(program).completeBaseName().toLower();
  for (QChar &c : base)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_') c = u'-';
  return QStringLiteral("bramlind-open-") + (base.isEmpty() ? QStringLiteral("program") : base);
}

// The bytes of a package; false with errno when it cannot be read, ENOENT when there is none, EISDIR or
// EINVAL when something else than a file stands at its name (a pipe there is not waited on), EFBIG for a
// file far larger than any package written here.
bool ReadPackage(const QString &path, QByteArray *bytes) {
  return ReadSmallRegularFile(path, kMaxPackageSize, *bytes);
}

// The glob patterns the package of a class names for its type (empty for a missing or broken package).
QStringList PackageGlobs(const QString &className) {
  QByteArray bytes;
  if (!ReadPackage(MimePackagePath(className), &bytes)) return {};
  QXmlStreamReader xml(bytes);
  QStringList globs;
  bool inType = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("mime-type"))
      inType = xml.attributes().value(QLatin1String("type")) == MimeTypeOfClass(className);
    else if (xml.isStartElement() && inType && xml.name() == QLatin1String("glob"))
      globs.append(xml.attributes().value(QLatin1String("pattern")).toString());
  }
  return xml.hasError() ? QStringList() : globs;
}

}  // namespace

QString MimeTypeOfClass(const QString &className) {
  return QStringLiteral("application/x-bramlind-") + ClassSlug(className);
}

QString MimePackagePath(const QString &className) {
  return MimeFolder() + QStringLiteral("/packages/bramlind-") + ClassSlug(className) + QStringLiteral(".xml");
}

QString MimeHandlerEntryPath(const QString &program) {
  return ApplicationsFolder() + u'/' + HandlerName(program) + QStringLiteral(".desktop");
}

bool RegisterMimeFileType(const QString &extension, const QString &className, const QString &description,
                          const QString &program) {
  if (!IsSafeExtension(extension) || ClassSlug(className).isEmpty() || program.isEmpty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  QByteArray package;
  QXmlStreamWriter xml(&package);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("mime-info"));
  xml.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
  xml.writeStartElement(QStringLiteral("mime-type"));
  xml.writeAttribute(QStringLiteral("type"), MimeTypeOfClass(className));
  xml.writeTextElement(QStringLiteral("comment"), description.isEmpty() ? className : description);
  xml.writeEmptyElement(QStringLiteral("glob"));
  xml.writeAttribute(QStringLiteral("pattern"), u'*' + extension.toLower());
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndDocument();
  if (xml.hasError()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }

  // The handler entry is made and checked before anything is written, so that a program name the entry
  // cannot hold leaves no package behind.
  const QString entryPath = MimeHandlerEntryPath(program);
  TDesktopKeys keys;
  if (!ReadDesktopEntry(entryPath, &keys)) {
    keys = {{QStringLiteral("Version"), QStringLiteral("1.0")},
            {QStringLiteral("Type"), QStringLiteral("Application")},
            {QStringLiteral("Name"), QFileInfo(program).completeBaseName()},
            {QStringLiteral("NoDisplay"), QStringLiteral("true")}};
  }
  SetDesktopValue(keys, QStringLiteral("Exec"), FormatExec({program}) + QStringLiteral(" %f"));
  QStringList types = DesktopValue(keys, QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts);
  if (!types.contains(MimeTypeOfClass(className))) types.append(MimeTypeOfClass(className));
  SetDesktopValue(keys, QStringLiteral("MimeType"), types.join(u';') + u';');
  for (const auto &kv : keys) {
    if (!IsDesktopEntryValue(kv.second)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
  }

  if (!QDir().mkpath(MimeFolder() + QStringLiteral("/packages")) || !QDir().mkpath(ApplicationsFolder())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const QString packagePath = MimePackagePath(className);
  // A package there is kept to be put back; a pipe or the like at its name holds nothing to keep.
  QByteArray oldBytes;
  const bool hadPackage = ReadPackage(packagePath, &oldBytes);
  if (!hadPackage && errno != ENOENT && errno != EINVAL) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (!WriteFileAtomically(packagePath, package)) return false;
  if (WriteDesktopEntry(entryPath, keys)) return true;
  // The entry was not written: the package goes back to what it was, and the entry's error stays unless
  // that fails too.
  const int32_t error = GetLastError();
  const bool undone = hadPackage ? WriteFileAtomically(packagePath, oldBytes) : QFile::remove(packagePath);
  if (undone)
    SetLastError(error);
  else if (!hadPackage)
    SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

bool IsMimeFileTypeRegistered(const QString &extension, const QString &className, const QString &program) {
  if (!IsSafeExtension(extension) || ClassSlug(className).isEmpty()) return false;
  if (!PackageGlobs(className).contains(u'*' + extension.toLower())) return false;
  TDesktopKeys keys;
  if (!ReadDesktopEntry(MimeHandlerEntryPath(program), &keys)) return false;
  QStringList exec;
  if (!ParseExec(DesktopValue(keys, QStringLiteral("Exec")), &exec) || exec.isEmpty() ||
      exec.first() != program)
    return false;
  return DesktopValue(keys, QStringLiteral("MimeType")).split(u';').contains(MimeTypeOfClass(className));
}

namespace {

// The rebuild started last: its tools run one after the other on a thread of their own, and what went wrong
// is kept until someone waits for it. A rebuild still running when the program ends is waited for then.
struct TPendingRebuild {
  std::mutex Lock;
  std::thread Worker;
  QList<TFileTypesToolFailure> Failures;  // written by the worker only while it runs
  ~TPendingRebuild() {
    if (Worker.joinable()) Worker.join();
  }
};

TPendingRebuild &PendingRebuild() {
  static TPendingRebuild pending;
  return pending;
}

}  // namespace

void NotifyFileTypesChanged() {
  const struct {
    const char *Tool;
    QString Folder;
  } kUpdates[] = {{"update-mime-database", MimeFolder()}, {"update-desktop-database", ApplicationsFolder()}};
  QList<TProcessRequest> requests;
  for (const auto &u : kUpdates) {
    const QString tool = QStandardPaths::findExecutable(QLatin1String(u.Tool));
    if (tool.isEmpty() || !QFileInfo(u.Folder).isDir()) continue;
    TProcessRequest request;
    request.Program = tool;
    request.Arguments = {u.Folder};
    request.TimeoutMs = 60000;
    requests.append(request);
  }
  TPendingRebuild &pending = PendingRebuild();
  const std::lock_guard lock(pending.Lock);
  // One rebuild at a time: the one before ends first (its failures stay until they are asked for).
  if (pending.Worker.joinable()) pending.Worker.join();
  if (requests.isEmpty()) return;
  pending.Worker = std::thread([requests, &pending] {
    for (const TProcessRequest &request : requests) {
      const TProcessResult result = RunProcess(request);
      if (!result.Started || !result.Finished || result.ExitCode != 0)
        pending.Failures.append(
            {QFileInfo(request.Program).fileName(), result.Started && result.Finished, result.ExitCode});
    }
  });
}

QList<TFileTypesToolFailure> WaitFileTypesNotified() {
  TPendingRebuild &pending = PendingRebuild();
  const std::lock_guard lock(pending.Lock);
  if (pending.Worker.joinable()) pending.Worker.join();
  return std::exchange(pending.Failures, {});
}
