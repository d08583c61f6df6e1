// Names the page scripts and the host agree on.
#pragma once

namespace tavrin {

inline constexpr const char* kBridgeGlobal = "__TAVRIN_BRIDGE__";
inline constexpr const char* kMarkerGlobal = "__TAVRIN_HOST__";
inline constexpr const char* kMessageHandlerName = "tavrinIpc";
inline constexpr const char* kInvokeKeyMember = "__tavrinInvokeKey";

// Request and response headers of the IPC scheme (lower case, as received).
inline constexpr const char* kCallbackHeader = "tavrin-callback";
inline constexpr const char* kErrorHeader = "tavrin-error";
inline constexpr const char* kInvokeKeyHeader = "tavrin-invoke-key";
inline constexpr const char* kResponseKindHeader = "Tavrin-Response";

// The app origin and the IPC endpoint are two custom schemes.
inline constexpr const char* kAppScheme = "tavrin";
inline constexpr const char* kAppOrigin = "tavrin://localhost";
inline constexpr const char* kIpcScheme = "tavrin-ipc";
inline constexpr const char* kIpcEndpoint = "tavrin-ipc://localhost";

}  // namespace tavrin
