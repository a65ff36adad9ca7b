// The export table of a Windows library file, read from its bytes as they lie in the file. The
// file is an outside one (the reader software's library): every offset and count is checked
// against what the file holds before it is used, and a table that does not hold together is a
// reason, not a guess.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// One ordinal's entry.
struct ImageFunction {
    uint32_t rva = 0;       // 0 for an unused ordinal
    std::string forwarder;  // "LIBRARY.Name" or "LIBRARY.#7" when the library passes the export on
    bool code = false;      // the address lies in a section that holds code
};

// A name and the index (ordinal less base) of the function it names; a function may have several
// names or none (an export by ordinal alone).
struct ImageName {
    std::string name;
    uint32_t index = 0;
};

struct ImageExports {
    std::string library;                   // the library's own name in the table
    uint32_t base = 1;                     // the ordinal of the first function
    std::vector<ImageFunction> functions;  // one per ordinal from base
    std::vector<ImageName> names;
};

// The parts of an image a writer needs: where its headers and sections lie.
struct ImageLayout {
    uint16_t machine = 0;
    bool wide = false;             // PE32+ (64-bit)
    uint32_t headerOffset = 0;     // of "PE\0\0"
    uint32_t optionalOffset = 0;   // of the optional header
    uint32_t directoriesOffset = 0;
    uint32_t directoryCount = 0;
    uint32_t sectionTableOffset = 0;
    uint16_t sectionCount = 0;
    uint32_t sectionAlignment = 0;
    uint32_t fileAlignment = 0;
    uint32_t sizeOfHeaders = 0;
};

// The layout of the image in bytes; a reason when the bytes are not a Windows image.
std::variant<ImageLayout, std::string> ReadImageLayout(const std::vector<uint8_t>& bytes);

// The image's exports (none when it has no export table); a reason when the table does not hold
// together within the file.
std::variant<ImageExports, std::string> ReadImageExports(const std::vector<uint8_t>& bytes);
// The same, for bytes whose layout ReadImageLayout has given already.
std::variant<ImageExports, std::string> ReadImageExports(const std::vector<uint8_t>& bytes, const ImageLayout& layout);

// Little-endian fields of an image, for the reader and the writer.
uint32_t ImageField(const std::vector<uint8_t>& bytes, size_t offset, size_t size);
void SetImageField(std::vector<uint8_t>& bytes, size_t offset, size_t size, uint64_t value);
