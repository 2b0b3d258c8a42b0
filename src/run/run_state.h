// The state of one run, passed to the procedures that need it.

#ifndef TAMRIX_RUN_RUN_STATE_H_
#define TAMRIX_RUN_RUN_STATE_H_

#include <cstdint>
#include <string>

#include "bbs/bbs_config.h"
#include "bbs/file_database.h"
#include "bbs/reject_list.h"
#include "console/console.h"
#include "keys/words.h"
#include "run/change_list.h"

namespace tamrix {

struct RunState {
  explicit RunState(Console& c) : console(c) {}

  std::string home_dir;      // always ends in a backslash once set
  std::string step_message;  // the step under way, shown by ErrorExit
  BbsConfig config;
  RejectList reject_list;
  WordList words;
  FileDatabase database;
  Console& console;
  std::uint64_t processed_count = 0;  // records in use handled so far
  // The change list, which gets a row before each record whose key slots
  // change is written (in a dry run too). Null without a change list.
  ChangeListWriter* changes = nullptr;

  // For the closing report.
  std::uint64_t current_record = 0;   // the record under work (0: none yet)
  std::uint64_t changed_count = 0;    // records written with different key slots
  std::uint64_t unchanged_count = 0;  // records in use whose slots stayed: not written

  // Per-record scratch text, kept so that its storage is reused.
  std::string display_name;
};

}  // namespace tamrix

#endif  // TAMRIX_RUN_RUN_STATE_H_
