// Comma-separated values as RFC 4180 has them: rows of fields separated by
// commas, each row ending in CR LF; a field that holds a comma, a double
// quote, CR or LF stands between double quotes, with each double quote in it
// doubled. The reader also takes LF or CR alone as a line end, and a last
// row without one. An empty line is no row: it is passed over.

#ifndef TAMRIX_BBS_CSV_H_
#define TAMRIX_BBS_CSV_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tamrix {

// The most bytes one row may take, line end included; a longer one is
// malformed.
inline constexpr std::size_t kMaxCsvRowSize = 64 * 1024;

struct CsvRow {
  std::uint64_t line = 0;  // the line the row begins on, from 1
  // The fields, their double quotes taken off: views of the reader's
  // buffer, good until its next Next.
  std::vector<std::string_view> fields;
  std::string error;  // why the row is malformed; empty when it is not
  // The row (a malformed one: its line) ended in a line end; only a row at
  // the end of the text can lack one.
  bool terminated = false;
  // The text ended inside a quoted field: the row's error says so, and its
  // fields are those read, the last as far as it went. (The fields of any
  // other malformed row are not kept.)
  bool open_quote = false;
  // A quoted field of the row holds CR or LF.
  bool line_end_quoted = false;
};

// Reads rows one at a time from text that comes in pieces, in large blocks;
// a row is taken apart in place, with no allocation of its own.
class CsvReader {
 public:
  // Fills `buffer` with up to `size` bytes of the text and returns how many;
  // 0 at its end.
  using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

  explicit CsvReader(Source source);

  // Reads the next row; false once the text has ended. A malformed row
  // comes with its error, and the reader goes on after the end of the line
  // where the fault was found.
  bool Next(CsvRow& row);

 private:
  // Moves the bytes not yet read to the front of the buffer and reads text
  // behind them until the buffer is full or the text has ended.
  void Fill();
  // Names the row's fault and skips to just after the line end at or after
  // `at`; true as Next returns.
  bool Fail(CsvRow& row, std::size_t at, std::string why);

  Source source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t at_ = 0;   // the first byte not yet read
  std::size_t end_ = 0;  // the end of the text in the buffer
  bool ended_ = false;   // the source has no more text
  std::uint64_t line_ = 1;
};

}  // namespace tamrix

#endif  // TAMRIX_BBS_CSV_H_
