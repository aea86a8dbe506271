#include "net/protocol/MessageCodec.h"

// Contents:
//   1. Schema tables: per message type, its declared fields sorted by number, built once from
//      the descriptors.
//   2. Wire primitives: varints, tags and lengths, read the way the standard parser reads them.
//   3. Decoding: one pass over the bytes that checks what the protocol refuses, then the stock
//      parser builds the objects.
//   4. Encoding: a measuring pass (which also validates) and a writing pass over the objects
//      through reflection, into one buffer of the exact size.

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>
#include <google/protobuf/unknown_field_set.h>

namespace Tolvik::Network {
namespace {

namespace pb = google::protobuf;

// ---------------------------------------------------------------------------------------------
// 1. Schema tables

enum class Kind : std::uint8_t {
    Int32,
    Int64,
    Bool,
    Enum,
    Double,
    String,
    Bytes,
    Message,
    RepeatedMessage,
    PackedInt32,
};

enum WireType : std::uint32_t {
    kVarint = 0,
    kFixed64 = 1,
    kLengthDelimited = 2,
    kStartGroup = 3,
    kEndGroup = 4,
    kFixed32 = 5,
};

const char* WireTypeName(std::uint32_t wireType)
{
    switch (wireType) {
    case kVarint: return "varint";
    case kFixed64: return "64-bit";
    case kLengthDelimited: return "length-delimited";
    case kStartGroup: return "start-group";
    case kEndGroup: return "end-group";
    case kFixed32: return "32-bit";
    default: return "invalid";
    }
}

struct MessageInfo;

struct FieldInfo {
    const pb::FieldDescriptor* field = nullptr;
    std::uint32_t number = 0;
    Kind kind = Kind::Int32;
    std::uint32_t wireType = kVarint; // the one it is written with
    std::uint8_t tag[5] = {};
    std::uint8_t tagSize = 0;
    const MessageInfo* sub = nullptr;
    std::vector<std::int32_t> listed; // enumeration numbers accepted, placeholders left out

    bool Lists(std::int32_t value) const
    {
        return std::find(listed.begin(), listed.end(), value) != listed.end();
    }
};

struct MessageInfo {
    const pb::Descriptor* descriptor = nullptr;
    std::vector<FieldInfo> fields;         // ascending number
    std::vector<std::int16_t> byNumber;    // index into fields, -1 where undeclared

    const FieldInfo* Find(std::uint32_t number) const
    {
        if (number >= byNumber.size() || byNumber[number] < 0) {
            return nullptr;
        }
        return &fields[static_cast<std::size_t>(byNumber[number])];
    }
};

std::string FieldLabel(const FieldInfo& f)
{
    return "field " + std::to_string(f.number) + " '" + f.field->name() + "' of " +
           f.field->containing_type()->full_name();
}

Kind KindOf(const pb::FieldDescriptor* field)
{
    using FD = pb::FieldDescriptor;
    if (field->is_repeated()) {
        if (field->type() == FD::TYPE_MESSAGE) {
            return Kind::RepeatedMessage;
        }
        if (field->type() == FD::TYPE_INT32 && field->is_packed()) {
            return Kind::PackedInt32;
        }
    } else {
        switch (field->type()) {
        case FD::TYPE_INT32: return Kind::Int32;
        case FD::TYPE_INT64: return Kind::Int64;
        case FD::TYPE_BOOL: return Kind::Bool;
        case FD::TYPE_ENUM: return Kind::Enum;
        case FD::TYPE_DOUBLE: return Kind::Double;
        case FD::TYPE_STRING: return Kind::String;
        case FD::TYPE_BYTES: return Kind::Bytes;
        case FD::TYPE_MESSAGE: return Kind::Message;
        default: break;
        }
    }
    // The schema uses no other form; a new one needs its wire rules written here first.
    throw std::logic_error("MessageCodec: unsupported field form " + field->full_name());
}

std::uint32_t WireTypeOf(Kind kind)
{
    switch (kind) {
    case Kind::Int32:
    case Kind::Int64:
    case Kind::Bool:
    case Kind::Enum: return kVarint;
    case Kind::Double: return kFixed64;
    default: return kLengthDelimited;
    }
}

class Schema {
public:
    static const Schema& Get()
    {
        static const Schema schema;
        return schema;
    }

    const MessageInfo* Find(const pb::Descriptor* descriptor) const
    {
        if (descriptor == nullptr || descriptor->file() != file_) {
            return nullptr;
        }
        return &messages_[static_cast<std::size_t>(descriptor->index())];
    }

private:
    Schema() : file_(Velmora::Message::NetMessage::descriptor()->file())
    {
        messages_.resize(static_cast<std::size_t>(file_->message_type_count()));
        for (int i = 0; i < file_->message_type_count(); ++i) {
            Build(messages_[static_cast<std::size_t>(i)], file_->message_type(i));
        }
    }

    void Build(MessageInfo& info, const pb::Descriptor* descriptor)
    {
        info.descriptor = descriptor;
        std::uint32_t maxNumber = 0;
        for (int i = 0; i < descriptor->field_count(); ++i) {
            const pb::FieldDescriptor* field = descriptor->field(i);
            FieldInfo f;
            f.field = field;
            f.number = static_cast<std::uint32_t>(field->number());
            f.kind = KindOf(field);
            f.wireType = WireTypeOf(f.kind);
            std::uint32_t tag = (f.number << 3) | f.wireType;
            while (tag >= 0x80) {
                f.tag[f.tagSize++] = static_cast<std::uint8_t>(tag | 0x80);
                tag >>= 7;
            }
            f.tag[f.tagSize++] = static_cast<std::uint8_t>(tag);
            if (field->message_type() != nullptr) {
                f.sub = &messages_[static_cast<std::size_t>(field->message_type()->index())];
            }
            if (const pb::EnumDescriptor* e = field->enum_type()) {
                for (int v = 0; v < e->value_count(); ++v) {
                    const pb::EnumValueDescriptor* value = e->value(v);
                    if (!value->options().GetExtension(Velmora::Message::placeholder)) {
                        f.listed.push_back(value->number());
                    }
                }
            }
            maxNumber = std::max(maxNumber, f.number);
            info.fields.push_back(std::move(f));
        }
        std::sort(info.fields.begin(), info.fields.end(),
                  [](const FieldInfo& a, const FieldInfo& b) { return a.number < b.number; });
        info.byNumber.assign(maxNumber + 1, -1);
        for (std::size_t i = 0; i < info.fields.size(); ++i) {
            info.byNumber[info.fields[i].number] = static_cast<std::int16_t>(i);
        }
    }

    const pb::FileDescriptor* file_;
    std::vector<MessageInfo> messages_; // by index in the file; never resized after Build
};

// ---------------------------------------------------------------------------------------------
// 2. Wire primitives

std::size_t VarintSize(std::uint64_t value)
{
    std::size_t n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

std::uint8_t* WriteVarint(std::uint64_t value, std::uint8_t* out)
{
    while (value >= 0x80) {
        *out++ = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<std::uint8_t>(value);
    return out;
}

// An int32 goes on the wire sign-extended to 64 bits, so a negative one takes ten bytes.
std::uint64_t Int32Wire(std::int32_t value)
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

enum class ReadStatus { Ok, Truncated, TooLong };

// A varint of at most ten bytes; bits past the 64th are dropped, as the standard parser does.
ReadStatus ReadVarint(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t& value)
{
    value = 0;
    for (int i = 0; i < 10; ++i) {
        if (p == end) {
            return ReadStatus::Truncated;
        }
        const std::uint8_t byte = *p++;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
        if (byte < 0x80) {
            return ReadStatus::Ok;
        }
    }
    return ReadStatus::TooLong;
}

// A tag: at most five bytes, kept to its low 32 bits like the standard parser.
ReadStatus ReadTag(const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t& tag)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 5; ++i) {
        if (p == end) {
            return ReadStatus::Truncated;
        }
        const std::uint8_t byte = *p++;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
        if (byte < 0x80) {
            tag = static_cast<std::uint32_t>(value);
            return ReadStatus::Ok;
        }
    }
    return ReadStatus::TooLong;
}

// ---------------------------------------------------------------------------------------------
// 3. Decoding

// The field a decoding fault is in, named only once there is a fault to report.
struct Where {
    const FieldInfo* field;
    std::uint32_t number;
};

std::string Describe(Where where)
{
    if (where.field != nullptr) {
        return FieldLabel(*where.field);
    }
    return "unknown field " + std::to_string(where.number);
}

class Scanner {
public:
    Scanner(const std::uint8_t* begin, const pb::Descriptor* root) : begin_(begin), root_(root)
    {
    }

    void Message(const std::uint8_t* p, const std::uint8_t* end, const MessageInfo& info,
                 int depth)
    {
        while (p < end) {
            const std::uint8_t* at = p;
            const std::uint32_t tag = Tag(p, end, at);
            const std::uint32_t number = tag >> 3;
            const std::uint32_t wireType = tag & 7;
            const FieldInfo* f = info.Find(number);
            if (f == nullptr) {
                if (wireType == kEndGroup) {
                    Fail(at, "end-group tag of field " + std::to_string(number) +
                                 " outside any group");
                }
                Skip(p, end, at, number, wireType, depth);
                continue;
            }
            Declared(p, end, at, *f, wireType, depth);
        }
    }

private:
    [[noreturn]] void Fail(const std::uint8_t* at, const std::string& reason) const
    {
        throw DecodeError("cannot decode " + root_->full_name() + ": " + reason + " (at byte " +
                          std::to_string(at - begin_) + ")");
    }

    std::uint32_t Tag(const std::uint8_t*& p, const std::uint8_t* end, const std::uint8_t* at)
    {
        std::uint32_t tag = 0;
        switch (ReadTag(p, end, tag)) {
        case ReadStatus::Truncated: Fail(at, "body ends inside a field tag");
        case ReadStatus::TooLong: Fail(at, "field tag longer than 5 bytes");
        case ReadStatus::Ok: break;
        }
        if ((tag >> 3) == 0) {
            Fail(at, "field number 0");
        }
        if ((tag & 7) > kFixed32) {
            Fail(at, "invalid wire type " + std::to_string(tag & 7) + " for field " +
                         std::to_string(tag >> 3));
        }
        return tag;
    }

    std::uint64_t Varint(const std::uint8_t*& p, const std::uint8_t* end, Where where)
    {
        const std::uint8_t* at = p;
        std::uint64_t value = 0;
        switch (ReadVarint(p, end, value)) {
        case ReadStatus::Truncated: Fail(at, Describe(where) + ": the varint is cut short");
        case ReadStatus::TooLong: Fail(at, Describe(where) + ": varint longer than 10 bytes");
        case ReadStatus::Ok: break;
        }
        return value;
    }

    // A length, read as the standard parser reads it (at most five bytes, below 2 GiB), that
    // must fit in what is left of the enclosing message.
    std::size_t Length(const std::uint8_t*& p, const std::uint8_t* end, Where where)
    {
        const std::uint8_t* at = p;
        std::uint64_t value = 0;
        switch (ReadVarint(p, end, value)) {
        case ReadStatus::Truncated: Fail(at, Describe(where) + ": the length is cut short");
        case ReadStatus::TooLong:
            Fail(at, Describe(where) + ": length varint longer than 10 bytes");
        case ReadStatus::Ok: break;
        }
        if (p - at > 5 || value > static_cast<std::uint64_t>(INT_MAX - 16)) {
            Fail(at, Describe(where) + ": length out of range");
        }
        const auto left = static_cast<std::uint64_t>(end - p);
        if (value > left) {
            Fail(at, Describe(where) + ": length " + std::to_string(value) +
                         " runs past the end (" + std::to_string(left) + " bytes left)");
        }
        return static_cast<std::size_t>(value);
    }

    void Fixed(const std::uint8_t*& p, const std::uint8_t* end, std::size_t size, Where where)
    {
        if (static_cast<std::size_t>(end - p) < size) {
            Fail(p, Describe(where) + ": the " + std::to_string(size * 8) +
                        "-bit value is cut short");
        }
        p += size;
    }

    void Deeper(int depth, const std::uint8_t* at) const
    {
        if (depth + 1 > MessageCodec::kMaxDepth) {
            Fail(at, "nesting deeper than " + std::to_string(MessageCodec::kMaxDepth) + " levels");
        }
    }

    void Declared(const std::uint8_t*& p, const std::uint8_t* end, const std::uint8_t* at,
                  const FieldInfo& f, std::uint32_t wireType, int depth)
    {
        const Where here{&f, f.number};
        const bool packedAsVarint = f.kind == Kind::PackedInt32 && wireType == kVarint;
        if (wireType != f.wireType && !packedAsVarint) {
            Fail(at, FieldLabel(f) + " arrived as wire type " + std::to_string(wireType) + " (" +
                         WireTypeName(wireType) + "); its type needs wire type " +
                         std::to_string(f.wireType) + " (" + WireTypeName(f.wireType) + ")");
        }
        switch (f.kind) {
        case Kind::Int32:
        case Kind::Int64:
        case Kind::Bool: Varint(p, end, here); return;
        case Kind::Enum: {
            const std::uint8_t* valueAt = p;
            // Taken as an int32, as the standard parser takes it.
            const auto value =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(Varint(p, end, here)));
            if (!f.Lists(value)) {
                Fail(valueAt, FieldLabel(f) + " holds " + std::to_string(value) + ", which " +
                                  f.field->enum_type()->full_name() + " does not list");
            }
            return;
        }
        case Kind::Double: Fixed(p, end, 8, here); return;
        case Kind::String:
        case Kind::Bytes: p += Length(p, end, here); return;
        case Kind::Message:
        case Kind::RepeatedMessage: {
            const std::size_t size = Length(p, end, here);
            Deeper(depth, at);
            Message(p, p + size, *f.sub, depth + 1);
            p += size;
            return;
        }
        case Kind::PackedInt32: {
            if (packedAsVarint) {
                Varint(p, end, here);
                return;
            }
            const std::size_t size = Length(p, end, here);
            const std::uint8_t* packedEnd = p + size;
            while (p < packedEnd) {
                Varint(p, packedEnd, here);
            }
            return;
        }
        }
    }

    // A field the message does not declare: checked for well-formedness and left to the stock
    // parser, which keeps it.
    void Skip(const std::uint8_t*& p, const std::uint8_t* end, const std::uint8_t* at,
              std::uint32_t number, std::uint32_t wireType, int depth)
    {
        const Where here{nullptr, number};
        switch (wireType) {
        case kVarint: Varint(p, end, here); return;
        case kFixed64: Fixed(p, end, 8, here); return;
        case kFixed32: Fixed(p, end, 4, here); return;
        case kLengthDelimited: p += Length(p, end, here); return;
        case kStartGroup: {
            Deeper(depth, at);
            while (true) {
                if (p >= end) {
                    Fail(at, "group of field " + std::to_string(number) + " is not closed");
                }
                const std::uint8_t* innerAt = p;
                const std::uint32_t tag = Tag(p, end, innerAt);
                if ((tag & 7) == kEndGroup) {
                    if ((tag >> 3) != number) {
                        Fail(innerAt, "group of field " + std::to_string(number) +
                                          " closed by the end-group tag of field " +
                                          std::to_string(tag >> 3));
                    }
                    return;
                }
                Skip(p, end, innerAt, tag >> 3, tag & 7, depth + 1);
            }
        }
        default: Fail(at, "invalid wire type " + std::to_string(wireType));
        }
    }

    const std::uint8_t* begin_;
    const pb::Descriptor* root_;
};

const MessageInfo& ProtocolType(const pb::Message& message, const char* action)
{
    const MessageInfo* info = Schema::Get().Find(message.GetDescriptor());
    if (info == nullptr) {
        throw ProtocolError(std::string("cannot ") + action + " " +
                            message.GetDescriptor()->full_name() +
                            ": not a message of the game-server protocol");
    }
    return *info;
}

// ---------------------------------------------------------------------------------------------
// 4. Encoding

class Encoder {
public:
    Encoder(std::vector<std::uint32_t>& sizes, const pb::Descriptor* root)
        : sizes_(sizes), root_(root)
    {
    }

    // Size of the encoding of `m`'s fields. Records the sizes of its length-delimited parts in
    // visiting order for Write, and refuses what cannot be written.
    std::size_t Measure(const pb::Message& m, const MessageInfo& info, int depth)
    {
        const pb::Reflection* r = m.GetReflection();
        std::size_t total = 0;
        for (const FieldInfo& f : info.fields) {
            const pb::FieldDescriptor* fd = f.field;
            switch (f.kind) {
            case Kind::Int32:
                if (r->HasField(m, fd) && r->GetInt32(m, fd) != 0) {
                    total += f.tagSize + VarintSize(Int32Wire(r->GetInt32(m, fd)));
                }
                break;
            case Kind::Int64:
                if (r->HasField(m, fd) && r->GetInt64(m, fd) != 0) {
                    total += f.tagSize +
                             VarintSize(static_cast<std::uint64_t>(r->GetInt64(m, fd)));
                }
                break;
            case Kind::Bool:
                if (r->HasField(m, fd) && r->GetBool(m, fd)) {
                    total += f.tagSize + 1u;
                }
                break;
            case Kind::Enum:
                if (r->HasField(m, fd) && r->GetEnumValue(m, fd) != 0) {
                    const int value = r->GetEnumValue(m, fd);
                    if (!f.Lists(value)) {
                        Unlisted(f, value);
                    }
                    total += f.tagSize + VarintSize(Int32Wire(value));
                }
                break;
            case Kind::Double:
                if (r->HasField(m, fd) && r->GetDouble(m, fd) != 0.0) {
                    total += f.tagSize + 8u;
                }
                break;
            case Kind::String:
            case Kind::Bytes:
                if (Written(m, r, f)) {
                    std::string scratch;
                    const std::size_t size = r->GetStringReference(m, fd, &scratch).size();
                    total += f.tagSize + Delimited(size);
                }
                break;
            case Kind::Message:
                if (r->HasField(m, fd)) {
                    total += f.tagSize + Nested(r->GetMessage(m, fd), *f.sub, depth);
                }
                break;
            case Kind::RepeatedMessage: {
                const int count = r->FieldSize(m, fd);
                for (int i = 0; i < count; ++i) {
                    total += f.tagSize + Nested(r->GetRepeatedMessage(m, fd, i), *f.sub, depth);
                }
                break;
            }
            case Kind::PackedInt32: {
                const int count = r->FieldSize(m, fd);
                if (count == 0) {
                    break;
                }
                std::size_t payload = 0;
                for (int i = 0; i < count; ++i) {
                    payload += VarintSize(Int32Wire(r->GetRepeatedInt32(m, fd, i)));
                }
                sizes_.push_back(Checked(payload));
                total += f.tagSize + Delimited(payload);
                break;
            }
            }
        }
        const pb::UnknownFieldSet& unknown = r->GetUnknownFields(m);
        if (!unknown.empty()) {
            total += MeasureUnknown(unknown, &info, depth);
        }
        return total;
    }

    std::uint8_t* Write(const pb::Message& m, const MessageInfo& info, std::uint8_t* out)
    {
        const pb::Reflection* r = m.GetReflection();
        for (const FieldInfo& f : info.fields) {
            const pb::FieldDescriptor* fd = f.field;
            switch (f.kind) {
            case Kind::Int32:
                if (r->HasField(m, fd) && r->GetInt32(m, fd) != 0) {
                    out = Tag(f, out);
                    out = WriteVarint(Int32Wire(r->GetInt32(m, fd)), out);
                }
                break;
            case Kind::Int64:
                if (r->HasField(m, fd) && r->GetInt64(m, fd) != 0) {
                    out = Tag(f, out);
                    out = WriteVarint(static_cast<std::uint64_t>(r->GetInt64(m, fd)), out);
                }
                break;
            case Kind::Bool:
                if (r->HasField(m, fd) && r->GetBool(m, fd)) {
                    out = Tag(f, out);
                    *out++ = 1;
                }
                break;
            case Kind::Enum:
                if (r->HasField(m, fd) && r->GetEnumValue(m, fd) != 0) {
                    out = Tag(f, out);
                    out = WriteVarint(Int32Wire(r->GetEnumValue(m, fd)), out);
                }
                break;
            case Kind::Double:
                if (r->HasField(m, fd) && r->GetDouble(m, fd) != 0.0) {
                    out = Tag(f, out);
                    const double value = r->GetDouble(m, fd);
                    std::uint64_t bits = 0;
                    std::memcpy(&bits, &value, sizeof bits);
                    for (int i = 0; i < 8; ++i) {
                        *out++ = static_cast<std::uint8_t>(bits >> (8 * i)); // little-endian
                    }
                }
                break;
            case Kind::String:
            case Kind::Bytes:
                if (Written(m, r, f)) {
                    std::string scratch;
                    const std::string& value = r->GetStringReference(m, fd, &scratch);
                    out = Tag(f, out);
                    out = WriteVarint(value.size(), out);
                    out = std::copy(value.begin(), value.end(), out);
                }
                break;
            case Kind::Message:
                if (r->HasField(m, fd)) {
                    out = Tag(f, out);
                    out = WriteVarint(sizes_[cursor_++], out);
                    out = Write(r->GetMessage(m, fd), *f.sub, out);
                }
                break;
            case Kind::RepeatedMessage: {
                const int count = r->FieldSize(m, fd);
                for (int i = 0; i < count; ++i) {
                    out = Tag(f, out);
                    out = WriteVarint(sizes_[cursor_++], out);
                    out = Write(r->GetRepeatedMessage(m, fd, i), *f.sub, out);
                }
                break;
            }
            case Kind::PackedInt32: {
                const int count = r->FieldSize(m, fd);
                if (count == 0) {
                    break;
                }
                out = Tag(f, out);
                out = WriteVarint(sizes_[cursor_++], out);
                for (int i = 0; i < count; ++i) {
                    out = WriteVarint(Int32Wire(r->GetRepeatedInt32(m, fd, i)), out);
                }
                break;
            }
            }
        }
        const pb::UnknownFieldSet& unknown = r->GetUnknownFields(m);
        if (!unknown.empty()) {
            out = WriteUnknown(unknown, out);
        }
        return out;
    }

private:
    [[noreturn]] void Fail(const std::string& reason) const
    {
        throw EncodeError("cannot encode " + root_->full_name() + ": " + reason);
    }

    [[noreturn]] void Unlisted(const FieldInfo& f, std::int64_t value) const
    {
        Fail(FieldLabel(f) + " holds " + std::to_string(value) + ", which " +
             f.field->enum_type()->full_name() + " does not list");
    }

    static bool Written(const pb::Message& m, const pb::Reflection* r, const FieldInfo& f)
    {
        if (!r->HasField(m, f.field)) {
            return false;
        }
        if (f.kind == Kind::Bytes) {
            return true; // a set byte string is written even when empty; only null is not
        }
        std::string scratch;
        return !r->GetStringReference(m, f.field, &scratch).empty();
    }

    std::uint32_t Checked(std::size_t size) const
    {
        if (size > static_cast<std::size_t>(INT_MAX)) {
            Fail("a part of the message is larger than 2 GiB");
        }
        return static_cast<std::uint32_t>(size);
    }

    static std::size_t Delimited(std::size_t size) { return VarintSize(size) + size; }

    std::size_t Nested(const pb::Message& sub, const MessageInfo& info, int depth)
    {
        if (depth + 1 > MessageCodec::kMaxDepth) {
            Fail("nesting deeper than " + std::to_string(MessageCodec::kMaxDepth) + " levels");
        }
        const std::size_t slot = sizes_.size();
        sizes_.push_back(0);
        const std::uint32_t size = Checked(Measure(sub, info, depth + 1));
        sizes_[slot] = size;
        return Delimited(size);
    }

    // Unknown fields are written back as they arrived. One whose number the message declares
    // cannot come from decoding; reflection puts an unlisted enumeration number there.
    std::size_t MeasureUnknown(const pb::UnknownFieldSet& set, const MessageInfo* info, int depth)
    {
        std::size_t total = 0;
        for (int i = 0; i < set.field_count(); ++i) {
            const pb::UnknownField& u = set.field(i);
            const auto number = static_cast<std::uint32_t>(u.number());
            if (number == 0 || number > (UINT32_MAX >> 3)) {
                Fail("an unknown field has the invalid number " + std::to_string(u.number()));
            }
            if (info != nullptr) {
                if (const FieldInfo* f = info->Find(number)) {
                    if (f->kind == Kind::Enum && u.type() == pb::UnknownField::TYPE_VARINT) {
                        Unlisted(*f, static_cast<std::int32_t>(u.varint()));
                    }
                    Fail(FieldLabel(*f) + " is held as an unknown field");
                }
            }
            const std::size_t tagSize = VarintSize(number << 3);
            switch (u.type()) {
            case pb::UnknownField::TYPE_VARINT: total += tagSize + VarintSize(u.varint()); break;
            case pb::UnknownField::TYPE_FIXED32: total += tagSize + 4; break;
            case pb::UnknownField::TYPE_FIXED64: total += tagSize + 8; break;
            case pb::UnknownField::TYPE_LENGTH_DELIMITED:
                total += tagSize + Delimited(Checked(u.length_delimited().size()));
                break;
            case pb::UnknownField::TYPE_GROUP:
                if (depth + 1 > MessageCodec::kMaxDepth) {
                    Fail("nesting deeper than " + std::to_string(MessageCodec::kMaxDepth) +
                         " levels");
                }
                total += 2 * tagSize + MeasureUnknown(u.group(), nullptr, depth + 1);
                break;
            }
        }
        return total;
    }

    static std::uint8_t* WriteUnknown(const pb::UnknownFieldSet& set, std::uint8_t* out)
    {
        for (int i = 0; i < set.field_count(); ++i) {
            const pb::UnknownField& u = set.field(i);
            const auto key = static_cast<std::uint32_t>(u.number()) << 3;
            switch (u.type()) {
            case pb::UnknownField::TYPE_VARINT:
                out = WriteVarint(key | kVarint, out);
                out = WriteVarint(u.varint(), out);
                break;
            case pb::UnknownField::TYPE_FIXED32:
                out = WriteVarint(key | kFixed32, out);
                for (int b = 0; b < 4; ++b) {
                    *out++ = static_cast<std::uint8_t>(u.fixed32() >> (8 * b));
                }
                break;
            case pb::UnknownField::TYPE_FIXED64:
                out = WriteVarint(key | kFixed64, out);
                for (int b = 0; b < 8; ++b) {
                    *out++ = static_cast<std::uint8_t>(u.fixed64() >> (8 * b));
                }
                break;
            case pb::UnknownField::TYPE_LENGTH_DELIMITED: {
                const std::string& bytes = u.length_delimited();
                out = WriteVarint(key | kLengthDelimited, out);
                out = WriteVarint(bytes.size(), out);
                out = std::copy(bytes.begin(), bytes.end(), out);
                break;
            }
            case pb::UnknownField::TYPE_GROUP:
                out = WriteVarint(key | kStartGroup, out);
                out = WriteUnknown(u.group(), out);
                out = WriteVarint(key | kEndGroup, out);
                break;
            }
        }
        return out;
    }

    static std::uint8_t* Tag(const FieldInfo& f, std::uint8_t* out)
    {
        return std::copy(f.tag, f.tag + f.tagSize, out);
    }

    std::vector<std::uint32_t>& sizes_;
    std::size_t cursor_ = 0;
    const pb::Descriptor* root_;
};

} // namespace

Velmora::Message::NetMessage MessageCodec::Decode(std::span<const std::uint8_t> body)
{
    Velmora::Message::NetMessage message;
    Decode(body, message);
    return message;
}

void MessageCodec::Decode(std::span<const std::uint8_t> body, google::protobuf::Message& into)
{
    const MessageInfo& info = ProtocolType(into, "decode");
    into.Clear();
    const pb::Descriptor* root = into.GetDescriptor();
    if (body.size() > static_cast<std::size_t>(INT_MAX)) {
        throw DecodeError("cannot decode " + root->full_name() + ": a body of " +
                          std::to_string(body.size()) + " bytes is larger than 2 GiB");
    }
    const std::uint8_t* begin = body.data();
    Scanner(begin, root).Message(begin, begin + body.size(), info, 0);
    if (!into.ParseFromArray(begin, static_cast<int>(body.size()))) {
        into.Clear();
        throw DecodeError("cannot decode " + root->full_name() +
                          ": the Protocol Buffers parser refused the body");
    }
}

std::vector<std::uint8_t> MessageCodec::Encode(const google::protobuf::Message& message)
{
    std::vector<std::uint8_t> out;
    Encode(message, out);
    return out;
}

void MessageCodec::Encode(const google::protobuf::Message& message, std::vector<std::uint8_t>& out)
{
    const MessageInfo& info = ProtocolType(message, "encode");
    // Sizes of the length-delimited parts, kept from one call to the next on each thread so
    // that a warm encode allocates only its output.
    thread_local std::vector<std::uint32_t> sizes;
    sizes.clear();
    Encoder encoder(sizes, message.GetDescriptor());
    const std::size_t size = encoder.Measure(message, info, 0);
    const std::size_t start = out.size();
    out.resize(start + size);
    std::uint8_t* end = encoder.Write(message, info, out.data() + start);
    if (end != out.data() + start + size) {
        out.resize(start);
        throw std::logic_error("MessageCodec: encoded size differs from the measured size");
    }
}

} // namespace Tolvik::Network
