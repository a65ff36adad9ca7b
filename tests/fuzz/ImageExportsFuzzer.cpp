// libFuzzer target for the reader library's file as trace install reads it: any bytes give an
// export table within their bounds or a reason, and a stand-in written for them reads back with
// the library's own ordinals and names.
#include <cstdint>
#include <map>
#include <vector>

#include "ForwardThunks.h"
#include "ForwardingImage.h"
#include "ImageExports.h"
#include "TestImage.h"

namespace {

// Builds one image per machine value on the first call, 0x8664 with wide set and 0x14C without,
// each exporting "initialize_library" at CodeAddress and ForwardThunksExport 0x10 after it; later
// calls share these vectors.
const std::vector<uint8_t>& Tracing(uint16_t machine)
{
    static const std::map<uint16_t, std::vector<uint8_t>> images = [] {
        std::map<uint16_t, std::vector<uint8_t>> made;
        for (const bool wide : {true, false}) {
            test_image::Spec spec;
            spec.wide = wide;
            spec.machine = wide ? 0x8664 : 0x14C;
            spec.exports = {{test_image::CodeAddress, "", {"initialize_library"}},
                            {test_image::CodeAddress + 0x10, "", {ForwardThunksExport}}};
            made[spec.machine] = test_image::Make(spec);
        }
        return made;
    }();
    const auto image = images.find(machine);
    // A machine with no image of its own gets the map's first entry, and keys are ordered, so that
    // is the 0x14C image.
    return image == images.end() ? images.begin()->second : image->second;
}

// Pairs each export name with its index in a multimap so duplicate names all stay; two such maps
// are equal only with the same pairs, same-named indices in the same order.
std::multimap<std::string, uint32_t> Names(const ImageExports& exports)
{
    std::multimap<std::string, uint32_t> names;
    for (const ImageName& name : exports.names)
        names.emplace(name.name, name.index);
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> library(data, data + size);
    const auto read = ReadImageExports(library);
    const auto* exports = std::get_if<ImageExports>(&read);
    if (!exports)
        return 0;
    // Neither table may hold more entries than a quarter of the input's byte count: a 16-byte
    // input allows at most 4 functions and 4 names.
    if (exports->functions.size() > size / 4 || exports->names.size() > size / 4)
        __builtin_trap();
    const auto layout = ReadImageLayout(library);
    // std::get assumes the layout reads wherever the exports did; if it does not, the throw ends
    // the run as a finding.
    const auto written = ForwardingImage(Tracing(std::get<ImageLayout>(layout).machine), library);
    const auto* image = std::get_if<std::vector<uint8_t>>(&written);
    if (!image)
        return 0;
    const auto reread = ReadImageExports(*image);
    const auto* standIn = std::get_if<ImageExports>(&reread);
    // The written image must read back with the same base, function count and name-to-index pairs.
    if (!standIn || standIn->base != exports->base || standIn->functions.size() != exports->functions.size() ||
        Names(*standIn) != Names(*exports))
        __builtin_trap();
    return 0;
}
