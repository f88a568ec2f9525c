/*
 * Keeps one rating row for each video id and turns the unsent ones into a signed POST. Rows sit in
 * a vector, which sets the order of reports and archives, while a map over the same shared rows
 * finds them by id, so a row has to enter both together. A rating marks its row dirty, sendData
 * collects the dirty rows, and the answer clears those that still look as they did when sent. The
 * archive carries the dirty bit, so ratings that never got through survive a restart and go with a
 * later report.
 */
#include "Classes/recording/gallery/MediaReport.h"

#include <cmath>

#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"

using json = nlohmann::json;

MediaReportRowPtr MediaReport::rowFor(const std::string& videoId) const {
    auto it = map_.find(videoId);
    return it == map_.end() ? nullptr : it->second;
}

// A flag is only ever set here: passing false leaves an earlier report of the video in place. A
// call with all three false still creates a row, but a clean one that is not sent.
void MediaReport::updateMedia(const std::string& videoId, bool up, bool down, bool flag) {
    auto row = rowFor(videoId);
    if (!row) {
        row = std::make_shared<MediaReportRow>();
        row->videoId = videoId;
        rows_.push_back(row);
        map_[videoId] = row;
    }
    row->setThumbUp(up, down);
    if (flag) {
        row->flag = true;
        row->dirty = true;
        flagged_.insert(videoId);
    }
}

void MediaReport::dataUpdateSent() {
    for (auto& row : rows_) row->updateSentData();
}

// The proxy form leaves out the dirty bit, since every row listed here has it. With no dirty row
// the result is an object with an empty "eventReports" array.
std::string MediaReport::reportBody() const {
    json rows = json::array();
    for (const auto& row : rows_)
        if (row->dirty) rows.push_back(row->proxyForJson());
    return json{{"eventReports", rows}}.dump();
}

std::string MediaReport::signature(const std::string& uid, const std::string& timestamp, const std::string& body,
                                   const std::string& salt) {
    return KxURLUtils::sha1StringWithString(std::string(kService) + uid + timestamp + body + salt);
}

foundation::ErrorOr<bool> MediaReport::sendData(std::function<void(bool ok)> done) {
    // What goes out, to compare with the rows when the answer comes.
    std::vector<std::pair<MediaReportRowPtr, int>> sent;
    for (const auto& row : rows_)
        if (row->dirty) sent.emplace_back(row, row->packedFlags());
    // Tested before the configuration, so having nothing to send is not an error even when no salt
    // is set.
    if (sent.empty()) return false;
    auto salt = foundation::Config::shared().string(kSaltConfig);
    auto host = KxHttpProxyHelper::primaryHost();
    if (!salt || salt->empty() || !host) {
        const std::string why = "no signing value or host; the ratings wait";
        foundation::Log::write("Gallery report: " + why);
        return foundation::Error{kErrorDomain, kErrorNotConfigured, why};
    }
    // Built once, because the signature covers these exact bytes; building it again after a rating
    // changed would send a body that no longer matches.
    const std::string body = reportBody();
    const std::string uid = KxUtils::appUUID();
    const std::string timestamp =
        std::to_string(static_cast<long long>(std::trunc(foundation::Clock::now() * 1000.0)));
    const std::string query = "timestamp=" + timestamp + "&uid=" + uid +
                              "&sig=" + KxURLUtils::URL_UTF8EncodedString(signature(uid, timestamp, body, *salt));
    const std::string url = "http://" + *host + kReportPath + "/" + kService + "/?" + query;
    auto request = KxAsyncHttpRequest::initWithURL(url, "POST", true);
    request->setTimeoutInterval(60);
    // The answer is passed on even when the report is gone; its rows are
    // marked sent only while it lives.
    request->setCallbackSelector([weak = weakFactory_.handle(), sent, done](KxAsyncHttpRequest& r) {
        const bool ok = r.isHTTPSuccess();
        if (ok && weak)
            for (const auto& [row, flags] : sent)
                if (row->packedFlags() == flags) row->updateSentData();
        if (done) done(ok);
    });
    return request->sendRequestWithBody(body);
}

json MediaReport::encode() const {
    json rows = json::array();
    for (const auto& row : rows_) rows.push_back(row->encode());
    return json{{"mr", rows}};
}

std::shared_ptr<MediaReport> MediaReport::decode(const json& d) {
    auto report = std::make_shared<MediaReport>();
    if (!d.is_object() || !d.contains("mr") || !d["mr"].is_array()) return report;
    for (const auto& r : d["mr"]) {
        auto row = MediaReportRow::decode(r);
        // Of two archived rows with one id the first wins, which keeps the vector and the map in
        // step.
        if (!row || report->map_.count(row->videoId)) continue;
        report->rows_.push_back(row);
        report->map_[row->videoId] = row;
        // The flagged set is not archived itself, so it is rebuilt from the rows.
        if (row->flag) report->flagged_.insert(row->videoId);
    }
    return report;
}
