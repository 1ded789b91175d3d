// The readers of firmware files and the page image they load: record kinds, address
// handling, damaged files, the choice of reader and scrambled text files.
#include <gtest/gtest.h>

#include <algorithm>

#include "FirmwareText.h"
#include "firmware/BinaryFile.h"
#include "firmware/FlashPage.h"
#include "firmware/HexFile.h"
#include "firmware/OpenFirmwareFile.h"
#include "firmware/SRecordFile.h"
#include "support/TempFolder.h"

namespace {

// One call of the reader's notify callback: its text and its caption.
struct SNote {
    std::string text;
    std::string caption;
};

// The outcome of Load: LoadImage's result, the reader's error, its notes and the image.
struct SLoad {
    bool ok = false;
    FirmwareReadError error = FirmwareReadError::None;
    std::vector<SNote> notes;
    CFlashPage image;
};

// Notes are collected from before the bytes are opened, the page size is set before LoadImage, and
// Error is read afterwards; ASSERT_TRUE returns from Load early if opening fails, which leaves out
// at its defaults.
void Load(CFirmwareFile& reader, const std::string& text, std::uint16_t pageSize, SLoad& out) {
    reader.SetNotify([&](const std::string& t, const std::string& c) {
        out.notes.push_back({t, c});
    });
    ASSERT_TRUE(reader.OpenBytes(Bytes(text.begin(), text.end()), false));
    out.image.SetPageSize(pageSize);
    out.ok = out.image.LoadImage(reader);
    out.error = reader.Error();
}

// The byte at an address of the image, or -1 when no page holds it.
int At(const CFlashPage& image, std::uint32_t address) {
    // The page number and offset come from the image's page size: 0x41 with 64-byte pages is page
    // 1, byte 1.
    const PageRecord* page = image.FindPage(address / image.PageSize());
    return page ? page->data[address % image.PageSize()] : -1;
}

struct SByte {
    std::uint32_t address;
    int value;  // -1: no page there
};

struct SHexCase {
    const char* name;
    std::string text;
    bool ok;
    FirmwareReadError error;
    std::size_t pages;
    std::vector<SByte> bytes;
};

TEST(FirmwareReader, IntelHexRecords) {
    // With 64-byte pages, 0x41 lies in page 1, so 0x40 and 0x7F read the 0xFF fill and 0x3F is in
    // no page; a type 04 of {0x00, 0x01} turns 0x0041 into 0x10041 and 0xFFFF into 0x1FFFF, which
    // are two pages; four bytes at 0x3E end at 0x41, spanning pages 0 and 1.
    const SHexCase cases[] = {
        {"end record first: no pages",
         HexRecord(1, 0, {}) + HexRecord(0, 0, {1, 2}),
         true,
         FirmwareReadError::None,
         0,
         {{0, -1}}},
        {"data at its address, the rest of the page 0xFF",
         HexRecord(0, 0x41, {0xAB, 0xCD}) + HexRecord(1, 0, {}),
         true,
         FirmwareReadError::None,
         1,
         {{0x40, 0xFF}, {0x41, 0xAB}, {0x42, 0xCD}, {0x7F, 0xFF}, {0x3F, -1}}},
        {"type 02 loads its two bytes as data",
         HexRecord(2, 0x0010, {0x12, 0x34}),
         true,
         FirmwareReadError::None,
         1,
         {{0x10, 0x12}, {0x11, 0x34}}},
        {"type 03 loads its four bytes as data",
         HexRecord(3, 0x0080, {1, 2, 3, 4}),
         true,
         FirmwareReadError::None,
         1,
         {{0x80, 1}, {0x83, 4}}},
        {"type 04 sets the upper address of every later record",
         HexRecord(4, 0, {0x00, 0x01}) + HexRecord(0, 0x0041, {0xAA}) +
             HexRecord(0, 0xFFFF, {0xBB}),
         true,
         FirmwareReadError::None,
         2,
         {{0x10041, 0xAA}, {0x1FFFF, 0xBB}, {0x41, -1}}},
        {"a second type 04 replaces the upper address, it does not add",
         HexRecord(4, 0, {0x00, 0x01}) + HexRecord(4, 0, {0x00, 0x02}) +
             HexRecord(0, 0x0001, {0x77}),
         true,
         FirmwareReadError::None,
         1,
         {{0x20001, 0x77}, {0x30001, -1}}},
        {"type 05 is ignored",
         HexRecord(5, 0, {0x00, 0x00, 0x12, 0x34}) + HexRecord(0, 0, {9}),
         true,
         FirmwareReadError::None,
         1,
         {{0, 9}, {0x1234, -1}}},
        {"records after the end record are not read",
         HexRecord(0, 0, {5}) + HexRecord(1, 0, {}) + HexRecord(0, 0x100, {6}),
         true,
         FirmwareReadError::None,
         1,
         {{0, 5}, {0x100, -1}}},
        {"a record across a page boundary fills both pages",
         HexRecord(0, 0x3E, {1, 2, 3, 4}),
         true,
         FirmwareReadError::None,
         2,
         {{0x3E, 1}, {0x3F, 2}, {0x40, 3}, {0x41, 4}}},
        {"lower-case digits, blank lines and text between records",
         "junk\r\n:0100200011ce\n\n" + HexRecord(1, 0, {}),
         true,
         FirmwareReadError::None,
         1,
         {{0x20, 0x11}}},
        {"no end record: the load ends at the end of the file",
         HexRecord(0, 0, {1}),
         true,
         FirmwareReadError::None,
         1,
         {{0, 1}}},
        {"a damaged checksum refuses the file",
         HexRecord(0, 0, {1}) + HexRecord(0, 0x10, {2}, 1),
         false,
         FirmwareReadError::BadChecksum,
         1,
         {{0, 1}, {0x10, 0xFF}}},
        {"a damaged digit refuses the file",
         ":0100000G01FE\r\n",
         false,
         FirmwareReadError::BadDigit,
         0,
         {}},
        {"a record cut short refuses the file",
         ":10000000010203\r\n",
         false,
         FirmwareReadError::BadDigit,
         0,
         {}},
        {"a file that ends inside a record is refused",
         ":100000000102",
         false,
         FirmwareReadError::Truncated,
         0,
         {}},
    };
    for (const SHexCase& c : cases) {
        SCOPED_TRACE(c.name);
        CHexFile reader;
        SLoad load;
        Load(reader, c.text, 64, load);
        EXPECT_EQ(load.ok, c.ok);
        EXPECT_EQ(load.error, c.error);
        // The page count is checked for failed loads too: a damaged checksum keeps the page of the
        // first record, with 0x10 still reading 0xFF.
        EXPECT_EQ(load.image.PageCount(), c.pages);
        for (const SByte& b : c.bytes)
            EXPECT_EQ(At(load.image, b.address), b.value) << std::hex << b.address;
        // The Intel hex reader gives no notes in any of these cases, the failing ones included.
        EXPECT_TRUE(load.notes.empty());
    }
}

TEST(FirmwareReader, PageRecordsCountWrittenBytesAndChecksumTheFill) {
    CHexFile reader;
    SLoad load;
    Load(reader, HexRecord(0, 0x41, {0x10, 0x20}) + HexRecord(0, 0x50, {0x30}), 64, load);
    ASSERT_TRUE(load.ok);
    // 0x41 / 64 and 0x50 / 64 are both 1, so both records land in page 1.
    const PageRecord* page = load.image.FindPage(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->size, 64);
    // written counts the three data bytes and not the 61 filled ones.
    EXPECT_EQ(page->written, 3u);
    // 61 fill bytes of 0xFF count too.
    const std::uint8_t sum = static_cast<std::uint8_t>(61 * 0xFF + 0x10 + 0x20 + 0x30);
    // Worked: 61 × 255 + 0x60 = 15651, whose low byte is 0x23, so onesChecksum is 0xDC and
    // twosChecksum is 0xDD.
    EXPECT_EQ(page->onesChecksum, static_cast<std::uint8_t>(~sum));
    EXPECT_EQ(page->twosChecksum, static_cast<std::uint8_t>(-sum));
}

struct SSCase {
    const char* name;
    std::string text;
    bool ok;
    FirmwareReadError error;
    std::vector<SByte> bytes;
    std::vector<std::string> notes;  // text, caption pairs flattened
};

TEST(FirmwareReader, SRecords) {
    const Bytes sixtyFour(64, 0x5A);
    const Bytes sixtyFive(65, 0x5A);
    // S1 carries 2 address bytes, S2 3 and S3 4; the count covers address, data and checksum, so
    // 64 data bytes with a 16-bit address make count 67, while 0x44 = 68 means 65 data bytes, one
    // over the limit these cases show. Records read before a refused one stay in the image.
    const SSCase cases[] = {
        {"S1, S2 and S3 at 16, 24 and 32-bit addresses; S0 and S5 skipped",
         SRecord('0', 0, {'h', 'd', 'r'}) + SRecord('1', 0x1234, {1, 2}) +
             SRecord('2', 0x123456, {3}) + SRecord('3', 0x12345678, {4}) + SRecord('5', 3, {}) +
             SRecord('9', 0, {}),
         true,
         FirmwareReadError::None,
         {{0x1234, 1}, {0x1235, 2}, {0x123456, 3}, {0x12345678, 4}},
         {}},
        {"S7, S8 and S9 end the load",
         SRecord('1', 0, {1}) + SRecord('8', 0, {}) + SRecord('1', 0x100, {2}),
         true,
         FirmwareReadError::None,
         {{0, 1}, {0x100, -1}},
         {}},
        {"64 data bytes fit a record",
         SRecord('1', 0x40, sixtyFour),
         true,
         FirmwareReadError::None,
         {{0x40, 0x5A}, {0x7F, 0x5A}},
         {}},
        {"count 0x44 with two address bytes is 65 data bytes: refused",
         SRecord('1', 0, {7}) + SRecord('1', 0x40, sixtyFive, 0x44),
         false,
         FirmwareReadError::RecordTooLarge,
         {{0, 7}, {0x40, -1}},
         {"Record size is too large", "S-Record read file error"}},
        {"a count below the address length is refused",
         SRecord('1', 0, {}, 0x02),
         false,
         FirmwareReadError::RecordTooLarge,
         {},
         {"Record size is too large", "S-Record read file error"}},
        {"an unknown type is reported and refused",
         SRecord('1', 0, {7}) + "S4030000FC\r\n" + SRecord('1', 1, {8}),
         false,
         FirmwareReadError::UnknownType,
         {{0, 7}, {1, 0xFF}},
         {"Unknown S record type in file", "S file read error"}},
        {"a record past the top of the address space is refused",
         SRecord('3', 0xFFFFFFFE, {1, 2, 3, 4}),
         false,
         FirmwareReadError::None,
         {{0xFFFFFFFE, -1}, {0, -1}},
         {}},
        {"a damaged checksum refuses the file",
         "S1040000010A\r\n",
         false,
         FirmwareReadError::BadChecksum,
         {},
         {}},
    };
    for (const SSCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSRecordFile reader;
        SLoad load;
        Load(reader, c.text, 64, load);
        // Four bytes at 0xFFFFFFFE would run past 0xFFFFFFFF; the record is refused with no error
        // code and no note, and neither its start nor a wrapped address 0 gets a page.
        EXPECT_EQ(load.ok, c.ok);
        EXPECT_EQ(load.error, c.error);
        for (const SByte& b : c.bytes)
            EXPECT_EQ(At(load.image, b.address), b.value) << std::hex << b.address;
        // Notes are flattened into text and caption pairs, so their order and captions are
        // compared too.
        std::vector<std::string> notes;
        for (const SNote& n : load.notes) {
            notes.push_back(n.text);
            notes.push_back(n.caption);
        }
        EXPECT_EQ(notes, c.notes);
    }
}

// 250 bytes are read as records of at most 100 bytes at their file offsets: 0, 100 and 200, the
// last one holding 50 bytes.
TEST(FirmwareReader, BinaryRecordsOfAHundredBytes) {
    const Bytes file = RandomBytes(250, 7);
    CBinaryFile reader;
    ASSERT_TRUE(reader.OpenBytes(file, false));
    struct Expected {
        std::uint32_t address;
        std::uint8_t length;
    } expected[] = {{0, 100}, {100, 100}, {200, 50}};
    for (const Expected& e : expected) {
        ASSERT_TRUE(reader.NextRecord());
        EXPECT_EQ(reader.RecordType(), 0);
        EXPECT_EQ(reader.RecordLength(), e.length);
        EXPECT_EQ(reader.RecordAddress(), e.address);
        Bytes got;
        // Exactly RecordLength bytes are taken with NextByte before the next record is asked for.
        for (int i = 0; i < e.length; ++i)
            got.push_back(reader.NextByte());
        EXPECT_EQ(got, Bytes(file.begin() + e.address, file.begin() + e.address + e.length));
    }
    // After the last record, NextRecord fails and reports type 1 with no error.
    EXPECT_FALSE(reader.NextRecord());
    EXPECT_EQ(reader.RecordType(), 1);
    EXPECT_EQ(reader.Error(), FirmwareReadError::None);
}

// A known extension decides first, so .ebl and .Ebin give Binary whatever the first byte is;
// otherwise ':' picks Intel hex and 'S' picks S-records, while lower-case 's', .bin and an
// unreadable first byte (-1) give no format. In app.ebl.old the extension is ebl.old, which is not
// known.
TEST(FirmwareReader, ReaderChoice) {
    struct Case {
        const char* path;
        int first;
        std::optional<FirmwareFormat> format;
    } cases[] = {
        {"/fw/app.hex", ':', FirmwareFormat::IntelHex},
        {"/fw/app.s19", 'S', FirmwareFormat::SRecord},
        {"/fw/app", 'S', FirmwareFormat::SRecord},
        {"/fw/app.ebl", 0x00, FirmwareFormat::Binary},
        {"/fw/app.ebl", ':', FirmwareFormat::Binary},  // the extension decides first
        {"/fw/APP.Ebin", 'S', FirmwareFormat::Binary},
        {"/fw/app.bin", 0x00, std::nullopt},
        {"/fw/app.hex", 's', std::nullopt},
        {"/fw/app.hex", -1, std::nullopt},  // unreadable
        // The extension is everything after the first full stop of the file name; full stops
        // in folder names (~/.local, v1.2) do not count.
        {"/fw/v1.2/app.ebl", 0x00, FirmwareFormat::Binary},
        {"/home/ann/.local/share/korvane/update/x/app.ebl", ':', FirmwareFormat::Binary},
        {"/fw/app.ebl.old", 0x00, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseFirmwareFormat(c.path, c.first), c.format) << c.path << " " << c.first;
}

// Each file goes through OpenFirmwareFile and LoadImage; v1.2/app.ebl holds Intel hex text but is
// read as binary because of its name, so its first byte is ':' itself.
TEST(FirmwareReader, OpenFirmwareFileFromDisk) {
    CTempFolder folder;
    const std::string hex = HexRecord(0, 0, {0x42}) + HexRecord(1, 0, {});
    folder.WriteFile("app.ebl", std::string("\x00\x01\x02", 3));
    folder.WriteFile("v1.2/app.ebl", hex);  // a dotted folder: still a binary by its name
    folder.WriteFile("app.s19", SRecord('1', 0, {0x43}));
    folder.WriteFile("app.txt", "hello");
    struct Case {
        const char* name;
        int firstByte;  // of the loaded image, -1 when the file is refused
    } cases[] = {{"app.ebl", 0x00},
                 {"v1.2/app.ebl", ':'},
                 {"app.s19", 0x43},
                 {"app.txt", -1},
                 {"missing.hex", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CFirmwareFile> reader = OpenFirmwareFile(folder / c.name, false);
        // A reader exists exactly for the cases with a first byte: app.txt has neither a known
        // extension nor a known first character, and missing.hex does not exist.
        ASSERT_EQ(reader != nullptr, c.firstByte >= 0);
        if (!reader)
            continue;
        CFlashPage image;
        ASSERT_TRUE(image.LoadImage(*reader));
        EXPECT_EQ(At(image, 0), c.firstByte);
    }
}

// inverse undoes kCharTable entry by entry, and scramble passes each character through it with
// MapNibbles, so decoding with the table gives back the hex and S-record lines.
TEST(FirmwareReader, ScrambledTextFilesAreDecodedCharacterByCharacter) {
    // Encode with the inverse of the decoding table, as the deciphering step would leave it.
    std::array<std::uint8_t, 16> inverse{};
    for (std::uint8_t i = 0; i < 16; ++i)
        inverse[kCharTable[i]] = i;
    auto scramble = [&](const std::string& text) {
        std::string out;
        for (char c : text)
            out += static_cast<char>(MapNibbles(inverse, static_cast<std::uint8_t>(c)));
        return out;
    };
    CTempFolder folder;
    const std::string hex = HexRecord(0, 0x10, {0xDE, 0xAD}) + HexRecord(1, 0, {});
    const std::string srec = SRecord('1', 0x10, {0xDE, 0xAD}) + SRecord('9', 0, {});
    folder.WriteFile("a.thx", scramble(hex));
    folder.WriteFile("b.thx", scramble(srec));
    for (const char* name : {"a.thx", "b.thx"}) {
        SCOPED_TRACE(name);
        // Without the decode flag the .thx file is refused; with it the text is decoded and then
        // read by whichever reader its first character picks.
        EXPECT_EQ(OpenFirmwareFile(folder / name, false), nullptr);
        std::unique_ptr<CFirmwareFile> reader = OpenFirmwareFile(folder / name, true);
        ASSERT_NE(reader, nullptr);
        CFlashPage image;
        ASSERT_TRUE(image.LoadImage(*reader));
        EXPECT_EQ(At(image, 0x10), 0xDE);
        EXPECT_EQ(At(image, 0x11), 0xAD);
    }
}

// 2048 one-byte records with page size 0xFFFF would need 2048 × 65535 bytes, about 134 million;
// the load stops as TooLarge, keeping pages × page size within kMaxImageBytes.
TEST(FirmwareReader, ScatteredBytesCannotExhaustMemory) {
    // One byte in every 64 KiB: with the largest page size each byte makes a 64 KiB page.
    std::string text;
    // upper runs from 0 to 2047, so the type 04 pairs go from {0x00, 0x00} to {0x07, 0xFF} and
    // each byte sits at upper × 0x10000, in a page of its own.
    for (unsigned upper = 0; upper < 2048; ++upper)
        text +=
            HexRecord(4, 0,
                      {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)}) +
            HexRecord(0, 0, {1});
    CHexFile reader;
    SLoad load;
    Load(reader, text, 0xFFFF, load);
    EXPECT_FALSE(load.ok);
    EXPECT_TRUE(load.image.TooLarge());
    EXPECT_LE(load.image.PageCount() * 0xFFFFull, CFlashPage::kMaxImageBytes);
}

}  // namespace
