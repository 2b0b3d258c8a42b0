// The change list's codec and reader. The input, as a list, reads to an end
// without a byte read past its length: rows in the order of their lines, a
// sound row with a record number from 1, a row left out only as the last.
// Then the input, cut into records and the slots they were read with (every
// byte value in names and descriptions), is written as a change list by the
// writer and read back: each row is the one written (its record number,
// name as list text, old and new slots); and the list cut short at a byte
// the input picks reads as the rows before the cut, sound, and at most one
// row left out at its end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bbs/record.h"
#include "fuzz_check.h"
#include "run/change_list.h"
#include "support/bbs_fixture.h"
#include "support/memory_file_system.h"

namespace tamrix {
namespace {

const std::string kListPath = "list.csv";

struct Written {
  std::uint64_t record;
  std::string name;
  KeySlots old_slots;
  KeySlots new_slots;
};

// Reads the list `text` from a file of its bytes. Returns the sound rows; a
// malformed one is in `errors`, a row left out counts in `left_out`.
std::vector<Written> ReadList(const std::string& text, std::uint64_t& errors,
                              std::uint64_t& left_out) {
  MemoryFileSystem files;
  files.Put(kListPath, text);
  std::unique_ptr<File> file = files.OpenHostFile(kListPath, HostOpenMode::kRead, "list");
  ChangeListReader reader(*file, text.size());
  std::vector<Written> rows;
  ChangeListRow row;
  std::string error;
  errors = 0;
  left_out = 0;
  std::uint64_t line = 0;
  // Each line end (CR LF, CR or LF) begins a new line.
  std::uint64_t lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++lines;
    }
  }
  while (reader.Next(row, error)) {
    Require(left_out == 0, "a row after the one left out");
    Require(row.line > line, "rows out of the order of their lines");
    Require(row.line <= lines, "a row beyond the last line");
    line = row.line;
    if (row.incomplete) {
      Require(error.empty(), "a row left out with an error");
      ++left_out;
    } else if (!error.empty()) {
      ++errors;
    } else {
      Require(row.record >= 1, "record 0 read as sound");
      rows.push_back({row.record, std::string(row.name), row.old_slots, row.new_slots});
    }
    Require(errors + rows.size() + left_out <= text.size(), "more rows than bytes");
  }
  for (const auto& entry : files.Log()) {
    if (entry.op == MemoryFileSystem::Op::kRead) {
      Require(entry.offset + entry.size <= text.size(), "a read past the length");
    }
  }
  return rows;
}

void CheckRows(const std::vector<Written>& rows, const std::vector<Written>& written) {
  Require(rows.size() <= written.size(), "more rows read than written");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Require(rows[i].record == written[i].record, "record number read back");
    Require(rows[i].name == written[i].name, "name read back");
    Require(rows[i].old_slots == written[i].old_slots, "old_slots read back");
    Require(rows[i].new_slots == written[i].new_slots, "new_slots read back");
  }
}

void Check(const std::string& input) {
  std::uint64_t errors = 0;
  std::uint64_t left_out = 0;
  ReadList(input, errors, left_out);

  // Records of the input's bytes: each a record as read, then the slots it
  // is renewed with; the last padded with zeros.
  constexpr std::size_t kChunk = kRecordSize + kAllKeySlotsBytes;
  MemoryFileSystem files;
  std::string cause;
  std::unique_ptr<ChangeListWriter> writer = CreateChangeList(files, kListPath, cause);
  Require(writer != nullptr, "the list cannot be created");
  writer->WriteHeader();
  std::vector<Written> written;
  for (std::size_t at = 0; at < input.size() && written.size() < 16; at += kChunk) {
    std::string chunk = input.substr(at, kChunk);
    chunk.resize(kChunk, '\0');
    const FileRecord as_read = RecordOf(chunk.substr(0, kRecordSize));
    KeySlots new_slots;
    std::memcpy(new_slots.data(), chunk.data() + kRecordSize, new_slots.size());
    // Record numbers of many digits as well as few.
    const std::uint64_t n =
        1 + (static_cast<std::uint8_t>(chunk[0]) < 128 ? written.size()
                                                       : static_cast<std::uint64_t>(at) * 1000003u);
    writer->WriteRow(n, as_read, new_slots);
    FileRecord renewed = as_read;
    std::memcpy(SlotsIn(renewed), new_slots.data(), new_slots.size());
    written.push_back(
        {n, ListText(ReadTextField(renewed, kFileNamePosition)), KeySlotsOf(as_read), new_slots});
  }
  writer->Close();
  const std::string list = *files.Get(kListPath);

  std::vector<Written> rows = ReadList(list, errors, left_out);
  Require(errors == 0 && left_out == 0, "a written list does not read back sound");
  Require(rows.size() == written.size(), "rows read back");
  CheckRows(rows, written);

  // The list as a write stopped part of the way leaves it.
  if (list.empty() || input.empty()) return;
  const std::size_t cut =
      (static_cast<std::size_t>(static_cast<std::uint8_t>(input.back())) * 7919u + input.size()) %
      list.size();
  rows = ReadList(list.substr(0, cut), errors, left_out);
  Require(errors == 0, "a list cut short has a malformed row");
  CheckRows(rows, written);
}

}  // namespace
}  // namespace tamrix

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tamrix::Check(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
