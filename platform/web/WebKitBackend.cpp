#include "platform/web/Backends.h"

namespace web {
std::unique_ptr<WebViewBackend> makeWebKitBackend(WebView&) { return nullptr; }
bool webKitAvailable() { return false; }
void clearWebKitCache() {}
}  // namespace web
