#include "frames/QVFieldMenu.h"

#include "Dictionary/uqDictionary.h"
#include "frames/QVSkinHandler.h"
#include "vcl/Clipbrd.h"

TQVFieldMenu MakeFieldMenu(TComponent *owner, const TQVFieldMenuCommands &commands,
                           std::function<void(TObject *)> onPopup) {
  TQVFieldMenu m;
  m.Menu = new TPopupMenu(owner);
  auto add = [&m](const char *caption, const std::function<void(TObject *)> &command) {
    auto *item = new TMenuItem(m.Menu);
    item->SetCaption(QString::fromUtf8(caption));
    if (command) item->OnClick = command;
    m.Menu->Items()->Add(item);
    return item;
  };
  m.Undo = add("Undo", commands[0]);
  add("-", nullptr);
  m.Cut = add("Cut", commands[1]);
  m.Copy = add("~Kopieren", commands[2]);
  m.Paste = add("Paste", commands[3]);
  m.Delete = add("Delete", commands[4]);
  add("-", nullptr);
  m.SelectAll = add("Select All", commands[5]);
  m.Menu->OnPopup = std::move(onPopup);
  if (SkinHandler) SkinHandler->SkinMenu(m.Menu);
  return m;
}

void EnableFieldMenu(const TQVFieldMenu &menu, const TQVFieldMenuState &s) {
  if (!menu.Menu) return;
  menu.Undo->SetEnabled(s.CanUndo);
  menu.Cut->SetEnabled(s.SelLength > 0 && !s.ReadOnly && !s.Masked);
  menu.Copy->SetEnabled(s.SelLength >= 1 && !s.Masked);
  menu.Paste->SetEnabled(IsClipboardFormatAvailable(CF_TEXT) && !s.ReadOnly);
  menu.Delete->SetEnabled(s.SelLength > 0 && !s.ReadOnly);
  menu.SelectAll->SetEnabled(s.TextLength != s.SelLength);
}

void TranslateFieldMenu(TPopupMenu *menu) {
  if (!menu) return;
  for (int i = 0; i < menu->Items()->Count(); ++i) {
    TMenuItem *item = menu->Items()->Items(i);
    if (!item->IsLine()) item->SetCaption(TranslateText(item->Caption()));
  }
}
