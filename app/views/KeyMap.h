#pragma once

#include <Qt>
#include <QtGlobal>

namespace velmaro::ui {

// The workflow steps in the order of the step strip.
enum class WorkStep { Wait = 0, Groups = 1, Compare = 2, Package = 3, Review = 4, Print = 5 };

// What the main window knows when a key arrives.
struct KeyContext {
    WorkStep Step = WorkStep::Wait;
    bool Typing = false;       // keyboard focus is in a text field
    bool MultiPerson = false;  // several persons on the card
    bool HasPrinter = false;   // the print panel knows at least one printer
    bool Zoomed = false;       // the selected frame's zoom view is zoomed in (not fitted)
};

enum class KeyAction {
    None,  // not ours: the key goes on to the focused control
    Swallow,
    OpenArchive,
    NewJob,
    OpenFolder,
    OpenSettings,
    Undo,
    Print,
    SavePdf,
    NextPerson,
    ToggleCustomerView,
    Back,
    Next,
    ZoomFit,
    Zoom100,
    SelectFrame,    // Value: index into the frames
    MoveSelection,  // Value: -1 or +1 from the selected frame
    ToggleCompare,
    ZoomEyes,
    ToggleSync,
    Pan,            // Dx, Dy in view pixels
    ChoosePackage,  // Value: the card key 1..9
    ReviewTab,      // Value: the tab index
    BrushSmaller,
    BrushLarger,
};

struct KeyCommand {
    KeyAction Action = KeyAction::None;
    int Value = 0;
    int Dx = 0;
    int Dy = 0;

    bool Handled() const { return Action != KeyAction::None; }
    bool operator==(const KeyCommand&) const = default;
};

// The program's whole keyboard map. Keys are Qt's key codes; a digit from the
// number pad carries Qt::KeypadModifier. Only Control and Shift are looked at,
// so Alt with a key acts like the key alone. Control combinations act even
// while typing; Control with any other key, or with Z, P or Right whose
// condition fails, is read as the key alone. F11 and Escape act while typing;
// every other key then belongs to the text field.
KeyCommand MapKey(int key, Qt::KeyboardModifiers modifiers, const KeyContext& context);

// The map's digits are keys of the main row, whatever the layout types with
// Shift on them ("'" on a Turkish keyboard, "@" on an English one, where Qt
// reports that character as the key): a key whose native scan code is a
// main-row digit (X keyboard codes 10 to 19 for 1 to 9 and 0, on X11 and
// Wayland alike) is read as that digit. Likewise the two keys right of P
// (codes 34 and 35: "ğ" and "ü" on a Turkish Q keyboard) are the brush's
// bracket keys. Number-pad keys and platforms without scan codes (0) keep
// their key.
int MainRowKey(int key, quint32 nativeScanCode, Qt::KeyboardModifiers modifiers);

// The brush radius after the keys that shrink (÷1.25, not below 4) or grow
// (×1.25, not above 160) it.
double SmallerBrush(double radius);
double LargerBrush(double radius);

}  // namespace velmaro::ui
