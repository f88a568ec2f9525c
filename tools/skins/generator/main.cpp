// zibbo-skins OUTDIR: draws the popup, button and progress-bar skins into
// OUTDIR (created when missing).
#include <iostream>
#include <string>

#include "tools/skins/Skins.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: zibbo-skins OUTDIR\n";
        return 2;
    }
    if (auto written = zibboskins::writeSkins(argv[1]); written.isError()) {
        std::cerr << "zibbo-skins: " << written.error().message << "\n";
        return 1;
    }
    return 0;
}
