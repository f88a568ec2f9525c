#pragma once

// The user's own list of the older gallery (videos rated up, newest first)
// and their ratings, kept in Documents "myMediaList.plist" under the root key
// "kMediaList" ("ml": the list, "mr": the ratings). A missing or unreadable
// file gives an empty list. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Classes/recording/gallery/MediaInfo.h"
#include "Classes/recording/gallery/MediaReport.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/RunLoop.h"

class MyMediaList : public foundation::RunLoopTarget {
public:
    static constexpr const char* kFileName = "myMediaList.plist";
    static constexpr const char* kRootKey = "kMediaList";
    static constexpr const char* kThumbedNotification = "mediaThumbed";
    static constexpr double kSaveDelay = 1.0;

    // The list of the current app context, loaded from the file on first use.
    static MyMediaList& sharedMyMediaList();
    static std::string filePath();

    void updateMedia(const MediaInfoPtr& media, bool up, bool down, bool flag);
    void saveMyListWithDelay();
    // Writes the file atomically.
    static foundation::ErrorOr<void> save(MyMediaList& list);
    foundation::ErrorOr<bool> sendData() { return mediaReport_->sendData(); }

    const std::vector<MediaInfoPtr>& myList() const { return myList_; }
    MediaReport& mediaReport() { return *mediaReport_; }

private:
    std::vector<MediaInfoPtr> myList_;
    std::shared_ptr<MediaReport> mediaReport_ = std::make_shared<MediaReport>();
};
