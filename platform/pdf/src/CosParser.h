#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/pdf/src/CosObject.h"

namespace pf::pdf::cos {

// Reads PDF syntax from a buffer. Damaged input gives null objects or nothing, never a
// crash; nesting deeper than a file needs is cut off.
class Parser {
 public:
  // A stream's /Length may be an indirect object: the file resolves it.
  using LengthResolver = std::function<std::optional<long long>(ObjectRef)>;

  Parser(std::string_view data, std::size_t position, LengthResolver lengths = {})
      : data_(data), pos_(position), lengths_(std::move(lengths)) {}

  std::size_t position() const { return pos_; }
  void setPosition(std::size_t p) { pos_ = p; }
  bool atEnd();

  // The next object (a stream when a dictionary is followed by "stream").
  Object parseObject();
  // "num gen obj" at the position; the object and its reference.
  std::optional<std::pair<ObjectRef, Object>> parseIndirectObject();
  // The next token when it is a bare keyword ("xref", "trailer", "obj", ...).
  std::optional<std::string_view> keyword();
  // The next token when it is an integer.
  std::optional<long long> integer();

  void skipSpace();

  // Whether anything read so far was damaged: a container or string cut off by the end,
  // junk skipped, a word that is no value, nesting cut off.
  bool sawDamage() const { return damaged_; }

 private:
  Object parseValue(int depth);
  Object parseNumberOrReference();
  std::string parseName();
  std::string parseLiteralString();
  std::string parseHexString();
  std::string readStreamData(const Object& dict);
  std::string_view peekWord();

  std::string_view data_;
  std::size_t pos_;
  LengthResolver lengths_;
  bool damaged_ = false;
};

bool isPdfWhitespace(char c);
bool isPdfDelimiter(char c);

}  // namespace pf::pdf::cos
