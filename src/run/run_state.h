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

namespace tamrix {

struct RunState {
  explicit RunState(Console& c) : console(c) {}

  std::string HomeDir;      // always ends in a backslash once set
  std::string StepMessage;  // the step under way, shown by ErrorExit
  BbsConfig config;
  RejectList reject_list;
  WordList words;
  FileDatabase database;
  Console& console;
  std::uint64_t ProcessedCount = 0;  // records in use handled so far

  // Per-record scratch texts, kept so that their storage is reused.
  std::string working_text;
  std::string display_name;
};

}  // namespace tamrix

#endif  // TAMRIX_RUN_RUN_STATE_H_
