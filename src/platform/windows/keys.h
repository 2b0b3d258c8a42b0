// Key events of a Windows console as keys as a DOS keyboard gives them: a key
// with a character is that character as one code page 437 byte; a key
// without one is two bytes, 0 and its scan code (F1 is 59, as on DOS).
//
// Only presses are keys: releases and the modifier and lock keys pressed on
// their own (Shift, Ctrl, Alt, Caps Lock, ...) are none. A character that
// code page 437 lacks makes the key one without a character. Alt with a key
// (AltGr, which Windows reports as Ctrl and Alt, excepted) is a key without a
// character, as on DOS; a character composed with Alt and the numeric keypad
// arrives when Alt is released and is one key.

#ifndef TAMRIX_PLATFORM_WINDOWS_KEYS_H_
#define TAMRIX_PLATFORM_WINDOWS_KEYS_H_

#include <cstdint>
#include <string>

namespace tamrix {

// The fields of a console KEY_EVENT_RECORD that make the key.
struct ConsoleKeyEvent {
  bool key_down = true;
  std::uint16_t virtual_key = 0;    // wVirtualKeyCode (VK_...)
  std::uint16_t scan_code = 0;      // wVirtualScanCode
  wchar_t character = 0;            // uChar.UnicodeChar, 0 when none
  std::uint32_t control_state = 0;  // dwControlKeyState (..._PRESSED, ENHANCED_KEY)
};

// The key of one press, or the empty text when the event is no key. A held
// key repeats: the console's repeat count says how many presses one event
// stands for.
std::string ConsoleKeyText(const ConsoleKeyEvent& event);

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_WINDOWS_KEYS_H_
