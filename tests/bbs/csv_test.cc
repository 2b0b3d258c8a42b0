#include "bbs/csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tamrix {
namespace {

using Fields = std::vector<std::string>;

// A row as read, its fields copied out of the reader's buffer.
struct ReadRow {
  std::uint64_t line;
  Fields fields;
  std::string error;
  bool terminated;
  bool open_quote;
  bool line_end_quoted;
};

// The rows of `text`, handed to the reader `piece` bytes at a time.
std::vector<ReadRow> ReadAll(const std::string& text, std::size_t piece) {
  std::size_t at = 0;
  CsvReader reader([&](char* buffer, std::size_t size) {
    const std::size_t n = std::min({size, piece, text.size() - at});
    std::memcpy(buffer, text.data() + at, n);
    at += n;
    return n;
  });
  std::vector<ReadRow> rows;
  for (CsvRow row; reader.Next(row);) {
    rows.push_back({row.line, Fields(row.fields.begin(), row.fields.end()), row.error,
                    row.terminated, row.open_quote, row.line_end_quoted});
  }
  return rows;
}

TEST(CsvTest, QuotedFieldsReadInAnyPieces) {
  const std::vector<Fields> rows = {
      {"record", "name"},
      {"1", "a,b", "\"quoted\"", "", "line\r\nend", "\n", ",", "\xC3\x87"},
      {""},
      {"", ""},
  };
  const std::string text =
      "record,name\r\n"
      "1,\"a,b\",\"\"\"quoted\"\"\",,\"line\r\nend\",\"\n\",\",\",\xC3\x87\r\n"
      "\"\"\r\n"
      ",\r\n";
  for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, text.size()}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    const std::vector<ReadRow> read = ReadAll(text, piece);
    ASSERT_EQ(read.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(read[i].fields, rows[i]) << i;
      EXPECT_EQ(read[i].error, "") << i;
      EXPECT_TRUE(read[i].terminated) << i;
    }
    // The line ends inside row 2's fields take lines 3 and 4.
    EXPECT_EQ(read[1].line, 2u);
    EXPECT_EQ(read[2].line, 5u);
    EXPECT_EQ(read[3].line, 6u);
  }
}

// A row as a list writes it: a field holding a quote, a comma, CR or LF
// quoted, its quotes doubled; CR LF at the end.
void AppendRow(const Fields& fields, std::string& text) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += ',';
    const std::string& field = fields[i];
    if (field.find_first_of("\",\r\n") == std::string::npos) {
      text += field;
      continue;
    }
    text += '"';
    for (char c : field) text += c == '"' ? std::string(2, c) : std::string(1, c);
    text += '"';
  }
  text += "\r\n";
}

// A text of many blocks: rows read whole across the reader's refills, the
// longest ones included, and each line counted once.
TEST(CsvTest, ALongTextReadsBackRowByRow) {
  std::vector<Fields> rows;
  std::string text;
  std::uint64_t line = 1;
  std::vector<std::uint64_t> lines;
  for (std::size_t i = 0; text.size() < 3 * 1024 * 1024; ++i) {
    const std::size_t size = i % 97 == 0 ? kMaxCsvRowSize - 40 : i % 300;
    Fields fields = {std::to_string(i), std::string(size, static_cast<char>('a' + i % 26)),
                     i % 5 == 0 ? "say \"hi\",\r\nthen" : "plain"};
    AppendRow(fields, text);
    lines.push_back(line);
    line += i % 5 == 0 ? 2 : 1;
    rows.push_back(std::move(fields));
  }
  for (std::size_t piece : {std::size_t{4093}, text.size()}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    const std::vector<ReadRow> read = ReadAll(text, piece);
    ASSERT_EQ(read.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      ASSERT_EQ(read[i].fields, rows[i]) << i;
      ASSERT_EQ(read[i].error, "") << i;
      ASSERT_EQ(read[i].line, lines[i]) << i;
    }
  }
}

TEST(CsvTest, Reading) {
  struct Row {
    std::uint64_t line;
    Fields fields;  // for a sound row
    std::string error;
    bool terminated = true;
  };
  struct Case {
    const char* name;
    std::string text;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {"no text", "", {}},
      {"LF alone ends a line", "a,b\nc\n", {{1, {"a", "b"}, ""}, {2, {"c"}, ""}}},
      {"last row without a line end", "a\r\nb,c", {{1, {"a"}, ""}, {2, {"b", "c"}, "", false}}},
      {"CR alone ends a line", "a,b\rc\r", {{1, {"a", "b"}, ""}, {2, {"c"}, ""}}},
      {"line ends mixed, CR LF counted once",
       "a\r\nb\rc\nd",
       {{1, {"a"}, ""}, {2, {"b"}, ""}, {3, {"c"}, ""}, {4, {"d"}, "", false}}},
      {"empty lines are no rows", "\r\na\r\n\r\n\n\rb\r\n\r\n", {{2, {"a"}, ""}, {6, {"b"}, ""}}},
      {"only empty lines", "\r\n\n\r\r\n", {}},
      {"a quoted empty field is a row", "\"\"\r\n", {{1, {""}, ""}}},
      {"a line of commas is a row", ",\r\n", {{1, {"", ""}, ""}}},
      {"quoted empty field", "\"\",x\r\n", {{1, {"", "x"}, ""}}},
      {"double quote inside a plain field",
       "ab\"c,d\r\nok\r\n",
       {{1, {}, "field 1: a double quote in a field that does not begin with one"},
        {2, {"ok"}, ""}}},
      {"text after the closing quote",
       "x,\"ab\"c\r\nok\r\n",
       {{1, {}, "field 2: text follows its closing double quote"}, {2, {"ok"}, ""}}},
      {"quotes never closed",
       "ok\r\n\"abc\r\ndef\r\n",
       {{1, {"ok"}, ""}, {2, {}, "field 1: its double quotes are not closed", false}}},
      {"a fault, then CR alone",
       "a\"b\rok\r",
       {{1, {}, "field 1: a double quote in a field that does not begin with one"},
        {2, {"ok"}, ""}}},
      {"line ends inside quotes count as lines",
       "\"a\rb\r\nc\nd\"\rok\r\n",
       {{1, {"a\rb\r\nc\nd"}, ""}, {5, {"ok"}, ""}}},
      {"a fault in the last line, without a line end",
       "ok\r\n1,2\"",
       {{1, {"ok"}, ""},
        {2, {}, "field 2: a double quote in a field that does not begin with one", false}}},
      {"a row too long",
       std::string(kMaxCsvRowSize + 1, 'x') + "\r\nok\r\n",
       {{1, {}, "the row is longer than 65536 bytes"}, {2, {"ok"}, ""}}},
      {"a row of the most bytes",
       "a," + std::string(kMaxCsvRowSize - 2, 'x') + "\r\nok\r\n",
       {{1, {"a", std::string(kMaxCsvRowSize - 2, 'x')}, ""}, {2, {"ok"}, ""}}},
      {"a quoted row of the most bytes, the last",
       "\"" + std::string(kMaxCsvRowSize - 2, 'x') + "\"",
       {{1, {std::string(kMaxCsvRowSize - 2, 'x')}, "", false}}},
      {"a quoted row one byte too long",
       "\"" + std::string(kMaxCsvRowSize - 1, 'x') + "\"\r\nok\r\n",
       {{1, {}, "the row is longer than 65536 bytes"}, {2, {"ok"}, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ReadRow> read = ReadAll(c.text, 3);
    ASSERT_EQ(read.size(), c.rows.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].line, c.rows[i].line) << i;
      EXPECT_EQ(read[i].error, c.rows[i].error) << i;
      if (c.rows[i].error.empty()) {
        EXPECT_EQ(read[i].fields, c.rows[i].fields) << i;
      }
      EXPECT_EQ(read[i].terminated, c.rows[i].terminated) << i;
    }
  }
}

// What the reader tells of a row that the text ends inside, so that a
// reader of its rows can tell a write cut short from a damaged row.
TEST(CsvTest, ARowTheTextEndsInside) {
  struct Case {
    const char* name;
    std::string text;
    Fields fields;  // of the last row
    bool open_quote;
    bool line_end_quoted;
  };
  const Case cases[] = {
      {"inside a plain field", "a,b", {"a", "b"}, false, false},
      {"inside a quoted field", "a,\"b,c", {"a", "b,c"}, true, false},
      {"after a doubled quote", "a,\"b\"\"", {"a", "b\""}, true, false},
      {"just after the closing quote", "\"a\"", {"a"}, false, false},
      {"inside quotes past a line end", "a,\"b\r\nc", {"a", "b\r\nc"}, true, true},
      {"after a quoted line end", "\"b\nc\",d", {"b\nc", "d"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ReadRow> read = ReadAll("h\r\n" + c.text, 2);
    ASSERT_EQ(read.size(), 2u);
    const ReadRow& row = read[1];
    EXPECT_FALSE(row.terminated);
    EXPECT_EQ(row.fields, c.fields);
    EXPECT_EQ(row.open_quote, c.open_quote);
    EXPECT_EQ(row.error.empty(), !c.open_quote) << row.error;
    EXPECT_EQ(row.line_end_quoted, c.line_end_quoted);
  }
}

}  // namespace
}  // namespace tamrix
