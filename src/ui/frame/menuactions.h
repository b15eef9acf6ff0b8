#pragma once

#include "ui/frame/appstores.h"
#include "ui/frame/titlebarmenus.h"

// What the entries of the File, Edit and View menus do with the stores. Undo,
// redo, cut, copy, bold, italic and underline act on the editing surface and
// stay unset until the editor provides them.
MenuBarActions menuBarActions(const AppStores& stores);
