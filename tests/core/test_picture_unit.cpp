// The header and data unit of a picture, as the build's generator writes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bmp_builder.h"
#include "picture_unit.h"

using namespace bmp2grey;

namespace {

TEST(PictureUnit, SameBytesAsTheBuildsGenerator) {
    // The CMake generator run on the converter's file of the sample: the page and the build
    // must hand out the very same pair.
    const std::string work = ::testing::TempDir() + "picture-unit";
    std::remove((work + "/logo.h").c_str());
    const std::string make_dir = "mkdir -p '" + work + "'";
    ASSERT_EQ(std::system(make_dir.c_str()), 0);
    const std::string converted = work + "/logo_grey.c";
    const std::string command = "cd '" + std::string(BMP2GREY_SOURCE_DIR) +
                                "/examples' && '" + BMP2GREY_TOOL_PATH + "' sample.bmp '" +
                                converted + "' > /dev/null && '" + CMAKE_COMMAND_PATH +
                                "' -DCONVERTED='" + converted +
                                "' -DNAME=logo -DPICTURE=sample.bmp -DHEADER='" + work +
                                "/logo.h' -DUNIT='" + work + "/logo.c' -P '" +
                                BMP2GREY_SOURCE_DIR + "/cmake/bmp2greyGenerate.cmake'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<uint8_t> header = read_file(work + "/logo.h");
    const std::vector<uint8_t> unit = read_file(work + "/logo.c");
    EXPECT_EQ(picture_header_text("logo", "sample.bmp", 176, 264, 66),
              std::string(header.begin(), header.end()));
    EXPECT_EQ(picture_unit_text("logo", "sample.bmp", "logo.h", "logo_grey.c"),
              std::string(unit.begin(), unit.end()));
}

} // namespace
