// Where the template editor's windows place their controls, in pixels of the client area.
// The dialog templates' units become pixels as a 9-point font gives them (1.5 across, 1.625
// down), so the layout does not depend on the fonts installed.
#pragma once

namespace PupuLayout {

struct Box {
    int x, y, w, h;
    int CenterX() const { return x + w / 2; }
    int CenterY() const { return y + h / 2; }
};

constexpr int X(int dlu) { return dlu * 3 / 2; }
constexpr int Y(int dlu) { return dlu * 13 / 8; }

// Main dialog (459 x 405 units): the strip along the top, the editor, the workflow strip.
constexpr int kMainWidth = X(459), kMainHeight = Y(405);
constexpr int kStripHeight = 29;
constexpr int kBrowserTop = 35;
constexpr int kEditorTop = Y(22);
constexpr int kBottomBand = Y(405 - 368);

inline Box EditorArea(int clientW, int clientH)
{
    return {0, kEditorTop, clientW, clientH - kEditorTop - kBottomBand};
}
inline Box BrowserArea(int clientW, int clientH)
{
    return {0, kBrowserTop, clientW, clientH - kBrowserTop};
}
// Steps 0 to 4: "1、选择模板" ... "5、生成代码", kept at their distance from the bottom.
inline Box WorkflowButton(int step, int clientW, int clientH)
{
    constexpr int left[] = {10, 99, 188, 277, 366};
    return {X(left[step]), clientH - Y(405 - 377), X(52), Y(23)};
}
// Buttons of the strip, kept at their distance from the right edge.
inline Box TemplateTab() { return {9, 1, X(53), 26}; }
inline Box MakeTab() { return {125, 1, X(53), 26}; }
inline Box OpenButton(int clientW) { return {clientW - X(459 - 349), 2, X(50), 24}; }
inline Box SaveButton(int clientW) { return {clientW - X(459 - 403), 2, X(50), 24}; }
// "源码", "设计", "浏览" (0 to 2).
inline Box ViewButton(int i)
{
    constexpr int left[] = {154, 188, 221};
    return {X(left[i]), 2, X(32), 24};
}

// The title bar the picture and text dialogs draw along their top.
constexpr int kCaptionHeight = 24;

// Picture replacement dialog: below its title bar the crop view (shown only after an import)
// and the band of steps below it, which alone is shown in the compact layout.
constexpr int kPicDlgWidth = X(499);
constexpr int kPicBandHeight = 220;
// The hint between the crop view and the band takes two lines; the crop view gives up the
// second line's height, so the band and its buttons stay where a one-line hint left them.
constexpr int kPicHintHeight = 40;
constexpr int kCropViewHeight = Y(291) - (kPicHintHeight - 22);
constexpr int PicBandTop(bool full) { return kCaptionHeight + (full ? kCropViewHeight + kPicHintHeight : 0); }
namespace PicBand {
inline Box Counter() { return {6, 44, 114, 42}; }
inline Box Previous() { return {6, 96, 55, 28}; }
inline Box Next() { return {65, 96, 55, 28}; }
inline Box OldBox() { return {130, 24, 147, 143}; }
inline Box NewBox() { return {330, 24, 147, 143}; }
inline Box Import() { return {490, 24, 110, 28}; }
inline Box Crop() { return {490, 60, 110, 22}; }
inline Box Replace() { return {490, 88, 110, 28}; }
inline Box EditInDesigner() { return {610, 24, 130, 50}; }
inline Box LinkLabel() { return {130, 180, 70, 22}; }
inline Box Link() { return {200, 176, 277, 28}; }
inline Box SaveAndClose() { return {490, 176, 120, 30}; }
inline Box Close() { return {620, 176, 120, 30}; }
} // namespace PicBand

// Text replacement dialog (298 x 345 units), below its title bar.
constexpr int kTextDlgWidth = X(298), kTextDlgHeight = kCaptionHeight + Y(345);
namespace TextDlg {
constexpr int kTop = kCaptionHeight;
// The tool strip in two rows at the toolkit's control sizes: the font fields with bold, italic
// and underline, then the alignments and the other tools (0 to 12 in the strip's order: B I U,
// left centre right, copy cut paste link, text colour, background colour, undo).
constexpr int kStripRow[2] = {kTop + 2, kTop + 34};
constexpr int kStripRowHeight = 30;
inline Box FontLabel() { return {4, kTop + 8, 36, 20}; }
inline Box FontName() { return {40, kStripRow[0], 160, kStripRowHeight}; }
inline Box SizeLabel() { return {206, kTop + 8, 36, 20}; }
inline Box FontSize() { return {242, kStripRow[0], 84, kStripRowHeight}; }
inline Box Tool(int i)
{
    if (i < 3)
        return {330 + 38 * i, kStripRow[0], 36, kStripRowHeight};
    if (i < 6)
        return {4 + 38 * (i - 3), kStripRow[1], 36, kStripRowHeight};
    return {118 + 47 * (i - 6), kStripRow[1], 46, kStripRowHeight};
}
constexpr int kToolCount = 13;
inline Box Editor() { return {0, kTop + 66, X(294), Y(179) - 5}; }
inline Box Counter() { return {6, kTop + 360, 90, 36}; }
inline Box OldText() { return {100, kTop + 356, X(298) - 106, 60}; }
inline Box Previous() { return {6, kTop + 430, 80, 28}; }
inline Box Next() { return {92, kTop + 430, 80, 28}; }
inline Box UpdateCurrent() { return {178, kTop + 430, 80, 28}; }
inline Box SaveAndClose() { return {264, kTop + 430, 90, 28}; }
inline Box Close() { return {360, kTop + 430, 80, 28}; }
inline Box Help() { return {6, kTop + 466, X(298) - 12, 60}; }
} // namespace TextDlg

// Page code dialog (499 x 425 units).
constexpr int kCodeDlgWidth = X(499), kCodeDlgHeight = Y(425);
namespace CodeDlg {
inline Box Code() { return {0, 0, X(499), Y(395)}; }
inline Box Copy() { return {200, Y(395) + 8, 120, 32}; }
inline Box Tutorial() { return {20, Y(395) + 14, 170, 22}; }
inline Box Ok() { return {X(499) - 140, Y(395) + 8, 120, 32}; }
} // namespace CodeDlg

} // namespace PupuLayout
