#include "net/protocol/MessageCodec.h"

// Contents:
//   1. Schema tables: per message type, its declared fields by number, built once from the
//      descriptors.
//   2. Wire primitives: varints, tags and lengths, read the way the standard parser reads them.
//   3. The wire walk of a received body, which refuses what the protocol refuses before the
//      stock parser builds the objects.
//   4. The encode checks that the generated scan (EncodeScan.h) hands over.
//   5. Decode and Encode.
//
// Why encoding goes through the stock serializer: it writes fields in ascending number and the
// unknown fields after them, exactly the protocol's order, and it is fast. What it does
// differently (it writes a singular field that was set to its default, and whatever an
// enumeration field or the unknown fields hold) lies in the message before it is written, so
// the generated scan finds it there with the generated accessors. A message that holds a set
// default is written by a writer generated from the same schema, which leaves those fields out
// as it writes and otherwise writes what the stock serializer writes; the caller's message is
// never changed. The wire form is walked only when decoding.

#include "net/protocol/EncodeScan.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <google/protobuf/arena.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>
#include <optional>
#include <string>

namespace Tolvik::Network {
namespace {

namespace pb = google::protobuf;

// ---------------------------------------------------------------------------------------------
// 1. Schema tables

enum class Kind : std::uint8_t {
    Varint, // int32, int64, bool
    Enum,
    Double,
    String,  // dropped when empty
    Bytes,   // written whenever set, empty or not
    Message, // singular or repeated record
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

const char* WireTypeName(std::uint32_t wireType) {
    switch (wireType) {
    case kVarint:
        return "varint";
    case kFixed64:
        return "64-bit";
    case kLengthDelimited:
        return "length-delimited";
    case kStartGroup:
        return "start-group";
    case kEndGroup:
        return "end-group";
    case kFixed32:
        return "32-bit";
    default:
        return "invalid";
    }
}

struct MessageInfo;

struct FieldInfo {
    const pb::FieldDescriptor* field = nullptr;
    std::uint32_t number = 0;
    Kind kind = Kind::Varint;
    std::uint32_t wireType = kVarint; // the one it is written with
    bool singular = true;
    const MessageInfo* sub = nullptr;
    // Enumeration numbers accepted, placeholders left out: -1..62 as bits (bit n + 1), others
    // in a list.
    std::uint64_t listedBits = 0;
    std::vector<std::int32_t> listedOthers;

    bool Lists(std::int32_t value) const {
        const std::int64_t bit = static_cast<std::int64_t>(value) + 1;
        if (bit >= 0 && bit < 64) {
            return ((listedBits >> bit) & 1u) != 0;
        }
        return std::find(listedOthers.begin(), listedOthers.end(), value) != listedOthers.end();
    }
};

// What the walk needs of a field number, kept small and in one array per message so that
// looking a tag up touches as little memory as possible.
struct Slot {
    const FieldInfo* field = nullptr; // null where the number is undeclared
    const MessageInfo* sub = nullptr;
};

struct MessageInfo {
    const pb::Descriptor* descriptor = nullptr;
    std::vector<FieldInfo> fields;
    std::vector<Slot> slots; // by field number
    // For each one-byte tag, whether it names a plain number (int32, int64, bool) in its own
    // wire form: the most common field, which decoding then checks with one look-up.
    bool plainVarint[128] = {};

    const FieldInfo* Find(std::uint32_t number) const {
        return number < slots.size() ? slots[number].field : nullptr;
    }
};

Kind KindOf(const pb::FieldDescriptor* field) {
    using FD = pb::FieldDescriptor;
    if (field->type() == FD::TYPE_MESSAGE) {
        return Kind::Message;
    }
    if (field->is_repeated()) {
        if (field->type() == FD::TYPE_INT32 && field->is_packed()) {
            return Kind::PackedInt32;
        }
    } else {
        switch (field->type()) {
        case FD::TYPE_INT32:
        case FD::TYPE_INT64:
        case FD::TYPE_BOOL:
            return Kind::Varint;
        case FD::TYPE_ENUM:
            return Kind::Enum;
        case FD::TYPE_DOUBLE:
            return Kind::Double;
        case FD::TYPE_STRING:
            return Kind::String;
        case FD::TYPE_BYTES:
            return Kind::Bytes;
        default:
            break;
        }
    }
    // The schema uses no other form; a new one needs its wire rules written here first.
    throw std::logic_error("MessageCodec: unsupported field form " + field->full_name());
}

std::uint32_t WireTypeOf(Kind kind) {
    switch (kind) {
    case Kind::Varint:
    case Kind::Enum:
        return kVarint;
    case Kind::Double:
        return kFixed64;
    default:
        return kLengthDelimited;
    }
}

class Schema {
public:
    static const Schema& Get() {
        static const Schema schema;
        return schema;
    }

    const MessageInfo* Find(const pb::Descriptor* descriptor) const {
        if (descriptor == nullptr || descriptor->file() != file_) {
            return nullptr;
        }
        return &messages_[static_cast<std::size_t>(descriptor->index())];
    }

    // The message type at `index` in the schema file.
    const MessageInfo& At(int index) const { return messages_[static_cast<std::size_t>(index)]; }

private:
    Schema() : file_(Velmora::Message::NetMessage::descriptor()->file()) {
        messages_.resize(static_cast<std::size_t>(file_->message_type_count()));
        for (int i = 0; i < file_->message_type_count(); ++i) {
            Build(messages_[static_cast<std::size_t>(i)], file_->message_type(i));
        }
    }

    void Build(MessageInfo& info, const pb::Descriptor* descriptor) {
        info.descriptor = descriptor;
        std::uint32_t maxNumber = 0;
        for (int i = 0; i < descriptor->field_count(); ++i) {
            const pb::FieldDescriptor* field = descriptor->field(i);
            FieldInfo f;
            f.field = field;
            f.number = static_cast<std::uint32_t>(field->number());
            f.kind = KindOf(field);
            f.wireType = WireTypeOf(f.kind);
            f.singular = !field->is_repeated();
            if (field->message_type() != nullptr) {
                f.sub = &messages_[static_cast<std::size_t>(field->message_type()->index())];
            }
            if (const pb::EnumDescriptor* e = field->enum_type()) {
                for (int v = 0; v < e->value_count(); ++v) {
                    const pb::EnumValueDescriptor* value = e->value(v);
                    if (value->options().GetExtension(Velmora::Message::placeholder)) {
                        continue;
                    }
                    const std::int64_t bit = static_cast<std::int64_t>(value->number()) + 1;
                    if (bit >= 0 && bit < 64) {
                        f.listedBits |= std::uint64_t{1} << bit;
                    } else {
                        f.listedOthers.push_back(value->number());
                    }
                }
            }
            maxNumber = std::max(maxNumber, f.number);
            info.fields.push_back(std::move(f));
        }
        info.slots.assign(maxNumber + 1, Slot{});
        for (const FieldInfo& f : info.fields) {
            info.slots[f.number] = Slot{&f, f.sub};
            const std::uint32_t tag = (f.number << 3) | f.wireType;
            if (tag < 0x80 && f.kind == Kind::Varint) {
                info.plainVarint[tag] = true;
            }
        }
    }

    const pb::FileDescriptor* file_;
    std::vector<MessageInfo> messages_; // by index in the file; never resized after Build
};

const MessageInfo& ProtocolType(const pb::Descriptor* type, const char* action) {
    const MessageInfo* info = Schema::Get().Find(type);
    if (info == nullptr) {
        throw ProtocolError(std::string("cannot ") + action + " " + type->full_name() +
                            ": not a message of the game-server protocol");
    }
    return *info;
}

// ---------------------------------------------------------------------------------------------
// 2. Wire primitives

// A varint of at most `maxBytes` bytes; bits past the 64th are dropped, as the standard parser
// does. Returns the byte after it, or null when it is cut short or too long.
const std::uint8_t* ReadVarintSlow(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t& value,
                                   int maxBytes) {
    value = 0;
    for (int i = 0; i < maxBytes; ++i) {
        if (p == end) {
            return nullptr;
        }
        const std::uint8_t byte = *p++;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
        if (byte < 0x80) {
            return p;
        }
    }
    return nullptr;
}

inline const std::uint8_t* ReadVarint(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t& value,
                                      int maxBytes = 10) {
    if (p < end && *p < 0x80) {
        value = *p;
        return p + 1;
    }
    return ReadVarintSlow(p, end, value, maxBytes);
}

// ---------------------------------------------------------------------------------------------
// 3. The wire walk of a received body

enum class Fault {
    TagCut,
    TagTooLong,
    FieldNumberZero,
    InvalidWireType,
    EndGroupOutside,
    VarintBad, // a = byte count left before the end, to tell cut short from too long
    LengthBad,
    LengthRange,
    LengthPastEnd, // a = length, b = bytes left
    FixedCut,      // a = bits
    WrongWireType, // a = wire type found
    Unlisted,      // a = the number
    TooDeep,
    GroupNotClosed,
    GroupMismatch, // a = number of the closing tag
};

struct Walk {
    const std::uint8_t* begin; // of the whole body, for byte offsets
    const pb::Descriptor* root;
};

std::string FieldLabel(const FieldInfo& f) {
    return "field " + std::to_string(f.number) + " '" + f.field->name() + "' of " +
           f.field->containing_type()->full_name();
}

// "<wire type> (<its name>)".
std::string WireTypeText(std::uint64_t wireType) {
    return std::to_string(wireType) + " (" + WireTypeName(static_cast<std::uint32_t>(wireType)) + ")";
}

std::string UnlistedText(const FieldInfo& f, std::int32_t value) {
    return FieldLabel(f) + " holds " + std::to_string(value) + ", which " +
           f.field->enum_type()->full_name() + " does not list";
}

std::string TooDeepText() {
    return "nesting deeper than " + std::to_string(MessageCodec::kMaxDepth) + " levels";
}

// Builds the text of a fault and throws; kept out of line so that the walk stays small.
[[noreturn, gnu::noinline, gnu::cold]] void Raise(const Walk& w, const std::uint8_t* at, Fault fault,
                                                  const FieldInfo* f, std::uint32_t number,
                                                  std::uint64_t a = 0, std::uint64_t b = 0) {
    const std::string where = f != nullptr ? FieldLabel(*f) : "unknown field " + std::to_string(number);
    std::string reason;
    switch (fault) {
    case Fault::TagCut:
        reason = "body ends inside a field tag";
        break;
    case Fault::TagTooLong:
        reason = "field tag longer than 5 bytes";
        break;
    case Fault::FieldNumberZero:
        reason = "field number 0";
        break;
    case Fault::InvalidWireType:
        reason = "invalid wire type " + std::to_string(a) + " for field " + std::to_string(number);
        break;
    case Fault::EndGroupOutside:
        reason = "end-group tag of field " + std::to_string(number) + " outside any group";
        break;
    case Fault::VarintBad:
        reason = where + (a < 10 ? ": the varint is cut short" : ": varint longer than 10 bytes");
        break;
    case Fault::LengthBad:
        reason = where + (a < 10 ? ": the length is cut short" : ": length longer than 10 bytes");
        break;
    case Fault::LengthRange:
        reason = where + ": length out of range";
        break;
    case Fault::LengthPastEnd:
        reason = where + ": length " + std::to_string(a) + " runs past the end (" + std::to_string(b) +
                 " bytes left)";
        break;
    case Fault::FixedCut:
        reason = where + ": the " + std::to_string(a) + "-bit value is cut short";
        break;
    case Fault::WrongWireType:
        reason = where + " arrived as wire type " + WireTypeText(a) + "; its type needs wire type " +
                 WireTypeText(f->wireType);
        break;
    case Fault::Unlisted:
        reason = UnlistedText(*f, static_cast<std::int32_t>(static_cast<std::uint32_t>(a)));
        break;
    case Fault::TooDeep:
        reason = TooDeepText();
        break;
    case Fault::GroupNotClosed:
        reason = "group of field " + std::to_string(number) + " is not closed";
        break;
    case Fault::GroupMismatch:
        reason = "group of field " + std::to_string(number) + " closed by the end-group tag of field " +
                 std::to_string(a);
        break;
    }
    throw DecodeError("cannot decode " + w.root->full_name() + ": " + reason + " (at byte " +
                      std::to_string(at - w.begin) + ")");
}

inline const std::uint8_t* Varint(const Walk& w, const std::uint8_t* p, const std::uint8_t* end,
                                  std::uint64_t& value, const FieldInfo* f, std::uint32_t number) {
    const std::uint8_t* next = ReadVarint(p, end, value);
    if (next == nullptr) {
        Raise(w, p, Fault::VarintBad, f, number, static_cast<std::uint64_t>(end - p));
    }
    return next;
}

// A length, read as the standard parser reads it (at most five bytes, below 2 GiB), that must
// fit in what is left of the enclosing message.
inline const std::uint8_t* Length(const Walk& w, const std::uint8_t* p, const std::uint8_t* end,
                                  std::size_t& length, const FieldInfo* f, std::uint32_t number) {
    std::uint64_t value = 0;
    const std::uint8_t* next = ReadVarint(p, end, value);
    if (next == nullptr) {
        Raise(w, p, Fault::LengthBad, f, number, static_cast<std::uint64_t>(end - p));
    }
    if (next - p > 5 || value > static_cast<std::uint64_t>(INT_MAX - 16)) {
        Raise(w, p, Fault::LengthRange, f, number);
    }
    if (value > static_cast<std::uint64_t>(end - next)) {
        Raise(w, p, Fault::LengthPastEnd, f, number, value, static_cast<std::uint64_t>(end - next));
    }
    length = static_cast<std::size_t>(value);
    return next;
}

inline const std::uint8_t* Tag(const Walk& w, const std::uint8_t* p, const std::uint8_t* end,
                               std::uint32_t& tag) {
    const std::uint8_t* at = p;
    if (p[0] < 0x80) { // the caller made sure p < end
        tag = p[0];
        ++p;
    } else {
        std::uint64_t value = 0;
        // Five bytes at most, kept to the low 32 bits like the standard parser.
        const std::uint8_t* next = ReadVarintSlow(p, end, value, 5);
        if (next == nullptr) {
            Raise(w, p, end - p < 5 ? Fault::TagCut : Fault::TagTooLong, nullptr, 0);
        }
        tag = static_cast<std::uint32_t>(value);
        p = next;
    }
    if ((tag >> 3) == 0) {
        Raise(w, at, Fault::FieldNumberZero, nullptr, 0);
    }
    return p;
}

// Skips one field that the message does not declare, checking only that it is well formed.
const std::uint8_t* SkipUnknown(const Walk& w, const std::uint8_t* at, const std::uint8_t* p,
                                const std::uint8_t* end, std::uint32_t number, std::uint32_t wireType,
                                int depth) {
    switch (wireType) {
    case kVarint: {
        std::uint64_t ignored = 0;
        return Varint(w, p, end, ignored, nullptr, number);
    }
    case kFixed64:
    case kFixed32: {
        const std::size_t size = wireType == kFixed64 ? 8 : 4;
        if (static_cast<std::size_t>(end - p) < size) {
            Raise(w, p, Fault::FixedCut, nullptr, number, size * 8);
        }
        return p + size;
    }
    case kLengthDelimited: {
        std::size_t length = 0;
        p = Length(w, p, end, length, nullptr, number);
        return p + length;
    }
    case kStartGroup: {
        if (depth + 1 > MessageCodec::kMaxDepth) {
            Raise(w, at, Fault::TooDeep, nullptr, number);
        }
        while (true) {
            if (p >= end) {
                Raise(w, at, Fault::GroupNotClosed, nullptr, number);
            }
            const std::uint8_t* innerAt = p;
            std::uint32_t tag = 0;
            p = Tag(w, p, end, tag);
            if ((tag & 7) == kEndGroup) {
                if ((tag >> 3) != number) {
                    Raise(w, innerAt, Fault::GroupMismatch, nullptr, number, tag >> 3);
                }
                return p;
            }
            p = SkipUnknown(w, innerAt, p, end, tag >> 3, tag & 7, depth + 1);
        }
    }
    case kEndGroup:
        Raise(w, at, Fault::EndGroupOutside, nullptr, number);
    default:
        Raise(w, at, Fault::InvalidWireType, nullptr, number, wireType);
    }
}

// Checks the value of one declared field that is not a record, its tag already read and its
// wire form already checked; returns the byte after it.
const std::uint8_t* FieldValue(const Walk& w, const std::uint8_t* p, const std::uint8_t* end,
                               const FieldInfo& f, std::uint32_t wireType) {
    const std::uint32_t number = f.number;
    std::uint64_t value = 0;
    switch (f.kind) {
    case Kind::Varint:
        return Varint(w, p, end, value, &f, number);
    case Kind::Enum: {
        const std::uint8_t* valueAt = p;
        p = Varint(w, p, end, value, &f, number);
        // Taken as an int32, as the standard parser takes it; a received 0 is checked like any
        // number, so a placeholder is refused.
        const auto number32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        if (!f.Lists(number32)) {
            Raise(w, valueAt, Fault::Unlisted, &f, number, static_cast<std::uint32_t>(number32));
        }
        return p;
    }
    case Kind::Double:
        if (end - p < 8) {
            Raise(w, p, Fault::FixedCut, &f, number, 64);
        }
        return p + 8;
    case Kind::String:
    case Kind::Bytes: {
        std::size_t length = 0;
        p = Length(w, p, end, length, &f, number);
        return p + length;
    }
    case Kind::PackedInt32: {
        if (wireType == kVarint) {
            return Varint(w, p, end, value, &f, number);
        }
        std::size_t length = 0;
        p = Length(w, p, end, length, &f, number);
        const std::uint8_t* packedEnd = p + length;
        while (p < packedEnd) {
            p = Varint(w, p, packedEnd, value, &f, number);
        }
        return p;
    }
    case Kind::Message:
        break; // the walk enters records itself
    }
    return p;
}

inline void CheckWireType(const Walk& w, const std::uint8_t* at, const FieldInfo& f, std::uint32_t wireType) {
    if (wireType != f.wireType && !(f.kind == Kind::PackedInt32 && wireType == kVarint)) {
        Raise(w, at, wireType > kFixed32 ? Fault::InvalidWireType : Fault::WrongWireType, &f, f.number,
              wireType);
    }
}

// Checks a received body. Records are entered without recursion, on a stack as deep as the
// nesting limit, so that the walk costs little next to the parse that follows it.
void CheckBody(const Walk& w, const std::uint8_t* p, const std::uint8_t* end, const MessageInfo& root) {
    struct Frame {
        const std::uint8_t* end;
        const MessageInfo* info;
    };
    Frame stack[MessageCodec::kMaxDepth];
    int depth = 0;
    const MessageInfo* info = &root;
    while (true) {
        if (p >= end) {
            if (depth == 0) {
                return;
            }
            --depth;
            end = stack[depth].end;
            info = stack[depth].info;
            continue;
        }
        const std::uint8_t* at = p;
        std::uint32_t tag = 0;
        p = Tag(w, p, end, tag);
        const std::uint32_t number = tag >> 3;
        const std::uint32_t wireType = tag & 7;
        if (tag < 0x80 && info->plainVarint[tag]) {
            if (p < end && *p < 0x80) {
                ++p;
            } else {
                std::uint64_t ignored = 0;
                p = Varint(w, p, end, ignored, info->slots[number].field, number);
            }
            continue;
        }
        const Slot* slot = number < info->slots.size() ? &info->slots[number] : nullptr;
        const FieldInfo* f = slot != nullptr ? slot->field : nullptr;
        if (f == nullptr) {
            p = SkipUnknown(w, at, p, end, number, wireType, depth);
            continue;
        }
        CheckWireType(w, at, *f, wireType);
        if (f->kind != Kind::Message) {
            p = FieldValue(w, p, end, *f, wireType);
            continue;
        }
        std::size_t length = 0;
        const std::uint8_t* content = Length(w, p, end, length, f, number);
        if (depth + 1 > MessageCodec::kMaxDepth) {
            Raise(w, at, Fault::TooDeep, f, number);
        }
        stack[depth++] = Frame{end, info};
        p = content;
        end = content + length;
        info = slot->sub;
    }
}

// ---------------------------------------------------------------------------------------------
// 4. Encode checks

[[noreturn, gnu::noinline, gnu::cold]] void RaiseEncode(const pb::Descriptor* root,
                                                        const std::string& reason) {
    throw EncodeError("cannot encode " + root->full_name() + ": " + reason);
}

std::uint32_t WireTypeOf(const pb::UnknownField& field) {
    switch (field.type()) {
    case pb::UnknownField::TYPE_VARINT:
        return kVarint;
    case pb::UnknownField::TYPE_FIXED32:
        return kFixed32;
    case pb::UnknownField::TYPE_FIXED64:
        return kFixed64;
    case pb::UnknownField::TYPE_LENGTH_DELIMITED:
        return kLengthDelimited;
    case pb::UnknownField::TYPE_GROUP:
        break;
    }
    return kStartGroup;
}

} // namespace

void detail::EncodeScan::TooDeep() const { RaiseEncode(root_, TooDeepText()); }

void detail::EncodeScan::Enumeration(int type, int field, int value) const {
    const FieldInfo& f = Schema::Get().At(type).fields[static_cast<std::size_t>(field)];
    if (!f.Lists(value)) {
        RaiseEncode(root_, UnlistedText(f, value));
    }
}

void detail::EncodeScan::Unknown(const pb::Message& message, int depth) const {
    const MessageInfo& info = *Schema::Get().Find(message.GetDescriptor());
    const pb::UnknownFieldSet& unknown = message.GetReflection()->GetUnknownFields(message);
    for (int i = 0; i < unknown.field_count(); ++i) {
        const pb::UnknownField& u = unknown.field(i);
        CheckUnknownNumber(u, *info.descriptor);
        // A number the message declares belongs in its field: among the unknown fields it would
        // be written a second time, in a form its type cannot hold, or out of order.
        if (const FieldInfo* f = info.Find(static_cast<std::uint32_t>(u.number()))) {
            const std::uint32_t wireType = WireTypeOf(u);
            if (wireType != f->wireType && !(f->kind == Kind::PackedInt32 && wireType == kVarint)) {
                RaiseEncode(root_, FieldLabel(*f) + " is held as wire type " + WireTypeText(wireType) +
                                       "; its type needs wire type " + WireTypeText(f->wireType));
            }
            if (f->singular && message.GetReflection()->HasField(message, f->field)) {
                RaiseEncode(root_, FieldLabel(*f) + " is held twice, once among the unknown fields");
            }
            if (f->kind == Kind::Enum) {
                const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(u.varint()));
                if (!f->Lists(value)) {
                    RaiseEncode(root_, UnlistedText(*f, value));
                }
            }
            RaiseEncode(root_, FieldLabel(*f) + " is held among the unknown fields");
        }
        if (u.type() == pb::UnknownField::TYPE_GROUP) {
            Enter(depth);
            UnknownGroups(u.group(), *info.descriptor, depth + 1);
        }
    }
}

void detail::EncodeScan::UnknownGroups(const pb::UnknownFieldSet& fields, const pb::Descriptor& holder,
                                       int depth) const {
    for (int i = 0; i < fields.field_count(); ++i) {
        CheckUnknownNumber(fields.field(i), holder);
        if (fields.field(i).type() == pb::UnknownField::TYPE_GROUP) {
            Enter(depth);
            UnknownGroups(fields.field(i).group(), holder, depth + 1);
        }
    }
}

// An unknown field is written under its own number: one outside the range of field numbers would
// give a tag that no decoder takes (0, 2^29 and above) or that names another field (a negative one).
void detail::EncodeScan::CheckUnknownNumber(const pb::UnknownField& field,
                                            const pb::Descriptor& holder) const {
    if (field.number() < 1 || field.number() > pb::FieldDescriptor::kMaxNumber) {
        RaiseEncode(root_, "unknown field number " + std::to_string(field.number()) + " of " +
                               holder.full_name() + " is outside 1-" +
                               std::to_string(pb::FieldDescriptor::kMaxNumber));
    }
}

// ---------------------------------------------------------------------------------------------
// 5. Decode and Encode

namespace {

// Decodes into a cleared message of the type `info` describes.
void DecodeInto(std::span<const std::uint8_t> body, pb::Message& into, const MessageInfo& info) {
    const pb::Descriptor* root = info.descriptor;
    if (body.size() > static_cast<std::size_t>(INT_MAX)) {
        throw DecodeError("cannot decode " + root->full_name() + ": a body of " +
                          std::to_string(body.size()) + " bytes is larger than 2 GiB");
    }
    const std::uint8_t* begin = body.data();
    const Walk walk{begin, root};
    CheckBody(walk, begin, begin + body.size(), info);
    if (!into.ParseFromArray(begin, static_cast<int>(body.size()))) {
        into.Clear();
        throw DecodeError("cannot decode " + root->full_name() +
                          ": the Protocol Buffers parser refused the body");
    }
}

} // namespace

Velmora::Message::NetMessage MessageCodec::Decode(std::span<const std::uint8_t> body) {
    static const MessageInfo& envelope = *Schema::Get().Find(Velmora::Message::NetMessage::descriptor());
    Velmora::Message::NetMessage message;
    DecodeInto(body, message, envelope);
    return message;
}

void MessageCodec::Decode(std::span<const std::uint8_t> body, google::protobuf::Message& into) {
    const MessageInfo& info = ProtocolType(into.GetDescriptor(), "decode");
    into.Clear();
    DecodeInto(body, into, info);
}

namespace {

// The lengths the writer's first pass finds, kept per thread between encodes so that an encode
// allocates nothing but its output. Given back when a large message made it grow past this.
constexpr std::size_t kKeptWriterSizes = 4096;

void CheckEncodedSize(std::size_t size, const pb::Descriptor* root) {
    if (size > static_cast<std::size_t>(INT_MAX)) {
        throw EncodeError("cannot encode " + root->full_name() + ": larger than 2 GiB");
    }
}

// Writes `message`, scanned, to the end of `out`: with the stock serializer when the scan found
// nothing the protocol writes otherwise, with the generated writer when it found a set field
// holding its type's zero.
template <class M>
void Write(const M& message, const detail::EncodeScan& scan, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    if (!scan.setToDefault) {
        const std::size_t size = message.ByteSizeLong();
        CheckEncodedSize(size, scan.Root());
        out.resize(start + size);
        message.SerializeWithCachedSizesToArray(out.data() + start);
        return;
    }
    thread_local std::vector<std::size_t> sizes;
    sizes.clear();
    const std::size_t size = detail::WriterSize(message, sizes, scan);
    CheckEncodedSize(size, scan.Root());
    out.resize(start + size);
    detail::WriterWrite(message, sizes.data(), out.data() + start);
    if (sizes.capacity() > kKeptWriterSizes) {
        std::vector<std::size_t>().swap(sizes);
    }
}

} // namespace

std::vector<std::uint8_t> MessageCodec::Encode(const google::protobuf::Message& message) {
    std::vector<std::uint8_t> out;
    Encode(message, out);
    return out;
}

std::vector<std::uint8_t> MessageCodec::Encode(const Velmora::Message::NetMessage& message) {
    std::vector<std::uint8_t> out;
    Encode(message, out);
    return out;
}

void MessageCodec::Encode(const Velmora::Message::NetMessage& message, std::vector<std::uint8_t>& out) {
    static const pb::Descriptor* const envelope = Velmora::Message::NetMessage::descriptor();
    detail::EncodeScan scan(envelope);
    detail::ScanForEncode(message, scan);
    Write(message, scan, out);
}

void MessageCodec::Encode(const google::protobuf::Message& message, std::vector<std::uint8_t>& out) {
    const pb::Descriptor* root = message.GetDescriptor();
    ProtocolType(root, "encode");
    // The scan and the writer go through the generated classes: a message of the same type built
    // some other way (a dynamic message) is copied into one first.
    std::optional<pb::Arena> arena;
    pb::Message* copy = nullptr;
    if (message.GetReflection()->GetMessageFactory() != pb::MessageFactory::generated_factory()) {
        copy = pb::MessageFactory::generated_factory()->GetPrototype(root)->New(&arena.emplace());
        copy->CopyFrom(message);
    }
    const pb::Message& source = copy != nullptr ? *copy : message;
    detail::EncodeScan scan(root);
    detail::ScanForEncode(source, scan);
    Write(source, scan, out);
}

} // namespace Tolvik::Network
