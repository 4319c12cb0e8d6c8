// The clipboard as the controls use it: text in and out, and whether a format is there to be pasted.
#pragma once

#include <QString>

#include "vcl/Messages.h"

// The clipboard formats that carry text; every one of them reads as the clipboard's text here.
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_UNICODETEXT = 13;

class TClipboard {
 public:
  // True for a text format while the clipboard holds text (an empty text counts); false for any other.
  bool HasFormat(UINT format) const;
  // The clipboard's text; empty when it holds none.
  QString AsText() const;
  void SetAsText(const QString &value);
  void Clear();
};

// The application's clipboard.
TClipboard *Clipboard();

bool IsClipboardFormatAvailable(UINT format);
