/*
 * Loads the addresses and field names of the web forms and hands web pages to the system browser.
 * Load returns the override when one is set, and otherwise parses the data asset through FromJson,
 * falling back to a default configuration when there is no text or no valid record. OpenURL checks
 * the scheme, records the address and, if the browser is enabled, starts an opener process whose
 * id is kept until it is reaped. The override, the enabled flag and both lists are shared by the
 * whole process and have no lock.
 */
#include "core/web_forms_config.h"

#include "core/data_asset_json.h"
#include "engine/base/log.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>

extern char** environ;

namespace core {
namespace {

constexpr const char* kAssetName = "Data/WebForms";

bool browserEnabled = false;
std::vector<std::string> opened;
// Openers started and not yet reaped; each ends once it has handed the page to the browser.
std::vector<pid_t> openers;

void ReapOpeners() {
    std::erase_if(openers, [](pid_t child) {
        int status = 0;
        // WNOHANG makes the call return at once: 0 means the opener is still running and stays
        // listed. Its own id means it has ended and is now reaped; -1 means there is nothing to
        // wait for. Both of these drop the entry.
        return waitpid(child, &status, WNOHANG) != 0;
    });
}

void ReadString(const nlohmann::json& object, const char* key, std::string& field) {
    DataAssetJson::ReadField(object, key, kAssetName, [&](const nlohmann::json& v, const char* what) {
        field = DataAssetJson::ToString(v, what);
    });
}

bool IsWebAddress(const std::string& url) {
    std::string scheme = url.substr(0, url.find("://"));
    // Schemes ignore case, so HTTPS is accepted like https. The cast to unsigned char is needed
    // because tolower is undefined for negative values.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Without "://" the substring above is the whole text, so a bare "http" would match; the first
    // test rules that out.
    return url.find("://") != std::string::npos && (scheme == "http" || scheme == "https");
}

} // namespace

WebFormsConfig WebFormsConfig::FromJson(std::string_view text) {
    WebFormsConfig config;
    const auto json = DataAssetJson::ParseRecord(text, kAssetName);
    if (!json) {
        return config;
    }
    ReadString(*json, "feedbackPostUrl", config.feedbackPostUrl);
    ReadString(*json, "feedbackField", config.feedbackField);
    ReadString(*json, "feedbackFormUrl", config.feedbackFormUrl);
    ReadString(*json, "reportPostUrl", config.reportPostUrl);
    // A missing group, or one that is not an object, is skipped and its fields keep their
    // defaults, while the rest of the record is still read.
    if (auto it = json->find("reportFields"); it != json->end() && it->is_object()) {
        ReadString(*it, "reporterPlatformId", config.reportFields.reporterPlatformId);
        ReadString(*it, "reporterName", config.reportFields.reporterName);
        ReadString(*it, "reportedPlatformId", config.reportFields.reportedPlatformId);
        ReadString(*it, "reportedName", config.reportFields.reportedName);
        ReadString(*it, "reason", config.reportFields.reason);
        ReadString(*it, "details", config.reportFields.details);
    }
    if (auto it = json->find("links"); it != json->end() && it->is_object()) {
        ReadString(*it, "desktopStore", config.links.desktopStore);
        ReadString(*it, "phoneStore", config.links.phoneStore);
        ReadString(*it, "community", config.links.community);
        ReadString(*it, "support", config.links.support);
        ReadString(*it, "news", config.links.news);
        ReadString(*it, "otherGame", config.links.otherGame);
    }
    return config;
}

namespace {
std::optional<WebFormsConfig> overrideConfig;
} // namespace

void WebFormsConfig::SetOverride(std::optional<WebFormsConfig> config) {
    overrideConfig = std::move(config);
}

WebFormsConfig WebFormsConfig::Load() {
    // Tested before the asset is loaded, so with an override the data file is not touched. Callers
    // get a copy and cannot change the override through it.
    if (overrideConfig) {
        return *overrideConfig;
    }
    const auto text = DataAssetJson::LoadText(kAssetName);
    return text ? FromJson(*text) : WebFormsConfig{};
}

void SystemBrowser::SetEnabled(bool enabled) {
    browserEnabled = enabled;
}

bool SystemBrowser::Enabled() {
    return browserEnabled;
}

bool SystemBrowser::OpenURL(const std::string& url) {
    if (!IsWebAddress(url)) {
        engine::Log::Warning("Not opening an address that is not a web page: " + url);
        return false;
    }
    engine::Log::Info("Opening " + url);
    // Recorded before the browser is tried, so Opened also lists pages asked for while the browser
    // is disabled and those whose opener failed to start. Refused addresses are not in it.
    opened.push_back(url);
    if (!browserEnabled) {
        return true;
    }
    // Straight to the opener with the address as its one argument; no shell sees it.
    pid_t child = 0;
    // A std::string because argv takes pointers to non-const characters. It and `url` both outlive
    // the spawn call, which is as long as the pointers are needed.
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    // The call looks the program up in PATH and returns an error number directly instead of
    // setting errno, so anything but 0 is a failure and `child` must not be used.
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        engine::Log::Warning("No system browser could be started for " + url);
        return false;
    }
    // An ended child stays in the process table until its parent waits for it, so the id is kept.
    // Reaping here without blocking clears earlier openers each time a new one starts.
    openers.push_back(child);
    ReapOpeners();
    return true;
}

const std::vector<std::string>& SystemBrowser::Opened() {
    return opened;
}

} // namespace core
