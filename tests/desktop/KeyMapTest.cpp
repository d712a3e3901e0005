/*
 * Checks the key map as plain functions, without a window: MapKey turns a key, its modifiers and a
 * KeyContext into a KeyCommand, and MainRowKey first turns a key read from the keyboard into the
 * key its position stands for. The helpers build contexts and expected commands so that a table
 * row fits on a line, and each table is walked by one loop that names the failing row. The brush
 * functions are checked at and between their limits. The tests share no state, so rows can be
 * added or moved freely.
 */
#include <gtest/gtest.h>

#include "app/views/KeyMap.h"

namespace velmaro::ui {
namespace {

constexpr auto None = Qt::NoModifier;
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Alt = Qt::AltModifier;
// Number pad digits carry the same Qt key codes as the main row; this modifier is what tells them
// apart.
constexpr auto Pad = Qt::KeypadModifier;

// Fields other than the step keep their defaults, and the rows rely on those: Left in Compare
// expects MoveSelection -1, so a fresh context must count as not zoomed and not typing.
KeyContext In(WorkStep step) {
    KeyContext context;
    context.Step = step;
    return context;
}

// While typing, Enter and digits expect the empty command, but Ctrl+N, F11 and Escape still act.
KeyContext Typing(WorkStep step) {
    KeyContext context = In(step);
    context.Typing = true;
    return context;
}

// Three bools in a row are easily swapped: With(Compare, false, false, true) is the zoomed
// context, and With(Print, false, true, false) the one with a printer.
KeyContext With(WorkStep step, bool multiPerson, bool hasPrinter, bool zoomed) {
    KeyContext context = In(step);
    context.MultiPerson = multiPerson;
    context.HasPrinter = hasPrinter;
    context.Zoomed = zoomed;
    return context;
}

// The braces fill KeyCommand by position: action, value, then the two pan distances. A change to
// the order of its fields has to be followed here and in PanBy.
KeyCommand Do(KeyAction action, int value = 0) {
    return {action, value, 0, 0};
}

// The distances run against the arrow: Left expects 80 in x, Down expects -80 in y.
KeyCommand PanBy(int dx, int dy) {
    return {KeyAction::Pan, 0, dx, dy};
}

// A row expecting {} states that the key yields the default command. Such rows matter as much as
// the others, since they keep a key of one step from leaking into another: 2 selects a frame in
// Compare but does nothing in Review.
TEST(KeyMapTest, EveryKeyOfTheMapInItsSteps) {
    using enum WorkStep;
    const struct {
        const char* what;
        int key;
        // Ctrl and Alt do not always change the meaning: Ctrl+C expects the same as C and Alt+L
        // the same as L, while Ctrl+Z in Compare expects nothing.
        Qt::KeyboardModifiers modifiers;
        KeyContext context;
        // Frame values count from 0 and package values from 1: key 2 in Compare expects
        // SelectFrame 1, key 3 in Package expects ChoosePackage 3.
        KeyCommand expected;
    } cases[] = {
        {"Ctrl+F anywhere", Qt::Key_F, Ctrl, In(Print), Do(KeyAction::OpenArchive)},
        {"Ctrl+N while typing", Qt::Key_N, Ctrl, Typing(Print), Do(KeyAction::NewJob)},
        {"Ctrl+O", Qt::Key_O, Ctrl, In(Wait), Do(KeyAction::OpenFolder)},
        {"Ctrl+,", Qt::Key_Comma, Ctrl, Typing(Review), Do(KeyAction::OpenSettings)},
        {"Ctrl+Z in review", Qt::Key_Z, Ctrl, In(Review), Do(KeyAction::Undo)},
        {"Ctrl+Z elsewhere is Z", Qt::Key_Z, Ctrl, In(Compare), {}},
        {"Ctrl+P with a printer", Qt::Key_P, Ctrl, With(Print, false, true, false), Do(KeyAction::Print)},
        {"Ctrl+P without printer", Qt::Key_P, Ctrl, With(Print, false, false, false), Do(KeyAction::SavePdf)},
        {"Ctrl+P outside print", Qt::Key_P, Ctrl, In(Review), {}},
        {"Ctrl+Right, several persons", Qt::Key_Right, Ctrl, With(Compare, true, false, false),
         Do(KeyAction::NextPerson)},
        {"Ctrl+Right, one person, is Right", Qt::Key_Right, Ctrl, With(Compare, false, false, false),
         Do(KeyAction::MoveSelection, 1)},
        {"Ctrl+Right, one person, zoomed", Qt::Key_Right, Ctrl, With(Compare, false, false, true), PanBy(-80, 0)},
        {"Ctrl+C is C", Qt::Key_C, Ctrl, In(Compare), Do(KeyAction::ToggleCompare)},
        {"F11 while typing", Qt::Key_F11, None, Typing(Print), Do(KeyAction::ToggleCustomerView)},
        {"Escape while typing", Qt::Key_Escape, None, Typing(Print), Do(KeyAction::Back)},
        {"Enter", Qt::Key_Return, None, In(Package), Do(KeyAction::Next)},
        {"keypad Enter", Qt::Key_Enter, Pad, In(Compare), Do(KeyAction::Next)},
        {"Enter while typing", Qt::Key_Return, None, Typing(Print), {}},
        {"a digit while typing", Qt::Key_2, None, Typing(Compare), {}},
        {"0 fits", Qt::Key_0, None, In(Compare), Do(KeyAction::ZoomFit)},
        {"NumPad0 fits", Qt::Key_0, Pad, In(Compare), Do(KeyAction::ZoomFit)},
        {"1 is 100 %", Qt::Key_1, None, In(Compare), Do(KeyAction::Zoom100)},
        {"NumPad1 is 100 %", Qt::Key_1, Pad, In(Compare), Do(KeyAction::Zoom100)},
        {"Shift+1 does nothing", Qt::Key_1, Shift, In(Compare), {}},
        {"2 selects the second", Qt::Key_2, None, In(Compare), Do(KeyAction::SelectFrame, 1)},
        {"9 selects the ninth", Qt::Key_9, None, In(Compare), Do(KeyAction::SelectFrame, 8)},
        {"NumPad2 does nothing", Qt::Key_2, Pad, In(Compare), {}},
        {"G is eyes", Qt::Key_G, None, In(Compare), Do(KeyAction::ZoomEyes)},
        {"L is sync", Qt::Key_L, None, In(Compare), Do(KeyAction::ToggleSync)},
        {"Alt+L is L", Qt::Key_L, Alt, In(Compare), Do(KeyAction::ToggleSync)},
        {"Left when fitted", Qt::Key_Left, None, In(Compare), Do(KeyAction::MoveSelection, -1)},
        {"Up when fitted is swallowed", Qt::Key_Up, None, In(Compare), Do(KeyAction::Swallow)},
        {"Down when fitted is swallowed", Qt::Key_Down, None, In(Compare), Do(KeyAction::Swallow)},
        {"Left when zoomed pans", Qt::Key_Left, None, With(Compare, false, false, true), PanBy(80, 0)},
        {"Up when zoomed pans", Qt::Key_Up, None, With(Compare, false, false, true), PanBy(0, 80)},
        {"Down when zoomed pans", Qt::Key_Down, None, With(Compare, false, false, true), PanBy(0, -80)},
        {"3 chooses card 3", Qt::Key_3, None, In(Package), Do(KeyAction::ChoosePackage, 3)},
        {"0 chooses nothing", Qt::Key_0, None, In(Package), {}},
        {"NumPad3 chooses nothing", Qt::Key_3, Pad, In(Package), {}},
        {"B is the mask tab", Qt::Key_B, None, In(Review), Do(KeyAction::ReviewTab, 2)},
        {"G is the guide tab", Qt::Key_G, None, In(Review), Do(KeyAction::ReviewTab, 4)},
        {"[ shrinks the brush", Qt::Key_BracketLeft, None, In(Review), Do(KeyAction::BrushSmaller)},
        {"] grows the brush", Qt::Key_BracketRight, None, In(Review), Do(KeyAction::BrushLarger)},
        {"digits in wait", Qt::Key_2, None, In(Wait), {}},
        {"digits in groups", Qt::Key_2, None, In(Groups), {}},
        {"digits in review", Qt::Key_2, None, In(Review), {}},
        {"digits in print", Qt::Key_2, None, In(Print), {}},
        {"arrows in package", Qt::Key_Left, None, In(Package), {}},
        {"a letter", Qt::Key_X, None, In(Compare), {}},
    };
    for (const auto& c : cases) {
        const KeyCommand got = MapKey(c.key, c.modifiers, c.context);
        // The row's text and the action's number go into the message, because the loop reports
        // every row from this same line.
        EXPECT_EQ(got, c.expected) << c.what << ": action " << static_cast<int>(got.Action) << " value " << got.Value;
    }
}

TEST(KeyMapTest, BrushRadiusStaysWithinFourAndOneHundredSixty) {
    EXPECT_DOUBLE_EQ(SmallerBrush(4.5), 4);
    EXPECT_DOUBLE_EQ(SmallerBrush(25), 20);
    EXPECT_DOUBLE_EQ(LargerBrush(150), 160);
    EXPECT_DOUBLE_EQ(LargerBrush(20), 25);
}

// Codes 10 to 19 are the digits 1 to 9 and then 0, so 17 gives 8 and 19 gives 0, whatever
// character the layout reports. The codes 9 and 20 just outside, and 0, leave the key as reported.
TEST(KeyMapTest, MainRowAndBracketScanCodesAreReadByPosition) {
    const struct {
        int key;
        quint32 scanCode;
        // Extra modifiers do not disturb the reading by position: Shift with Alt on code 11 still
        // expects 2.
        Qt::KeyboardModifiers modifiers;
        int expected;
    } cases[] = {
        {Qt::Key_Exclam, 10, Shift, Qt::Key_1},
        {Qt::Key_Apostrophe, 11, Shift, Qt::Key_2},
        {Qt::Key_At, 11, Shift, Qt::Key_2},
        {Qt::Key_ParenLeft, 17, Shift, Qt::Key_8},
        {Qt::Key_Equal, 19, Shift, Qt::Key_0},
        {Qt::Key_5, 14, None, Qt::Key_5},
        {Qt::Key_Q, 24, Shift, Qt::Key_Q},
        {Qt::Key_At, 0, Shift, Qt::Key_At},
        {Qt::Key_At, 9, Shift, Qt::Key_At},
        {Qt::Key_Minus, 20, None, Qt::Key_Minus},
        {Qt::Key_3, 12, Pad, Qt::Key_3},
        {Qt::Key_Apostrophe, 11, Shift | Alt, Qt::Key_2},
        // The bracket keys by position: "ğ" (Qt reports letters as their capital, 0x11E) and "ü".
        {0x011E, 34, None, Qt::Key_BracketLeft},
        {Qt::Key_Udiaeresis, 35, None, Qt::Key_BracketRight},
        {Qt::Key_BracketLeft, 34, None, Qt::Key_BracketLeft},
        {Qt::Key_P, 33, None, Qt::Key_P},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainRowKey(c.key, c.scanCode, c.modifiers), c.expected) << c.key << " " << c.scanCode;
}

}  // namespace
}  // namespace velmaro::ui
