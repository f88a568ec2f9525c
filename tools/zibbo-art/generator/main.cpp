// zibbo-art: draws Zibbo's frames and screen images and synthesises its
// sounds.
//
//   zibbo-art generate OUTDIR [--threads N] [--only frames|sounds|images|movie]
//   zibbo-art contact-sheets OUTDIR
//   zibbo-art frame FOLDER INDEX OUT.png      one frame of an animation, full size
//   zibbo-art wav NAME OUT.wav                one sound as WAVE ("voice_sample" too)
//   zibbo-art movie OUT.mp4 [--field R,G,B] [--seconds S]
//                                             the promo movie's kind of clip, on
//                                             a field of another colour

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "tools/zibbo-art/ZibboAnimations.h"
#include "tools/zibbo-art/ZibboPromoMovie.h"
#include "tools/zibbo-art/ZibboRender.h"
#include "tools/zibbo-art/ZibboResources.h"
#include "tools/zibbo-art/ZibboSounds.h"

namespace {

// Prints to stderr and returns 2, so main can end with `return usage()`. A malformed command line
// thus exits with 2, while a failure during the work exits with 1.
int usage() {
    std::cerr << "usage: zibbo-art generate OUTDIR [--threads N] [--only frames|sounds|images|movie]\n"
                 "       zibbo-art contact-sheets OUTDIR\n"
                 "       zibbo-art frame FOLDER INDEX OUT.png\n"
                 "       zibbo-art wav NAME OUT.wav\n"
                 "       zibbo-art movie OUT.mp4 [--field R,G,B] [--seconds S]\n";
    return 2;
}

}  // namespace

// Picks the command from argv[1] and runs one branch, which returns by itself. Whatever matches no
// branch falls through to the usage text at the end.
int main(int argc, char** argv) {
    using namespace zibboart;
    // Every command takes at least one argument after its name, so past this check argv[1] and
    // argv[2] can be read without further tests.
    if (argc < 3) return usage();
    av_log_set_level(AV_LOG_ERROR);
    std::string cmd = argv[1];
    try {
        if (cmd == "generate") {
            GenerateOptions opt;
            for (int i = 3; i < argc; ++i) {
                std::string a = argv[i];
                // The `i + 1 < argc` test keeps `++i` inside argv. An option given last without
                // its value fails it and ends in the usage text.
                if (a == "--threads" && i + 1 < argc) {
                    opt.threads = std::atoi(argv[++i]);
                } else if (a == "--only" && i + 1 < argc) {
                    std::string what = argv[++i];
                    // All four switches are assigned each time, so a repeated --only replaces the
                    // earlier choice: "sounds" leaves sounds true and the other three false.
                    opt.frames = what == "frames";
                    opt.sounds = what == "sounds";
                    opt.images = what == "images";
                    opt.movie = what == "movie";
                } else {
                    return usage();
                }
            }
            // std::endl flushes after each message, so progress shows at once even when the output
            // goes to a pipe.
            opt.log = [](const std::string& s) { std::cout << "zibbo-art: " << s << std::endl; };
            GenerateReport r = generateResources(argv[2], opt);
            std::cout << "zibbo-art: " << r.files.size() << " files, " << r.framesTotal << " frames per family ("
                      << r.framesDrawn << " drawn) in " << r.seconds << " s" << std::endl;
            return 0;
        }
        if (cmd == "contact-sheets") {
            for (const auto& p : writeContactSheets(argv[2])) std::cout << p.string() << "\n";
            return 0;
        }
        if (cmd == "frame" && argc == 5) {
            const AnimationSpec* a = findAnimation(argv[2]);
            int index = std::atoi(argv[3]);
            // The null test must come first, since the last test reads a->frames. Negative indexes
            // are refused before the cast to size_t below; with 24 frames, 0 to 23 pass.
            if (!a || index < 0 || index >= static_cast<int>(a->frames.size())) {
                std::cerr << "zibbo-art: no such frame\n";
                return 1;
            }
            SceneRenderer r;
            writeFile(argv[4], encodePng(r.render(a->frames[static_cast<size_t>(index)])));
            return 0;
        }
        if (cmd == "movie") {
            PromoMovieSpec spec;
            for (int i = 3; i < argc; ++i) {
                std::string a = argv[i];
                if (a == "--field" && i + 1 < argc) {
                    // sscanf returns how many numbers it stored, so "10,20" gives 2 and is
                    // rejected before the movie is written.
                    if (std::sscanf(argv[++i], "%d,%d,%d", &spec.fieldRgb[0], &spec.fieldRgb[1], &spec.fieldRgb[2]) != 3)
                        return usage();
                } else if (a == "--seconds" && i + 1 < argc) {
                    spec.seconds = std::atof(argv[++i]);
                } else {
                    return usage();
                }
            }
            writePromoMovie(argv[2], spec);
            return 0;
        }
        if (cmd == "wav" && argc == 4) {
            std::string name = argv[2];
            // The voice sample has its own function, so its name is caught here. An unknown name
            // makes synthesizeSound throw, which the handler below turns into exit status 1.
            Sound s = name == "voice_sample" ? voiceSample() : synthesizeSound(name);
            writeFile(argv[3], wavBytes(s));
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "zibbo-art: " << e.what() << "\n";
        return 1;
    }
    // Reached by an unknown command, and by frame or wav with the wrong number of arguments.
    return usage();
}
