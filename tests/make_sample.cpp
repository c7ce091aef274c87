// Writes the sample picture shipped in examples/: make_sample OUT.bmp
#include <cstdio>

#include "bmp_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("Usage: %s OUT.bmp\n", argv[0]);
        return 1;
    }
    return write_file(argv[1], build_bmp(make_sample_picture())) ? 0 : 1;
}
