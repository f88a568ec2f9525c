#pragma once

// Whether this device can send text messages: the deployment configuration
// says so ("/sms/canSend", off unless true). Asked by what only offers a
// text (the grid's parameters) as well as by the compose sheet
// (services::MessageComposer), which needs the view layer; this needs none.

namespace services {

class TextMessaging {
public:
    static constexpr const char* kCanSendSetting = "/sms/canSend";

    static bool canSendText();
};

}  // namespace services
