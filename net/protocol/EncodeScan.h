#pragma once

// Between MessageCodec and the code generated from the schema at build time (EncodeScan.gen.cc,
// written by the generator in EncodeScanGen.cpp): what the codec must know of a message before the stock
// serializer writes it. Not for use outside the codec.
//
// The generated scan goes through each message and its records with the generated accessors
// (the generated writer, below, is used when it finds a set field holding its type's zero):
// - a singular field that is set and holds its type's zero ("", 0, false, enumeration 0) marks
//   the scan and ends it, because the stock serializer would write it and the protocol does not:
//   such a message goes to the writer, which makes the checks below as it sizes the message;
// - a nonzero enumeration number is handed to Enumeration, which refuses one the field's
//   enumeration does not list;
// - a message holding unknown fields is handed to Unknown, which refuses a number outside the
//   field range or one the message declares;
// - a record is entered only through Enter, which refuses nesting past MessageCodec::kMaxDepth.
// The members that throw are defined in MessageCodec.cpp, beside the schema tables they read.

#include "net/protocol/MessageCodec.h"

#include <cstddef>
#include <cstdint>
#include <google/protobuf/unknown_field_set.h>
#include <vector>

namespace Tolvik::Network::detail {

class EncodeScan {
public:
    explicit EncodeScan(const google::protobuf::Descriptor* root) : root_(root) {}

    // A singular field was found set to its default.
    bool setToDefault = false;

    // The type of the outermost message.
    const google::protobuf::Descriptor* Root() const { return root_; }

    // Called before entering a record of a message at `depth` (the outermost message is at 0).
    void Enter(int depth) const {
        if (depth >= MessageCodec::kMaxDepth) TooDeep();
    }

    // `value`, nonzero, is held by field `field` (its index among the fields of message type
    // `type`, the message's index in the schema file); throws EncodeError when it is unlisted.
    void Enumeration(int type, int field, int value) const;

    // Checks the unknown fields of `message`, which lies at `depth`: a number the message declares
    // is refused there, and unknown groups count towards the nesting limit. Throws EncodeError.
    void Unknown(const google::protobuf::Message& message, int depth) const;

private:
    [[noreturn]] void TooDeep() const;
    // The unknown fields of a group held by a message of type `holder` (at any depth of groups).
    void UnknownGroups(const google::protobuf::UnknownFieldSet& fields,
                       const google::protobuf::Descriptor& holder, int depth) const;
    void CheckUnknownNumber(const google::protobuf::UnknownField& field,
                            const google::protobuf::Descriptor& holder) const;

    const google::protobuf::Descriptor* root_;
};

// Generated. Scans `message`, a generated message of the protocol of the type scan.Root(), as
// the outermost message, in the order of the wire form. It stops at the first set field holding
// its type's zero (setToDefault), leaving the rest of the checks to the writer.
void ScanForEncode(const google::protobuf::Message& message, EncodeScan& scan);
void ScanForEncode(const Velmora::Message::NetMessage& message, EncodeScan& scan);

// Generated. The writer, for a message whose scan found a set field holding its type's zero: it
// writes what the stock serializer writes once every such field (in the message and its records)
// has been cleared, byte for byte, without a copy. WriterSize returns the length of that form and
// appends to `sizes` the length of each record and packed list in it, in the order WriterWrite
// meets them; WriterWrite then writes exactly that many bytes at `out`. The scan stops at the
// first such field, so WriterSize makes the scan's checks for the whole message again, through
// `scan`, and throws as the scan does.
std::size_t WriterSize(const google::protobuf::Message& message, std::vector<std::size_t>& sizes,
                       const EncodeScan& scan);
std::size_t WriterSize(const Velmora::Message::NetMessage& message, std::vector<std::size_t>& sizes,
                       const EncodeScan& scan);
void WriterWrite(const google::protobuf::Message& message, const std::size_t* sizes, std::uint8_t* out);
void WriterWrite(const Velmora::Message::NetMessage& message, const std::size_t* sizes, std::uint8_t* out);

// Generated. Clears every singular field of `message`, a generated message of the protocol, and
// of its records that is set and holds its type's zero, so that the stock serializer then writes
// the protocol's wire form: the reference the tests hold the writer to. The codec does not use it.
void ClearSetDefaults(google::protobuf::Message& message);

} // namespace Tolvik::Network::detail
