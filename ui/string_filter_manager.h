#pragma once

#include "engine/world/singleton.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The bad-word filter the menus and the chat rely on: whether a text holds a bad word, and the text
// with every bad word masked.
class IBadWordFilter {
public:
    virtual ~IBadWordFilter() = default;
    virtual bool ContainsBadWord(std::string_view text) const = 0;
    virtual std::string ReplaceBadWords(std::string_view text) const = 0;
};

// A word list matched case-insensitively (ASCII) anywhere in the text; a match is masked with one
// '*' per byte. The list is the data asset "Data/BadWords" (one word a line).
class WordListFilter : public IBadWordFilter {
public:
    explicit WordListFilter(std::vector<std::string> words);
    static std::unique_ptr<WordListFilter> FromAsset();

    bool ContainsBadWord(std::string_view text) const override;
    std::string ReplaceBadWords(std::string_view text) const override;

private:
    std::vector<std::string> words_;
};

// The acceptance test for player and game names and the cleaning of other players' texts for display
// (a scene singleton of the menu and match scenes; it makes its filter when it wakes).
class StringFilterManager : public engine::Singleton<StringFilterManager> {
public:
    void Awake() override;

    // Refused when the filter finds a bad word, or the text has two blanks in a row, starts or ends
    // with a blank, or contains "__".
    bool IsAllowed(std::string_view text) const;
    // Angle brackets removed, bad words masked when the user censors profanity, runs of blanks
    // shrunk to one.
    std::string FilterString(std::string_view text) const;

    void SetFilter(std::unique_ptr<IBadWordFilter> filter) { filter_ = std::move(filter); }

private:
    std::unique_ptr<IBadWordFilter> filter_;
};

} // namespace ui
