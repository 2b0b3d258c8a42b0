// Builders for the bytes of small BBS homes: configuration files, records
// and file databases, composed in the tests themselves.

#ifndef TAMRIX_TESTS_SUPPORT_BBS_FIXTURE_H_
#define TAMRIX_TESTS_SUPPORT_BBS_FIXTURE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/bbs_config.h"
#include "bbs/record.h"

namespace tamrix {

// The slot image of a key, as EncodeKeySlotAt writes it.
KeySlot EncodeKeySlot(std::string_view key);

// Puts a slot image into key slot 1-6 of the record.
void PutKeySlot(FileRecord& record, int slot, const KeySlot& image);

struct ConfigFields {
  std::string bbs_version = "3.90";
  std::string sysop_first_name = "Dana";
  std::string sysop_last_name = "Whitfield";
  std::string running_since = "1991";
  std::string bbs_name = "Night Owl";
  std::string file_db_dir = "C:\\WC\\FILES\\";
  std::string field1020 = "2 nodes";
};

// A MAKEWILD.DAT of 1100 bytes with the fields at their positions.
std::string ConfigBytes(const ConfigFields& fields);

struct RecordFields {
  std::uint8_t status = 0;
  std::string name = "FILE.ZIP";
  std::string uploader;
  std::string description;
  std::vector<std::string> old_keys;  // slot images as EncodeKeySlot makes them
  std::uint8_t filler = 0xA5;         // every byte no field covers
};

FileRecord MakeRecord(const RecordFields& fields);
std::string RecordBytes(const RecordFields& fields);
std::string DatabaseBytes(const std::vector<RecordFields>& records);

// Record n (from 1) of a file database's bytes: kRecordSize bytes, fewer
// when the bytes end inside it.
std::string RecordAt(const std::string& database, int n);
// The record of `bytes`: the first kRecordSize of them, zeros where they end.
FileRecord RecordOf(std::string_view bytes);

}  // namespace tamrix

#endif  // TAMRIX_TESTS_SUPPORT_BBS_FIXTURE_H_
