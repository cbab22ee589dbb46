// Reads and writes on a connection's socket, each bounded by a deadline: a
// client that is slow, silent or never reads cannot hold a simulator thread
// for longer than its limits allow.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace tarvexo::gateway_sim {

using Clock = std::chrono::steady_clock;

enum class ReadStatus { Data, Closed, TimedOut };

// The milliseconds left until the deadline, rounded up so that a wait never
// ends just before it and spins; at most a minute, at least 0.
int MillisecondsUntil(Clock::time_point deadline);

// Reads what has arrived, waiting for it until the deadline. Data: `got`
// bytes are in buffer.
ReadStatus ReadSome(int sock, char* buffer, std::size_t size, Clock::time_point deadline,
                    std::size_t& got);

// Writes all the bytes, or as many as the client takes within `timeout`.
void WriteAll(int sock, std::string_view bytes, std::chrono::milliseconds timeout);

}  // namespace tarvexo::gateway_sim
