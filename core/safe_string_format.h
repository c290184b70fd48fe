#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace core {

// One argument of a composite format, already turned into its text. Numbers are written with
// "." and in their shortest round-trip form, whatever the process locale, so every client shows
// the same digits (120 -> "120", 1.23f -> "1.23").
class FormatArg {
public:
    FormatArg(std::string_view text) : text_(text) {}
    FormatArg(const std::string& text) : text_(text) {}
    FormatArg(const char* text) : text_(text != nullptr ? text : "") {}
    FormatArg(bool value) : text_(value ? "True" : "False") {}
    FormatArg(char value) : text_(1, value) {}
    FormatArg(float value);
    FormatArg(double value);
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) FormatArg(T value)
        : text_(std::to_string(value)) {}
    template <typename E>
    requires std::is_enum_v<E> FormatArg(E value)
        : FormatArg(static_cast<std::underlying_type_t<E>>(value)) {}

    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Composite formatting ("{0} of {1}", "{{" and "}}" for literal braces) that never fails: a format
// that does not fit its arguments is logged and handed back unchanged, because a broken
// translation must not take a window down with it.
class SafeStringFormat {
public:
    static std::string Format(std::string_view format, std::initializer_list<FormatArg> args);
    static std::string Format(std::string_view format, const std::vector<FormatArg>& args);

    template <typename... Args>
    requires(std::constructible_from<FormatArg, Args>&&...) static std::string
        Format(std::string_view format, Args&&... args) {
        return Format(format, std::initializer_list<FormatArg>{FormatArg(std::forward<Args>(args))...});
    }
};

} // namespace core
