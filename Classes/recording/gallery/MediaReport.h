#pragma once

// The user's ratings in the older gallery and their report to the maker's
// server: the rows the server has not heard of go as one signed POST to
// "/rest/fluffkins/v1/video/report-event/YouTube/". A row is marked sent only
// after a 2xx answer and only when it did not change while the report was on
// its way; otherwise it goes again with the next report.
//
// The signing salt is the deployment value "/signing/videoReport"; without
// it nothing is sent. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/recording/gallery/MediaReportRow.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/WeakFactory.h"

class MediaReport {
public:
    static constexpr const char* kReportPath = "/rest/fluffkins/v1/video/report-event";
    static constexpr const char* kService = "YouTube";
    static constexpr const char* kSaltConfig = "/signing/videoReport";
    static constexpr const char* kErrorDomain = "MediaReport";
    static constexpr long kErrorNotConfigured = 1;  // no signing value or no host

    void updateMedia(const std::string& videoId, bool up, bool down, bool flag);
    // Sends the dirty rows: whether a report went out (none when no row is
    // dirty or an equal report is already on its way); an error, logged,
    // when there is nowhere to send (the rows wait). `done` (optional) runs
    // when the answer to a report that went out has been handled.
    foundation::ErrorOr<bool> sendData(std::function<void(bool ok)> done = {});
    // Clears dirty on every row.
    void dataUpdateSent();

    // The request's parts, for a given user id and time stamp.
    static std::string signature(const std::string& uid, const std::string& timestamp, const std::string& body,
                                 const std::string& salt);
    std::string reportBody() const;

    const std::vector<MediaReportRowPtr>& mediaReportRows() const { return rows_; }
    MediaReportRowPtr rowFor(const std::string& videoId) const;
    const std::set<std::string>& flaggedMedia() const { return flagged_; }

    nlohmann::json encode() const;
    static std::shared_ptr<MediaReport> decode(const nlohmann::json& archived);

private:
    std::vector<MediaReportRowPtr> rows_;
    std::map<std::string, MediaReportRowPtr> map_;
    std::set<std::string> flagged_;
    foundation::WeakFactory<MediaReport> weakFactory_{this};
};
