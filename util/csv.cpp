#include "util/csv.h"

namespace korvane {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

CsvReader::CsvReader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {
  if (text_.starts_with(kByteOrderMark)) at_ = kByteOrderMark.size();
}

bool CsvReader::Malformed(std::string_view what, int line) {
  problem_ = std::string(what) + " at line " + std::to_string(line);
  at_ = text_.size();
  return false;
}

bool CsvReader::AtRecordEnd() const {
  return at_ == text_.size() || text_[at_] == '\r' || text_[at_] == '\n';
}

void CsvReader::SkipRecordEnd() {
  if (at_ < text_.size() && text_[at_] == '\r') ++at_;
  if (at_ < text_.size() && text_[at_] == '\n') ++at_;
  ++line_;
}

bool CsvReader::Next(std::vector<std::string>& fields) {
  while (at_ < text_.size() && (text_[at_] == '\r' || text_[at_] == '\n'))
    SkipRecordEnd();
  if (at_ == text_.size() || !problem_.empty()) return false;
  recordLine_ = line_;
  std::size_t count = 0;
  for (;;) {
    if (count == fields.size()) fields.emplace_back();
    std::string& field = fields[count++];
    field.clear();
    const bool read =
        at_ < text_.size() && text_[at_] == '"' ? QuotedField(field) : PlainField(field);
    if (!read) return false;
    if (AtRecordEnd()) break;
    ++at_;  // the delimiter
  }
  fields.resize(count);
  if (at_ < text_.size()) SkipRecordEnd();
  return true;
}

bool CsvReader::QuotedField(std::string& field) {
  const int opened = line_;
  ++at_;
  for (;;) {
    const std::size_t quote = text_.find('"', at_);
    if (quote == std::string_view::npos) return Malformed("a quoted field left open", opened);
    const std::string_view part = text_.substr(at_, quote - at_);
    for (std::size_t i = 0; i < part.size(); ++i) {
      // A line end inside the quotes belongs to the field but still moves
      // the line count on; CR LF counts once.
      if (part[i] == '\n' || (part[i] == '\r' && (i + 1 == part.size() || part[i + 1] != '\n')))
        ++line_;
    }
    field.append(part);
    at_ = quote + 1;
    if (at_ < text_.size() && text_[at_] == '"') {
      field += '"';
      ++at_;
      continue;
    }
    break;
  }
  if (!AtRecordEnd() && text_[at_] != delimiter_)
    return Malformed("text after a closing quote", line_);
  return true;
}

bool CsvReader::PlainField(std::string& field) {
  const std::size_t start = at_;
  while (at_ < text_.size()) {
    const char c = text_[at_];
    if (c == delimiter_ || c == '\r' || c == '\n') break;
    if (c == '"') return Malformed("a quote inside an unquoted field", line_);
    ++at_;
  }
  field.assign(text_.substr(start, at_ - start));
  return true;
}

}  // namespace korvane
