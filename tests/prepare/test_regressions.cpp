// Every input the preparing fuzzer has found, kept in fuzz/regressions/prepare/, replayed
// through the decoding front with the program's own limits: each must end with a status
// (refused or prepared), within what its bytes may ask for, never with a crash.
#include <gtest/gtest.h>

#include <filesystem>

#include "bmp_builder.h"
#include "decoders.h"
#include "platform.h"

using namespace bmp2grey;

namespace {

TEST(FuzzRegressions, EveryKeptInputEndsWithAReason) {
    const std::filesystem::path kept =
        std::filesystem::path(BMP2GREY_SOURCE_DIR) / "fuzz" / "regressions" / "prepare";
    size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kept)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::vector<uint8_t> bytes = read_file(entry.path().string());
        FileHandle in(std::tmpfile());
        std::fwrite(bytes.data(), 1, bytes.size(), in.get());
        std::rewind(in.get());
        PrepareOptions options;
        options.width = 37;
        options.height = 23;
        PreparedPanel panel;
        const Status status = prepare_picture_file(in.get(), options, &panel);
        if (ok(status)) {
            EXPECT_EQ(panel.levels.size(), 37u * 23u);
        } else {
            EXPECT_FALSE(status_text(status).empty());
        }
        ++replayed;
    }
    EXPECT_GT(replayed, 0u) << "no kept input in " << kept;
}

} // namespace
