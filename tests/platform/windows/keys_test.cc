#include "platform/windows/keys.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace tamrix {
namespace {

// Key events as a US keyboard's console reports them (scan codes are the
// keyboard's: A is 30, P 25, Space 57, F1 59 ... F10 68, F11 87, F12 88).
KEY_EVENT_RECORD Press(WORD vk, WORD scan, wchar_t character, DWORD state = 0) {
  return {.bKeyDown = TRUE,
          .wRepeatCount = 1,
          .wVirtualKeyCode = vk,
          .wVirtualScanCode = scan,
          .uChar = {.UnicodeChar = character},
          .dwControlKeyState = state};
}

KEY_EVENT_RECORD Release(KEY_EVENT_RECORD event) {
  event.bKeyDown = FALSE;
  return event;
}

struct Case {
  const char* what;
  KEY_EVENT_RECORD event;
  Key key;
};

TEST(WindowsKeysTest, TranslatesKeyEvents) {
  const std::vector<Case> cases = {
      {"letter", Press('A', 30, L'a'), Key::kOther},
      {"capital letter", Press('A', 30, L'A', SHIFT_PRESSED), Key::kOther},
      {"P", Press('P', 25, L'P', SHIFT_PRESSED), Key::kPause},
      {"p", Press('P', 25, L'p'), Key::kPause},
      {"P with Caps Lock", Press('P', 25, L'P', CAPSLOCK_ON), Key::kPause},
      {"Space", Press(VK_SPACE, 57, L' '), Key::kStop},
      {"Enter", Press(VK_RETURN, 28, L'\r'), Key::kOther},
      {"Esc", Press(VK_ESCAPE, 1, L'\x1b'), Key::kOther},
      {"Ctrl-A", Press('A', 30, L'\x01', LEFT_CTRL_PRESSED), Key::kOther},
      {"Ctrl-2 is Ctrl-@", Press('2', 3, 0, LEFT_CTRL_PRESSED), Key::kOther},
      {"F1", Press(VK_F1, 59, 0), Key::kOther},
      {"F2", Press(VK_F2, 60, 0), Key::kOther},
      {"F3", Press(VK_F3, 61, 0), Key::kOther},
      {"F4", Press(VK_F4, 62, 0), Key::kOther},
      {"F5", Press(VK_F5, 63, 0), Key::kOther},
      {"F6", Press(VK_F6, 64, 0), Key::kOther},
      {"F7", Press(VK_F7, 65, 0), Key::kOther},
      {"F8", Press(VK_F8, 66, 0), Key::kOther},
      {"F9", Press(VK_F9, 67, 0), Key::kOther},
      {"F10", Press(VK_F10, 68, 0), Key::kOther},
      {"F11 as the BIOS numbers it", Press(VK_F11, 87, 0), Key::kOther},
      {"F12 as the BIOS numbers it", Press(VK_F12, 88, 0), Key::kOther},
      {"Shift-F1 is still F1", Press(VK_F1, 59, 0, SHIFT_PRESSED), Key::kOther},
      {"Up", Press(VK_UP, 72, 0, ENHANCED_KEY), Key::kOther},
      {"Down", Press(VK_DOWN, 80, 0, ENHANCED_KEY), Key::kOther},
      {"Left", Press(VK_LEFT, 75, 0, ENHANCED_KEY), Key::kOther},
      {"Right", Press(VK_RIGHT, 77, 0, ENHANCED_KEY), Key::kOther},
      {"keypad Up without Num Lock", Press(VK_UP, 72, 0), Key::kOther},
      {"Delete", Press(VK_DELETE, 83, 0, ENHANCED_KEY), Key::kOther},
      {"character with a code page 437 code", Press(0x32, 3, L'\u00e9'), Key::kOther},
      {"box drawing character", Press(0, 0, L'\u2500'), Key::kOther},
      {"no-break space", Press(VK_SPACE, 57, L'\u00a0', LEFT_CTRL_PRESSED | SHIFT_PRESSED),
       Key::kOther},
      {"AltGr character without a code page 437 code (euro)",
       Press('E', 18, L'\u20ac', LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED), Key::kOther},
      {"AltGr character with a code", Press('Q', 16, L'@', LEFT_CTRL_PRESSED | RIGHT_ALT_PRESSED),
       Key::kOther},
      {"first half of a character beyond U+FFFF", Press(0, 0, L'\xd83d'), Key::kNone},
      {"second half of it", Press(0, 0, L'\xde00'), Key::kOther},
      {"Alt-P is no P", Press('P', 25, L'p', LEFT_ALT_PRESSED), Key::kOther},
      {"Alt-Space is no Space", Press(VK_SPACE, 57, L' ', RIGHT_ALT_PRESSED), Key::kOther},
      {"Alt-F1", Press(VK_F1, 59, 0, LEFT_ALT_PRESSED), Key::kOther},
      {"keypad digit with Alt (an Alt code under way)",
       Press(VK_NUMPAD1, 79, 0, LEFT_ALT_PRESSED | NUMLOCK_ON), Key::kNone},
      {"keypad key with Alt and Num Lock off", Press(VK_END, 79, 0, LEFT_ALT_PRESSED), Key::kNone},
      {"cursor block End with Alt", Press(VK_END, 79, 0, LEFT_ALT_PRESSED | ENHANCED_KEY),
       Key::kOther},
      {"Alt released after an Alt code", Release(Press(VK_MENU, 56, L'\u00c7')), Key::kOther},
      {"Alt released after an Alt code without a CP437 character",
       Release(Press(VK_MENU, 56, L'\u20ac')), Key::kOther},
      {"Alt released alone", Release(Press(VK_MENU, 56, 0)), Key::kNone},
      {"key-up of a letter", Release(Press('A', 30, L'a')), Key::kNone},
      {"key-up of P", Release(Press('P', 25, L'p')), Key::kNone},
      {"key-up of Space", Release(Press(VK_SPACE, 57, L' ')), Key::kNone},
      {"key-up of F1", Release(Press(VK_F1, 59, 0)), Key::kNone},
      {"Shift alone", Press(VK_SHIFT, 42, 0, SHIFT_PRESSED), Key::kNone},
      {"Ctrl alone", Press(VK_CONTROL, 29, 0, LEFT_CTRL_PRESSED), Key::kNone},
      {"Alt alone", Press(VK_MENU, 56, 0, LEFT_ALT_PRESSED), Key::kNone},
      {"right Ctrl alone", Press(VK_CONTROL, 29, 0, RIGHT_CTRL_PRESSED | ENHANCED_KEY), Key::kNone},
      {"Caps Lock", Press(VK_CAPITAL, 58, 0, CAPSLOCK_ON), Key::kNone},
      {"Num Lock", Press(VK_NUMLOCK, 69, 0, NUMLOCK_ON | ENHANCED_KEY), Key::kNone},
      {"Windows key", Press(VK_LWIN, 91, 0, ENHANCED_KEY), Key::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsoleKey(c.event), c.key) << c.what;
  }
}

}  // namespace
}  // namespace tamrix
