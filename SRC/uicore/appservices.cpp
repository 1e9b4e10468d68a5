/*
 * Keeps one process-wide pointer to the installed services, without owning them.
 */
#include "appservices.h"

namespace {
AppServices* gServices = nullptr;
}

AppServices::~AppServices() = default;

void AppServices::showHelpCommand(const QString&) {}

void AppServices::install(AppServices* services)
{
    gServices = services;
}

// A replaced object that uninstalls itself late leaves its successor installed.
void AppServices::uninstall(AppServices* services)
{
    if (gServices == services)
        gServices = nullptr;
}

AppServices* appServices()
{
    return gServices;
}
