// Fuzz target: any bytes as an archive of the server's client image (the scan of the central directory's
// entry names, libzip's reading, the entry-name rule, the extraction below a base folder). Damage only
// raises EZipForgeError; every name the rule lets through is a relative path without ".." that the rule
// takes again unchanged; and nothing is ever written outside the base folder.
#include <QDirIterator>

#include "FuzzSupport.h"
#include "rtl/Classes.h"
#include "zip/ZipForge.h"

namespace {

// Every name below the folder, the folders' and the files' alike.
QStringList Listing(const QString &folder) {
  QStringList names;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) names << it.next();
  names.sort();
  return names;
}

void CheckName(const QString &name) {
  QString checked;
  try {
    checked = TZipForge::CheckEntryName(name);
  } catch (const EZipForgeError &) {
    return;
  }
  FUZZ_CHECK(!checked.isEmpty() && !checked.startsWith(u'/') && !checked.contains(u'\\'), checked);
  for (const QString &segment : checked.split(u'/')) FUZZ_CHECK(segment != QStringLiteral(".."), checked);
  for (const QChar c : checked) FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7F, checked);
  FUZZ_CHECK(TZipForge::CheckEntryName(checked) == checked, checked);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::UseThrowAwayRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const QString root = qEnvironmentVariable("BRAMLIND_ROOT");
  static const QString base = root + QStringLiteral("/outer/base");
  QDir(base).removeRecursively();
  QDir().mkpath(base);
  fuzzsupport::WriteInputFile(root + QStringLiteral("/outer/beside"), "kept");
  const QStringList before = Listing(root);

  // The input's own bytes as a name, too: the rule meets what no archive writer would store.
  CheckName(QString::fromUtf8(fuzzsupport::Bytes(data, size).left(300)));
  TMemoryStream stream;
  if (size > 0) stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  TZipForge unzip;
  unzip.SetBaseDir(base);
  unzip.Options.FlushBuffers = false;
  try {
    unzip.OpenArchive(stream, false);
  } catch (const EZipForgeError &) {
    return 0;
  }
  for (const TZipEntryInfo &entry : unzip.Entries()) CheckName(entry.FileName);
  try {
    unzip.ExtractFiles(QStringLiteral("*.*"));
  } catch (const EZipForgeError &) {
  }
  unzip.CloseArchive();

  QStringList outside;
  for (const QString &name : Listing(root))
    if (!name.startsWith(base + u'/')) outside << name;
  FUZZ_CHECK(outside == before, outside.join(u' '));
  return 0;
}
