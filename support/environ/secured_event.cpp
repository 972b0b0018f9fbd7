/*
 * Creates the event and gives it to the caller only when creation succeeded; error is set either
 * way.
 */
#include "support/environ/secured_event.h"

std::unique_ptr<platform::NamedEvent> CreateSecuredEvent(const std::string& name, platform::DWORD& error)
{
    auto event = std::make_unique<platform::NamedEvent>();
    error = event->Create(name);
    if (error != platform::ERROR_SUCCESS)
        return nullptr;
    return event;
}
