/*
 * Checks that flows write their properties into a JSON object and read them back, and that sharing
 * classes can be asked about by name. The saving tests make a round trip: they set values on one
 * flow, save it, compare the keys, then restore into a second flow of the same class and compare
 * its getters. The last test needs no flow object, since it passes class names only.
 */
#include <gtest/gtest.h>

#include "Classes/sharing/device/KxMailTextSharingFlow.h"
#include "Classes/sharing/device/KxMailVideoSharingFlow.h"
#include "Classes/sharing/flows/KxAbstractImageSharingFlow.h"
#include "Classes/sharing/flows/KxSharingClasses.h"

namespace {

// Every level saves under the flow's own class name; a property without a
// value removes its key; restoring reads the same keys.
TEST(SavedData, KeysAreClassNamePointProperty) {
    auto mail = std::make_shared<KxMailVideoSharingFlow>();
    mail->setId(std::string("MAIL"));
    mail->setMessage(std::string("Hello"));
    mail->setMailSubject(std::string("My cat"));
    mail->setVideoTitle(std::string("Video"));
    mail->setShareFile(std::string("/c/kxarc/AR_Video.mp4"));
    // Starts with a stale message and a key of another class, so the comparison below shows that
    // saving overwrites its own key and merges into the object instead of replacing it.
    nlohmann::json saved = {{"KxMailVideoSharingFlow.message", "old"}, {"OtherFlow.id", "kept"}};
    mail->saveDataToDictionary(saved);
    // The whole object is compared, so an unexpected extra key fails as well as a missing one. A
    // property newly added to the saved set has to be listed here too.
    EXPECT_EQ(saved, (nlohmann::json{{"KxMailVideoSharingFlow.id", "MAIL"},
                                     {"KxMailVideoSharingFlow.message", "Hello"},
                                     {"KxMailVideoSharingFlow.shareFile", "/c/kxarc/AR_Video.mp4"},
                                     {"KxMailVideoSharingFlow.videoTitle", "Video"},
                                     {"KxMailVideoSharingFlow.mailSubject", "My cat"},
                                     {"OtherFlow.id", "kept"}}));

    auto restored = std::make_shared<KxMailVideoSharingFlow>();
    restored->restoreDataFromDictionary(saved);
    EXPECT_EQ(restored->id(), "MAIL");
    EXPECT_EQ(restored->message(), "Hello");
    EXPECT_EQ(restored->mailSubject(), "My cat");
    EXPECT_EQ(restored->videoTitle(), "Video");
    EXPECT_EQ(restored->shareFile(), "/c/kxarc/AR_Video.mp4");

    // The first save left this key in the object. Merely skipping an empty property on the second
    // save would keep "Hello" there, and a later restore would bring the removed text back.
    mail->setMessage(std::nullopt);
    mail->saveDataToDictionary(saved);
    EXPECT_FALSE(saved.contains("KxMailVideoSharingFlow.message")) << "no value, no key";
}

TEST(SavedData, ALinkIsSavedAsTextAndRestoredOnlyAsAUrl) {
    auto flow = std::make_shared<KxMailTextSharingFlow>();
    flow->setShareLink(std::string("http://y.t/watch?v=1"));
    nlohmann::json saved = nlohmann::json::object();
    flow->saveDataToDictionary(saved);
    EXPECT_EQ(saved["KxMailTextSharingFlow.shareLink"], "http://y.t/watch?v=1");
    auto restored = std::make_shared<KxMailTextSharingFlow>();
    restored->restoreDataFromDictionary(saved);
    EXPECT_EQ(restored->shareLink(), "http://y.t/watch?v=1");
    auto kept = std::make_shared<KxMailTextSharingFlow>();
    kept->setShareLink(std::string("http://a.b/"));
    // Both keys are present but unusable: a string that does not pass as a URL, and a number where
    // a string is expected. The link set earlier must survive, and the id stays unset instead of
    // turning into "5".
    kept->restoreDataFromDictionary({{"KxMailTextSharingFlow.shareLink", "not a url"}, {"KxMailTextSharingFlow.id", 5}});
    EXPECT_EQ(kept->shareLink(), "http://a.b/");
    EXPECT_EQ(kept->id(), std::nullopt) << "a value of the wrong type is not taken";
}

// A class counts as derived from itself, but equal names are not enough: NoSuchFlow against
// NoSuchFlow gives false because the class must be known first.
TEST(SharingClasses, ThatClassOrDerived) {
    struct Case {
        const char* name;
        const char* base;
        bool expected;
    } cases[] = {
        {"KxMailVideoSharingFlow", "KxMailVideoSharingFlow", true},
        {"KxMailVideoSharingFlow", "KxAbstractVideoSharingFlow", true},
        {"KxMailVideoSharingFlow", "KxAbstractSharingFlow", true},
        {"KxMailVideoSharingFlow", "KxAbstractTextSharingFlow", false},
        {"KxTestSharingFlow", "KxAbstractImageSharingFlow", true},
        {"NoSuchFlow", "NoSuchFlow", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KxSharingClasses::isClassOrDerived(c.name, c.base), c.expected) << c.name << " / " << c.base;
    EXPECT_TRUE(KxSharingClasses::exists("KxPhotosVideoSharingFlow"));
    EXPECT_FALSE(KxSharingClasses::exists("NSObject"));
}

}  // namespace
