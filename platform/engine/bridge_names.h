#pragma once
// The names both sides of the bridge must agree on: the two channels and the main window's title.

namespace larkvale::engine {

inline constexpr char kVpnMethodChannel[] = "larkvale_bridge/vpn";
inline constexpr char kVpnStatusChannel[] = "larkvale_bridge/vpnstatus";
// The single-instance rule and the message box's owner find the main window by this title.
inline constexpr char kMainWindowTitle[] = "LarkVale-Wrenfold";

} // namespace larkvale::engine
