#pragma once

#include <memory>

// Keeps the machine and its display from going to sleep while the user asks for it ("Never
// sleep"). Asking again while active holds the one request already made.
class KeepAwake
{
public:
    virtual ~KeepAwake() = default;

    virtual void setActive(bool on) = 0;
    virtual bool isActive() const = 0;

    // Never null: the installed one, or this platform's (created on first use).
    static KeepAwake *instance();
    // Installs keepAwake (not owned); nullptr returns to the platform's.
    static void install(KeepAwake *keepAwake);
    static std::unique_ptr<KeepAwake> createPlatform();
};
