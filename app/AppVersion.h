// The addresses of the version service, built from the VersionServiceHost setting:
//   mainUrl()         "http://<host>:18080/hello/"
//   checkVersionUrl() mainUrl() followed by "getUsers"
#pragma once

#include <string>

class AppVersion {
public:
    static constexpr int kPort = 18080;

    static std::string mainUrl();
    static std::string checkVersionUrl();
};
