#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/src/storage/Status.h"

namespace OZ::Import {

// Turns the bytes of a file to import into text. A byte-order mark wins over any
// choice; otherwise the translation the user chose names the encoding, and "No
// Translation" reads UTF-8 when the bytes are valid UTF-8 and Windows Latin 1
// otherwise. Line ends are left as they are.
class TextDecoder {
 public:
  static constexpr const wchar_t* kNoTranslation = L"No Translation";

  // The translations offered, "No Translation" first.
  static const std::vector<std::wstring>& translations();
  // The translation of a Windows code page number (65001, 1200, 1252, 28591, 10000);
  // "No Translation" for any other.
  static std::wstring translationForCodePage(int codePage);

  // How much of a file's start tells whether it is text at all.
  static constexpr std::size_t kHeadBytes = std::size_t{64} << 10;

  // Fails when the start of a file (its first kHeadBytes) is not text: it holds NUL
  // characters, or is mostly control characters, as a binary file or a file of zeros
  // does. Said before anything is decoded, whatever the file's size.
  static Store::Status checkText(std::string_view head, std::wstring_view translation);

  // Fails only for a translation it does not know, or for UTF-16 of an odd length.
  static Store::Status decode(std::string_view bytes, std::wstring_view translation,
                              std::wstring& out);

  // The same text a piece at a time, each piece ending at a line end (or at the end of
  // the text), so that a reader of lines never holds a large file as wide text at once.
  // A line longer than ImportLimits::kValueChars units is never decoded: it is given
  // as a piece of its own with no text, for which longLine() holds.
  // The encoding of a whole file, told before any of it is decoded, and the length of
  // the byte-order mark that starts it.
  struct Chosen {
    int encoding = 0;
    std::size_t mark = 0;
  };
  // Chooses as decode does, but "No Translation" looks at the whole file a part at a
  // time, calling `checked` with the bytes looked at so far after each part, so that a
  // large file need not be in memory at once.
  static Store::Status choose(std::string_view bytes, std::wstring_view translation, Chosen& out,
                              const std::function<void(std::size_t)>& checked);
  // Whether the encoding keeps every character below 128 as that one byte: such text
  // can be cut at any such byte.
  static bool bytewise(const Chosen& chosen);
  // Where a bytewise text may be cut at or after `from` with no character split: after the
  // first line end in the `within` bytes from there, else at the first character's start.
  static std::size_t cutAt(std::string_view bytes, std::size_t from, std::size_t within,
                           const Chosen& chosen);
  // Bytes of a file in the encoding chosen for the whole of it (after its mark).
  static Store::Status decode(std::string_view bytes, const Chosen& chosen, std::wstring& out) {
    return decodeAs(chosen.encoding, bytes, out);
  }

  class Pieces {
   public:
    // A piece is about a megabyte of the file: as wide text it takes four times that,
    // and a reader holds a few pieces at once.
    static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
    Pieces(std::string_view bytes, std::wstring_view translation,
           std::size_t pieceSize = kPieceBytes);
    // The same in an encoding chosen before (the mark, if any, is passed over).
    Pieces(std::string_view bytes, const Chosen& chosen, std::size_t pieceSize = kPieceBytes);
    // Why the text cannot be read (as decode says); once not ok, no piece is given.
    const Store::Status& status() const { return status_; }
    // The next piece, into out (whose room is reused); false when none is left.
    bool next(std::wstring& out);
    // Whether the piece just given stands for a line too long to be read.
    bool longLine() const { return longLine_; }
    // The bytes decoded so far, and all of them.
    std::size_t done() const { return at_; }
    std::size_t total() const { return bytes_.size(); }

   private:
    char lineEndAt(std::size_t at) const;

    std::string_view bytes_;
    std::size_t pieceSize_;
    std::size_t at_ = 0;
    std::size_t unit_ = 1;
    int encoding_ = 0;
    bool longLine_ = false;
    Store::Status status_;
  };

 private:
  // The encoding of the text (a mark at its start, which is then passed over, wins over
  // the translation chosen), and the decoding of bytes in it.
  static Store::Status choose(std::string_view& bytes, std::wstring_view translation,
                              int& encoding);
  static Store::Status decodeAs(int encoding, std::string_view bytes, std::wstring& out);
};

}  // namespace OZ::Import
