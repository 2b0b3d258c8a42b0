#include "platform/windows/keys.h"

#include "terminal/cp437.h"

namespace tamrix {
namespace {

bool IsModifierOrLock(WORD vk) {
  switch (vk) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

// The keys of the numeric keypad with which Alt composes a character code
// (digits, or the same keys as cursor keys when Num Lock is off).
bool IsKeypadDigit(const KEY_EVENT_RECORD& event) {
  if (event.wVirtualKeyCode >= VK_NUMPAD0 && event.wVirtualKeyCode <= VK_NUMPAD9) return true;
  if (event.dwControlKeyState & ENHANCED_KEY) return false;  // the separate cursor block
  switch (event.wVirtualKeyCode) {
    case VK_INSERT:
    case VK_END:
    case VK_DOWN:
    case VK_NEXT:
    case VK_LEFT:
    case VK_CLEAR:
    case VK_RIGHT:
    case VK_HOME:
    case VK_UP:
    case VK_PRIOR:
      return true;
    default:
      return false;
  }
}

}  // namespace

Key ConsoleKey(const KEY_EVENT_RECORD& event) {
  const bool alt = (event.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool ctrl = (event.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const auto unit = static_cast<char32_t>(event.uChar.UnicodeChar);
  auto character = [&] {
    const int code = Cp437NameByte(unit);
    return code >= 0 ? KeyOfCharacter(static_cast<char>(code)) : Key::kOther;
  };
  if (!event.bKeyDown) {
    // Alt released after a code typed on the keypad: the composed character.
    return event.wVirtualKeyCode == VK_MENU && unit != 0 ? character() : Key::kNone;
  }
  if (IsModifierOrLock(event.wVirtualKeyCode)) return Key::kNone;
  if (alt && !ctrl) return IsKeypadDigit(event) ? Key::kNone : Key::kOther;  // an Alt code, Alt+key
  // Characters beyond U+FFFF come as two events: the first half is no key.
  if (unit >= 0xD800 && unit <= 0xDBFF) return Key::kNone;
  return unit == 0 ? Key::kOther : character();
}

}  // namespace tamrix
