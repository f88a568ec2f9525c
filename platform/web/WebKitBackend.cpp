// The WebKitGTK page view: a WebKit view in a GTK window kept off the screen
// (PictureWindow), its snapshots drawn by our renderer (a new one whenever
// WebKit draws into the window: late images, script-built content,
// animation, video, scrolling),
// taps turned into clicks in the page, scrolling done by the page, every
// navigation decided by the view's delegate, a page WebKit refuses to load
// (it puts an empty page in its place) a failure. Nothing a page offers is
// ever saved: an answer the view would not show (an attachment, a type
// WebKit cannot show) is refused, so its load fails, and a download WebKit
// begins anyway is cancelled before it has a file. A page the owner loads from a
// file reads the files of its own folder, and only those: a content rule
// blocks every other file URL. What WebKit keeps of the pages it showed
// (storage, cache) lives under the app home's Library. GTK and WebKit run
// on GLib's default context, served by GLibPump from our run loop. Main
// thread only.

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/PixelBuffers.h"
#include "platform/web/Backends.h"
#include "platform/web/GLibPump.h"
#include "platform/web/PictureWindow.h"

namespace web {

namespace {

enum class GtkState { Unknown, Ready, Unavailable };
GtkState gtkState = GtkState::Unknown;

// A download is refused at once, before WebKit picks a file for it (and,
// should it get that far, instead of picking one).
gboolean refuseDestination(WebKitDownload* download, gchar*, gpointer) {
    webkit_download_cancel(download);
    return TRUE;
}

void refuseDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
    foundation::Log::write("web: a page's download was refused");
    g_signal_connect(download, "decide-destination", G_CALLBACK(&refuseDestination), nullptr);
    webkit_download_cancel(download);
}

// Whether the view shows the answer itself: a type WebKit can show, not
// offered as a file to keep (any disposition but "inline").
bool showsResponse(WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return false;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    if (!disposition) return true;
    std::string_view type(disposition);
    type = type.substr(0, type.find(';'));
    const auto first = type.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    type = type.substr(first, type.find_last_not_of(" \t") - first + 1);
    return type.size() == 6 && g_ascii_strncasecmp(type.data(), "inline", 6) == 0;
}

bool startGtk() {
    if (gtkState != GtkState::Unknown) return gtkState == GtkState::Ready;
    gtkState = GtkState::Unavailable;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) return false;
    if (!foundation::isMainThread()) return false;
    // The app's numbers (the summary, the page scripts, the configuration)
    // are written and read in the C locale, whatever the user's is.
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) {
        foundation::Log::write("web: the display does not answer; no WebKit");
        return false;
    }
    gtkState = GtkState::Ready;
    // Overlay scroll bars animate for ever in an off-screen window, and each
    // of their frames would be a new picture of the page: plain ones stay.
    g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
    GLibPump::shared().kick();
    return true;
}

// The web context of the app home: what WebKit keeps (local storage, the
// HSTS list, media keys, the HTTP cache and the rest of its website data)
// lives under the home's Library, never in the user's folders, so that
// every home keeps its own. One context serves the views of one home; a
// view made after the home has changed gets a context of the new home (the
// views made before keep theirs).
WebKitWebContext* homeWebContext = nullptr;
std::filesystem::path homeWebContextHome;

WebKitWebContext* homeContext() {
    const std::filesystem::path home = foundation::AppHome::home();
    if (homeWebContext && home == homeWebContextHome) return homeWebContext;
    const std::string data = (home / "Library" / "WebKit").string();
    const std::string cache = (foundation::AppHome::caches() / "WebKit").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // No web view of the app saves what a page offers.
    g_signal_connect(made, "download-started", G_CALLBACK(&refuseDownload), nullptr);
    if (homeWebContext) g_object_unref(homeWebContext);
    homeWebContext = made;
    homeWebContextHome = home;
    return homeWebContext;
}

NavigationType navigationType(WebKitNavigationType t) {
    switch (t) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationType::FormResubmitted;
    default: return NavigationType::Other;
    }
}

foundation::Error loadError(const GError* e) {
    std::string message = e && e->message ? e->message : "The page could not be loaded.";
    if (e && e->domain == WEBKIT_POLICY_ERROR) return {kWebErrorDomain, e->code, message};
    if (e && e->domain == WEBKIT_NETWORK_ERROR) {
        switch (e->code) {
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return {kWebErrorDomain, kWebErrorCannotShowURL, message};
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return {kWebErrorDomain, kWebErrorFileNotFound, message};
        default: return {net::kURLErrorDomain, net::kURLErrorCannotConnectToHost, message};
        }
    }
    if (e && e->domain == G_RESOLVER_ERROR) return {net::kURLErrorDomain, net::kURLErrorCannotFindHost, message};
    if (e && e->domain == G_IO_ERROR && e->code == G_IO_ERROR_TIMED_OUT)
        return {net::kURLErrorDomain, net::kURLErrorTimedOut, message};
    return {net::kURLErrorDomain, net::kURLErrorCannotConnectToHost, message};
}

// A content rule list that blocks every file URL outside `folder` (an
// absolute, normal path): the folder's own URL prefix as WebKit writes it,
// its path percent-encoded where a URL's path is and every pattern character
// escaped.
std::string localFolderRules(const std::string& folder) {
    std::string prefix = "^file://";
    static const std::string kPatternCharacters = ".*+?()[]{}|^$\\";
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    for (char c : foundation::percentEncode(path, foundation::ByteSet::range(0x21, 0x7e).without("\"#<>?`{}%"))) {
        if (kPatternCharacters.find(c) != std::string::npos) prefix += '\\';
        prefix += c;
    }
    nlohmann::json rules = nlohmann::json::array();
    rules.push_back({{"trigger", {{"url-filter", "^file:"}}}, {"action", {{"type", "block"}}}});
    rules.push_back({{"trigger", {{"url-filter", prefix}, {"url-filter-is-case-sensitive", true}}},
                     {"action", {{"type", "ignore-previous-rules"}}}});
    return rules.dump();
}

class WebKitBackend;

// What an asynchronous WebKit call finds when it completes: the back end, or
// null once it is gone.
struct Handle {
    WebKitBackend* backend;
};

// The WebKit views that live: each holds its web context, and with it
// WebKit's processes.
int liveBackends = 0;

class WebKitBackend final : public WebViewBackend {
public:
    explicit WebKitBackend(WebView& view) : WebViewBackend(view), handle_(std::make_shared<Handle>(Handle{this})) {
        ++liveBackends;
        cancellable_ = g_cancellable_new();
        web_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(homeContext()));
        WebKitSettings* settings = webkit_web_view_get_settings(web_);
        // As on the phone, a page's media wait for the user until the owner
        // lets them start by themselves (see usePolicy).
        webkit_settings_set_media_playback_requires_user_gesture(settings, TRUE);
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        // A page's request for a new window reaches decide-policy, where it
        // counts as a link click in this view.
        webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
        window_ = pictureWindowNew();
        // The window paints no background of its own beneath the page, so
        // that a clear page stays clear in the window's pictures.
        gtk_widget_set_app_paintable(window_, TRUE);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_));
        g_signal_connect(web_, "decide-policy", G_CALLBACK(&WebKitBackend::onDecidePolicy), this);
        g_signal_connect(web_, "load-changed", G_CALLBACK(&WebKitBackend::onLoadChanged), this);
        g_signal_connect(web_, "load-failed", G_CALLBACK(&WebKitBackend::onLoadFailed), this);
        g_signal_connect(web_, "create", G_CALLBACK(&WebKitBackend::onCreate), this);
        // WebKit drew into the window: the page looks different now.
        g_signal_connect(window_, "damage-event", G_CALLBACK(&WebKitBackend::onDamage), this);
        gtk_widget_show_all(window_);
        kick();
    }

    ~WebKitBackend() override {
        handle_->backend = nullptr;
        g_cancellable_cancel(cancellable_);
        g_signal_handlers_disconnect_by_data(web_, this);
        g_signal_handlers_disconnect_by_data(window_, this);
        webkit_web_view_stop_loading(web_);
        gtk_widget_destroy(window_);
        g_object_unref(cancellable_);
        --liveBackends;
        kick();
    }

    void loadRequest(const net::URLRequest& request) override {
        pendingFileLoad_.reset();
        const std::string path = filePathOfURL(request.url);
        if (!path.empty()) {
            const std::string folder = std::filesystem::path(path).lexically_normal().parent_path().string();
            if (folder != fileFolder_ || !rulesReady_) {
                // Loaded once the rule that keeps the page in its folder is in place.
                pendingFileLoad_ = request;
                if (folder != fileFolder_ || (oldPageGoing_ && !blankLoad_)) switchFilesTo(folder);
                return;
            }
        }
        startLoad(request);
    }

    void startLoad(const net::URLRequest& request) {
        followViewBackground();
        ownerLoad_ = true;
        blankLoad_ = false;
        WebKitURIRequest* r = webkit_uri_request_new(request.url.c_str());
        if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(r))
            for (const auto& [name, value] : request.headers.fields())
                soup_message_headers_replace(headers, name.c_str(), value.c_str());
        webkit_web_view_load_request(web_, r);
        g_object_unref(r);
        kick();
    }

    void loadHTMLString(const std::string& html, const std::string& baseURL) override {
        pendingFileLoad_.reset();
        followViewBackground();
        ownerLoad_ = true;
        blankLoad_ = false;
        webkit_web_view_load_html(web_, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
        kick();
    }

    void stopLoading() override {
        pendingFileLoad_.reset();
        // The blank page that replaces a page of another folder still loads:
        // until it is in, the rule cannot change.
        if (!oldPageGoing_) webkit_web_view_stop_loading(web_);
        started_ = false;
        kick();
    }

    void abandonLoad() override {
        // WebKit already loads the owner's next page, or the blank page
        // before it, unless that page waits for its folder's rule: then what
        // WebKit loads is the page before, which stops here.
        if (pendingFileLoad_ && !oldPageGoing_) webkit_web_view_stop_loading(web_);
        started_ = false;
        kick();
    }

    void reload() override {
        ownerLoad_ = true;
        blankLoad_ = false;
        webkit_web_view_reload(web_);
        kick();
    }

    bool canGoBack() const override { return webkit_web_view_can_go_back(web_); }

    void goBack() override {
        ownerLoad_ = true;
        blankLoad_ = false;
        webkit_web_view_go_back(web_);
        kick();
    }

    std::string title() const override {
        const char* t = webkit_web_view_get_title(web_);
        return t ? t : "";
    }

    void evaluateJavaScript(const std::string& script, WebView::ScriptCallback done) override {
        run(script, std::move(done));
    }

    bool clickLink(const std::string& url) override {
        if (!webkit_web_view_get_uri(web_)) return false;
        run("(function(u){var a=document.createElement('a');a.href=u;a.style.display='none';"
            "(document.body||document.documentElement).appendChild(a);a.click();a.remove();})(" +
                nlohmann::json(url).dump() + ")",
            {});
        return true;
    }

    // A press and release of the first button at `p`: the page gets a
    // user's own click, which follows links, runs handlers, works media
    // controls and lets media start.
    void tap(ui::Point p) override {
        if (!webkit_web_view_get_uri(web_)) return;
        GtkWidget* widget = GTK_WIDGET(web_);
        GdkWindow* target = gtk_widget_get_window(widget);
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
        if (!target || !pointer) return;
        // Event times in milliseconds, as the X server gives them: WebKit
        // tells a double click by them.
        const auto now = static_cast<guint32>(g_get_monotonic_time() / 1000);
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->button.window = GDK_WINDOW(g_object_ref(target));
            event->button.send_event = TRUE;
            event->button.time = now;
            event->button.x = event->button.x_root = p.x;
            event->button.y = event->button.y_root = p.y;
            event->button.button = 1;
            event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
            gdk_event_set_device(event, pointer);
            gtk_widget_event(widget, event);
            gdk_event_free(event);
        }
        kick();
    }

    void scroll(ui::Point p, double dx, double dy) override {
        if (!webkit_web_view_get_uri(web_)) return;
        // The innermost element under the point that can still move that
        // way scrolls, else the page.
        run("(function(x,y,dx,dy){var e=document.elementFromPoint(x,y);"
            "for(;e&&e!==document.body&&e!==document.documentElement;e=e.parentElement){"
            "var s=getComputedStyle(e);"
            "if((dy&&/(auto|scroll)/.test(s.overflowY)&&e.scrollHeight>e.clientHeight)||"
            "(dx&&/(auto|scroll)/.test(s.overflowX)&&e.scrollWidth>e.clientWidth)){"
            "var t=e.scrollTop,l=e.scrollLeft;e.scrollBy(dx,dy);if(e.scrollTop!==t||e.scrollLeft!==l)return;}}"
            "window.scrollBy(dx,dy);})(" +
                std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(dx) + "," +
                std::to_string(dy) + ")",
            {});
    }

    void setMediaPlaybackRequiresUserAction(bool required) override {
        mediaWaitForUser_ = required;
        webkit_settings_set_media_playback_requires_user_gesture(webkit_web_view_get_settings(web_), required);
    }
    void setAllowsInlineMediaPlayback(bool allows) override {
        webkit_settings_set_media_playback_allows_inline(webkit_web_view_get_settings(web_), allows);
    }

    ui::ImagePtr snapshot() const override { return snapshot_; }

    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override {
        followViewBackground();
        if (snapshot_) {
            snapshot_->drawInRect(ctx, rect);
        } else if (!clear_) {
            ctx.setFillColor(ui::Color::white());
            ctx.fillRect(rect);
        }
    }

    void resize(ui::Size size) override {
        int w = std::max(1, static_cast<int>(size.width)), h = std::max(1, static_cast<int>(size.height));
        if (w == width_ && h == height_) return;
        width_ = w;
        height_ = h;
        gtk_widget_set_size_request(GTK_WIDGET(web_), w, h);
        gtk_window_resize(GTK_WINDOW(window_), w, h);
        requestSnapshot();
    }

private:
    static void kick() { GLibPump::shared().kick(); }

    // A view that is not opaque shows the page over what lies beneath it
    // (its own background colour, else the views behind): WebKit draws no
    // background where the page has none. An opaque one is white there.
    void followViewBackground() {
        const bool clear = !view_.isOpaque();
        if (clear == clear_) return;
        clear_ = clear;
        const GdkRGBA colour = clear ? GdkRGBA{0, 0, 0, 0} : GdkRGBA{1, 1, 1, 1};
        webkit_web_view_set_background_color(web_, &colour);
        if (snapshot_) requestSnapshot();
        kick();
    }

    static gboolean onDamage(GtkWidget*, GdkEvent*, gpointer data) {
        static_cast<WebKitBackend*>(data)->copyWindowSoon();
        return FALSE;
    }

    // Takes the picture GTK drew into the off-screen window on a later turn
    // of the run loop (once for any number of damages until then). Unlike a
    // WebKit snapshot this draws nothing, so it causes no damage of its own.
    void copyWindowSoon() {
        if (copyPending_) return;
        copyPending_ = true;
        std::weak_ptr<Handle> weak = handle_;
        foundation::TaskRunner::main().post([weak] {
            auto handle = weak.lock();
            if (!handle || !handle->backend) return;
            handle->backend->copyPending_ = false;
            handle->backend->copyWindow();
        });
    }

    void copyWindow() {
        cairo_surface_t* drawn = pictureWindowSurface(window_);
        if (!drawn || width_ <= 0 || height_ <= 0) return;
        cairo_surface_t* copy = ui::newImageSurface(width_, height_);
        cairo_t* cr = cairo_create(copy);
        cairo_set_source_surface(cr, drawn, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(copy);
        // GTK may paint a part again without changing it: only a different
        // picture is news.
        const auto* pixels = cairo_image_surface_get_data(copy);
        const size_t bytes = static_cast<size_t>(cairo_image_surface_get_stride(copy)) * height_;
        if (lastCopy_.size() != bytes || !std::equal(lastCopy_.begin(), lastCopy_.end(), pixels)) {
            lastCopy_.assign(pixels, pixels + bytes);
            snapshot_ = ui::Image::withSurface(copy, 1.0);
            view_.contentChanged();
        }
        cairo_surface_destroy(copy);
    }

    // Moves the file rule to `folder`. A page in the view, or on its way into
    // it (of the old folder, or any other), is replaced by a blank one first:
    // it must not run for a moment with no rule, or with the new folder's.
    // The rule changes once the blank page is in.
    void switchFilesTo(const std::string& folder) {
        fileFolder_ = folder;
        rulesReady_ = false;
        if (oldPageGoing_ && blankLoad_) return;  // the blank page is on its way
        if (!oldPageGoing_ && (!webkit_web_view_get_uri(web_) || blankShown_)) {
            // Nothing has been in the view, or only the blank page: a load
            // still on its way gives way to the owner's latest.
            webkit_web_view_stop_loading(web_);
            restrictFilesTo(folder);
            return;
        }
        oldPageGoing_ = true;
        loadBlankPage();
    }

    void loadBlankPage() {
        blankLoad_ = true;
        approved_ = kBlankPage;  // no navigation of the owner's to offer
        webkit_web_view_load_uri(web_, kBlankPage);
        kick();
    }

    // A new page is in while the rule waits for the old one to go.
    void pageCommittedWhileSwitching(const char* uri) {
        if (uri && std::string_view(uri).substr(0, 5) == "file:") {
            // The old folder's page again (the owner went back or
            // reloaded): it goes too.
            loadBlankPage();
            return;
        }
        oldPageGoing_ = false;
        restrictFilesTo(fileFolder_);
    }

    // Compiles the rule list that blocks file URLs outside `folder`, then
    // puts it in place, lets file pages read files and starts the pending
    // load. Until then no file page runs in this view.
    void restrictFilesTo(const std::string& folder) {
        fileFolder_ = folder;
        rulesReady_ = false;
        WebKitSettings* settings = webkit_web_view_get_settings(web_);
        webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
        webkit_user_content_manager_remove_all_filters(webkit_web_view_get_user_content_manager(web_));
        WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(
            (foundation::AppHome::tmp() / "WebKitContentRules").string().c_str());
        const std::string rules = localFolderRules(folder);
        const std::string id = "local-folder-" + std::to_string(std::hash<std::string>{}(folder));
        GBytes* source = g_bytes_new(rules.data(), rules.size());
        struct Pending {
            std::weak_ptr<Handle> handle;
            std::string folder;
        };
        webkit_user_content_filter_store_save(
            store, id.c_str(), source, cancellable_,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> p(static_cast<Pending*>(data));
                GError* error = nullptr;
                WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
                    WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
                if (error) {
                    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                        foundation::Log::write(std::string("web: the rule for local pages failed: ") + error->message);
                    g_error_free(error);
                }
                auto handle = p->handle.lock();
                if (handle && handle->backend) handle->backend->filesRestricted(filter, p->folder);
                if (filter) webkit_user_content_filter_unref(filter);
            },
            new Pending{handle_, folder});
        g_bytes_unref(source);
        g_object_unref(store);
        kick();
    }

    void filesRestricted(WebKitUserContentFilter* filter, const std::string& folder) {
        if (folder != fileFolder_) return;  // a later load asked for another folder
        rulesReady_ = true;
        if (filter) {
            webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(web_), filter);
            webkit_settings_set_allow_file_access_from_file_urls(webkit_web_view_get_settings(web_), TRUE);
        } else {
            // Without the rule nothing would keep the page in its folder: it
            // is not loaded.
            fileFolder_.clear();
            rulesReady_ = false;
            if (pendingFileLoad_) {
                pendingFileLoad_.reset();
                view_.askedLoadFailed(
                    {kWebErrorDomain, kWebErrorCannotShowURL, "The local page could not be kept to its folder."});
            }
            return;
        }
        if (auto request = std::move(pendingFileLoad_)) {
            pendingFileLoad_.reset();
            startLoad(*request);
        }
    }

    void run(const std::string& script, WebView::ScriptCallback done) {
        struct Pending {
            std::weak_ptr<Handle> handle;
            WebView::ScriptCallback done;
        };
        auto* pending = new Pending{handle_, std::move(done)};
        webkit_web_view_evaluate_javascript(
            web_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable_,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> p(static_cast<Pending*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
                std::optional<std::string> text;
                foundation::OptError failure;
                if (value) {
                    if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
                        char* s = jsc_value_to_string(value);
                        text = s ? s : "";
                        g_free(s);
                    } else {
                        text = "";
                    }
                    g_object_unref(value);
                } else {
                    failure = foundation::Error{kWebErrorDomain, error ? error->code : 0,
                                                error && error->message ? error->message : "The script failed."};
                }
                bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                if (error) g_error_free(error);
                auto handle = p->handle.lock();
                if (cancelled || !handle || !handle->backend) return;
                handle->backend->requestSnapshot();
                if (p->done) p->done(std::move(text), std::move(failure));
            },
            pending);
        kick();
    }

    // A snapshot of the page as its load left it: the view hears once it
    // is in (one asked before the load's end may still be on its way).
    void snapshotFinishedPage() {
        finishedPageAfter_ = snapshotsAsked_;
        requestSnapshot();
    }

    void requestSnapshot() {
        if (snapshotInFlight_) {
            snapshotAgain_ = true;
            return;
        }
        snapshotInFlight_ = true;
        ++snapshotsAsked_;
        auto* handle = new std::weak_ptr<Handle>(handle_);
        webkit_web_view_get_snapshot(
            web_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::weak_ptr<Handle>> h(static_cast<std::weak_ptr<Handle>*>(data));
                GError* error = nullptr;
                cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
                if (error) g_error_free(error);
                auto handle = h->lock();
                if (!handle || !handle->backend) {
                    if (surface) cairo_surface_destroy(surface);
                    return;
                }
                handle->backend->snapshotDone(surface);
            },
            handle);
        kick();
    }

    void snapshotDone(cairo_surface_t* surface) {
        snapshotInFlight_ = false;
        if (surface) {
            if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
                cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32) {
                snapshot_ = ui::Image::withSurface(surface, 1.0);
            } else {
                // Copy into the renderer's pixel format.
                int w = width_, h = height_;
                cairo_surface_t* copy = ui::newImageSurface(w, h);
                cairo_t* cr = cairo_create(copy);
                cairo_set_source_surface(cr, surface, 0, 0);
                cairo_paint(cr);
                cairo_destroy(cr);
                snapshot_ = ui::Image::withSurface(copy, 1.0);
                cairo_surface_destroy(copy);
            }
            cairo_surface_destroy(surface);
            lastCopy_.clear();  // the next window copy is compared with this picture
            view_.contentChanged();
            if (finishedPageAfter_ && snapshotsAsked_ > *finishedPageAfter_) {
                finishedPageAfter_.reset();
                view_.loadedPageDrawn();
            }
        }
        if (snapshotAgain_) {
            snapshotAgain_ = false;
            requestSnapshot();
        }
    }

    // Lets a navigation go ahead. Whether its page's media may start by
    // themselves, with sound, follows the owner's setting: WebKit takes it
    // per navigation.
    void usePolicy(WebKitPolicyDecision* decision) {
        WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
            "autoplay", mediaWaitForUser_ ? WEBKIT_AUTOPLAY_DENY : WEBKIT_AUTOPLAY_ALLOW, nullptr);
        webkit_policy_decision_use_with_policies(decision, policies);
        g_object_unref(policies);
    }

    static gboolean onDecidePolicy(WebKitWebView* web, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
        auto* self = static_cast<WebKitBackend*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // What the view would not show, WebKit would save: the load
            // fails instead.
            if (showsResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
                webkit_policy_decision_use(decision);
            } else {
                foundation::Log::write("web: an answer the view does not show was refused");
                webkit_policy_decision_ignore(decision);
            }
            kick();
            return TRUE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        net::URLRequest r;
        r.url = webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
        if (const char* method = webkit_uri_request_get_http_method(request)) r.method = method;
        const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        // A new window is a link click in this view.
        NavigationType navType = newWindow ? NavigationType::LinkClicked
                                           : navigationType(webkit_navigation_action_get_navigation_type(action));
        if (!newWindow && self->approved_ && *self->approved_ == r.url) {
            self->approved_.reset();
            self->noteAllowed(r.url);
            self->usePolicy(decision);
            return TRUE;
        }
        const bool byPage = !(self->ownerLoad_ && !newWindow && !webkit_navigation_action_is_redirect(action));
        self->ownerLoad_ = false;
        g_object_ref(decision);
        auto keep = self->view_.weak_from_this().lock();
        auto handle = self->handle_;
        bool allowed = self->view_.offerNavigation(r, navType, byPage);
        if (!handle->backend) {
            webkit_policy_decision_ignore(decision);
        } else if (!allowed) {
            webkit_policy_decision_ignore(decision);
        } else if (newWindow) {
            webkit_policy_decision_ignore(decision);
            self->approved_ = r.url;
            webkit_web_view_load_uri(web, r.url.c_str());
        } else {
            self->noteAllowed(r.url);
            self->usePolicy(decision);
        }
        g_object_unref(decision);
        kick();
        return TRUE;
    }

    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

    void noteAllowed(const std::string& url) {
        if (url == kBlankPage) blankAllowed_ = true;
    }

    // WebKit puts an empty page in place of a page it refuses to load (one
    // on a port it may not use, for one) and reports no failure: the load
    // that began for another address commits as the blank page, which no
    // navigation of the load led to.
    bool refusedByWebKit(WebKitLoadEvent event, const char* uri) const {
        return event == WEBKIT_LOAD_COMMITTED && started_ && uri && uri == std::string_view(kBlankPage) &&
               startedURI_ != kBlankPage && !blankAllowed_;
    }

    static void onLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<WebKitBackend*>(data);
        auto keep = self->view_.weak_from_this().lock();
        const char* uri = webkit_web_view_get_uri(web);
        if (event == WEBKIT_LOAD_COMMITTED) {
            self->blankShown_ = self->blankLoad_;
            if (self->oldPageGoing_) self->pageCommittedWhileSwitching(uri);
        }
        // The blank page between two folders is none of the owner's business.
        if (self->blankLoad_) return;
        if (self->refusedByWebKit(event, uri)) {
            // The page keeps the address it was refused at.
            self->failed_ = true;
            self->started_ = false;
            self->view_.loadFailed({kWebErrorDomain, kWebErrorCannotShowURL, "The web engine refused to load the page."});
            return;
        }
        // What is left of a failed load leaves the page's address as it was.
        const bool failedLoad = self->failed_ && !self->started_ && event != WEBKIT_LOAD_STARTED;
        if (uri && !failedLoad) {
            net::URLRequest r = self->view_.request();
            if (r.url != uri) {
                r = net::URLRequest{};
                r.url = uri;
            }
            self->view_.noteRequest(r);
        }
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            self->ownerLoad_ = false;
            self->started_ = true;
            self->failed_ = false;
            self->startedURI_ = uri ? uri : "";
            self->blankAllowed_ = false;
            self->finishedPageAfter_.reset();
            self->view_.loadStarted();
            break;
        case WEBKIT_LOAD_FINISHED:
            if (self->started_ && !self->failed_) {
                self->started_ = false;
                auto handle = self->handle_;
                self->view_.loadFinished();
                if (handle->backend) handle->backend->snapshotFinishedPage();
            }
            break;
        default:
            break;
        }
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
        auto* self = static_cast<WebKitBackend*>(data);
        if (!self->started_) return TRUE;
        self->failed_ = true;
        self->started_ = false;
        // A load replaced by another one, or stopped by the owner, ends silently.
        if (error && error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) return TRUE;
        auto keep = self->view_.weak_from_this().lock();
        self->view_.loadFailed(loadError(error));
        return TRUE;
    }

    std::shared_ptr<Handle> handle_;
    GCancellable* cancellable_ = nullptr;
    WebKitWebView* web_ = nullptr;
    GtkWidget* window_ = nullptr;
    int width_ = 0, height_ = 0;
    bool ownerLoad_ = false;
    bool started_ = false;
    bool failed_ = false;
    // The address the load in progress began at, and whether a navigation
    // of it to the blank page was let through.
    std::string startedURI_;
    bool blankAllowed_ = false;
    std::optional<std::string> approved_;
    // The folder whose files file pages may read ("" none), and the owner's
    // file load that waits for its rule.
    std::string fileFolder_;
    bool rulesReady_ = false;
    std::optional<net::URLRequest> pendingFileLoad_;
    // The rule waits for the page in the view to go; the latest load is the
    // blank page that replaces it (the owner's next load clears this); the
    // page in the view is that blank page.
    bool oldPageGoing_ = false;
    bool blankLoad_ = false;
    bool blankShown_ = false;
    static constexpr const char* kBlankPage = "about:blank";
    bool copyPending_ = false;
    std::vector<unsigned char> lastCopy_;  // the pixels of the last window copy
    bool mediaWaitForUser_ = true;
    bool snapshotInFlight_ = false;
    bool snapshotAgain_ = false;
    // Snapshots asked of WebKit so far (the one in flight is the last), and
    // the count when the last load finished, while its picture is awaited.
    unsigned long snapshotsAsked_ = 0;
    std::optional<unsigned long> finishedPageAfter_;
    ui::ImagePtr snapshot_;
    bool clear_ = false;  // WebKit draws no background (the view is not opaque)
};

}  // namespace

std::unique_ptr<WebViewBackend> makeWebKitBackend(WebView& view) {
    if (!startGtk()) return nullptr;
    return std::make_unique<WebKitBackend>(view);
}

bool webKitAvailable() { return startGtk(); }

void clearWebKitCache() {
    if (gtkState != GtkState::Ready) return;
    WebKitWebContext* context = homeContext();
    webkit_web_context_clear_cache(context);
    webkit_website_data_manager_clear(webkit_web_context_get_website_data_manager(context), WEBKIT_WEBSITE_DATA_ALL, 0,
                                      nullptr, nullptr, nullptr);
    GLibPump::shared().kick();
}

namespace {

// This process's WebKit helpers (its network and web processes): children
// whose command name begins with "WebKit", until WebKit has reaped them.
std::vector<pid_t> webKitProcesses() {
    std::vector<pid_t> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator task("/proc/self/task", ec), end; !ec && task != end; task.increment(ec)) {
        auto children = foundation::readFile(task->path() / "children");
        if (!children) continue;
        std::istringstream ids(*children);
        for (pid_t pid = 0; ids >> pid;) {
            auto stat = foundation::readFile("/proc/" + std::to_string(pid) + "/stat");
            if (!stat) continue;  // it ended and was reaped meanwhile
            // "pid (name) ...": the name may hold blanks and parentheses.
            const std::size_t open = stat->find('('), close = stat->rfind(')');
            if (open == std::string::npos || close == std::string::npos || close < open) continue;
            if (stat->compare(open + 1, 6, "WebKit") == 0) found.push_back(pid);
        }
    }
    return found;
}

}  // namespace

bool endWebKitProcesses(double seconds) {
    if (gtkState != GtkState::Ready) return true;
    if (liveBackends > 0) {
        foundation::Log::write("web: " + std::to_string(liveBackends) +
                               " web views still live; WebKit's processes end with this one");
        return false;
    }
    // With the last web context gone WebKit closes its sessions (the network
    // process writes what it keeps of the pages) and its processes end.
    if (homeWebContext) g_object_unref(homeWebContext);
    homeWebContext = nullptr;
    homeWebContextHome.clear();
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (webKitProcesses().empty()) return true;
        if (std::chrono::steady_clock::now() >= until) {
            foundation::Log::write("web: WebKit's processes did not end in time; they end with this one");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace web

namespace web {

namespace {

struct CookieDeletion {
    WebKitCookieManager* manager;
    std::string host;
};

void gotCookies(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<CookieDeletion> job(static_cast<CookieDeletion*>(data));
    GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
    for (GList* l = list; l; l = l->next) {
        auto* cookie = static_cast<SoupCookie*>(l->data);
        const char* domain = soup_cookie_get_domain(cookie);
        const std::string d = domain ? domain : "";
        if (d == job->host || d == "." + job->host)
            webkit_cookie_manager_delete_cookie(job->manager, cookie, nullptr, nullptr, nullptr);
    }
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    GLibPump::shared().kick();
}

}  // namespace

void deleteWebKitCookiesForDomain(const std::string& host) {
    if (gtkState != GtkState::Ready || host.empty()) return;
    WebKitWebContext* context = homeContext();
    WebKitCookieManager* manager =
        webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context));
    // Every cookie a page on the host would get, over either scheme.
    for (const char* scheme : {"https://", "http://"}) {
        const std::string uri = std::string(scheme) + host + "/";
        webkit_cookie_manager_get_cookies(manager, uri.c_str(), nullptr, &gotCookies,
                                          new CookieDeletion{manager, host});
    }
    GLibPump::shared().kick();
}

}  // namespace web
