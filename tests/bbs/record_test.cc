// The record codec against the layout as the BBS stores it. The positions
// and sizes here are written as literal bytes on purpose: they pin the
// layout the codec names, so that no renaming there can move a field.

#include "bbs/record.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/failure.h"
#include "support/bbs_fixture.h"
#include "support/failure_of.h"

namespace tamrix {
namespace {

// The record whose 297 bytes are `bytes`.
FileRecord FromBytes(const std::string& bytes) {
  // A wrong length is reported here but does not stop the test, so the loop below is bounded by
  // both sizes and never reads past the shorter one.
  EXPECT_EQ(bytes.size(), 297u);
  FileRecord record;
  for (std::size_t i = 0; i < record.bytes.size() && i < bytes.size(); ++i) {
    record.bytes[i] = static_cast<std::uint8_t>(bytes[i]);
  }
  return record;
}

// A fixed seed gives the same bytes on each run. The random filler makes a read or write at a
// wrong place show up, where zeros could hide it.
std::string RandomBytes(unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(297, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string Bytes(const FileRecord& record) {
  return std::string(record.bytes.begin(), record.bytes.end());
}

TEST(RecordTest, FieldsStandWhereTheBbsKeepsThem) {
  std::string bytes = RandomBytes(7);
  bytes[0] = 0;
  // Offsets here count from 0 and codec positions from 1, so offset 8 is position 9. The first
  // byte is the text's length (0x0C for 12 characters), and each replacement is as long as what it
  // replaces, so later fields stay in place.
  bytes.replace(8, 13, "\x0CZAPDISK1.ZIP");
  bytes.replace(48, 11, "\x0AJOHN SMITH");
  bytes.replace(74, 14, "\x0DThe best game");
  // A literal is split after its length byte when the key starts with a hex digit: "\x03DOS" would
  // read the D as part of the escape. Keys shorter than ten characters are padded with spaces.
  const char* slots[] = {"\x04GAME      ",
                         "\x03"
                         "DOS       ",
                         "\x0AUTILITYXYZ",
                         "\x01"
                         "A         ",
                         "\x02VG        ",
                         "\x05SOUND     "};
  // Slot 0 starts at offset 145 and slot 5 at 145 + 55 = 200, so the last slot ends at offset 210,
  // which is position 211.
  for (int slot = 0; slot < 6; ++slot) bytes.replace(145 + 11 * slot, 11, slots[slot], 11);
  const FileRecord record = FromBytes(bytes);

  EXPECT_EQ(sizeof record.bytes, 297u);
  EXPECT_TRUE(IsRecordInUse(record));
  EXPECT_EQ(ReadTextField(record, kFileNamePosition), "ZAPDISK1.ZIP");
  EXPECT_EQ(ReadTextField(record, kUploaderPosition), "JOHN SMITH");
  EXPECT_EQ(ReadTextField(record, kDescriptionPosition), "The best game");
  const std::vector<std::string> keys = {"GAME", "DOS", "UTILITYXYZ", "A", "VG", "SOUND"};
  for (int slot = 1; slot <= 6; ++slot) {
    EXPECT_EQ(ReadTextField(record, KeySlotPosition(slot)), keys[slot - 1]) << "slot " << slot;
  }
  EXPECT_EQ(KeySlotPosition(1), 146);
  EXPECT_EQ(KeySlotPosition(6) + kKeySlotBytes - 1, 211);
  EXPECT_EQ(KeySlotPosition(1) + kAllKeySlotsBytes - 1, 211);
}

TEST(RecordTest, OnlyAStatusByteOfZeroIsInUse) {
  for (int status : {0, 1, 0x80, 0xFF}) {
    SCOPED_TRACE(status);
    std::string bytes(297, '\0');
    bytes[0] = static_cast<char>(status);
    bytes[1] = 1;  // the byte after the status byte is not part of it
    EXPECT_EQ(IsRecordInUse(FromBytes(bytes)), status == 0);
  }
}

TEST(RecordTest, TextFieldsAreCutAtTheRecordsEnd) {
  struct Case {
    const char* name;
    int position;
    std::uint8_t length_byte;
    std::size_t expected_length;
  };
  // Only the record's end cuts a text, not the end of its field: a length of 20 in slot 1 runs on
  // into the next slots. From position 75 there are 297 - 75 = 222 bytes left, from 201 there are
  // 96, and after the last byte none.
  const std::vector<Case> cases = {
      {"file name", 9, 12, 12},
      {"uploader", 49, 25, 25},
      {"description of 255", 75, 255, 222},
      {"description of 0", 75, 0, 0},
      {"old slot 1 of 20", 146, 20, 20},
      {"old slot 6 of 255", 201, 255, 96},
      {"last byte", 297, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = RandomBytes(3);
    bytes[c.position - 1] = static_cast<char>(c.length_byte);
    // The 1-based position of the length byte is also the 0-based offset of the text's first byte.
    // For 297 that equals the string's size, which substr accepts, giving an empty string.
    EXPECT_EQ(ReadTextField(FromBytes(bytes), c.position),
              bytes.substr(static_cast<std::size_t>(c.position), c.expected_length));
  }
}

TEST(RecordTest, KeySlotImages) {
  struct Case {
    const char* key;
    std::string image;
  };
  const std::vector<Case> cases = {
      {"ZIP", std::string("\x03ZIP       ", 11)},
      {"ABCDEFGHIJ", std::string("\x0A"
                                 "ABCDEFGHIJ",
                                 11)},
      {"A", std::string("\x01"
                        "A         ",
                        11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const KeySlot slot = EncodeKeySlot(c.key);
    EXPECT_EQ(std::string(slot.begin(), slot.end()), c.image);
  }
  // Every length, each character in its place, from a key in a longer text.
  const std::string letters = "ABCDEFGHIJKLMNOP";
  for (std::size_t n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    const KeySlot slot = EncodeKeySlot(std::string_view(letters).substr(1, n));
    EXPECT_EQ(
        std::string(slot.begin(), slot.end()),
        std::string(1, static_cast<char>(n)) + letters.substr(1, n) + std::string(10 - n, ' '));
  }
}

TEST(RecordTest, PuttingAKeySlotChangesThatSlotAlone) {
  const std::string before = RandomBytes(5);
  for (int slot = 1; slot <= 6; ++slot) {
    SCOPED_TRACE(slot);
    FileRecord record = FromBytes(before);
    PutKeySlot(record, slot, EncodeKeySlot("ZIP"));
    std::string expected = before;
    // With slots counted from 1, 134 + 11 * slot gives offset 145 for slot 1 and 200 for slot 6.
    // Comparing the whole record also catches a changed byte in a neighbouring slot.
    expected.replace(134 + 11 * slot, 11, "\x03ZIP       ", 11);
    EXPECT_EQ(Bytes(record), expected);
  }
}

}  // namespace
}  // namespace tamrix
