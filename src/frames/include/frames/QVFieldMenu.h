// The context menu the skinned edit and memo share: Undo, Cut, Copy, Paste, Delete and Select All, each
// enabled when the menu opens only while it can act on the field.
#pragma once

#include <array>
#include <functional>

#include "vcl/Menus.h"

struct TQVFieldMenu {
  TPopupMenu *Menu = nullptr;
  TMenuItem *Undo = nullptr, *Cut = nullptr, *Copy = nullptr, *Paste = nullptr, *Delete = nullptr,
            *SelectAll = nullptr;
};

// The six commands in the menu's order: Undo, Cut, Copy, Paste, Delete, Select All.
using TQVFieldMenuCommands = std::array<std::function<void(TObject *)>, 6>;

// Makes the menu, owned by owner, with the separators after Undo and Delete; its captions are dictionary
// keys that the form's translator translates with the form's other texts. The skin handler prepares it for
// owner drawing; onPopup runs each time it opens.
TQVFieldMenu MakeFieldMenu(TComponent *owner, const TQVFieldMenuCommands &commands,
                           std::function<void(TObject *)> onPopup);

// What the field allows as the menu opens. A masked field hands no text to the clipboard.
struct TQVFieldMenuState {
  bool CanUndo = false, ReadOnly = false, Masked = false;
  int SelLength = 0, TextLength = 0;
};
void EnableFieldMenu(const TQVFieldMenu &menu, const TQVFieldMenuState &state);

// Translates the menu's captions through the dictionary, on a form that has no translator to do it.
void TranslateFieldMenu(TPopupMenu *menu);
