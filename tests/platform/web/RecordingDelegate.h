#pragma once

// A web view delegate that writes down what it hears and refuses the
// navigation types it is told to.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/web/WebView.h"

namespace webtest {

struct RecordingDelegate : web::WebViewDelegate {
    std::vector<std::string> events;  // "offer <type> <url>", "start", "finish", "fail <code>"
    std::set<web::NavigationType> refuse;
    std::optional<foundation::Error> error;
    int finishes = 0;
    int fails = 0;
    int offers = 0;
    std::function<void()> onFinish;
    std::function<void()> onStart;

    bool shouldStartLoad(web::WebView&, const net::URLRequest& request, web::NavigationType type) override {
        ++offers;
        events.push_back(std::string("offer ") + web::navigationTypeName(type) + " " + request.url);
        return refuse.count(type) == 0;
    }
    void didStartLoad(web::WebView&) override {
        events.push_back("start");
        if (onStart) onStart();
    }
    void didFinishLoad(web::WebView&) override {
        ++finishes;
        events.push_back("finish");
        if (onFinish) onFinish();
    }
    void didFailLoad(web::WebView&, const foundation::Error& e) override {
        ++fails;
        error = e;
        events.push_back("fail " + std::to_string(e.code));
    }
    int ended() const { return finishes + fails; }
};

}  // namespace webtest
