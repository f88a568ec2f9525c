/*
 * Checks how a text is looked up for the user's preferred languages, with the English key as the
 * last resort. The first test writes its own small tables into a temporary resource folder, and
 * the second looks up a news text in German. Both go through useLanguages, which changes state
 * shared by the whole process.
 */
#include <gtest/gtest.h>

#include <utility>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/LocalizedStrings.h"
#include "support/TestSupport.h"

using foundation::LocalizedStrings;

namespace {

// Changes only the languages in a copy of the current profile, then selects it. The reload comes
// last so that lookups follow the new list; the selection stays in force until the next call.
void useLanguages(std::vector<std::string> languages) {
    auto profile = foundation::DeviceProfile::current();
    profile.preferredLanguages = std::move(languages);
    foundation::DeviceProfile::select(profile);
    LocalizedStrings::reload();
}

TEST(LocalizedStringsTest, TheUsersLanguagesInOrderThenTheEnglishKey) {
    zbtest::TempDir resources;
    zbtest::writeFile(resources.path() / "strings/de.json", R"({"OK": "Gut", "Close": "Schließen"})");
    zbtest::writeFile(resources.path() / "strings/pt.json", R"({"OK": "Está bem", "Bad": 3})");
    zbtest::writeFile(resources.path() / "strings/fr.json", "not json");
    foundation::AppHome::setResources(resources.path());
    struct Case {
        std::vector<std::string> languages;
        std::string key;
        std::string text;
    };
    const Case cases[] = {
        {{"de"}, "OK", "Gut"},
        {{"de-AT"}, "Close", "Schließen"},          // the base language's table
        {{"pt-BR", "de"}, "Close", "Schließen"},    // not in the first table: the next language
        {{"pt"}, "Bad", "Bad"},                     // not a text
        {{"fr"}, "OK", "OK"},                       // a damaged table counts as empty
        {{"en", "de"}, "OK", "OK"},                 // English first: the key itself
        {{"es"}, "Unknown text", "Unknown text"},
        {{"../de"}, "OK", "OK"},                    // no path in a language name
        {{}, "OK", "OK"},
    };
    // Each row selects its languages afresh, so no row depends on the one before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.languages) + " " + c.key);
        useLanguages(c.languages);
        EXPECT_EQ(foundation::localizedString(c.key), c.text);
    }
}

TEST(LocalizedStringsTest, TheShippedGermanTableHasTheNewsTexts) {
    useLanguages({"de"});
    // A missing entry would give back the English key, so this passes only if a German text was
    // found.
    EXPECT_EQ(foundation::localizedString("No internet connection"), "Keine Internetverbindung");
}

}  // namespace
