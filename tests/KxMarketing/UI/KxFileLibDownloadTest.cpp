/*
 * Downloads from a local HTTP server to check the file and image helpers with a good answer, a 404
 * and no address at all. The fixture registers both routes before it starts the server, and the
 * tests then ask it for full addresses. Failures show up as an error result from the file helper
 * and as an empty image from the other.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include "KxMarketing/UI/KxFileLibImages.h"
#include "KxMarketing/Utils/KxFileLib.h"
#include "support/LoopbackServer.h"
#include "platform/foundation/AppHome.h"
#include "platform/ui/Image.h"
#include "platform/ui/PngWriter.h"
#include "support/TestSupport.h"

namespace {

// Each call encodes the same blank 3 x 2 surface, so the bytes served and the bytes expected later
// are equal. The PNG is held in its own string, which outlives the destroyed surface.
std::string tinyPng() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2);
    std::string bytes = ui::cairoPng(s);
    cairo_surface_destroy(s);
    return bytes;
}

class KxFileLibDownload : public testing::Test {
protected:
    void SetUp() override {
        server.server.Get("/icon.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(tinyPng(), "image/png");
        });
        server.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        server.start();
    }
    zbtest::LoopbackServer server;
};

}  // namespace

TEST_F(KxFileLibDownload, SavesTheBodyAndKeepsTheOldFileOnFailure) {
    auto target = (foundation::AppHome::documents() / "icon.png").string();
    auto saved = KxFileLib::saveFileFromURL(server.url("/icon.png"), target);
    ASSERT_FALSE(saved.isError()) << saved.error().message;
    EXPECT_EQ(zbtest::readFile(target), tinyPng());

    // The marker text replaces the good download, so a failed call that emptied or overwrote the
    // target would show in the last read.
    zbtest::writeFile(target, "kept");
    auto missing = KxFileLib::saveFileFromURL(server.url("/missing"), target);
    ASSERT_TRUE(missing.isError());
    EXPECT_EQ(missing.error().message, "HTTP status code 404.");
    EXPECT_TRUE(KxFileLib::saveFileFromURL(std::nullopt, target).isError());
    EXPECT_EQ(zbtest::readFile(target), "kept");
}

TEST_F(KxFileLibDownload, ImageFromUrlDecodesOrAnswersNone) {
    auto image = KxFileLibImages::getUIImageFromURL(server.url("/icon.png"));
    ASSERT_TRUE(image);
    // The width of 3 comes from the decoded PNG, which proves that the body was really read as an
    // image.
    EXPECT_EQ(image->size().width, 3);
    EXPECT_FALSE(KxFileLibImages::getUIImageFromURL(server.url("/missing")));
    EXPECT_FALSE(KxFileLibImages::getUIImageFromURL(std::nullopt));
}
