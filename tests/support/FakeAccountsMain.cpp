// zibbo-fake-accounts: the device accounts' services for a run by hand, on
// 127.0.0.1 and the port of the example configuration ("accounts" there).
//   zibbo-fake-accounts [PORT] [--store-credentials]   (--help: the usage)
// --store-credentials first writes the example accounts' credentials into
// the keychain folder ($ZIBBO_KEYCHAIN_DIR or the default one), where the
// app's account store finds them. Every request is printed (method and path
// only).
#include "support/FakeServiceSupport.h"
#include "support/FakeSocialAccountServices.h"

int main(int argc, char** argv) {
    zbtest::HandRunArguments args{8408};
    if (auto status = zbtest::readHandRunArguments(argc, argv, "zibbo-fake-accounts", 8408, "--store-credentials",
                                                   args))
        return *status;
    zbtest::FakeSocialAccountServices fake;
    if (args.flagSet) fake.storeCredentials();
    return zbtest::serveByHand(fake.server, args.port, "fake account services");
}
