// 1000 small GETs against a loopback server: the library's request class on
// the main run loop (10 connections at most, the rest queued) against
// libcurl's own multi interface driving 10 transfers at a time. Both report
// requests per second. Each first runs one untimed round, so that both time
// requests over open connections (the test server's small listen backlog
// makes the first burst of connects slow).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>
#include <vector>

#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/LoopbackServer.h"

namespace {

constexpr int kRequests = 1000;
constexpr int kParallel = 10;

zbtest::LoopbackServer& server() {
    static zbtest::LoopbackServer* s = [] {
        auto* srv = new zbtest::LoopbackServer();
        // Keep connections open between requests, as a real server would.
        srv->server.set_keep_alive_max_count(100000);
        srv->server.set_keep_alive_timeout(2);
        srv->server.set_tcp_nodelay(true);
        srv->server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"ok\":true}", "application/json");
        });
        srv->start();
        return srv;
    }();
    return *s;
}

// Sends `count` distinct GETs and runs the main loop until all are back;
// answers how many succeeded.
int kxRound(int count) {
    auto& srv = server();
    int done = 0, ok = 0;
    for (int i = 0; i < count; ++i) {
        auto r = KxAsyncHttpRequest::initWithURL(srv.url("/small?i=" + std::to_string(i)), "GET", false);
        r->setCallbackSelector([&](KxAsyncHttpRequest& req) {
            ++done;
            ok += req.isHTTPSuccess();
        });
        r->sendRequest();
    }
    foundation::RunLoop::main().runUntil([&] { return done == count; }, 120.0);
    return ok;
}

void BM_KxAsyncHttpRequest(benchmark::State& state) {
    kxRound(kRequests);
    for (auto _ : state) {
        if (kxRound(kRequests) != kRequests) state.SkipWithError("a request failed");
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_KxAsyncHttpRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_CurlMulti(benchmark::State& state) {
    auto& srv = server();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM* multi = curl_multi_init();
    std::vector<std::string> urls;
    for (int i = 0; i < kRequests; ++i) urls.push_back(srv.url("/small?i=" + std::to_string(i)));
    auto round = [&] {
        int next = 0, ok = 0, finished = 0, running = 0;
        auto add = [&] {
            CURL* e = curl_easy_init();
            curl_easy_setopt(e, CURLOPT_URL, urls[next++].c_str());
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &discard);
            curl_multi_add_handle(multi, e);
        };
        while (next < kParallel) add();
        while (finished < kRequests) {
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
                if (m->msg != CURLMSG_DONE) continue;
                long code = 0;
                curl_easy_getinfo(m->easy_handle, CURLINFO_RESPONSE_CODE, &code);
                ok += m->data.result == CURLE_OK && code == 200;
                ++finished;
                curl_multi_remove_handle(multi, m->easy_handle);
                curl_easy_cleanup(m->easy_handle);
                if (next < kRequests) add();
            }
            if (finished < kRequests) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        return ok;
    };
    round();
    for (auto _ : state) {
        if (round() != kRequests) state.SkipWithError("a request failed");
    }
    curl_multi_cleanup(multi);
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_CurlMulti)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
