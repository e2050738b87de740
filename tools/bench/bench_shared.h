// The block of shared memory through which a benchmark host tells the peer what to do and the peer
// reports its times. The host names it on the peer's command line after the pipe name.
#pragma once

#include <windows.h>

#include <cstddef>

namespace orvbench
{

// What the peer does. Every mode but Drain first reads up to "go" and sends "ready".
enum class PeerMode : LONG
{
    // Then "cancel".
    Cancel,
    // Then nothing; it waits for "close".
    Ready,
    // Then `count` times the message and a wait for "reply", then "cancel".
    RoundTrips,
    // Then the message (an "ok"), then it waits for "close".
    Answer,
    // Reads everything until "close" or the end of the pipe.
    Drain,
};

inline constexpr std::size_t kMaxRoundTrips = 1024;
inline constexpr std::size_t kCaptureBytes = 256 * 1024;
inline constexpr std::size_t kSharedBytes = std::size_t(16) << 20;

struct SharedBlock
{
    PeerMode mode;
    LONG count;
    DWORD peerProcessId;
    LONG roundTrips;
    // QueryPerformanceCounter values, comparable across the processes of one machine.
    LONGLONG goTicks;
    LONGLONG answerSentTicks;
    LONGLONG roundTripTicks[kMaxRoundTrips];
    // A resident peer counts the sessions it began and ended; a started peer leaves them alone.
    LONG residentSessions;
    LONG residentSessionsEnded;
    // Connections to the resident's own pipe, counted by the residents that hold or accept.
    LONG residentConnections;
    // Every byte the peer read up to and including "go", so a baseline can write the same.
    LONG capturedBytes;
    char captured[kCaptureBytes];
    LONG messageBytes;
    char message[1];
};

inline constexpr std::size_t kMaxMessageBytes = kSharedBytes - offsetof(SharedBlock, message);

} // namespace orvbench
