// The icon library.
#include "icons/ZeltIconFactory.h"

#include <QSaveFile>

#include "Tools/FileTools.h"
#include "Tools/GuidTools.h"
#include "Tools/MessageTools.h"
#include "Tools/PathTools.h"
#include "Tools/StreamTools.h"
#include "rtl/SysUtils.h"

#include "icons/ZeltIconFactoryShared.h"

namespace ZeltIconFactory {

using namespace Gdiplus;
using namespace MessageTools;
using FileTools::FileExistsNotDir;
using FileTools::ForceDirectory;
using namespace Shared;

namespace {

QString ShownText(const char *text) {
  return TranslateShownText(QString::fromLatin1(text));
}

// Runs a load or save and reports what escapes it in the error box.
template <typename Body>
bool RunReported(const char *failure, const char *unknown, Body body) {
  QString reason;
  try {
    body();
    return true;
  } catch (const Exception &e) {
    reason = e.Message();
  } catch (const std::exception &e) {
    reason = QString::fromUtf8(e.what());
  } catch (...) {
    reason = ShownText(unknown);
  }
  ShowMessageBox(MB_ICONERROR, ShownText(failure) + QStringLiteral("\r\n\r\n") + reason);
  return false;
}

}  // namespace

// ---- Library ----

void TZeltIconLibrary::SetDescending(bool value) {
  if (descending == value) return;
  descending = value;
  Sort();
}

void TZeltIconLibrary::SetSortMode(int32_t value) {
  if (sortMode == value) return;
  sortMode = value;
  Sort();
}

void TZeltIconLibrary::Clear() {
  icons.Clear();
  ++FGeneration;
}

bool TZeltIconLibrary::DrawIcon(TBitmap *bitmap, int32_t index, int32_t w, int32_t h, TColor background,
                                bool frame) {
  TZeltIcon *icon = bitmap ? FindByIndex(index) : nullptr;
  return icon && icon->RenderToBitmap(bitmap, w, h, background, frame, 0);
}

TZeltIcon *TZeltIconLibrary::FindByGuid(const QUuid &guid) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->guid == guid) return Items(i);
  return nullptr;
}

TZeltIcon *TZeltIconLibrary::FindByIndex(int32_t index) const {
  if (index < 0) return nullptr;
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->index == index) return Items(i);
  return nullptr;
}

TZeltIcon *TZeltIconLibrary::FindByName(const QString &name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->name == name) return Items(i);
  return nullptr;
}

void TZeltIconLibrary::LoadFromStream(TStream *stream) {
  Clear();
  if (!stream) throw Exception(QStringLiteral("Icon library stream is NULL."));
  TScopedNamedValueReader reader(new TNamedValueReader(stream, -1));
  reader->GetInt32("version", 1);
  ReadGroup(*reader, "icons", [&] { ReadChildGroups(*reader, [&] { AddNew()->Load(*reader); }); });
  Sort();
}

bool TZeltIconLibrary::LoadFromResource(quintptr instance, const QString &resourceName) {
  Clear();
  return RunReported("Failed to load icon library from resource!", "Unknown reason.",
                     [&] { ReadFromResource(instance, resourceName); });
}

void TZeltIconLibrary::ReadFromResource(quintptr instance, const QString &resourceName) {
  Clear();
  StreamTools::TIResourceStream resource(instance, resourceName, QStringLiteral("RC_DATA"));
  TMemoryStream memory;
  memory.CopyFrom(resource, 0);
  memory.SetPosition(0);
  LoadFromStream(&memory);
}

bool TZeltIconLibrary::LoadFromFile(const QString &fileName) {
  Clear();
  return RunReported("Failed to load icon library from file!", "Unknown reason.", [&] {
    if (!FileExistsNotDir(fileName))
      throw Exception(ShownText("File not found.") + QStringLiteral("\r\n\r\n") + fileName);
    StreamTools::TIFileStream file(fileName, StreamTools::STGM_SHARE_DENY_WRITE);
    TMemoryStream memory;
    memory.CopyFrom(file, 0);
    memory.SetPosition(0);
    LoadFromStream(&memory);
  });
}

TZeltIcon *TZeltIconLibrary::AddNew() {
  auto *icon = new TZeltIcon(this);
  icons.Add(icon);
  return icon;
}

void TZeltIconLibrary::Sort() {
  using TKey = int (*)(TZeltIcon *, TZeltIcon *);
  const TKey byName = [](TZeltIcon *a, TZeltIcon *b) {
    return a->name.compare(b->name, Qt::CaseInsensitive);
  };
  const TKey byIndex = [](TZeltIcon *a, TZeltIcon *b) {
    return a->index < b->index ? -1 : a->index > b->index;
  };
  const TKey byStyle = [](TZeltIcon *a, TZeltIcon *b) {
    return a->style < b->style ? -1 : a->style > b->style;
  };
  const TKey byGuid = [](TZeltIcon *a, TZeltIcon *b) { return GuidTools::SameGuidText(a->guid, b->guid); };
  std::vector<TKey> keys;
  switch (sortMode) {
    case smName:
      keys = {byName, byIndex, byStyle, byGuid};
      break;
    case smStyle:
      keys = {byStyle, byName, byIndex, byGuid};
      break;
    case smIndex:
      keys = {byIndex, byName, byStyle, byGuid};
      break;
    default:
      return;
  }
  const int sign = descending ? -1 : 1;
  icons.Sort([&](TZeltIcon *a, TZeltIcon *b) {
    for (TKey key : keys) {
      const int result = key(a, b);
      if (result != 0) return sign * (result < 0 ? -1 : 1);
    }
    return 0;
  });
}

bool TZeltIconLibrary::SaveToFile(const QString &fileName) {
  return RunReported("Failed to export projects to library!", "Unbekannter Fehler", [&] {
    const QString folder = PathTools::GetFolderPart(fileName, false);
    if (!ForceDirectory(folder))
      throw Exception(QStringLiteral("Cannot create directory: '") + folder + QLatin1Char('\''));
    TMemoryStream memory;
    {
      TScopedNamedValueWriter writer(new TNamedValueWriter(&memory));
      writer->PutInt32("version", 1);
      WriteGroup(*writer, "icons", Count(), [&] {
        for (int32_t i = 0; i < Count(); ++i) {
          TZeltIcon *icon = Items(i);
          if (icon->index < 0) continue;
          WriteGroup(*writer, "icon", icon->FieldCount(), [&] { icon->Save(*writer); });
        }
      });
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(memory.Bytes()) != memory.Bytes().size() ||
        !file.commit())
      throw Exception(QStringLiteral("File ") + fileName + QStringLiteral(" can not be written: ") +
                      file.errorString());
  });
}

}  // namespace ZeltIconFactory
