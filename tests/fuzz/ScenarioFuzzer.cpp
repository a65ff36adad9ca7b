// libFuzzer target for the scenario file the simulator reads inside a host's process: any bytes
// end in steps the simulator then runs through whole card reads, or in a refusal that names the
// line, with the steps left as they were; never a crash, a hang or an allocation beyond what the
// input justifies.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CardRead.h"
#include "ReaderSimulator.h"
#include "Scenario.h"

namespace {

ReaderEntryPoints Bound() { return SimulatorEntryPoints(); }

bool Same(const SimScript& a, const SimScript& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// "line N: ..." with N a line the text has.
bool NamesALine(const std::string& error, const std::string& text)
{
    if (error.rfind("line ", 0) != 0)
        return false;
    size_t number = 0, i = 5;
    for (; i < error.size() && error[i] >= '0' && error[i] <= '9' && i < 25; ++i)
        number = number * 10 + static_cast<size_t>(error[i] - '0');
    size_t lines = 1;
    for (const char c : text)
        lines += c == '\n';
    return i > 5 && i < error.size() && error[i] == ':' && number >= 1 && number <= lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    SimScript marker{};
    marker.numberOfCards = 0xA5;
    std::vector<SimScript> steps{marker};
    std::string error;
    if (!ParseScenario(text, steps, error)) {
        // A refusal says where, in a message a log can hold, and keeps what the simulator had.
        if (!NamesALine(error, text) || error.size() > 200 || steps.size() != 1 || !Same(steps[0], marker))
            __builtin_trap();
        return 0;
    }
    if (steps.empty() || steps.size() > MaxScenarioSteps)
        __builtin_trap();

    // The simulator runs what the file says through whole reads: the steps in turn, then the
    // last again. A few steps suffice to reach every outcome the script has.
    SimulatorFollowSteps(steps);
    const size_t reads = std::min<size_t>(steps.size(), 4) + 1;
    for (size_t i = 0; i < reads; ++i) {
        TCard_Data card;
        try {
            ReadCard(Bound, i % 2 ? u"EDY" : u"SUICA", card);
        } catch (...) {
            __builtin_trap();  // the simulator binds whole: a read never raises
        }
        if (card.C_Error == card.Err_Mes.empty())
            __builtin_trap();
    }
    sim_reset();
    return 0;
}
