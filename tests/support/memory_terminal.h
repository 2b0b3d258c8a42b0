// In-memory doubles of the display, the keyboard, the signals and the
// environment, for tests of the console and of whole runs.

#ifndef TAMRIX_TESTS_SUPPORT_MEMORY_TERMINAL_H_
#define TAMRIX_TESTS_SUPPORT_MEMORY_TERMINAL_H_

#include <deque>
#include <functional>
#include <map>
#include <string>

#include "base/cell_grid.h"
#include "platform/environment.h"
#include "platform/signals.h"

namespace tamrix {

class MemoryTerminal : public Display, public Keyboard, public Signals {
 public:
  // Display
  void Bell() override { ++bells; }
  void Invalidate() override { ++invalidations; }
  void Present(const CellGrid& cells, Presentation presentation) override {
    shown = cells;
    ++presents;
    if (presentation == Presentation::kNow) ++forced_presents;
    if (on_present) on_present(cells, presentation);
  }
  bool FrameDue() override { return frame_due ? frame_due() : true; }

  // Keyboard: keys are taken from `keys`, oldest first, each a typed
  // character or, when longer, a key without one.
  Key Poll() override {
    ++polls;
    if (on_poll) on_poll(polls);
    return Take();
  }
  bool KeysMayCome() const override { return keys_may_come; }
  Key Wait() override {
    ++waits;
    if (on_wait) on_wait(waits);
    if (signal != 0) return Key::kNone;
    return Take();
  }

  // Signals
  int Pending() const override { return signal; }
  std::string Name(int signal_number) const override {
    return "SIG" + std::to_string(signal_number);
  }

  std::deque<std::string> keys;
  bool keys_may_come = true;
  int signal = 0;
  // Called on every poll with the number of polls so far (from 1).
  std::function<void(int)> on_poll;
  // Called on every wait, before a key is taken, with the number of waits
  // so far (from 1).
  std::function<void(int)> on_wait;

  // Asked whether a frame is due before each poll of the pass; without it
  // every frame is.
  std::function<bool()> frame_due;
  // Called on every Present with its cells.
  std::function<void(const CellGrid&, Presentation)> on_present;

  int bells = 0;
  int invalidations = 0;
  int presents = 0;
  int forced_presents = 0;
  int polls = 0;
  int waits = 0;
  CellGrid shown{};

 private:
  Key Take() {
    if (keys.empty()) return Key::kNone;
    const std::string key = keys.front();
    keys.pop_front();
    return key.size() == 1 ? KeyOfCharacter(key[0]) : Key::kOther;
  }
};

class MapEnvironment : public Environment {
 public:
  std::string Get(std::string_view name) const override {
    auto it = values.find(std::string(name));
    return it == values.end() ? std::string() : it->second;
  }
  std::map<std::string, std::string> values;
};

}  // namespace tamrix

#endif  // TAMRIX_TESTS_SUPPORT_MEMORY_TERMINAL_H_
