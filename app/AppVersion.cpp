#include "app/AppVersion.h"

#include "app/AppSettings.h"

std::string AppVersion::mainUrl() {
    return "http://" + Tolvik::AppSettings::Get().versionServiceHost + ":" + std::to_string(kPort) +
           "/hello/";
}

std::string AppVersion::checkVersionUrl() { return mainUrl() + "getUsers"; }
