#include "bbs/csv.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tamrix {
namespace {

// The reader's buffer: the text is read in blocks of about this size.
constexpr std::size_t kBufferSize = 1024 * 1024;

// The first of `,`, `"`, CR and LF in [p, limit), or limit; eight bytes at a
// time where it can.
char* FindFieldEnd(char* p, const char* limit) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = kOnes * 0x80;
  // Whether a byte of `word` is below `c`, and whether one is `c`.
  auto below = [](std::uint64_t word, char c) {
    return (word - kOnes * static_cast<unsigned char>(c)) & ~word & kHighs;
  };
  auto holds = [&](std::uint64_t word, char c) {
    return below(word ^ (kOnes * static_cast<unsigned char>(c)), 1);
  };
  for (; limit - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // All four are below '-', as no hexadecimal digit is.
    if (below(word, '-') != 0 &&
        (holds(word, ',') | holds(word, '"') | holds(word, '\r') | holds(word, '\n')) != 0) {
      break;
    }
  }
  for (; p < limit; ++p) {
    if (*p == ',' || *p == '"' || *p == '\r' || *p == '\n') break;
  }
  return p;
}

std::string FieldNumber(std::size_t index) { return "field " + std::to_string(index + 1); }

}  // namespace

CsvReader::CsvReader(Source source)
    : source_(std::move(source)), buffer_(std::make_unique<char[]>(kBufferSize)) {}

void CsvReader::Fill() {
  std::memmove(buffer_.get(), buffer_.get() + at_, end_ - at_);
  end_ -= at_;
  at_ = 0;
  while (!ended_ && end_ < kBufferSize) {
    const std::size_t got = source_(buffer_.get() + end_, kBufferSize - end_);
    ended_ = got == 0;
    end_ += got;
  }
}

bool CsvReader::Fail(CsvRow& row, std::size_t at, std::string why) {
  row.error = std::move(why);
  if (!row.open_quote) row.fields.clear();  // their bytes may be read over
  at_ = at;
  for (;;) {
    if (at_ == end_) {
      if (ended_) return true;
      Fill();
      continue;
    }
    const char c = buffer_[at_++];
    if (c != '\r' && c != '\n') continue;
    ++line_;
    if (c == '\r') {
      if (at_ == end_) Fill();
      if (at_ < end_ && buffer_[at_] == '\n') ++at_;
    }
    row.terminated = true;
    return true;
  }
}

bool CsvReader::Next(CsvRow& row) {
  row.fields.clear();
  row.error.clear();
  row.terminated = false;
  row.open_quote = false;
  row.line_end_quoted = false;
  // Room for a row of the most bytes and its CR LF, so that a row is read
  // whole from the buffer.
  constexpr std::size_t kRowRoom = kMaxCsvRowSize + 2;
  char* const buffer = buffer_.get();
  for (;; ++line_) {  // empty lines
    if (end_ - at_ < kRowRoom && !ended_) Fill();
    if (at_ == end_) return false;
    if (buffer[at_] == '\n') {
      ++at_;
    } else if (buffer[at_] == '\r') {
      ++at_;
      if (at_ < end_ && buffer[at_] == '\n') ++at_;
    } else {
      break;
    }
  }
  row.line = line_;
  char* p = buffer + at_;
  // A byte at `limit` that is not the row's line end makes the row too long,
  // unless the text ends there.
  char* const limit = buffer + std::min(end_, at_ + kMaxCsvRowSize);
  const bool text_ends_at_limit = ended_ && limit == buffer + end_;
  auto at = [&](const char* q) { return static_cast<std::size_t>(q - buffer); };
  constexpr const char* kTooLong = "the row is longer than 65536 bytes";
  for (;;) {
    const std::size_t index = row.fields.size();
    if (p < limit && *p == '"') {
      // Taken off its quotes in place: each doubled quote becomes one.
      char* const begin = ++p;
      char* out = p;
      for (;;) {
        char* const quote =
            static_cast<char*>(std::memchr(p, '"', static_cast<std::size_t>(limit - p)));
        char* const stop = quote ? quote : limit;
        const auto size = static_cast<std::size_t>(stop - p);
        if (std::memchr(p, '\n', size) != nullptr || std::memchr(p, '\r', size) != nullptr) {
          row.line_end_quoted = true;
          for (char* c = p; c < stop; ++c) {
            if (*c == '\r' || (*c == '\n' && (c == p || c[-1] != '\r'))) ++line_;
          }
        }
        std::memmove(out, p, size);
        out += stop - p;
        if (!quote) {
          if (!text_ends_at_limit) return Fail(row, at(limit), kTooLong);
          row.fields.emplace_back(begin, static_cast<std::size_t>(out - begin));
          row.open_quote = true;
          return Fail(row, end_, FieldNumber(index) + ": its double quotes are not closed");
        }
        p = quote + 1;
        if (p == limit || *p != '"') break;
        *out++ = '"';
        ++p;
      }
      row.fields.emplace_back(begin, static_cast<std::size_t>(out - begin));
      if (p < limit && *p != ',' && *p != '\r' && *p != '\n') {
        return Fail(row, at(p), FieldNumber(index) + ": text follows its closing double quote");
      }
    } else {
      char* const stop = FindFieldEnd(p, limit);
      if (stop < limit && *stop == '"') {
        return Fail(
            row, at(stop),
            FieldNumber(index) + ": a double quote in a field that does not begin with one");
      }
      row.fields.emplace_back(p, static_cast<std::size_t>(stop - p));
      p = stop;
    }
    if (p == limit) {
      if (text_ends_at_limit) {
        at_ = end_;
        return true;
      }
      if (*p != '\r' && *p != '\n') return Fail(row, at(p), kTooLong);
    }
    if (*p == ',') {
      ++p;
      continue;
    }
    // The line end: CR LF, CR or LF.
    if (*p++ == '\r' && p < buffer + end_ && *p == '\n') ++p;
    ++line_;
    at_ = at(p);
    row.terminated = true;
    return true;
  }
}

}  // namespace tamrix
