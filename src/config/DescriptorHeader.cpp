// Descriptor header reading.
#include "config/DescriptorHeader.h"

#include "common/FileReadBuffer.h"

#include <fstream>
#include <optional>

#include "common/Text.h"
#include "config/DescriptorNumbers.h"
#include "config/DescriptorTokenizer.h"

// The header is reset first, so on an Incomplete return the fields not yet reached keep their
// defaults. Each token is upper-cased before it is stored, and fields 6 to 8 keep the low 16 bits
// of the descriptor number.
HeaderStatus ReadDescriptorHeader(CDescriptorTokenizer& tokens, DescriptorHeader& header) {
    header = DescriptorHeader{};
    std::string token;
    for (int field = 1; field <= 9; ++field) {
        if (!tokens.Next(token))
            return HeaderStatus::Incomplete;
        std::string upper = ToUpper(token);
        const auto number = [&upper] {
            return static_cast<std::uint16_t>(ReadDescriptorNumber(upper) & 0xFFFF);
        };
        switch (field) {
            case 1:
                header.displayName = std::move(upper);
                break;
            case 2:
                header.modemType = std::move(upper);
                break;
            case 3: {
                // An empty third token stops the read at once; the type suffix and all later
                // fields stay at their defaults.
                std::optional<std::string> typeNumber = ConvertTypeNumber(upper);
                if (!typeNumber)
                    return HeaderStatus::EmptyTypeNumber;
                header.typeNumber = std::move(*typeNumber);
                break;
            }
            case 4:
                header.typeSuffix = std::move(upper);
                break;
            case 5:
                header.firmwareVersion = std::move(upper);
                break;
            case 6:
                header.nonAtFlag = number();
                break;
            case 7:
                header.programmingOption = number();
                break;
            case 8:
                header.nonAtBlockSize = number();
                break;
            case 9:
                header.functionSet = std::move(upper);
                break;
        }
    }
    return HeaderStatus::Complete;
}

HeaderStatus ReadDescriptorHeaderFile(const std::filesystem::path& path, DescriptorHeader& header) {
    // The catalogue opens every descriptor for its header: a plain descriptor buffer keeps
    // that close to the cost of the reads themselves.
    CFileReadBuffer file(path);
    // A file that cannot be opened reads as an empty stream and gives Incomplete. The selection's
    // searches skip such a file because they need Complete.
    CDescriptorTokenizer tokens(file.IsOpen() ? &file : nullptr);
    return ReadDescriptorHeader(tokens, header);
}
