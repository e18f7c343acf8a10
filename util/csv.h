#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Reads the records of an RFC 4180 text one by one: fields separated by
// `delimiter`, records ended by CR LF (or LF, or CR alone), a field in
// double quotes holding delimiters, line ends and doubled quotes. Blank
// lines and a UTF-8 byte order mark at the start are passed over.
//
// A quote inside an unquoted field, text after a closing quote, or a quoted
// field left open ends the reading: Next is false and Problem says what and
// on which line.
class CsvReader {
 public:
  CsvReader(std::string_view text, char delimiter);

  // The next record into `fields` (reusing its strings); false after the
  // last one, or at a malformed record.
  bool Next(std::vector<std::string>& fields);

  // Why the reading stopped early ("a quoted field left open at line 3");
  // empty when it did not.
  const std::string& Problem() const { return problem_; }

  // The line (from 1) on which the record last read starts.
  int Line() const { return recordLine_; }

 private:
  bool QuotedField(std::string& field);
  bool PlainField(std::string& field);
  bool Malformed(std::string_view what, int line);
  bool AtRecordEnd() const;
  void SkipRecordEnd();

  std::string_view text_;
  char delimiter_;
  std::size_t at_ = 0;
  int line_ = 1;
  int recordLine_ = 0;
  std::string problem_;
};

}  // namespace korvane
