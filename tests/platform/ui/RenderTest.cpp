// Images (load, scale, crop, mask, tint, caps), text measures and the
// renderer's pixels.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PixelBuffers.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "platform/ui/PngWriter.h"
#include "UiTestSupport.h"

using namespace ui;

namespace {

// Builds bitmaps and small view trees in memory, then reads single pixels back to check image
// decoding, PNG writing, scaling, masking, text measuring and view rendering. Source pictures come
// from solidPng, jpegOf or drawImage, and those that a lookup by name must find are first written
// into the fixture's fresh resource folder. Colours go through expectColor, whose tolerance
// absorbs rounding and lossy coding; where smoothing can mix neighbours, the sample points keep
// clear of the seam or the tolerance is raised. View tests lay out their tree first and then take
// one snapshot, so pixel positions follow from the frames and the scale.
class RenderTest : public uitest::UiTest {};

// Channels are fractions from 0 to 1, so they are scaled to 0-255 and the tolerance counts 8-bit
// steps. The checks don't stop the test, so one wrong pixel reports all of its wrong channels
// together.
void expectColor(Color c, int r, int g, int b, int a = 255, int tolerance = 2) {
    EXPECT_NEAR(c.r * 255, r, tolerance);
    EXPECT_NEAR(c.g * 255, g, tolerance);
    EXPECT_NEAR(c.b * 255, b, tolerance);
    EXPECT_NEAR(c.a * 255, a, tolerance);
}

// Fills a tightly packed RGB buffer with one colour and compresses it in memory. The cast comes
// before the multiplication so that the size is computed in size_t, not in int.
std::string jpegOf(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The pitch of 0 tells TurboJPEG that rows are packed, w * 3 bytes each. A null output pointer
    // without the no-realloc flag makes the library allocate the buffer. Full chroma resolution
    // and quality 95 keep the colour close enough to compare.
    tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_444, 95, 0);
    // Copied by length, because JPEG data contains zero bytes, and before tjFree releases the
    // library's buffer.
    std::string bytes(reinterpret_cast<char*>(out), size);
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

TEST_F(RenderTest, LoadsPngAndJpegAndRejectsDamagedData) {
    // Width and height differ, so swapping them would show.
    auto png = Image::withData(uitest::solidPng(4, 3, Color::rgb255(10, 200, 30)));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->pixelWidth(), 4);
    EXPECT_EQ(png->pixelHeight(), 3);
    expectColor(png->pixelAt(2, 1), 10, 200, 30);

    // At scale 2.0 the 8 x 8 pixels measure 4 x 4 points; pixelAt still counts pixels.
    auto jpg = Image::withData(jpegOf(8, 8, 200, 40, 40), 2.0);
    ASSERT_TRUE(jpg);
    EXPECT_EQ(jpg->size(), (Size{4, 4}));
    // JPEG is lossy, so the tolerance is doubled here.
    expectColor(jpg->pixelAt(3, 3), 200, 40, 40, 255, 4);
    EXPECT_FALSE(jpg->hasAlpha());

    std::string broken = uitest::solidPng(4, 3, Color::red());
    // The first half still starts with the PNG signature, so the data looks like a PNG but ends
    // too early.
    broken.resize(broken.size() / 2);
    // decode hands back an error with a domain, where withData just gives an empty result.
    auto decoded = Image::decode(broken, 1.0);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().domain, "ui.image");
    // Forty bytes end inside the JPEG's header tables, before any picture data.
    std::string badJpeg = jpegOf(8, 8, 1, 2, 3).substr(0, 40);
    EXPECT_FALSE(Image::withData(badJpeg));
    EXPECT_FALSE(Image::withData("GIF89a"));
    EXPECT_FALSE(Image::withData(""));
}

// The written PNG reads back to the same pixels as cairo's own writer gives,
// for opaque, translucent and clear pixels, in images one pixel small or
// wider than the encoder's output buffer; an image whose every pixel is
// opaque, as a window is, is written without its alpha, one that is opaque
// but for its last pixel with it.
TEST_F(RenderTest, WrittenPngsReadBackAsCairosOwnWriterWouldHaveThem) {
    enum class Alpha { Mixed, Opaque, OpaqueButTheLastPixel };
    // The widest case has rows of 9000 x 4 = 36,000 bytes with alpha and 27,000 without.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{640, 960}, std::pair{9000, 3}})
    for (Alpha alpha : {Alpha::Mixed, Alpha::Opaque, Alpha::OpaqueButTheLastPixel}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << " alpha " << static_cast<int>(alpha));
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_surface_flush(s);
        unsigned char* data = cairo_image_surface_get_data(s);
        // A fixed seed gives the same pixels in each run. The generator relies on unsigned
        // arithmetic wrapping at 32 bits, which is well defined.
        uint32_t seed = 12345;
        // Tracked from the pixels written rather than from the case: the 1 x 1 Mixed image has the
        // single alpha 255, since (0 + 0) % 3 is 0, and is therefore expected without an alpha
        // channel.
        bool opaque = true;
        for (int y = 0; y < h; ++y) {
            // cairo stores an ARGB32 pixel as one native-endian 32-bit word, and rows are a stride
            // apart.
            auto* row = reinterpret_cast<uint32_t*>(data + y * cairo_image_surface_get_stride(s));
            for (int x = 0; x < w; ++x) {
                seed = seed * 1103515245 + 12345;
                // Every third diagonal is opaque; elsewhere the random bits make a pixel clear
                // when their top byte divides by 3, and otherwise supply any alpha from 0 to 255.
                uint32_t a = (x + y) % 3 == 0 ? 255 : (seed >> 24) % 3 == 0 ? 0 : (seed >> 16) & 0xff;
                if (alpha != Alpha::Mixed) a = 255;
                // Only the very last pixel gives the alpha away, so a scan for opacity that stops
                // early would choose the wrong colour type.
                if (alpha == Alpha::OpaqueButTheLastPixel && x == w - 1 && y == h - 1) a = 0x80;
                opaque = opaque && a == 255;
                // Premultiplied: no channel above the alpha. Runs of equal
                // pixels, as screens have, beside noise.
                uint32_t c = x % 64 < 32 ? (seed >> 8) : 0x00406080;
                // Integer division rounds down, which keeps each channel at or below the alpha.
                // With alpha 128 the flat colour 0x406080 becomes 64 * 128 / 255 = 32, then 48 and
                // 64.
                uint32_t r = ((c >> 16) & 0xff) * a / 255, g = ((c >> 8) & 0xff) * a / 255, b = (c & 0xff) * a / 255;
                row[x] = a << 24 | r << 16 | g << 8 | b;
            }
        }
        // cairo has to be told that the pixels were changed behind its back before it reads them
        // again.
        cairo_surface_mark_dirty(s);
        auto image = Image::withSurface(s, 1.0);
        ASSERT_TRUE(image);
        std::string cairos = ui::cairoPng(s);
        // The image is still used after this, so it must not depend on the test's own reference to
        // the surface.
        cairo_surface_destroy(s);
        const std::string png = image->pngData();
        // The colour type in the header: RGB (2) or RGBA (6).
        ASSERT_GT(png.size(), 25u);
        // Byte 25 follows the 8-byte signature, the chunk's length and type (4 + 4), width and
        // height (4 + 4) and the bit depth (1).
        EXPECT_EQ(static_cast<int>(png[25]), opaque ? 2 : 6);
        // Both files go through the same decoder, so a difference between the results comes from
        // the written data and not from how alpha is multiplied in on reading.
        auto ours = Image::decode(png, 1.0);
        auto theirs = Image::decode(cairos, 1.0);
        ASSERT_TRUE(ours.hasValue()) << w << "x" << h;
        ASSERT_TRUE(theirs.hasValue());
        ASSERT_EQ((*ours)->pixelWidth(), w);
        ASSERT_EQ((*ours)->pixelHeight(), h);
        cairo_surface_t* a = (*ours)->surface();
        cairo_surface_t* b = (*theirs)->surface();
        // Counts differing rows, so a bad image gives one failure instead of hundreds. Each
        // comparison covers 4 * w bytes and leaves out any padding at the row's end.
        int mismatches = 0;
        for (int y = 0; y < h; ++y)
            mismatches += std::memcmp(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a),
                                      cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b),
                                      4 * static_cast<size_t>(w)) != 0;
        EXPECT_EQ(mismatches, 0) << w << "x" << h;
    }
}

TEST_F(RenderTest, NamedImagesPreferTheScreensScale) {
    // The two files differ in colour as well as size, so a pixel tells which was chosen. Both
    // measure 10 x 10 points: 10 px at scale 1, 20 px at scale 2.
    zbtest::writeFile(resources() / "dot.png", uitest::solidPng(10, 10, Color::red()));
    zbtest::writeFile(resources() / "dot@2x.png", uitest::solidPng(20, 20, Color::blue()));
    zbtest::writeFile(resources() / "only1x.png", uitest::solidPng(6, 6, Color::green()));
    auto dot = Image::named("dot.png");  // the retina phone profile: scale 2
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->scale(), 2.0);
    EXPECT_EQ(dot->size(), (Size{10, 10}));
    expectColor(dot->pixelAt(0, 0), 0, 0, 255);
    EXPECT_EQ(Image::named("dot"), dot);  // ".png" implied, cached
    auto one = Image::named("only1x.png");
    ASSERT_TRUE(one);
    // No @2x file exists for this name, so the plain one serves on the 2x screen and keeps scale
    // 1.0.
    EXPECT_EQ(one->scale(), 1.0);
    auto explicit2x = Image::named("dot@2x.png");
    ASSERT_TRUE(explicit2x);
    EXPECT_EQ(explicit2x->scale(), 2.0);
    EXPECT_FALSE(Image::named("missing.png"));

    auto low = foundation::DeviceProfile::preset("iphone-low");
    foundation::DeviceProfile::select(low);
    // This name was already looked up on the 2x screen, so the check also shows that the cached 2x
    // image isn't handed out after the scale has changed.
    auto dotLow = Image::named("dot.png");
    ASSERT_TRUE(dotLow);
    EXPECT_EQ(dotLow->scale(), 1.0);
    expectColor(dotLow->pixelAt(0, 0), 255, 0, 0);
    auto file = Image::withContentsOfFile(resources() / "dot@2x.png");
    ASSERT_TRUE(file);
    // The scale comes from the @2x in the file name, not from the screen, which is now a 1x one.
    EXPECT_EQ(file->scale(), 2.0);
}

TEST_F(RenderTest, CropScaleMaskAndTint) {
    // Left half red, right half transparent.
    auto img = drawImage(Size{10, 4}, false, 1.0, [](GraphicsContext& ctx) {
        ctx.setFillColor(Color::red());
        ctx.fillRect(Rect(0, 0, 5, 4));
    });
    // The request runs from x 3 to 103, but the bitmap ends at 10, which leaves 7 columns. Crop
    // column 0 is source column 3, still red; crop column 5 is source column 8, in the clear half.
    auto crop = img->cropped(Rect(3, 1, 100, 2));  // clipped to the bitmap
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->pixelWidth(), 7);
    EXPECT_EQ(crop->pixelHeight(), 2);
    expectColor(crop->pixelAt(0, 0), 255, 0, 0);
    EXPECT_EQ(crop->pixelAt(5, 0).a, 0.0);
    // A rectangle wholly outside the bitmap leaves nothing and gives no image.
    EXPECT_FALSE(img->cropped(Rect(20, 20, 5, 5)));

    // Doubling moves the seam between red and clear from x = 5 to x = 10. Columns 2 and 18 are far
    // enough from it that smoothing hardly reaches them.
    auto big = img->scaledToSize(Size{20, 8}, 1.0);
    EXPECT_EQ(big->pixelWidth(), 20);
    expectColor(big->pixelAt(2, 4), 255, 0, 0);
    EXPECT_LT(big->pixelAt(18, 4).a, 0.05);

    // Mask: black (left) lets through, white (right) hides.
    auto mask = drawImage(Size{10, 4}, true, 1.0, [](GraphicsContext& ctx) {
        // Only columns 2 to 9 are painted white; columns 0 and 1 keep the black that an opaque
        // drawing starts with.
        ctx.setFillColor(Color::white());
        ctx.fillRect(Rect(2, 0, 8, 4));
    });
    auto solid = drawImage(Size{10, 4}, false, 1.0, [](GraphicsContext& ctx) {
        ctx.setFillColor(Color::blue());
        ctx.fillRect(Rect(0, 0, 10, 4));
    });
    auto shaped = solid->masked(*mask);
    expectColor(shaped->pixelAt(1, 1), 0, 0, 255, 255);
    EXPECT_EQ(shaped->pixelAt(5, 1).a, 0.0);

    // Tinting replaces the colour and keeps the alpha: red turns pure green, and the clear half
    // stays clear.
    auto tinted = img->tinted(Color::green());
    expectColor(tinted->pixelAt(1, 1), 0, 255, 0);
    EXPECT_EQ(tinted->pixelAt(8, 1).a, 0.0);
    auto clear = Image::blank(4, 4)->tinted(Color::green());
    // Passes when hasAlpha is true: tinting a fully clear image must not drop its alpha channel.
    EXPECT_FALSE(clear->hasAlpha() == false);
    EXPECT_EQ(clear->pixelAt(2, 2).a, 0.0);
}

// Large surfaces take their pixels from buffers that surfaces of their size
// gave back: a new one starts clear all the same, and two that live at once
// never share pixels.
TEST_F(RenderTest, ALargeSurfaceReusesAGivenBackBufferClear) {
    constexpr int w = 640, h = 960;
    cairo_surface_t* first = newImageSurface(w, h);
    ASSERT_EQ(cairo_surface_status(first), CAIRO_STATUS_SUCCESS);
    const int stride = cairo_image_surface_get_stride(first);
    EXPECT_EQ(stride, cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w));
    unsigned char* pixels = cairo_image_surface_get_data(first);
    // A non-zero byte everywhere, so that any part left uncleared in a reused buffer would show.
    std::memset(pixels, 0xab, static_cast<size_t>(stride) * h);
    cairo_surface_mark_dirty(first);
    // Taken while the first surface is alive, so it has to get a buffer of its own.
    cairo_surface_t* second = newImageSurface(w, h);
    EXPECT_NE(cairo_image_surface_get_data(second), pixels);
    // Dropping the last reference gives the buffer back. It has to happen before the third surface
    // is made, or there would be nothing to reuse.
    cairo_surface_destroy(first);
    cairo_surface_t* third = newImageSurface(w, h);
    // A fatal check, because finding zeros below means something only if this is the buffer that
    // was filled with 0xab.
    ASSERT_EQ(cairo_image_surface_get_data(third), pixels) << "the first one's buffer, given back";
    const unsigned char* data = cairo_image_surface_get_data(third);
    EXPECT_TRUE(std::all_of(data, data + static_cast<size_t>(stride) * h, [](unsigned char b) { return b == 0; }));
    cairo_surface_destroy(second);
    cairo_surface_destroy(third);

    // Through the images: a blank one where an opaque red one was.
    drawImage(Size{w, h}, true, 1.0, [](GraphicsContext& ctx) {
        ctx.setFillColor(Color::red());
        ctx.fillRect(Rect(0, 0, w, h));
    });
    // The red image above was not kept, so its surface was released when that statement ended and
    // its buffer may be the one used here.
    auto blank = Image::blank(w, h);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->pixelAt(w / 2, h / 2).a, 0.0);
    // Sizes cairo refuses are refused as before.
    cairo_surface_t* negative = newImageSurface(-1, h);
    // cairo reports failure through a surface in an error state instead of a null pointer, so the
    // result can be queried and destroyed like any other.
    EXPECT_NE(cairo_surface_status(negative), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(negative);
}

TEST_F(RenderTest, StretchableImagesKeepTheirCaps) {
    // 5 px wide: red cap, 3 green pixels, blue cap... with caps of 1 pt.
    auto src = drawImage(Size{5, 1}, false, 1.0, [](GraphicsContext& ctx) {
        ctx.setFillColor(Color::green());
        ctx.fillRect(Rect(0, 0, 5, 1));
        ctx.setFillColor(Color::red());
        ctx.fillRect(Rect(0, 0, 1, 1));
        ctx.setFillColor(Color::blue());
        ctx.fillRect(Rect(4, 0, 1, 1));
    });
    // The second and fourth insets are the left and right caps. In 50 points the caps stay 1 point
    // wide each, and the 3 green pixels fill the 48 between them.
    auto stretch = src->resizableImage(EdgeInsets{0, 1, 0, 1}, ResizingMode::Stretch);
    auto out = drawImage(Size{50, 1}, false, 1.0, [&](GraphicsContext& ctx) { stretch->drawInRect(ctx, Rect(0, 0, 50, 1)); });
    // The wide tolerance allows for filtering that mixes a cap with the green beside it.
    expectColor(out->pixelAt(0, 0), 255, 0, 0, 255, 30);
    expectColor(out->pixelAt(25, 0), 0, 255, 0, 255, 30);
    expectColor(out->pixelAt(49, 0), 0, 0, 255, 255, 30);
    // The older call names just the left cap; the middle is one pixel wide and the right cap gets
    // the rest: 5 - 2 - 1 = 2. A top cap of 0 leaves the height without caps.
    auto legacy = src->stretchableImage(2, 0);
    EXPECT_EQ(legacy->capInsets(), (EdgeInsets{0, 2, 0, 2}));
}

TEST_F(RenderTest, TextMeasuresGrowWithTheFontAndWrap) {
    Font f = Font::systemFont(20);
    Size one = text::sizeWithFont("Hello world", f);
    EXPECT_GT(one.width, 50);
    EXPECT_LT(one.width, 200);
    // A width equal to its own ceiling is a whole number, so measured widths are rounded up to
    // full points.
    EXPECT_EQ(one.width, std::ceil(one.width));
    Size bigger = text::sizeWithFont("Hello world", Font::systemFont(40));
    // Twice the font size should nearly double the width; the factor 1.8 leaves room for hinting
    // and rounding.
    EXPECT_GT(bigger.width, one.width * 1.8);
    // Ten points less than the line needs forces a break at the space, and the huge height sets no
    // limit. The height check allows one point for rounding across two lines.
    Size wrapped = text::sizeWithFont("Hello world", f, Size{one.width - 10, 1e9}, LineBreakMode::WordWrap);
    EXPECT_GE(wrapped.height, one.height * 2 - 1);
    EXPECT_LE(wrapped.width, one.width - 10);
    // Empty text measures zero in both directions, not one line high.
    EXPECT_EQ(text::sizeWithFont("", f), (Size{0, 0}));
    EXPECT_GT(text::sizeWithFont("Bold", Font::boldSystemFont(20)).width, text::sizeWithFont("Bold", f).width);
    // The requested family is replaced by one of the DejaVu families, while the weight is still
    // read from the name.
    EXPECT_EQ(Font("HelveticaNeue-Bold", 10).family(), "DejaVu Sans");
    EXPECT_TRUE(Font("HelveticaNeue-Bold", 10).isBold());
    EXPECT_EQ(Font("Courier", 10).family(), "DejaVu Sans Mono");
    // Han characters are measured too.
    EXPECT_GT(text::sizeWithFont("\xe4\xbd\xa0\xe5\xa5\xbd", f).width, 0);
}

// A small screen: a label, an image and a button on a grey window.
std::shared_ptr<Window> smallScreen(const std::filesystem::path& res) {
    auto w = std::make_shared<Window>();
    w->setBackgroundColor(Color::rgb255(230, 230, 230));
    w->makeKeyAndVisible();
    // In the 2x snapshot this frame covers pixels x 40-600 and y 80-160, the range the snapshot
    // test searches for dark text. Moving the label means moving that range too.
    auto label = std::make_shared<Label>(Rect(20, 40, 280, 40));
    label->setText("Hello, Zibbo!");
    label->setFont(Font::boldSystemFont(28));
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(Color::rgb255(49, 82, 113));
    w->addSubview(label);
    // The name has no @2x, so 160 pixels mean 160 points even on the 2x screen. Centred on (160,
    // 200), the picture has its middle at pixel (320, 400).
    zbtest::writeFile(res / "square.png", uitest::solidPng(160, 160, Color::rgb255(250, 140, 0)));
    auto image = std::make_shared<ImageView>(Image::named("square.png"));
    image->setCenter(Point{160, 200});
    w->addSubview(image);
    // Covers pixels x 120-520 and y 640-740, which the snapshot test searches for the white title.
    auto button = std::make_shared<Button>(Rect(60, 320, 200, 50));
    button->setBackgroundColor(Color::rgb255(40, 120, 220));
    button->setTitle("Press me");
    button->titleLabel()->setFont(Font::boldSystemFont(20));
    w->addSubview(button);
    return w;
}

TEST_F(RenderTest, SnapshotOfASmallScreen) {
    auto w = smallScreen(resources());
    // No scale is passed, so the device's 2.0 applies and 320 x 480 points become 640 x 960
    // pixels.
    auto shot = Renderer::renderWindow(*w);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelWidth(), 640);
    EXPECT_EQ(shot->pixelHeight(), 960);
    EXPECT_EQ(shot->scale(), 2.0);
    // Pixels at known points (2 px per point).
    expectColor(shot->pixelAt(10, 10), 230, 230, 230);      // window background
    expectColor(shot->pixelAt(320, 400), 250, 140, 0);      // middle of the image
    // Two points in from the button's corner at (60, 320), clear of the title.
    expectColor(shot->pixelAt(2 * 62, 2 * 322), 40, 120, 220);  // button corner
    // The label drew dark text pixels somewhere in its row.
    int dark = 0;
    // The background's blue is 230 / 255 = 0.90 and the text's 113 / 255 = 0.44, so 0.6 parts
    // them. Counting pixels avoids depending on exact glyph shapes.
    for (int x = 40; x < 600; ++x)
        for (int y = 80; y < 160; ++y)
            if (shot->pixelAt(x, y).b < 0.6) ++dark;
    EXPECT_GT(dark, 200);
    // White title pixels on the blue button.
    int white = 0;
    // The button's red is 40 / 255 = 0.16, so a red above 0.9 can come only from the title.
    for (int x = 120; x < 520; ++x)
        for (int y = 640; y < 740; ++y)
            if (shot->pixelAt(x, y).r > 0.9) ++white;
    EXPECT_GT(white, 100);
    // Writes the picture to disk only when this variable names a folder; a failed write then fails
    // the test.
    if (const char* dir = std::getenv("ZB_UI_SNAPSHOT_DIR")) {
        EXPECT_TRUE(Renderer::writePNG(*w, std::filesystem::path(dir) / "small-screen.png").hasValue());
    }
    auto roundTrip = Image::withData(shot->pngData());
    ASSERT_TRUE(roundTrip);
    expectColor(roundTrip->pixelAt(320, 400), 250, 140, 0);
}

TEST_F(RenderTest, TransformsAlphaAndClipping) {
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    root->setBackgroundColor(Color::white());
    // The turn is about the view's centre, (50, 50), so the bar that covered x 40-60 over the full
    // height now covers y 40-60 over the full width.
    auto bar = std::make_shared<View>(Rect(40, 0, 20, 100));  // a vertical bar...
    bar->setBackgroundColor(Color::black());
    bar->setTransform(Transform::rotation(M_PI / 2));  // ...turned flat
    root->addSubview(bar);
    auto ghost = std::make_shared<View>(Rect(0, 0, 30, 30));
    ghost->setBackgroundColor(Color::red());
    // Half red over white leaves green and blue at 255 * 0.5 = 127.5, hence the expected 128.
    ghost->setAlpha(0.5);
    root->addSubview(ghost);
    auto clip = std::make_shared<View>(Rect(70, 70, 10, 10));
    clip->setClipsToBounds(true);
    // Reaches far past its parent, which shows only 70-80 in both directions. The point (90, 90)
    // lies within this view's frame but outside the clip, so it has to stay white.
    auto inside = std::make_shared<View>(Rect(0, 0, 100, 100));
    inside->setBackgroundColor(Color::blue());
    clip->addSubview(inside);
    root->addSubview(clip);
    auto shot = Renderer::snapshot(*root, 1.0);
    expectColor(shot->pixelAt(5, 50), 0, 0, 0);     // the flat bar reaches the left edge
    expectColor(shot->pixelAt(50, 5), 255, 255, 255);  // but not the top
    expectColor(shot->pixelAt(10, 10), 255, 128, 128, 255, 3);
    expectColor(shot->pixelAt(75, 75), 0, 0, 255);
    expectColor(shot->pixelAt(90, 90), 255, 255, 255);
    // Passing true as the third argument asks for a snapshot without an alpha channel.
    EXPECT_FALSE(Renderer::snapshot(*root, 1.0, true)->hasAlpha());
}

// A clipping view with a corner radius (an app icon's rounded square) cuts
// its corners off what it holds, and only its corners.
TEST_F(RenderTest, ACornerRadiusRoundsTheClippedCorners) {
    auto root = std::make_shared<View>(Rect(0, 0, 60, 60));
    root->setBackgroundColor(Color::white());
    auto icon = std::make_shared<View>(Rect(10, 10, 40, 40));
    icon->setClipsToBounds(true);
    icon->setCornerRadius(10);
    // In root coordinates this covers 0-60, the whole root, so any blue outside the rounded square
    // is a failure to clip.
    auto inside = std::make_shared<View>(Rect(-10, -10, 60, 60));
    inside->setBackgroundColor(Color::blue());
    icon->addSubview(inside);
    root->addSubview(icon);
    auto shot = Renderer::snapshot(*root, 1.0);
    // Pixel (11, 11) has its centre at 11.5, which is 8.5 from the corner circle's centre (20, 20)
    // in each direction. That is a distance of 12.0, beyond the radius of 10.
    for (auto [x, y] : {std::pair{11, 11}, std::pair{48, 11}, std::pair{11, 48}, std::pair{48, 48}})
        expectColor(shot->pixelAt(x, y), 255, 255, 255);
    // Pixel (15, 15) is 4.5 away in each direction, a distance of 6.4, so it lies inside the arc.
    // The points at the middle of the edges show that the straight sides are not cut.
    for (auto [x, y] : {std::pair{30, 30}, std::pair{11, 30}, std::pair{30, 11}, std::pair{15, 15}, std::pair{44, 44}})
        expectColor(shot->pixelAt(x, y), 0, 0, 255);
    expectColor(shot->pixelAt(5, 30), 255, 255, 255);  // nothing outside the bounds
}

// A switch's track is a pill: its ends are half circles, so the corners of
// its bounds show what lies under it.
TEST_F(RenderTest, ASwitchTrackHasRoundEnds) {
    auto root = std::make_shared<View>(Rect(0, 0, 60, 40));
    root->setBackgroundColor(Color::blue());
    // The rectangle carries no size, yet the points sampled below lie up to 49 points from its
    // origin, so the switch has to set its own.
    auto toggle = std::make_shared<Switch>(Rect(4, 4, 0, 0));
    toggle->setOnTintColor(Color::rgb(1, 0, 0));
    toggle->setOn(true);
    root->addSubview(toggle);
    auto shot = Renderer::snapshot(*root, 1.0);
    for (auto [x, y] : {std::pair{5, 5}, std::pair{5, 33}, std::pair{53, 5}, std::pair{53, 33}})
        expectColor(shot->pixelAt(x, y), 0, 0, 255);
    // The left end at mid-height and the top and bottom edges at x = 19 must be filled, so the
    // track is rounded at its corners but not shrunk.
    for (auto [x, y] : {std::pair{8, 19}, std::pair{19, 6}, std::pair{19, 32}})
        expectColor(shot->pixelAt(x, y), 255, 0, 0);
}

TEST_F(RenderTest, RendererShowsAnimationsInBetween) {
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto box = std::make_shared<View>(Rect(0, 0, 10, 10));
    box->setBackgroundColor(Color::black());
    root->addSubview(box);
    // The centre moves from x = 5 to x = 95 at an even pace, so after half of the second it is at
    // 50.
    View::animate(1.0, 0, AnimationOptions{AnimationCurve::Linear, false}, [&] { box->setCenter(Point{95, 5}); });
    foundation::RunLoop::main().runFor(0.5);
    auto shot = Renderer::snapshot(*root, 1.0);
    // The box now covers x 45-55 and has left its starting place. The root has no background, so
    // alpha alone tells box from nothing.
    EXPECT_GT(shot->pixelAt(50, 5).a, 0.9);
    EXPECT_LT(shot->pixelAt(5, 5).a, 0.1);
}

}  // namespace
