#include "LibraryMachine.h"

#include "LittleEndian.h"

MachineVerdict LibraryMachine(const FileReader& read)
{
    const MachineVerdict unread{std::nullopt, false}, noImage{std::nullopt, true};
    // The DOS header: "MZ", and at 0x3C the offset of the image's signature.
    uint8_t dos[0x40];
    const std::optional<size_t> dosRead = read(0, dos, sizeof dos);
    if (!dosRead)
        return unread;
    if (*dosRead != sizeof dos || dos[0] != 'M' || dos[1] != 'Z')
        return noImage;
    // "PE\0\0", then the file header, whose first field is the machine.
    uint8_t signature[6];
    const std::optional<size_t> signatureRead = read(LittleEndian(dos + 0x3C, 4), signature, sizeof signature);
    if (!signatureRead)
        return unread;
    if (*signatureRead != sizeof signature || signature[0] != 'P' || signature[1] != 'E' || signature[2] != 0 ||
        signature[3] != 0)
        return noImage;
    return {static_cast<uint16_t>(LittleEndian(signature + 4, 2)), true};
}
