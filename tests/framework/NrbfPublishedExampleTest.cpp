#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/VariantTraits.h"
#include "framework/serializer/NrbfReader.h"
#include "framework/serializer/NrbfWriter.h"
#include "framework/serializer/USerializer.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
using namespace vantor::engine;

// The format document's own worked example: a remote call passing one object with four string
// members. Our writer must produce its object-graph records byte for byte, and our reader must
// take them, while refusing the call record that carries them.
namespace {

// [MS-NRBF] section 3 "Structure Examples": the request message, cut at its record boundaries.
constexpr const char* kHeader = "0001000000FFFFFFFF0100000000000000";
constexpr const char* kMethodCall =
    "1514000000120B53656E6441646472657373126F444F4A52656D6F74696E674D657461646174612E4D7953657276"
    "65722C20444F4A52656D6F74696E674D657461646174612C2056657273696F6E3D312E302E323632322E33313332"
    "362C2043756C747572653D6E65757472616C2C205075626C69634B6579546F6B656E3D6E756C6C";
constexpr const char* kGraph =
    "100100000001000000"  // ArraySingleObject id 1, length 1
    "0902000000"  // MemberReference to 2
    "0C0300000051444F4A52656D6F74696E674D657461646174612C2056657273696F6E3D312E302E323632322E3331"
    "3332362C2043756C747572653D6E65757472616C2C205075626C69634B6579546F6B656E3D6E756C6C"  // BinaryLibrary 3
    "05020000001B444F4A52656D6F74696E674D657461646174612E41646472657373040000000653747265657404"
    "43697479055374617465035A69700101010103000000"  // ClassWithMembersAndTypes 2
    "0604000000114F6E65204D6963726F736F667420576179"  // BinaryObjectString 4
    "0605000000075265646D6F6E64"  // BinaryObjectString 5
    "060600000002574106070000000539383035340B";  // BinaryObjectString 6, 7; MessageEnd

constexpr const char* kLibrary = "DOJRemotingMetadata, Version=1.0.2622.31326, Culture=neutral, PublicKeyToken=null";
constexpr const char* kClass = "DOJRemotingMetadata.Address";
const std::vector<std::string> kMembers = {"Street", "City", "State", "Zip"};
const std::vector<std::string> kValues = {"One Microsoft Way", "Redmond", "WA", "98054"};

std::vector<uint8_t> HexBytes(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<uint8_t> Supported() { return HexBytes(std::string(kHeader) + kGraph); }

}  // namespace

TEST(NrbfPublishedExample, WriterProducesTheExampleGraph) {
    // The call's argument array holding the address object; its members are typed as strings.
    Variant address = SystemObject{std::make_shared<int>(0), nullptr};
    Variant root = VariantList{address};
    NrbfWriter writer([&](const Variant& obj, SerializationInfo& info) {
        ASSERT_EQ(obj, address);
        info.typeName = kClass;
        info.library = kLibrary;
        for (size_t i = 0; i < kMembers.size(); ++i) info.AddValue(kMembers[i], kValues[i], &ShapeOf<std::string>());
    });
    EXPECT_EQ(writer.Write(root), Supported());
}

TEST(NrbfPublishedExample, ReaderRefusesTheMethodCall) {
    std::vector<uint8_t> whole = HexBytes(std::string(kHeader) + kMethodCall + kGraph);
    ASSERT_EQ(whole.size(), 0x174u);  // the length of the published dump
    try {
        NrbfReader reader(whole);
        FAIL() << "a method call was read";
    } catch (const FormatError& e) {
        // Refused at the call's record tag, right after the 17-byte header.
        EXPECT_STREQ(e.what(), "serialized data: unexpected record type 21 (at byte 18)");
    }
    USerializer s;
    s.SetBytes(whole);
    EXPECT_THROW(s.Deserialize(), FormatError);
}

TEST(NrbfPublishedExample, ReaderParsesTheGraphRecords) {
    std::vector<uint8_t> bytes = Supported();
    NrbfReader reader(bytes);
    EXPECT_EQ(reader.rootId(), 1);

    const auto& array = reader.Get(1);
    ASSERT_EQ(array.kind, NrbfReader::Record::Array);
    ASSERT_EQ(array.slots.size(), 1u);
    EXPECT_EQ(array.slots[0].kind, NrbfReader::Slot::Ref);
    EXPECT_EQ(array.slots[0].ref, 2);

    const auto& cls = reader.Get(2);
    ASSERT_EQ(cls.kind, NrbfReader::Record::Class);
    EXPECT_EQ(cls.meta->typeName, kClass);
    EXPECT_EQ(cls.meta->library, kLibrary);
    EXPECT_EQ(cls.meta->names, kMembers);
    EXPECT_EQ(cls.meta->types, std::vector<NrbfBinaryType>(4, NrbfBinaryType::String));
    ASSERT_EQ(cls.slots.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(cls.slots[i].kind, NrbfReader::Slot::Ref);
        EXPECT_EQ(cls.slots[i].ref, int32_t(4 + i));
        const auto& str = reader.Get(cls.slots[i].ref);
        EXPECT_EQ(str.kind, NrbfReader::Record::String);
        EXPECT_EQ(str.text, kValues[i]);
    }
    // The id the library took is not an object.
    EXPECT_THROW(reader.Get(3), FormatError);

    // The records parse, but building the graph is still bound to the registry: the example's
    // class is not one of ours.
    USerializer s;
    s.SetBytes(bytes);
    try {
        s.Deserialize();
        FAIL() << "an unregistered class was built";
    } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("type 'DOJRemotingMetadata.Address' is not registered"), std::string::npos)
            << e.what();
    }
}
