// Small Windows images made in memory for the export table tests: headers, a code section, a
// data section and an export table section, laid out as a linker would (file alignment 0x200,
// section alignment 0x1000).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ImageExports.h"

namespace test_image {

// Relative addresses of the three sections, one page apart at the 0x1000 section alignment; every
// address inside the export table is built from ExportAddress.
constexpr uint32_t CodeAddress = 0x1000, DataAddress = 0x2000, ExportAddress = 0x3000;

// An export's place in Spec::exports is its index in the function table, so it answers to ordinal
// base + index; each of its names points back to that index.
struct Export {
    uint32_t rva = 0;        // in the code or data section, or 0 for an unused ordinal
    std::string forwarder;   // written into the export table instead when set
    std::vector<std::string> names;
};

// wide picks a PE32+ optional header (magic 0x20B, 240 bytes) over PE32 (0x10B, 224 bytes);
// machine 0x8664 is the x64 machine type; base is the table's ordinal base.
struct Spec {
    bool wide = true;
    uint16_t machine = 0x8664;
    uint32_t base = 1;
    std::vector<Export> exports;
    std::vector<uint8_t> signature;  // appended as the image's certificate when set
};

inline std::vector<uint8_t> Make(const Spec& spec)
{
    // The export table's own bytes first, since its size sets the section's.
    std::vector<uint8_t> table(40);
    // Appends count zero bytes to the table and returns the relative address of the first; after
    // the 40-byte directory the first call gives 0x3028.
    const auto reserve = [&](size_t count) {
        const uint32_t at = ExportAddress + static_cast<uint32_t>(table.size());
        table.resize(table.size() + count);
        return at;
    };
    // Strings get one byte more than their length, and that byte stays zero from the resize, so
    // each is NUL-terminated.
    const auto text = [&](const std::string& value) {
        const uint32_t at = reserve(value.size() + 1);
        std::copy(value.begin(), value.end(), table.begin() + (at - ExportAddress));
        return at;
    };
    const auto set = [&](uint32_t at, size_t size, uint64_t value) {
        SetImageField(table, at - ExportAddress, size, value);
    };
    // Names are sorted because a loader binary-searches the name pointer table; a name given twice
    // stays twice, ordered by export index.
    std::vector<std::pair<std::string, uint32_t>> names;
    for (uint32_t i = 0; i < spec.exports.size(); ++i) {
        for (const std::string& name : spec.exports[i].names)
            names.emplace_back(name, i);
    }
    std::sort(names.begin(), names.end());
    // The three arrays are reserved before any string, so strings follow them. With two exports
    // and three names: functions 0x3028, names 0x3030, ordinals 0x303C, and the library name at
    // 0x3042.
    const uint32_t functions = reserve(spec.exports.size() * 4), nameList = reserve(names.size() * 4),
                   ordinals = reserve(names.size() * 2);
    set(ExportAddress + 12, 4, text("felica.dll"));
    set(ExportAddress + 16, 4, spec.base);
    set(ExportAddress + 20, 4, spec.exports.size());
    set(ExportAddress + 24, 4, names.size());
    set(ExportAddress + 28, 4, functions);
    set(ExportAddress + 32, 4, nameList);
    set(ExportAddress + 36, 4, ordinals);
    // A forwarder string lies inside the export directory's range, which is how a loader tells it
    // from an address of code.
    for (uint32_t i = 0; i < spec.exports.size(); ++i) {
        const Export& entry = spec.exports[i];
        set(functions + i * 4, 4, entry.forwarder.empty() ? entry.rva : text(entry.forwarder));
    }
    // The ordinal table holds the export's index, not base + index.
    for (uint32_t i = 0; i < names.size(); ++i) {
        set(nameList + i * 4, 4, text(names[i].first));
        set(ordinals + i * 2, 2, names[i].second);
    }

    const uint32_t optionalSize = spec.wide ? 240 : 224, headers = 0x400;
    std::vector<uint8_t> image(headers + 0x200 + 0x200);
    image[0] = 'M';
    image[1] = 'Z';
    // e_lfanew puts the "PE\0\0" signature at 0x80, so the file header is at 0x84 and the optional
    // header at 0x98.
    SetImageField(image, 0x3C, 4, 0x80);
    SetImageField(image, 0x80, 4, 0x4550);
    SetImageField(image, 0x84, 2, spec.machine);
    SetImageField(image, 0x86, 2, 3);
    SetImageField(image, 0x94, 2, optionalSize);
    const size_t optional = 0x98;
    SetImageField(image, optional, 2, spec.wide ? 0x20B : 0x10B);
    SetImageField(image, optional + 32, 4, 0x1000);
    SetImageField(image, optional + 36, 4, 0x200);
    // SizeOfImage is the export section's end rounded up to a page: a 0x60-byte table gives
    // 0x4000.
    SetImageField(image, optional + 56, 4, ExportAddress + (table.size() + 0xFFF) / 0x1000 * 0x1000);
    SetImageField(image, optional + 60, 4, headers);
    // NumberOfRvaAndSizes moves by 16 between formats because the PE32+ image base and stack and
    // heap sizes are 8 bytes wide; directory 0 is the export table.
    const size_t count = optional + (spec.wide ? 108 : 92), directories = count + 4;
    SetImageField(image, count, 4, 16);
    SetImageField(image, directories, 4, ExportAddress);
    SetImageField(image, directories + 4, 4, table.size());
    const size_t sections = optional + optionalSize;
    const auto section = [&](size_t index, const char* name, uint32_t address, uint32_t size, uint32_t raw,
                             uint32_t characteristics) {
        const size_t at = sections + index * 40;
        // The name is copied without its NUL; the zeroed header pads it to 8 bytes.
        std::copy(name, name + std::string(name).size(), image.begin() + static_cast<std::ptrdiff_t>(at));
        SetImageField(image, at + 8, 4, size);
        SetImageField(image, at + 12, 4, address);
        SetImageField(image, at + 16, 4, (size + 0x1FF) / 0x200 * 0x200);
        SetImageField(image, at + 20, 4, raw);
        SetImageField(image, at + 36, 4, characteristics);
    };
    const uint32_t tableRaw = static_cast<uint32_t>((table.size() + 0x1FF) / 0x200 * 0x200);
    // .text is code, execute and read; .data is initialized, read and write; .edata is initialized
    // and read only.
    section(0, ".text", CodeAddress, 0x200, headers, 0x60000020);
    section(1, ".data", DataAddress, 0x200, headers + 0x200, 0xC0000040);
    section(2, ".edata", ExportAddress, static_cast<uint32_t>(table.size()), headers + 0x400, 0x40000040);
    image.insert(image.end(), table.begin(), table.end());
    // The table lands at file offset 0x800, its PointerToRawData, and is padded to its raw size.
    image.resize(headers + 0x400 + tableRaw);
    if (!spec.signature.empty()) {
        // Directory 4 is the certificate table, whose address is a file offset; the image's size
        // before the append is where the signature starts.
        SetImageField(image, directories + 4 * 8, 4, image.size());
        SetImageField(image, directories + 4 * 8 + 4, 4, spec.signature.size());
        image.insert(image.end(), spec.signature.begin(), spec.signature.end());
    }
    return image;
}

}  // namespace test_image
