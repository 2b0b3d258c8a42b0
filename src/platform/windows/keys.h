// Key events of a Windows console as keys as the pass reads them.
//
// Only presses are keys: releases and the modifier and lock keys pressed on
// their own (Shift, Ctrl, Alt, Caps Lock, ...) are none. Alt with a key
// (AltGr, which Windows reports as Ctrl and Alt, excepted) is never the
// key's character; a character composed with Alt and the numeric keypad
// arrives when Alt is released and is one key.

#ifndef TAMRIX_PLATFORM_WINDOWS_KEYS_H_
#define TAMRIX_PLATFORM_WINDOWS_KEYS_H_

#include <cstdint>

#include "base/cell_grid.h"

namespace tamrix {

// The fields of a console KEY_EVENT_RECORD that make the key.
struct ConsoleKeyEvent {
  bool key_down = true;
  std::uint16_t virtual_key = 0;    // wVirtualKeyCode (VK_...)
  std::uint16_t scan_code = 0;      // wVirtualScanCode
  wchar_t character = 0;            // uChar.UnicodeChar, 0 when none
  std::uint32_t control_state = 0;  // dwControlKeyState (..._PRESSED, ENHANCED_KEY)
};

// The key of one press, or kNone when the event is no key. A held key
// repeats: the console's repeat count says how many presses one event
// stands for.
Key ConsoleKey(const ConsoleKeyEvent& event);

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_WINDOWS_KEYS_H_
