// Fuzz target: names as they come out of the client's archives (zero bytes separate the fields: link name,
// program, arguments, description, extension, class name, handling program) given to the shell link and
// file type writers, and the whole input as a desktop entry file. What a writer takes reads back the same,
// stays in its folder and adds no key; a link is refused only for a text an entry cannot hold, and then
// leaves nothing behind; the MIME package it writes is sound XML that names the extension.
#include <QXmlStreamReader>

#include "FuzzSupport.h"
#include "os/DesktopEntry.h"
#include "os/FileTypes.h"
#include "rtl/RootPaths.h"
#include "rtl/WinError.h"

namespace {

const QStringList kLinkKeys = {"Version", "Name", "Comment",  "Type", "URL",
                               "Exec",    "Path", "Terminal", "Icon"};

QString Root() {
  static const QString root = qEnvironmentVariable("BRAMLIND_ROOT");
  return root;
}

QString Text(const QByteArray &field) {
  return QString::fromUtf8(field);
}

void ShellLink(const QString &name, const QString &program, const QString &arguments,
               const QString &description) {
  if (name.isEmpty() || name.contains(u'/') || name == u'.' || name == QLatin1String("..") ||
      program.isEmpty())
    return;
  const QString folder = Root() + QStringLiteral("/links");
  const QString linkFile = folder + u'/' + name + QStringLiteral(".lnk");
  TShellLink link;
  link.Target = program.startsWith(u'/') ? program : QStringLiteral("/opt/zelt/") + program;
  link.Arguments = SplitCommandLine(arguments);
  link.Description = description;
  link.WorkingFolder = QStringLiteral("/opt/zelt");
  link.IconFile = link.Target;
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  if (!WriteShellLink(linkFile, link)) {
    // Refused only for a text an entry cannot hold, or a name too long for the file system.
    bool holdable = name.toUtf8().size() <= 200;
    for (const QString &text : QStringList{name, link.Target, description} + link.Arguments)
      holdable = holdable && IsDesktopEntryValue(text);
    FUZZ_CHECK(!holdable, QString::number(GetLastError()));
    FUZZ_CHECK(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
               name);
    return;
  }
  const QStringList written = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  FUZZ_CHECK(written.size() == 1 && folder + u'/' + written[0] == ShellLinkEntryPath(linkFile),
             written.join(u','));
  TDesktopKeys keys;
  FUZZ_CHECK(ReadDesktopEntry(ShellLinkEntryPath(linkFile), &keys), name);
  for (const auto &key : keys) FUZZ_CHECK(kLinkKeys.contains(key.first), key.first);
  TShellLink back;
  FUZZ_CHECK(ReadShellLink(linkFile, &back), name);
  FUZZ_CHECK(back.Target == link.Target, back.Target);
  FUZZ_CHECK(back.Description == link.Description, back.Description);
  if (DesktopValue(keys, QStringLiteral("Type")) == QLatin1String("Application")) {
    FUZZ_CHECK(back.Arguments == link.Arguments, back.Arguments.join(u'|'));
    FUZZ_CHECK(back.WorkingFolder == link.WorkingFolder, back.WorkingFolder);
  }
}

void FileType(const QString &extension, const QString &className, const QString &description,
              const QString &program) {
  if (program.isEmpty()) return;
  const QString path = program.startsWith(u'/') ? program : QStringLiteral("/opt/zelt/") + program;
  // A refused registration leaves the package as it was.
  const auto packageBytes = [&] {
    QFile file(MimePackagePath(className));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
  };
  const QByteArray before = packageBytes();
  if (!RegisterMimeFileType(extension, className, description, path)) {
    FUZZ_CHECK(packageBytes() == before, className);
    return;
  }
  FUZZ_CHECK(IsMimeFileTypeRegistered(extension, className, path), className);
  const QString handler = MimeHandlerEntryPath(path);
  FUZZ_CHECK(
      QFileInfo(handler).absolutePath() == MachinePath(QStringLiteral("/usr/local/share/applications")),
      handler);
  TDesktopKeys keys;
  FUZZ_CHECK(ReadDesktopEntry(handler, &keys), handler);
  QFile package(MimePackagePath(className));
  FUZZ_CHECK(package.open(QIODevice::ReadOnly), package.fileName());
  QXmlStreamReader xml(&package);
  int globs = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("glob")) {
      ++globs;
      FUZZ_CHECK(xml.attributes().value(QStringLiteral("pattern")) == u'*' + extension.toLower(), extension);
    }
  }
  FUZZ_CHECK(!xml.hasError(), xml.errorString());
  FUZZ_CHECK(globs == 1, QString::number(globs));
}

void EntryFile(const QByteArray &input) {
  const QString path = Root() + QStringLiteral("/raw.desktop");
  const QString again = Root() + QStringLiteral("/again.desktop");
  fuzzsupport::WriteInputFile(path, input);
  TDesktopKeys keys;
  if (!ReadDesktopEntry(path, &keys)) return;
  for (const auto &key : keys) DesktopValue(keys, key.first);
  if (!WriteDesktopEntry(again, keys)) return;
  TDesktopKeys back;
  FUZZ_CHECK(ReadDesktopEntry(again, &back), again);
  FUZZ_CHECK(back == keys, QString::number(back.size()) + u'/' + QString::number(keys.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::UseThrowAwayRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray input = fuzzsupport::Bytes(data, size);
  const QList<QByteArray> f = fuzzsupport::Fields(input, 7);
  ShellLink(Text(f[0]), Text(f[1]), Text(f[2]), Text(f[3]));
  FileType(Text(f[4]), Text(f[5]), Text(f[3]), Text(f[6]));
  EntryFile(input);
  return 0;
}
