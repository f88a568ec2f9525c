#pragma once

// The web view's back ends, made by WebView (this library only).

#include <memory>
#include <string>

#include "platform/web/WebView.h"

namespace web {

std::unique_ptr<WebViewBackend> makeHeadlessBackend(WebView& view);

// WebKitGTK: null when it cannot run here (no display, not built with it).
std::unique_ptr<WebViewBackend> makeWebKitBackend(WebView& view);
bool webKitAvailable();
void clearWebKitCache();
// See WebView::endWebProcesses.
bool endWebKitProcesses(double seconds);
// Deletes WebKit's cookies whose domain is `host` or "." + `host` (nothing
// where WebKit does not run).
void deleteWebKitCookiesForDomain(const std::string& host);

// URL helpers shared by the back ends.
std::string urlScheme(const std::string& url);  // lower case, "" when none
bool isWebURL(const std::string& url);           // http or https
// `relative` against `base` (absolute URLs, "//host", "/path", "path", "?q", "#f").
std::string resolveURL(const std::string& base, const std::string& relative);
// The file path of a file URL (query and fragment dropped, percent-decoded);
// "" when it is none.
std::string filePathOfURL(const std::string& url);

}  // namespace web
