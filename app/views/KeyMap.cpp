/*
 * Turns a key, its modifiers and the state of the page into one KeyCommand, without carrying
 * anything out. MapKey tries Ctrl combinations first, then keys that work in every step, then
 * those of the current step, and the first match wins; an empty KeyCommand means the key has no
 * use here. MainRowKey works by key position and supplies the digits and brackets these tests look
 * for.
 */
#include "app/views/KeyMap.h"

#include <algorithm>
#include <optional>

namespace velmaro::ui {
namespace {

// Pan offsets run against the arrow: Left gives +80, Right -80.
constexpr int PanStep = 80;

KeyCommand Act(KeyAction action, int value = 0) {
    return {action, value, 0, 0};
}

// nullopt sends the key on as if Ctrl were not held: Ctrl+Right with one person moves the
// selection in Compare when not zoomed.
std::optional<KeyCommand> WithControl(int key, const KeyContext& context) {
    switch (key) {
        case Qt::Key_F: return Act(KeyAction::OpenArchive);
        case Qt::Key_N: return Act(KeyAction::NewJob);
        case Qt::Key_O: return Act(KeyAction::OpenFolder);
        case Qt::Key_Comma: return Act(KeyAction::OpenSettings);
        case Qt::Key_Z:
            if (context.Step == WorkStep::Review) return Act(KeyAction::Undo);
            break;
        case Qt::Key_P:
            if (context.Step == WorkStep::Print) return Act(context.HasPrinter ? KeyAction::Print : KeyAction::SavePdf);
            break;
        case Qt::Key_Right:
            if (context.MultiPerson) return Act(KeyAction::NextPerson);
            break;
        default: break;
    }
    return std::nullopt;
}

// The digit of a main-row key (D0..D9), or of a number-pad key when keypad is set.
std::optional<int> Digit(int key, bool keypad, Qt::KeyboardModifiers modifiers) {
    if (key < Qt::Key_0 || key > Qt::Key_9) return std::nullopt;
    if (modifiers.testFlag(Qt::KeypadModifier) != keypad) return std::nullopt;
    return key - Qt::Key_0;
}

KeyCommand InCompare(int key, Qt::KeyboardModifiers modifiers, const KeyContext& context) {
    const std::optional<int> digit = Digit(key, false, modifiers);
    const std::optional<int> padDigit = Digit(key, true, modifiers);
    // An empty optional never equals 0 or 1, so other keys pass these tests. With 0 and 1 taken,
    // main-row digit 5 selects index 4; number-pad digits from 2 up give no command.
    if (digit == 0 || padDigit == 0) return Act(KeyAction::ZoomFit);
    if (digit == 1 || padDigit == 1)
        return modifiers.testFlag(Qt::ShiftModifier) ? KeyCommand{} : Act(KeyAction::Zoom100);
    if (digit) return Act(KeyAction::SelectFrame, *digit - 1);
    switch (key) {
        case Qt::Key_C: return Act(KeyAction::ToggleCompare);
        case Qt::Key_G: return Act(KeyAction::ZoomEyes);
        case Qt::Key_L: return Act(KeyAction::ToggleSync);
        case Qt::Key_Left:
            return context.Zoomed ? KeyCommand{KeyAction::Pan, 0, PanStep, 0} : Act(KeyAction::MoveSelection, -1);
        case Qt::Key_Right:
            return context.Zoomed ? KeyCommand{KeyAction::Pan, 0, -PanStep, 0} : Act(KeyAction::MoveSelection, 1);
        // Swallow instead of an empty command lets the caller tell these keys from unmapped ones.
        case Qt::Key_Up: return context.Zoomed ? KeyCommand{KeyAction::Pan, 0, 0, PanStep} : Act(KeyAction::Swallow);
        case Qt::Key_Down: return context.Zoomed ? KeyCommand{KeyAction::Pan, 0, 0, -PanStep} : Act(KeyAction::Swallow);
        default: return {};
    }
}

KeyCommand InReview(int key) {
    switch (key) {
        case Qt::Key_B: return Act(KeyAction::ReviewTab, 2);
        case Qt::Key_G: return Act(KeyAction::ReviewTab, 4);
        case Qt::Key_BracketLeft: return Act(KeyAction::BrushSmaller);
        case Qt::Key_BracketRight: return Act(KeyAction::BrushLarger);
        default: return {};
    }
}

}  // namespace

// Ctrl combinations, F11 and Esc come before the Typing test and so work in a text field too;
// Enter and single keys do not.
KeyCommand MapKey(int key, Qt::KeyboardModifiers modifiers, const KeyContext& context) {
    if (modifiers.testFlag(Qt::ControlModifier)) {
        if (const std::optional<KeyCommand> command = WithControl(key, context)) return *command;
    }
    if (key == Qt::Key_F11) return Act(KeyAction::ToggleCustomerView);
    if (key == Qt::Key_Escape) return Act(KeyAction::Back);
    if (context.Typing) return {};
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return Act(KeyAction::Next);
    switch (context.Step) {
        case WorkStep::Compare: return InCompare(key, modifiers, context);
        case WorkStep::Package:
            // The main-row digit is passed on as it is, 3 as 3, whereas Compare subtracts one.
            if (const std::optional<int> digit = Digit(key, false, modifiers); digit && *digit >= 1)
                return Act(KeyAction::ChoosePackage, *digit);
            return {};
        case WorkStep::Review: return InReview(key);
        case WorkStep::Wait:
        case WorkStep::Groups:
        case WorkStep::Print: break;
    }
    return {};
}

int MainRowKey(int key, quint32 nativeScanCode, Qt::KeyboardModifiers modifiers) {
    constexpr quint32 FirstDigitCode = 10;    // the "1" key; "0" is 19
    constexpr quint32 OpenBracketCode = 34;   // right of P: "ğ" on a Turkish Q keyboard
    constexpr quint32 CloseBracketCode = 35;  // "ü" there
    if (modifiers.testFlag(Qt::KeypadModifier)) return key;
    if (nativeScanCode == OpenBracketCode) return Qt::Key_BracketLeft;
    if (nativeScanCode == CloseBracketCode) return Qt::Key_BracketRight;
    // Checked before the subtraction, which would wrap below 10 in unsigned arithmetic. Code 10
    // gives 1, 18 gives 9, and 19 gives 10 % 10 = 0.
    if (nativeScanCode < FirstDigitCode || nativeScanCode > FirstDigitCode + 9) return key;
    const int digit = static_cast<int>(nativeScanCode - FirstDigitCode + 1) % 10;
    return Qt::Key_0 + digit;
}

// Undoes LargerBrush until a limit cuts in: 100 grows to 125 and shrinks back, but 150 grows to
// 160, not 187.5, and shrinks to 128.
double SmallerBrush(double radius) {
    return std::max(4.0, radius / 1.25);
}

double LargerBrush(double radius) {
    return std::min(160.0, radius * 1.25);
}

}  // namespace velmaro::ui
