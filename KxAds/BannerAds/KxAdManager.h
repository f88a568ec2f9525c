#pragma once

// The configuration layer under every ad surface: the ad-network identifier
// dictionary the app hands over at launch, the library's switches, the
// user's ads consent answer ("kxagresponse") and what may be sent because of
// it, the common request parameters with their keyword string, and the
// one-time start of the InMobi client. Class operations over state kept in
// the app context. Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class KxAdManager {
public:
    static constexpr const char* kAgeGateResponseKey = "kxagresponse";
    static constexpr const char* kAdLibVersion = "1.24.3";
    static constexpr const char* kCommonLibVersion = "2.24.4";

    // Consent answers.
    enum AgeGateResponse : std::int64_t { kNotAnswered = 0, kAllowed = 1, kRefused = 2, kProvisional = 3 };

    static std::string getAdLibVersion();

    static void setDebugMode(bool on);
    static bool isDebugMode();
    static void setDebugViewEnabled(bool on);
    static bool isDebugViewEnabled();
    static void setDebugModeAdProvidersEnabled(bool on);
    static bool areDebugModeAdProvidersEnabled();
    static void setIsLandscapeApp(bool on);
    static bool isLandscapeApp();
    static void setAccelerometerEnabled(bool on);
    static bool isAccelerometerEnabled();

    // Stores the answer (0-3; anything else is ignored). A 3 is stored only
    // over 0; the same value is not written again.
    static void setAgeGateResponse(std::int64_t value);
    static std::int64_t getAgeGateResponse();
    static bool getAgeGateExplicitOptinEnabled();
    // Personalised ads: only with a stored 1, with or without the grid's
    // explicit opt-in ("never asked" is no consent).
    static bool areAgeGateAdsEnabled();
    // The user id, the installed sister apps and the advertising id may go
    // to an ad network: the answer is 1, child mode is off (KxChildMode) and
    // the request is not directed at children.
    static bool mayShareUserData(bool childDirected);

    // Merges the entries (text values only) into the identifier dictionary.
    static void setAdsSiteIds(const nlohmann::json& ids);
    static std::optional<std::string> getAdsSiteId(const std::string& key);
    static std::optional<std::string> getMMediaInterstitialSiteId();
    static std::optional<std::string> getAdMobInterstitialSiteId();
    static std::optional<std::string> getDoMobInterstitialSiteId();
    static std::optional<std::string> getChartBoostAppId();
    static std::optional<std::string> getChartBoostSignature();
    static std::optional<std::string> getMoPubInterstitialId();
    static std::optional<std::string> getMoPubVideoInterstitialId();
    static std::optional<std::string> getNexageMediationURL();
    static std::optional<std::string> getNexageDCN();
    static std::optional<std::string> getMMediaSiteId() { return std::nullopt; }
    static std::optional<std::string> getAdMobSiteId() { return std::nullopt; }
    static std::optional<std::string> getInMobiSiteId() { return std::nullopt; }

    // The common request parameters: the house-ad parameters with a "kx"
    // prefix; with user data also "kxuid" and every installed sister-app
    // id = "1".
    static nlohmann::json getAdRequestParams(bool withUserData);
    // key:value,key:value in key order; ":", "," and "%" inside a key or a
    // value are percent-encoded so that no entry can forge another.
    static std::string getKeywordsWithParams(const nlohmann::json& params);

    // Starts the InMobi client once per process; false without an id.
    static bool initInMobi(const std::optional<std::string>& id);
    // The id the client was started with (none before).
    static std::optional<std::string> inMobiStartedId();
};
