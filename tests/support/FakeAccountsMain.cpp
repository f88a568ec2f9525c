// zibbo-fake-accounts: the device accounts' services for a run by hand, on
// 127.0.0.1 and the port of the example configuration ("accounts" there).
//   zibbo-fake-accounts [PORT] [--store-credentials]
// --store-credentials first writes the example accounts' credentials into
// the keychain folder ($ZIBBO_KEYCHAIN_DIR or the default one), where the
// app's account store finds them. Every request is printed (method and path
// only).
#include "support/FakeServiceSupport.h"
#include "support/FakeSocialAccountServices.h"

int main(int argc, char** argv) {
    const auto args = zbtest::handRunArguments(argc, argv, 8408, "--store-credentials");
    zbtest::FakeSocialAccountServices fake;
    if (args.flagSet) fake.storeCredentials();
    return zbtest::serveByHand(fake.server, args.port, "fake account services");
}
