// The keyboard page turns the key pressed into the word processor's key code: the function
// and editing keys and the keypad by their key codes, any other key by its character.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pf/Event.h"
#include "wordaddin/addin/src/dialogs/PreferencesDialog.h"

namespace {

TEST(ShortcutKeys, EachKeyPressedHasTheWordKeyCodeOfItsTable) {
  struct Case {
    std::uint16_t macKey;
    std::u16string characters;
    std::uint16_t word;  // 0: not a shortcut
  };
  const std::vector<Case> cases = {
      // The function keys F1 to F15 and the editing keys.
      {0x7A, u"\uF704", 0x70},
      {0x78, u"\uF705", 0x71},
      {0x63, u"\uF706", 0x72},
      {0x76, u"\uF707", 0x73},
      {0x60, u"\uF708", 0x74},
      {0x61, u"\uF709", 0x75},
      {0x62, u"\uF70A", 0x76},
      {0x64, u"\uF70B", 0x77},
      {0x65, u"\uF70C", 0x78},
      {0x6D, u"\uF70D", 0x79},
      {0x67, u"\uF70E", 0x7A},
      {0x6F, u"\uF70F", 0x7B},
      {0x69, u"\uF710", 0x7C},
      {0x6B, u"\uF711", 0x7D},
      {0x71, u"\uF712", 0x7E},
      {0x72, u"\uF746", 0x2D},
      {0x73, u"\uF729", 0x24},
      {0x74, u"\uF72C", 0x21},
      {0x75, u"\uF728", 0x2E},
      {0x77, u"\uF72B", 0x23},
      {0x79, u"\uF72D", 0x22},
      {0x66, u"", 0},
      {0x68, u"", 0},
      {0x70, u"", 0},
      // The keypad.
      {0x41, u".", 0x6E},
      {0x43, u"*", 0x6A},
      {0x45, u"+", 0x6B},
      {0x4B, u"/", 0x6F},
      {0x4C, u"\u0003", 0x0D},
      {0x4E, u"-", 0x6D},
      {0x51, u"=", 0xBB},
      {0x52, u"0", 0x60},
      {0x53, u"1", 0x61},
      {0x59, u"7", 0x67},
      {0x5B, u"8", 0x68},
      {0x5C, u"9", 0x69},
      {0x42, u"", 0},
      {0x47, u"", 0},
      // Arrows have no entry: not shortcuts.
      {0x7B, u"\uF702", 0},
      {0x7E, u"\uF700", 0},
      // Other keys by their characters.
      {0x00, u"a", 'A'},
      {0x00, u"A", 'A'},
      {0x12, u"1", '1'},
      {0x18, u"=", 0xBB},
      {0x1B, u"-", 0xBD},
      {0x21, u"[", 0xDB},
      {0x1E, u"]", 0xDD},
      {0x24, u"\r", 0x0D},
      {0x27, u"'", 0xDE},
      {0x29, u";", 0xBA},
      {0x2A, u"\\", 0xDC},
      {0x2B, u",", 0xBC},
      {0x2C, u"/", 0xBF},
      {0x2F, u".", 0xBE},
      {0x30, u"\t", 0x09},
      {0x31, u" ", 0x20},
      {0x32, u"`", 0xC0},
      {0x0A, u"\u00A7", 0},
      {0x35, u"\u001B", 0},
      {0x10, u"", 0},
  };
  for (const Case& c : cases) {
    const pf::Event press = pf::Event::keyDown(c.macKey, c.characters, pf::ControlKeyMask);
    EXPECT_EQ(CocoaDialogs::MapToKeyCode(press), c.word) << std::hex << c.macKey;
  }
}

}  // namespace
