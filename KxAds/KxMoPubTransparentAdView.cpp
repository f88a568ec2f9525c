/*
 * Loads one network ad into an image view and decides which touches that view takes. loadAd hands
 * a request to the client, whose answers return through the listener methods, pass through onMain
 * and end at the weakly held delegate. In see-through mode pointInside goes on to
 * pointInsideBitmapMode, which renews the alpha bitmap when needed and then looks up the pixel
 * under the point.
 */
#include "KxAds/KxMoPubTransparentAdView.h"

#include <cairo.h>

#include <cmath>

#include "platform/foundation/BindWeak.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"

KxMoPubTransparentAdView::KxMoPubTransparentAdView(std::string unitId, ui::Size size)
    : ui::View(ui::Rect(0, 0, size.width, size.height)), unitId_(std::move(unitId)), client_(kFamily, this) {
    setBackgroundColor(ui::Color::clear());
    setOpaque(false);
    content_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, size.width, size.height));
    content_->setContentMode(ui::ContentMode::ScaleToFill);
    content_->setBackgroundColor(ui::Color::clear());
}

// The client holds this view as its listener through a plain pointer, so its load is cancelled
// before the view goes.
KxMoPubTransparentAdView::~KxMoPubTransparentAdView() { client_.cancel(); }

// An identifier passed along with `on` false is dropped, so no request can carry it.
void KxMoPubTransparentAdView::setPersonalised(bool on, std::optional<std::string> advertisingId) {
    personalised_ = on;
    advertisingId_ = on ? std::move(advertisingId) : std::nullopt;
}

bool KxMoPubTransparentAdView::loadAd() {
    // The superview check keeps later loads from adding the content view again.
    if (!content_->superview()) addSubview(content_);
    services::AdLoadRequest request;
    request.unit = unitId_;
    // Fractions are cut off: bounds of 320 x 50.5 ask for "320x50".
    request.size = std::to_string(static_cast<int>(bounds().width())) + "x" +
                   std::to_string(static_cast<int>(bounds().height()));
    request.childDirected = childDirected_;
    request.personalised = personalised_;
    request.keywords = keywords_;
    request.advertisingId = advertisingId_;
    lastRequest_ = request;
    return client_.load(request);
}

// Runs fn at once on the main thread. From another thread it is queued with a weak reference, so a
// waiting report does not keep the view alive.
void KxMoPubTransparentAdView::onMain(std::function<void(KxMoPubTransparentAdView&)> fn) {
    if (foundation::isMainThread()) {
        fn(*this);
        return;
    }
    foundation::TaskRunner::main().post(foundation::bindWeak(
        weak_from_this(), [fn = std::move(fn)](ui::View& self) { fn(static_cast<KxMoPubTransparentAdView&>(self)); }));
}

void KxMoPubTransparentAdView::adNetworkDidLoad(services::AdNetworkClient&) {
    onMain([](KxMoPubTransparentAdView& self) {
        self.content_->setImage(ui::Image::withData(self.client_.creativeImage(), foundation::DeviceProfile::current().scale));
        // A negative time marks the bitmap as stale, so the next hit test in see-through mode
        // renders the new creative even within 0.5 s of the last rendering.
        self.bitmapLastCreated_ = -1;
        auto d = self.delegate();
        if (d && !self.client_.lastHtml().empty()) d->adViewDidReceiveResponseWithHtml(self, self.client_.lastHtml());
        // The delegate is looked up again because handling the HTML may have replaced or released
        // it.
        if ((d = self.delegate())) d->adViewDidLoadAd(self);
    });
}

void KxMoPubTransparentAdView::adNetworkDidFail(services::AdNetworkClient&, const foundation::Error&) {
    onMain([](KxMoPubTransparentAdView& self) {
        if (auto d = self.delegate()) d->adViewDidFailToLoadAd(self);
    });
}

void KxMoPubTransparentAdView::adNetworkEvent(services::AdNetworkClient&, services::AdNetworkEvent event) {
    onMain([event](KxMoPubTransparentAdView& self) {
        auto d = self.delegate();
        if (!d) return;
        switch (event) {
            case services::AdNetworkEvent::Present:
                d->willPresentModalViewForAd(self);
                break;
            case services::AdNetworkEvent::Dismiss:
                d->didDismissModalViewForAd(self);
                break;
            case services::AdNetworkEvent::Close:
                d->adViewShouldClose(self);
                break;
            default:
                break;
        }
    });
}

bool KxMoPubTransparentAdView::pointInside(ui::Point p, const ui::Event* event) const {
    if (!isReallyTransparentAd_) return ui::View::pointInside(p, event);
    return pointInsideBitmapMode(p, event);
}

bool KxMoPubTransparentAdView::pointInsideBitmapMode(ui::Point p, const ui::Event* event) const {
    // The plain bounds test comes first, so touches elsewhere cost no rendering.
    if (!ui::View::pointInside(p, event)) return false;
    const double now = foundation::RunLoop::main().now();
    // A bitmap made at 10.0 s still serves at 10.4 s and is renewed at 10.5 s. An empty one, as
    // after a failed rendering, is tried again on each test.
    if (bitmap_.empty() || bitmapLastCreated_ < 0 || now - bitmapLastCreated_ >= kBitmapLife) refreshBitmap();
    return !isPointTransparent(p);
}

void KxMoPubTransparentAdView::refreshBitmap() const {
    ++refreshes_;
    bitmapLastCreated_ = foundation::RunLoop::main().now();
    // Emptied before rendering, so every early return below leaves no bitmap and the view takes
    // the touch.
    bitmap_.clear();
    bitmapWidth_ = bitmapHeight_ = 0;
    // At scale 1.0 one pixel stands for one point, which lets isPointTransparent use view
    // coordinates as indexes.
    auto image = ui::Renderer::snapshot(const_cast<KxMoPubTransparentAdView&>(*this), 1.0, false);
    if (!image || !image->surface()) return;
    cairo_surface_t* s = image->surface();
    // Cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(s);
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) return;
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    if (!data || w <= 0 || h <= 0) return;
    bitmap_.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        // Surface rows may be padded, so they are found by stride, while bitmap_ is packed at w
        // bytes a row.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
        // ARGB32 keeps alpha in the top byte of each 32-bit pixel: 0x80400000 gives 0x80.
        for (int x = 0; x < w; ++x) bitmap_[static_cast<size_t>(y) * w + x] = static_cast<std::uint8_t>(row[x] >> 24);
    }
    bitmapWidth_ = w;
    bitmapHeight_ = h;
}

// Only alpha 0 counts as transparent; the faintest visible pixel takes the touch. In a bitmap 320
// wide, point (10.7, 3.2) reads index 3 * 320 + 10 = 970. Non-finite values are turned away first,
// since they cannot be cast to an index.
bool KxMoPubTransparentAdView::isPointTransparent(ui::Point p) const {
    if (bitmap_.empty() || !std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    // Rows are as wide as the bitmap (the bounds), whatever the frame is.
    const double fx = std::trunc(p.x), fy = std::trunc(p.y);
    if (fx < 0 || fy < 0 || fx >= bitmapWidth_ || fy >= bitmapHeight_) return false;
    return bitmap_[static_cast<size_t>(fy) * bitmapWidth_ + static_cast<size_t>(fx)] == 0;
}
