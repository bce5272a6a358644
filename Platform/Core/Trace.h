#pragma once
// Named trace channels ("CPixCacheSuite", "SimulatedDuration"). A channel is off until it is enabled by name, and
// a disabled channel costs one relaxed atomic load: the message is not even formatted.
//
//     static noxcore::trace::Channel sTrace("CPixCacheSuite");
//     NOX_TRACE(sTrace, "frame ", frameNumber, " not cached");
//
// Lines go to a replaceable sink (standard error by default). Channels may be declared, enabled and written from
// any thread; a channel object must outlive its uses (declare it static).
#include "Core/Export.h"

#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace noxcore::trace
{
class NOX_PLATFORM_API Channel
{
public:
    /// Channels of one name share their switch.
    explicit Channel(std::string_view inName);

    bool IsEnabled() const { return mEnabled->load(std::memory_order_relaxed); }
    const std::string& GetName() const { return mName; }

    /// Writes one line made of the arguments, when enabled.
    template <class... Args>
    void Write(const Args&... inArgs) const
    {
        if (!IsEnabled())
            return;
        std::ostringstream line;
        (line << ... << inArgs);
        Emit(line.str());
    }

private:
    void Emit(const std::string& inLine) const;

    std::string mName;
    const std::atomic<bool>* mEnabled;
};

/// Turns a channel on or off by name; channels declared later take the state.
NOX_PLATFORM_API void EnableChannel(std::string_view inName, bool inEnabled = true);
NOX_PLATFORM_API bool IsChannelEnabled(std::string_view inName);

using TraceSink = std::function<void(std::string_view inChannel, std::string_view inLine)>;
/// Replaces the sink; an empty one brings back standard error. Returns the previous one.
NOX_PLATFORM_API TraceSink SetTraceSink(TraceSink inSink);
} // namespace noxcore::trace

#define NOX_TRACE(inChannel, ...)                                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        if ((inChannel).IsEnabled())                                                                                   \
            (inChannel).Write(__VA_ARGS__);                                                                            \
    } while (false)
