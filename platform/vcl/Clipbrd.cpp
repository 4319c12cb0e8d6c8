// The clipboard on Qt's.
#include "vcl/Clipbrd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

QClipboard *SystemClipboard() {
  return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                       : nullptr;
}

}  // namespace

bool TClipboard::HasFormat(UINT format) const {
  if (format != CF_TEXT && format != CF_OEMTEXT && format != CF_UNICODETEXT) return false;
  QClipboard *clipboard = SystemClipboard();
  const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
  return data && data->hasText();
}

QString TClipboard::AsText() const {
  QClipboard *clipboard = SystemClipboard();
  return clipboard ? clipboard->text() : QString();
}

void TClipboard::SetAsText(const QString &value) {
  if (QClipboard *clipboard = SystemClipboard()) clipboard->setText(value);
}

void TClipboard::Clear() {
  if (QClipboard *clipboard = SystemClipboard()) clipboard->clear();
}

TClipboard *Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}

bool IsClipboardFormatAvailable(UINT format) {
  return Clipboard()->HasFormat(format);
}
