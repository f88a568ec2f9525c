#pragma once

// The app's news manager. For now a manager without news: it keeps its
// delegate (the main screen) and the time of the launch's news check, and
// shows nothing. Main thread only.

#include <memory>

// What the news manager asks of and tells the main screen.
class KxNewsDelegate {
public:
    virtual ~KxNewsDelegate() = default;
    virtual bool didReceivePushNotification() { return false; }
    virtual bool isSingleSignOnStart() { return false; }
    virtual void VandrelNewsDidClose() {}
};

class VandrelNews {
public:
    // Installs the shared news manager when none is installed and answers it.
    static VandrelNews& sharedNews();
    // Whether sharedNews() has installed the manager in this process.
    static bool isInstalled();
    // Forgets the shared manager (tests).
    static void resetShared();

    void setDelegate(std::weak_ptr<KxNewsDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<KxNewsDelegate> delegate() const { return delegate_.lock(); }
    // Sets the delegate and records the check's start time (seconds since
    // 2001); sends nothing by itself.
    void checkForNewsIfNeeded(std::weak_ptr<KxNewsDelegate> delegate);
    double checkStartTime() const { return checkStartTime_; }

private:
    std::weak_ptr<KxNewsDelegate> delegate_;
    double checkStartTime_ = 0;
};
