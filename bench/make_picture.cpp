// Writes a benchmark picture whose pixels cover every level and sit near the thresholds.
//   make_picture OUT.bmp WIDTH HEIGHT
#include <cstdio>
#include <cstdlib>

#include "bmp_builder.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::printf("Usage: %s OUT.bmp WIDTH HEIGHT\n", argv[0]);
        return 1;
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    if (width <= 0 || height <= 0) {
        return 1;
    }
    return write_file(argv[1], build_bmp(make_threshold_picture(width, height, 20261222))) ? 0 : 1;
}
