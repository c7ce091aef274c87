// The C name a picture goes by in firmware: the array, and in capitals the prefix of its
// size macros. Made from the picture's file name one way, by the CMake package, bmp2grey.mk
// (through bmp2grey-unit) and the browser page alike:
//
//   1. The file name without its folder, cut at its last dot: "panel.v2.bmp" is "panel.v2"
//      (a dot that starts the name is part of it).
//   2. Every run of characters other than ASCII letters and digits becomes one "_", and "_"
//      at either end is dropped: "my-logo" is "my_logo", "123 start" is "123_start". So no
//      name starts with "_" or holds "__", which C keeps for its implementations.
//   3. A name that is empty becomes "picture"; one that starts with a digit gets "picture_"
//      before it ("2nd" is "picture_2nd").
//   4. A C or C++ keyword, a name the C library's headers declare (`time`, `log`, `index`),
//      `main`, or a name the generated files already use (PROGMEM and the three size macros)
//      gets "_picture" after it: "int" is "int_picture", "time" is "time_picture".
#pragma once

#include <string>

namespace bmp2grey {

std::string c_name_for_picture(const std::string& file_name);

// Rules 2 to 4 alone, for a name someone typed ("panel art" is "panel_art").
std::string c_name_from_text(const std::string& text);

// Why `name`, given by the user, cannot name a picture ("" when it can), and the name rules 2
// to 4 make of it instead: it must be a C identifier of ASCII letters, digits and "_", start
// with a letter, hold no "__", and be none of the words of rule 4 ("it is a C or C++ keyword;
// give another, such as int_picture").
std::string c_name_problem(const std::string& name);

} // namespace bmp2grey
