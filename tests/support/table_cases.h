// What the tests that hold one build of bmp2grey-prepare to another (Windows under Wine, the
// page's engine in Node) prepare: small colour pictures of their own, photograph-like and
// drawn, in several sizes and formats, and option sets made from the option table
// (choices.txt) as it stands, so that every word it lists is compared on every build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bmp_builder.h"

// A photograph's colours: smooth gradients (a sky, a sunset's orange, grass), a skin-toned face
// and a red object, with grain on every pixel, from a fixed seed.
Picture colour_photo(int32_t width, int32_t height, uint32_t seed);

// A drawing's: a white page in a few flat colours, a black bar with white marks, a grey box,
// red marks and thin black lines.
Picture colour_drawing(int32_t width, int32_t height);

// The picture as a 24-bit BMP with OS/2's 1.x header of 12 bytes (sizes of 16 bits).
std::vector<uint8_t> os2_bmp(const Picture& picture);

struct NamedFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The colour pictures every option set is prepared from: photographs and drawings as PNG,
// JPEG, Windows BMP and OS/2 BMP, from 30 x 20 (enlarged) to 640 x 427 (reduced), and one of a
// panel's own size.
std::vector<NamedFile> colour_pictures();

// The option table: each option with its words, in the table's order.
struct TableOption {
    std::string name;
    std::vector<std::string> words;
};

// choices.txt read: its options and words; empty where it cannot be read or holds no line.
std::vector<TableOption> read_option_table(const std::string& path);

// bmp2grey-prepare's options for every set, made from the table: each palette with each
// dither, and every other option's words in turn, so that each word of the table is in at
// least one set; beside them in turn the panel's sizes (its own among them), measured levels
// (--levels), a measured red (--red-colour), a crop, brightness, contrast, mirror, flip and
// invert.
std::vector<std::vector<std::string>> table_option_sets(const std::vector<TableOption>& table);

// Whether option set `index` is prepared from laid picture `picture` (of the folder an
// environment variable names): a third of the sets each, in turn, so that every set meets some
// of the photographs without each taking them all.
bool laid_picture_takes_set(size_t picture, size_t index);

// The laid pictures' files (photos/ and drawn/ of the folder, PNG and JPEG), sorted; none
// where `folder` is empty or holds none.
std::vector<std::string> laid_pictures(const std::string& folder);
