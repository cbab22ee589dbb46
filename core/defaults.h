// Built-in defaults shared by the window, sms-send and the simulator, so that
// out of the box the window talks to the simulator's demo account.
#pragma once

#include <cstdint>

#include "core/default_port.h"

namespace tarvexo {

// The port is kept in core/default_port, where scripts/run reads it too.
inline constexpr std::uint16_t kDefaultGatewayPort = SMS_DEFAULT_GATEWAY_PORT;
inline constexpr char kDefaultGatewayUrl[] =
    "http://127.0.0.1:" SMS_DEFAULT_GATEWAY_PORT_TEXT "/sdk/send";
inline constexpr char kDemoAccountName[] = "demo@example.com";
inline constexpr char kDemoPassword[] = "123456";
inline constexpr char kDemoNumber[] = "13800138000";
inline constexpr int kDefaultCodePage = 936;
inline constexpr int kDefaultReadTimeoutMs = 60000;

// Where the settings file lives: <config folder>/Tarvexo/sms-demo.ini.
inline constexpr char kSettingsOrganization[] = "Tarvexo";
inline constexpr char kSettingsApplication[] = "sms-demo";

}  // namespace tarvexo
