// The picture designer's two menu bars in one place: the frame menu shown while no picture is
// open, and the document menu that takes its place while a document's frame is active (the
// way an MDI frame swaps its menus). Every item is listed here with its command number and
// its text; DesignerCommandId turns the number into the item's wx id.
#pragma once

#include <string>
#include <vector>

class wxMenu;
class wxMenuBar;

enum class MenuItemKind { Command, Check, Separator, SubMenu, RecentFiles };

struct MenuItemDef {
    MenuItemKind kind;
    int number;                          // command number; 0 for separators and sub-menus
    const char* text;                    // UTF-8, with the accelerator after a tab
    std::vector<MenuItemDef> items;      // a sub-menu's items
};

struct MenuDef {
    const char* title;
    std::vector<MenuItemDef> items;
};

// The menus of the two bars.
const std::vector<MenuDef>& FrameMenus();
const std::vector<MenuDef>& DocumentMenus();

// Builds a bar; every "RecentFiles" place of its menus is handed to `recentFiles` (the
// framework's file history fills it), which may be empty.
wxMenuBar* BuildMenuBar(const std::vector<MenuDef>& menus, std::vector<wxMenu*>* recentFiles = nullptr);

// Every command item of the menus (sub-menus flattened), in menu order.
std::vector<const MenuItemDef*> AllMenuCommands(const std::vector<MenuDef>& menus);
