/*
 * Answers ad requests from scripted queues and keeps what was sent. The constructor registers one
 * handler for the whole path pattern and then starts the server; the handler takes the family from
 * the path, so families need no registration. Tests fill the queues and read the bodies while the
 * handler may be running, so one mutex guards both maps.
 */
#pragma once

// A loopback server scripting ad networks: per family a queue of answers
// (the last one repeats), every request's JSON body recorded. Tests point
// "/ads/networks/<family>" at it with configure().
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LoopbackServer.h"
#include "platform/foundation/Config.h"

namespace zbtest {

class AdNetworkScript {
public:
    AdNetworkScript() {
        server.server.Post(R"(/ads/networks/([a-z-]+))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string family = req.matches[1];
            nlohmann::json answer = {{"result", "none"}};
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Parsing without exceptions turns a malformed body into a discarded value, which
                // is still recorded and so still counted by requests().
                bodies_[family].push_back(nlohmann::json::parse(req.body, nullptr, false));
                auto& queue = answers_[family];
                if (!queue.empty()) {
                    answer = queue.front();
                    // Queued A, B answers A, B, B: the front goes only while another stands behind
                    // it.
                    if (queue.size() > 1) queue.erase(queue.begin());
                }
            }
            res.set_content(answer.dump(), "application/json");
        });
        server.start();
    }
    // The mutex and maps are declared after the server and so destroyed before it; stopping here
    // comes ahead of both.
    ~AdNetworkScript() { server.stop(); }

    // Points the family's endpoint here and queues its answers.
    void script(const std::string& family, std::vector<nlohmann::json> answers) {
        foundation::Config::shared().setValue("/ads/networks/" + family, server.url("/ads/networks/" + family));
        std::lock_guard<std::mutex> lock(mutex_);
        // Replaces what was left of the queue; recorded bodies stay, so requests() counts across
        // scripts.
        answers_[family] = std::move(answers);
    }
    std::vector<nlohmann::json> bodies(const std::string& family) {
        std::lock_guard<std::mutex> lock(mutex_);
        return bodies_[family];
    }
    size_t requests(const std::string& family) { return bodies(family).size(); }

    static nlohmann::json fill(const std::string& imageBase64 = {}, nlohmann::json events = nlohmann::json::array()) {
        return {{"result", "fill"}, {"image", imageBase64}, {"events", std::move(events)}};
    }
    static nlohmann::json noFill(long code) { return {{"result", "nofill"}, {"code", code}}; }

    LoopbackServer server;

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<nlohmann::json>> answers_;
    std::map<std::string, std::vector<nlohmann::json>> bodies_;
};

}  // namespace zbtest
