#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Where the web forms post and which pages the menu's link buttons open: the data asset
// "Data/WebForms". The shipped asset posts to the local form receiver of the test game server; a
// deployment replaces the asset with its form service's addresses and field names. A missing or
// unreadable member keeps its empty default, which posts nowhere and opens nothing.
struct WebFormsConfig {
    std::string feedbackPostUrl;
    std::string feedbackField;
    std::string feedbackFormUrl;
    std::string reportPostUrl;
    struct ReportFields {
        std::string reporterPlatformId;
        std::string reporterName;
        std::string reportedPlatformId;
        std::string reportedName;
        std::string reason;
        std::string details;
    } reportFields;
    struct Links {
        std::string desktopStore;
        std::string phoneStore;
        std::string community;
        std::string support;
        std::string news;
        std::string otherGame;
    } links;

    static WebFormsConfig FromJson(std::string_view text);
    // The asset, read on every call (it is small and read only when a form or link is used), or the
    // configuration a test installed in its place.
    static WebFormsConfig Load();
    // Replaces the asset for this process until reset (tests point the forms at their receiver).
    static void SetOverride(std::optional<WebFormsConfig> config);
};

// Opens web pages in the system browser. Headless (the default) it only logs the address; the
// desktop program turns the browser on. Only http and https addresses are opened, and the address
// is handed to the opener as one argument, never through a shell. Main thread only.
class SystemBrowser {
public:
    static void SetEnabled(bool enabled);
    static bool Enabled();
    // Logs "Opening {url}" and, when enabled, starts the desktop's opener; false for a refused address.
    static bool OpenURL(const std::string& url);
    // The addresses opened in this run, for tests.
    static const std::vector<std::string>& Opened();
};

} // namespace core
