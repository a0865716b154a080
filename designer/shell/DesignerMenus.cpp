// The designer's menus: one table per bar, and the builder of a wx menu bar from it.
#include "DesignerMenus.h"

#include "ShellIds.h"

#include <wx/menu.h>

namespace {

using K = MenuItemKind;

// Describes two menu bars as plain tables and turns such a table into wx menus. The small makers
// from here on build the entries, FrameMenus and DocumentMenus assemble them with the parts both
// bars share, and BuildMenuBar walks the result recursively. AllMenuCommands walks the same tables
// without making any menu, so both see the same numbers. The tables hold the raw numbers;
// DesignerCommandId is applied only when an entry is appended to a menu.
MenuItemDef Item(int number, const char* text)
{
    return {K::Command, number, text, {}};
}

MenuItemDef Check(int number, const char* text)
{
    return {K::Check, number, text, {}};
}

MenuItemDef Separator()
{
    return {K::Separator, 0, "", {}};
}

// A submenu has no command of its own, so its number stays 0; only the entries inside it can be
// chosen.
MenuItemDef Sub(const char* text, std::vector<MenuItemDef> items)
{
    return {K::SubMenu, 0, text, std::move(items)};
}

// Only marks the place: the label and the empty submenu come from AppendItems.
MenuItemDef Recent()
{
    return {K::RecentFiles, 0, "", {}};
}

// The items both bars share: the application's and the frame's own commands.
std::vector<MenuItemDef> FrameFileItems()
{
    return {Item(57600, "新建\tCtrl+N"), Item(32954, "打开..."), Item(32791, "关闭所有")};
}

// Printing needs a picture: without one the bar offers only the printer's set-up.
std::vector<MenuItemDef> FileTail(bool withDocument)
{
    std::vector<MenuItemDef> items{Separator(), Item(32964, "批量生成缩略图"), Item(33038, "制作GIF动画"),
                                   Item(33045, "卡通制作工具箱"), Separator()};
    // The two print entries go in ahead of the printer set-up, so the tail has 12 entries with a
    // document and 10 without.
    if (withDocument)
        items.insert(items.end(), {Item(57607, "打印...\tCtrl+P"), Item(57609, "打印预览")});
    items.insert(items.end(), {Item(57606, "打印设置..."), Separator(), Recent(), Separator(), Item(57665, "退出(&X)")});
    return items;
}

// The first list is taken by value and extended, so the caller's lists stay as they are and calls
// can be nested.
std::vector<MenuItemDef> Concat(std::vector<MenuItemDef> a, const std::vector<MenuItemDef>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<MenuItemDef> ResourceItems(bool withDocument)
{
    std::vector<MenuItemDef> items;
    if (withDocument)
        items.push_back(Item(32921, "资源列表"));
    items.insert(items.end(), {Item(32962, "Tesvan日志"), Item(33005, "网络背景"), Item(33005, "背景"),
                               Item(33064, "套版素材"), Item(32937, "简易相框"), Item(33000, "前景"),
                               Item(33085, "相框模板")});
    if (withDocument)
        items.insert(items.end(), {Item(32938, "装饰小图"), Item(32997, "梦幻图"), Item(33035, "蒙板")});
    items.insert(items.end(), {Separator(), Item(33089, "清空临时网页")});
    return items;
}

std::vector<MenuItemDef> HelpItems(bool withDocument)
{
    std::vector<MenuItemDef> items{Item(33091, "制作向导")};
    if (withDocument)
        items.push_back(Item(33029, "在线帮助"));
    items.insert(items.end(), {Separator(), Item(57664, "&关于 Tesvan...")});
    return items;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references to it and
// pointers to its entries stay valid.
const std::vector<MenuDef>& FrameMenus()
{
    static const std::vector<MenuDef> menus = {
        {"文件(&F)", Concat(FrameFileItems(), FileTail(false))},
        {"编辑(&E)", {Item(57637, "&粘贴\tCtrl+V")}},
        {"查看(&V)", {Check(32872, "全屏显示"), Check(32876, "直方图")}},
        {"资源(&R)", ResourceItems(false)},
        {"帮助(&H)", HelpItems(false)},
    };
    return menus;
}

// Built once and kept like the frame's table. In the texts, the part after a tab is the shortcut
// that wx reads from the label, and an ampersand marks the access key.
const std::vector<MenuDef>& DocumentMenus()
{
    static const std::vector<MenuDef> menus = {
        {"文件(&F)",
         Concat(Concat(FrameFileItems(), {Separator(), Item(57604, "保存\tCtrl+S"), Item(57603, "另存为\tCtrl+Shift+S"),
                                          Separator(), Item(32789, "抓图...")}),
                FileTail(true))},
        {"编辑(&E)",
         {Item(57643, "&撤消\tCtrl+Z"), Item(57644, "恢复\tCtrl+Y"), Separator(), Item(57634, "复制\tCtrl+C"),
          Item(57637, "&粘贴\tCtrl+V"), Item(32776, "复制\tCtrl+D"), Separator(), Item(57646, "删除图像"),
          Item(33006, "编辑(抠图)")}},
        {"图像(&I)",
         {Item(32855, "旋转90度(逆时针)"), Item(32856, "旋转90度(顺时针)"), Item(32779, "旋转..."),
          Item(32774, "水平翻转"), Item(32775, "垂直翻转"), Separator(), Item(32794, "调整大小..."),
          Item(32784, "图像调整"), Separator(), Item(32808, "色彩调整..."), Item(32863, "色阶调整"),
          Item(32809, "调整亮度"), Item(32810, "调暗"), Item(32811, "对比度加强"), Item(32900, "对比度减弱"),
          Item(32777, "反相"), Item(32778, "去色"), Item(32890, "色彩均衡"), Item(32891, "自动色阶"),
          Item(32894, "曝光"), Item(32895, "强度曝光"),
          Sub("色阶拉伸", {Item(32889, "Stretch"), Item(32911, "Stretch1"), Item(32912, "Stretch2")}),
          Separator(),
          Sub("滤镜",
              {Item(32813, "模糊"), Item(32814, "进一步模糊"), Item(32896, "高斯模糊 3x3"),
               Item(32897, "高斯模糊 5x5"), Item(32815, "Sharpen"), Item(32864, "Median"),
               Item(32865, "添加杂色"), Separator(), Item(32812, "Emboss"), Item(32816, "Edge"),
               Item(32914, "Edge"), Item(32898, "Contour"), Item(32817, "Erode"), Item(32818, "Dilate"),
               Item(32901, "Jitter")}),
          Sub("扭曲",
              {Item(32904, "Pinch"), Item(32905, "Punch"), Item(32906, "Twirl"), Item(32907, "Cylinder"),
               Item(32909, "Bathroom"), Item(32772, "椭圆变换")}),
          Separator(), Item(32803, "伪色彩"), Item(32850, "Remove Alpha Channel"), Item(33019, "添加阴影")}},
        {"图层(&L)",
         {Item(32989, "插入图像"), Item(32968, "复制图层"), Item(32987, "合并图层"), Item(32970, "删除相框层"),
          Sub("排列",
              {Item(32977, "移到最前\tCtrl+Shift+Up"), Item(32980, "上移一层\tCtrl+Up"),
               Item(32979, "下移一层\tCtrl+Down"), Item(32978, "移到最后\tCtrl+Shift+Down")}),
          Separator(), Item(32957, "背景转换为图层"), Item(33017, "相框转换为图层"), Item(33069, "图层转换相框"),
          Item(32966, "画布适应相框大小"), Item(33014, "图层符合全部"), Item(33066, "所有图层居中显示"),
          Item(33043, "转换为GIF帧"), Item(33059, "更新图像"), Separator(), Item(33081, "制作套版"),
          Sub("模板工具",
              {Check(33048, "多边形"), Check(33049, "索套"), Check(33050, "矩形"), Check(33051, "圆形")}),
          Item(33083, "制作相框"), Item(33087, "添加相框模板"), Separator(), Item(33095, "添加图片水印"),
          Item(33093, "保存为图片水印")}},
        {"查看(&V)",
         {Item(32786, "放大\t+"), Item(32787, "缩小\t-"), Item(32788, "实际像素 (1:1)"), Item(32789, "满画布显示"),
          Separator(), Check(32919, "平滑图像"), Check(32872, "全屏显示"), Check(32876, "直方图")}},
        {"工具(&T)",
         {Check(32871, "选择工具"), Check(32869, "平移"), Check(32874, "缩放"), Check(32886, "添加文字"),
          Check(32848, "裁切")}},
        {"资源(&R)", ResourceItems(true)},
        {"帮助(&H)", HelpItems(true)},
    };
    return menus;
}

namespace {

// Appends the entries in table order and calls itself for submenus. The list of recent-file menus
// is passed down as well, so such an entry is found at any depth.
void AppendItems(wxMenu* menu, const std::vector<MenuItemDef>& items, std::vector<wxMenu*>* recentFiles)
{
    for (const MenuItemDef& item : items) {
        switch (item.kind) {
        case K::Command: menu->Append(DesignerCommandId(item.number), wxString::FromUTF8(item.text)); break;
        case K::Check: menu->AppendCheckItem(DesignerCommandId(item.number), wxString::FromUTF8(item.text)); break;
        case K::Separator: menu->AppendSeparator(); break;
        case K::SubMenu: {
            auto* sub = new wxMenu;
            // The submenu is filled before it is attached; from then on the parent menu owns and
            // deletes it.
            AppendItems(sub, item.items, recentFiles);
            menu->AppendSubMenu(sub, wxString::FromUTF8(item.text));
            break;
        }
        case K::RecentFiles: {
            // The file history lists its entries at the end of this part of the menu.
            auto* sub = new wxMenu;
            menu->AppendSubMenu(sub, wxString::FromUTF8("最近的文件"));
            // The caller gets the empty submenu to fill later and may pass null if it has no use
            // for it. The pointer is borrowed and dies with the menu bar.
            if (recentFiles)
                recentFiles->push_back(sub);
            break;
        }
        }
    }
}

// Collects depth first, so the entries of a submenu stand where the submenu itself does: in the
// document's image menu, 32895 is followed by 32889, 32911 and 32912, then by 32813 from the next
// submenu. Separators and the recent-files entry are left out.
void CollectCommands(const std::vector<MenuItemDef>& items, std::vector<const MenuItemDef*>& out)
{
    for (const MenuItemDef& item : items) {
        if (item.kind == K::Command || item.kind == K::Check)
            out.push_back(&item);
        else if (item.kind == K::SubMenu)
            CollectCommands(item.items, out);
    }
}

}  // namespace

// The caller owns the returned bar until it is given to a frame. New submenus are added to the end
// of recentFiles, which is not cleared first, so one list can gather those of several bars.
wxMenuBar* BuildMenuBar(const std::vector<MenuDef>& menus, std::vector<wxMenu*>* recentFiles)
{
    auto* bar = new wxMenuBar;
    for (const MenuDef& def : menus) {
        auto* menu = new wxMenu;
        AppendItems(menu, def.items, recentFiles);
        bar->Append(menu, wxString::FromUTF8(def.title));
    }
    return bar;
}

// The result points into the given table, which must outlive it and stay unchanged; a temporary
// table would leave the pointers dangling. A number that occurs twice in the table is listed
// twice.
std::vector<const MenuItemDef*> AllMenuCommands(const std::vector<MenuDef>& menus)
{
    std::vector<const MenuItemDef*> out;
    for (const MenuDef& def : menus)
        CollectCommands(def.items, out);
    return out;
}
