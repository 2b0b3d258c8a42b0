/*
 * Checks how ConsoleKeyText turns one console key event into the text of a key. A character gives
 * one code page 437 byte, a key without one gives a zero byte and a scan code, and an event that
 * is no key gives an empty string. A table of events made by Press and Release is translated one
 * by one, and results are compared as printed numbers.
 */
#include "platform/windows/keys.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace tamrix {
namespace {

// The braces make a string of exactly two characters, so the leading zero is kept. Codes above
// 127, such as 133 for F11, keep their byte value through the cast.
std::string Scan(int code) { return std::string{'\0', static_cast<char>(code)}; }

std::string Show(const std::string& key) {
  std::string out = "[";
  // Going through unsigned char prints byte 0x82 as 130, not as a negative number. Scan(59) shows
  // as "[0 59 ]", so the zero byte is visible in a failure message.
  for (unsigned char c : key) out += std::to_string(c) + ' ';
  return out + ']';
}

// Key events as a US keyboard's console reports them (scan codes are the
// keyboard's: A is 30, P 25, Space 57, F1 59 ... F10 68, F11 87, F12 88).
ConsoleKeyEvent Press(WORD vk, WORD scan, wchar_t character, DWORD state = 0) {
  return {.key_down = true,
          .virtual_key = vk,
          .scan_code = scan,
          .character = character,
          .control_state = state};
}

// Works on a copy and keeps the character, which matters for Alt: its release carries the
// character composed by an Alt code.
ConsoleKeyEvent Release(ConsoleKeyEvent event) {
  event.key_down = false;
  return event;
}

struct Case {
  const char* what;
  ConsoleKeyEvent event;
  std::string key;
};

// Alt alone makes the scan code count and not the character, so Alt-P gives Scan(25) and cannot
// pass for P. Left Ctrl with right Alt is AltGr, which types characters: the Q key then gives "@".
// Keypad digits under Alt give nothing until Alt is released. Scan code 79 is on the keypad and
// the cursor block alike, and only ENHANCED_KEY tells them apart.
TEST(WindowsKeysTest, TranslatesKeyEvents) {
  // A character beyond U+FFFF arrives as two events. The first half gives nothing and the second
  // Scan(0), so the pair counts as one key, not two.
  const std::vector<Case> cases = {
      {"letter", Press('A', 30, L'a'), "a"},
      {"capital letter", Press('A', 30, L'A', SHIFT_PRESSED), "A"},
      {"P", Press('P', 25, L'P', SHIFT_PRESSED), "P"},
      {"p", Press('P', 25, L'p'), "p"},
      {"P with Caps Lock", Press('P', 25, L'P', CAPSLOCK_ON), "P"},
      {"Space", Press(VK_SPACE, 57, L' '), " "},
      {"Enter", Press(VK_RETURN, 28, L'\r'), "\r"},
      {"Esc", Press(VK_ESCAPE, 1, L'\x1b'), "\x1b"},
      {"Ctrl-A", Press('A', 30, L'\x01', LEFT_CTRL_PRESSED), "\x01"},
      {"Ctrl-2 is Ctrl-@", Press('2', 3, 0, LEFT_CTRL_PRESSED), Scan(3)},
      {"F1", Press(VK_F1, 59, 0), Scan(59)},
      {"F2", Press(VK_F2, 60, 0), Scan(60)},
      {"F3", Press(VK_F3, 61, 0), Scan(61)},
      {"F4", Press(VK_F4, 62, 0), Scan(62)},
      {"F5", Press(VK_F5, 63, 0), Scan(63)},
      {"F6", Press(VK_F6, 64, 0), Scan(64)},
      {"F7", Press(VK_F7, 65, 0), Scan(65)},
      {"F8", Press(VK_F8, 66, 0), Scan(66)},
      {"F9", Press(VK_F9, 67, 0), Scan(67)},
      {"F10", Press(VK_F10, 68, 0), Scan(68)},
      {"F11 as the BIOS numbers it", Press(VK_F11, 87, 0), Scan(133)},
      {"F12 as the BIOS numbers it", Press(VK_F12, 88, 0), Scan(134)},
      {"Shift-F1 is still F1", Press(VK_F1, 59, 0, SHIFT_PRESSED), Scan(59)},
      {"Up", Press(VK_UP, 72, 0, ENHANCED_KEY), Scan(72)},
      {"Down", Press(VK_DOWN, 80, 0, ENHANCED_KEY), Scan(80)},
      {"Left", Press(VK_LEFT, 75, 0, ENHANCED_KEY), Scan(75)},
      {"Right", Press(VK_RIGHT, 77, 0, ENHANCED_KEY), Scan(77)},
      {"keypad Up without Num Lock", Press(VK_UP, 72, 0), Scan(72)},
      {"Delete", Press(VK_DELETE, 83, 0, ENHANCED_KEY), Scan(83)},
      {"character with a code page 437 code", Press(0x32, 3, L'\u00e9'), "\x82"},
      {"box drawing character", Press(0, 0, L'\u2500'), "\xc4"},
      {"no-break space", Press(VK_SPACE, 57, L'\u00a0', LEFT_CTRL_PRESSED | SHIFT_PRESSED), "\xff"},
      {"AltGr character without a code page 437 code (euro)",
       Press('E', 18, L'\u20ac', LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED), Scan(18)},
      {"AltGr character with a code", Press('Q', 16, L'@', LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED),
       "@"},
      {"first half of a character beyond U+FFFF", Press(0, 0, L'\xd83d'), ""},
      {"second half of it", Press(0, 0, L'\xde00'), Scan(0)},
      {"Alt-P is no P", Press('P', 25, L'p', LEFT_ALT_PRESSED), Scan(25)},
      {"Alt-Space is no Space", Press(VK_SPACE, 57, L' ', RIGHT_ALT_PRESSED), Scan(57)},
      {"Alt-F1", Press(VK_F1, 59, 0, LEFT_ALT_PRESSED), Scan(59)},
      {"keypad digit with Alt (an Alt code under way)",
       Press(VK_NUMPAD1, 79, 0, LEFT_ALT_PRESSED | NUMLOCK_ON), ""},
      {"keypad key with Alt and Num Lock off", Press(VK_END, 79, 0, LEFT_ALT_PRESSED), ""},
      {"cursor block End with Alt", Press(VK_END, 79, 0, LEFT_ALT_PRESSED | ENHANCED_KEY),
       Scan(79)},
      {"Alt released after an Alt code", Release(Press(VK_MENU, 56, L'\u00c7')), "\x80"},
      {"Alt released after an Alt code without a CP437 character",
       Release(Press(VK_MENU, 56, L'\u20ac')), Scan(0)},
      {"Alt released alone", Release(Press(VK_MENU, 56, 0)), ""},
      {"key-up of a letter", Release(Press('A', 30, L'a')), ""},
      {"key-up of P", Release(Press('P', 25, L'p')), ""},
      {"key-up of Space", Release(Press(VK_SPACE, 57, L' ')), ""},
      {"key-up of F1", Release(Press(VK_F1, 59, 0)), ""},
      {"Shift alone", Press(VK_SHIFT, 42, 0, SHIFT_PRESSED), ""},
      {"Ctrl alone", Press(VK_CONTROL, 29, 0, LEFT_CTRL_PRESSED), ""},
      {"Alt alone", Press(VK_MENU, 56, 0, LEFT_ALT_PRESSED), ""},
      {"right Ctrl alone", Press(VK_CONTROL, 29, 0, RIGHT_CTRL_PRESSED | ENHANCED_KEY), ""},
      {"Caps Lock", Press(VK_CAPITAL, 58, 0, CAPSLOCK_ON), ""},
      {"Num Lock", Press(VK_NUMLOCK, 69, 0, NUMLOCK_ON | ENHANCED_KEY), ""},
      {"Windows key", Press(VK_LWIN, 91, 0, ENHANCED_KEY), ""},
  };
  for (const Case& c : cases) {
    // The description names the failing row, since all rows share this one check.
    EXPECT_EQ(Show(ConsoleKeyText(c.event)), Show(c.key)) << c.what;
  }
}

}  // namespace
}  // namespace tamrix
