#pragma once

// The localisation package: language tables, the current language and term look-up.
//
// Tables live in <data>/i18n/ (see Resources for <data>):
//
//   languages.json   an ordered array of languages; the first is the source language and the one chosen
//                    when nothing else is:
//                      [ { "code": "en", "name": "English" },
//                        { "code": "ar", "name": "Arabic", "rtl": true } ]
//                    "rtl" (right-to-left) is optional and false when absent.
//   <code>.json      one per language: a JSON object of term -> text, in the order the terms are listed
//                    (the order is kept). Only string values are terms; others are skipped with a warning.
//
// Two reserved terms of each table name the language's assets: "!Font(DO NOT TRANSLATE!)" (the font)
// and "!Material(DO NOT TRANSLATE!)" (the font material).
//
// Texts may carry parameters written {[NAME]}; when parameters are applied, NAME is replaced by the value
// of the first registered parameter provider that has one, and left as written when none has. Substituted
// values are not scanned again.
//
// A term the current table lacks translates to the empty string (GetTranslation) or no value
// (TryGetTranslation); nothing is logged, since callers probe for optional terms.
//
// Main thread only.

#include "engine/base/object.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct LanguageInfo {
    std::string code;
    std::string name;
    bool rightToLeft = false;
};

// Supplies values for {[NAME]} parameters. Providers are not owned: remove one before it goes away.
class ILocalizationParamsProvider {
public:
    virtual ~ILocalizationParamsProvider() = default;
    virtual std::optional<std::string> GetParameterValue(std::string_view name) = 0;
};

// Something shown to the player that re-reads its texts when the language changes or LocalizeAll runs.
// Targets are not owned: remove one before it goes away.
class ILocalizeTarget {
public:
    virtual ~ILocalizeTarget() = default;
    virtual void OnLocalize() = 0;
};

class Locale {
public:
    using ListenerId = std::uint64_t;

    static constexpr std::string_view FontTerm = "!Font(DO NOT TRANSLATE!)";
    static constexpr std::string_view MaterialTerm = "!Material(DO NOT TRANSLATE!)";

    // Loads languages.json and every language's table from `directory`, replacing what was loaded.
    // The current language is kept when the new tables have it, else the first language becomes
    // current. Returns false (and logs) when languages.json is missing or malformed; a missing or
    // malformed language table logs and leaves that language empty.
    static bool Load(const std::filesystem::path& directory);
    // Loads <data>/i18n once; later calls do nothing. What the game's translation door calls first.
    static bool Initialize();
    static bool IsLoaded();
    // Drops every table, language, provider, localizer and listener (tests).
    static void Reset();

    static const std::vector<LanguageInfo>& Languages();
    // Display name and code of the current language; empty when nothing is loaded.
    static std::string CurrentLanguage();
    static std::string CurrentLanguageCode();
    // Chooses a language by code or display name (exact first, then ignoring ASCII case). An unknown
    // language logs "Unknown language: <name>" and keeps the current one. Choosing a different language
    // re-localizes every localizer and then raises the language-changed event. Loads the shipped tables
    // first (Initialize) when nothing is loaded yet.
    static bool SetCurrentLanguage(std::string_view nameOrCode);
    static bool IsRightToLeft();

    // The current language's text of `key`, "" when the table lacks it. Parameters are applied first;
    // then, for a right-to-left language with `fixForRTL`, the text is turned into display order for a
    // left-to-right renderer: each line's characters are reversed while runs of ASCII letters, digits and
    // their inner punctuation keep their order; `maxLineLength` > 0 first wraps the text at spaces into
    // lines of at most that many characters (code points). Left-to-right texts are never wrapped.
    static std::string GetTranslation(std::string_view key, bool fixForRTL = true, int maxLineLength = 0,
                                      bool applyParameters = true);
    static std::optional<std::string> TryGetTranslation(std::string_view key, bool fixForRTL = true,
                                                        int maxLineLength = 0, bool applyParameters = true);
    static bool HasTerm(std::string_view key);
    // Every term: the source language's in its table order, then terms only later tables have.
    static std::vector<std::string> GetTermsList();

    // Replaces {[NAME]} parameters in `text` from the providers.
    static std::string ApplyParameters(std::string_view text);
    // The display-order fix described at GetTranslation, applied to any text.
    static std::string FixRightToLeft(std::string_view text, int maxLineLength = 0);

    // Asset names of the current language ("" when its table has none).
    static std::string GetFontName();
    static std::string GetMaterialName();

    // Providers are asked in the order they were added; adding one twice has no effect.
    static void AddParameterProvider(ILocalizationParamsProvider* provider);
    static void RemoveParameterProvider(ILocalizationParamsProvider* provider);
    static bool HasParameterProvider(const ILocalizationParamsProvider* provider);

    // Localizers run in the order they were added. One removed while LocalizeAll runs is not called.
    static void AddLocalizer(ILocalizeTarget* target);
    static void RemoveLocalizer(ILocalizeTarget* target);
    static ListenerId AddLocalizer(std::function<void()> localize);
    // A localizer that lives only as long as `owner` (a component or object): once the owner is
    // destroyed it is never called again and is dropped.
    static ListenerId AddLocalizer(const Object* owner, std::function<void()> localize) {
        return owner != nullptr ? AddLocalizer(owner->lifeToken(), std::move(localize)) : 0;
    }
    // The same, for any owner with a life token (called only while the token reads alive).
    static ListenerId AddLocalizer(std::shared_ptr<LifeToken> owner, std::function<void()> localize);
    static void RemoveLocalizer(ListenerId id);
    static std::size_t LocalizerCount();
    // Asks every localizer to re-read its texts. A localizer that throws is logged and skipped.
    static void LocalizeAll();

    // Raised after the current language changed (with the new one).
    static ListenerId AddLanguageChangedListener(std::function<void(const LanguageInfo&)> listener);
    static void RemoveLanguageChangedListener(ListenerId id);
};

} // namespace engine
