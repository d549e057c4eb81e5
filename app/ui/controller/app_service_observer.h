#pragma once
// Told by the settings store when the application language changes.

namespace larkvale {

class AppServiceObserver {
public:
    virtual ~AppServiceObserver() = default;
    virtual void didChangeLanguage() = 0;
};

} // namespace larkvale
