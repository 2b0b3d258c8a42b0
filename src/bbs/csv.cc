#include "bbs/csv.h"

#include <utility>

namespace tamrix {
namespace {

// The most bytes one call of the source is asked for.
constexpr std::size_t kReadSize = 64 * 1024;

std::string FieldNumber(std::size_t index) { return "field " + std::to_string(index + 1); }

}  // namespace

CsvReader::CsvReader(Source source) : source_(std::move(source)) {}

int CsvReader::Peek() {
  if (at_ == buffer_.size() && !ended_) {
    buffer_.resize(kReadSize);
    const std::size_t got = source_(buffer_.data(), buffer_.size());
    buffer_.resize(got);
    at_ = 0;
    ended_ = got == 0;
  }
  return at_ < buffer_.size() ? static_cast<unsigned char>(buffer_[at_]) : -1;
}

void CsvReader::Take() {
  // CR LF is one line end; CR alone and LF alone are one each.
  const char c = buffer_[at_];
  if (c == '\r' || (c == '\n' && !after_cr_)) ++line_;
  after_cr_ = c == '\r';
  ++at_;
}

bool CsvReader::TakeLineEnd() {
  const int c = Peek();
  if (c == '\n') {
    Take();
    return true;
  }
  if (c != '\r') return false;
  Take();
  if (Peek() == '\n') Take();
  return true;
}

bool CsvReader::SkipLine() {
  for (int c; (c = Peek()) >= 0;) {
    if (TakeLineEnd()) return true;
    Take();
  }
  return false;
}

bool CsvReader::Next(CsvRow& row) {
  row.fields.clear();
  row.error.clear();
  row.terminated = false;
  row.open_quote = false;
  row.line_end_quoted = false;
  while (TakeLineEnd()) {
  }
  if (Peek() < 0) return false;
  row.line = line_;
  std::size_t size = 0;
  auto fail = [&](std::string why) {
    row.error = std::move(why);
    row.terminated = SkipLine();
    return true;
  };
  constexpr const char* kTooLong = "the row is longer than 65536 bytes";
  std::string field;
  for (;;) {
    field.clear();
    const std::size_t index = row.fields.size();
    int c = Peek();
    if (c == '"') {
      Take();
      for (;;) {
        c = Peek();
        if (c < 0) {
          row.fields.push_back(field);
          row.open_quote = true;
          return fail(FieldNumber(index) + ": its double quotes are not closed");
        }
        Take();
        if (++size > kMaxCsvRowSize) return fail(kTooLong);
        if (c == '"') {
          if (Peek() != '"') break;
          Take();
        }
        if (c == '\r' || c == '\n') row.line_end_quoted = true;
        field += static_cast<char>(c);
      }
      c = Peek();
      if (c >= 0 && c != ',' && c != '\r' && c != '\n') {
        return fail(FieldNumber(index) + ": text follows its closing double quote");
      }
    } else {
      for (; c >= 0 && c != ',' && c != '\r' && c != '\n'; c = Peek()) {
        if (c == '"') {
          return fail(FieldNumber(index) +
                      ": a double quote in a field that does not begin with one");
        }
        field += static_cast<char>(c);
        Take();
        if (++size > kMaxCsvRowSize) return fail(kTooLong);
      }
    }
    row.fields.push_back(field);
    if (c == ',') {
      Take();
      ++size;
      continue;
    }
    row.terminated = TakeLineEnd();
    return true;
  }
}

}  // namespace tamrix
