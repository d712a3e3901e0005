/*
 * Turns the requested theme and the desktop's setting into one variant and announces when that
 * variant changes. Both setters go through Apply, which compares the variant before and after.
 */
#include "app/styles/Theme.h"

namespace velmaro::ui {
namespace {
Theme* current = nullptr;
}

ThemeRequest ThemeRequestOf(const std::optional<std::string>& text) {
    if (text == "dark") return ThemeRequest::Dark;
    if (text == "light") return ThemeRequest::Light;
    return ThemeRequest::System;
}

std::optional<std::string> ThemeTextOf(const std::optional<std::string>& commandLine,
                                       const std::optional<std::string>& settings) {
    return commandLine ? commandLine : settings;
}

// Instances nest: each remembers the one before it, and the destructor puts that one back if this
// is still the newest.
Theme::Theme(QObject* parent) : QObject(parent), previous_(current) {
    current = this;
}

Theme::~Theme() {
    if (current == this) current = previous_;
}

Theme* Theme::Current() {
    return current;
}

ThemeVariant Theme::Variant() const {
    switch (request_) {
        case ThemeRequest::Dark: return ThemeVariant::Dark;
        case ThemeRequest::Light: return ThemeVariant::Light;
        case ThemeRequest::System: break;
    }
    return systemDark_ ? ThemeVariant::Dark : ThemeVariant::Light;
}

void Theme::SetRequest(ThemeRequest request) {
    Apply(request, systemDark_);
}

void Theme::SetSystemDark(bool dark) {
    Apply(request_, dark);
}

// With a request of Dark, a desktop change from light to dark is stored but emits nothing; a later
// request of System then uses it.
void Theme::Apply(ThemeRequest request, bool systemDark) {
    const ThemeVariant before = Variant();
    request_ = request;
    systemDark_ = systemDark;
    if (Variant() != before) emit Changed();
}

}  // namespace velmaro::ui
