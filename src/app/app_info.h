#pragma once
// The program's fixed identity and page policy, compiled in.
#include <string_view>

inline constexpr std::string_view kProductName = "Quellarc";
inline constexpr std::string_view kAppIdentifier = "app.orrelin.tracker";
inline constexpr std::string_view kAppVersion = "0.1.0";
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kSetupWindowLabel = "setup";  // the setup program's only window
inline constexpr std::string_view kSetupIdentifier = "app.quellarc.setup";
inline constexpr std::string_view kSetupProductName = "Quellarc Setup";
inline constexpr std::string_view kPageScheme = "orrelin";
inline constexpr std::string_view kPageOrigin = "orrelin://localhost";

// Sent with every HTML page. WebKitGTK's media player takes no custom scheme, so clip videos are
// file: URLs; media-src gains file: and nothing else changes.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: "
    "http://qlimg.localhost qlimg: asset: http://asset.localhost; media-src 'self' asset: "
    "http://asset.localhost file:; connect-src ipc: http://ipc.localhost http://qlimg.localhost "
    "qlimg:";
