// zibbo-fake-youtube: the video host's fake services for a run by hand, on
// 127.0.0.1 and the port of the example configuration ("youtube" there).
//   zibbo-fake-youtube [PORT] [--approve]   (--help: the usage)
// --approve answers the sign-in page with the redirect at once (a headless
// run cannot press Allow). Every request is printed (method and path only).
#include "support/FakeServiceSupport.h"
#include "support/FakeYouTubeServices.h"

int main(int argc, char** argv) {
    zbtest::HandRunArguments args{8406};
    if (auto status = zbtest::readHandRunArguments(argc, argv, "zibbo-fake-youtube", 8406, "--approve",
                                                   args))
        return *status;
    zbtest::FakeYouTubeServices fake;
    fake.autoApprove = args.flagSet;
    return zbtest::serveByHand(fake.server, args.port, "fake YouTube services",
                               fake.autoApprove ? " (auto-approve)" : "");
}
