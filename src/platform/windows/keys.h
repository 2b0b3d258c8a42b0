// Key events of a Windows console as keys as the pass reads them.
//
// Only presses are keys: releases and the modifier and lock keys pressed on
// their own (Shift, Ctrl, Alt, Caps Lock, ...) are none. Alt with a key
// (AltGr, which Windows reports as Ctrl and Alt, excepted) is never the
// key's character; a character composed with Alt and the numeric keypad
// arrives when Alt is released and is one key.

#ifndef TAMRIX_PLATFORM_WINDOWS_KEYS_H_
#define TAMRIX_PLATFORM_WINDOWS_KEYS_H_

#include <windows.h>

#include "base/cell_grid.h"

namespace tamrix {

// The key of one press, or kNone when the event is no key. A held key
// repeats: the console's repeat count says how many presses one event
// stands for.
Key ConsoleKey(const KEY_EVENT_RECORD& event);

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_WINDOWS_KEYS_H_
