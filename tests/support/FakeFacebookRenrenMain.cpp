// zibbo-fake-facebook-renren: Facebook's Graph and Renren's fake services
// for a run by hand, on 127.0.0.1 and a port (default 8410, the example
// configuration's "facebook"; point "renren" at the same port to use both).
//   zibbo-fake-facebook-renren [PORT] [--approve]   (--help: the usage)
// --approve answers both login pages with their redirect at once. Every
// request is printed (method and path only).
#include "support/FakeFacebookRenrenServices.h"
#include "support/FakeServiceSupport.h"

int main(int argc, char** argv) {
    zbtest::HandRunArguments args{8410};
    if (auto status = zbtest::readHandRunArguments(argc, argv, "zibbo-fake-facebook-renren", 8410, "--approve",
                                                   args))
        return *status;
    zbtest::FakeFacebookRenrenServices fake;
    fake.autoApprove = args.flagSet;
    return zbtest::serveByHand(fake.server, args.port, "fake Facebook and Renren services",
                               fake.autoApprove ? " (auto-approve)" : "");
}
