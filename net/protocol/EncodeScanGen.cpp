// The generator of EncodeScan.gen.cc (see EncodeScanGen.h): one scan and one clear function per
// message type, in terms of the generated accessors, so that looking at a message before it is
// written costs a few bit tests per field instead of a reflection call.
//
// A field form that the protocol's codec has no rule for stops the generator with an error,
// so a schema change cannot silently escape the scan.

#include "net/protocol/EncodeScanGen.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/stubs/strutil.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tolvik::Network::codegen {
namespace {

namespace pb = google::protobuf;
using FD = pb::FieldDescriptor;

// protoc names a field's accessors after its name in lower case, with "_" appended where that
// is a C++ keyword.
std::string Accessor(const FD* field) {
    static const std::set<std::string> keywords = {
        "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
        "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char8_t",
        "char16_t",    "char32_t",  "class",      "compl",     "concept",  "const",        "consteval",
        "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
        "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
        "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
        "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
        "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
        "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
        "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
        "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
        "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
        "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
        "xor_eq",      "NULL"};
    std::string name = field->name();
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (keywords.count(name) > 0) name += "_";
    return name;
}

std::string ClassName(const pb::Descriptor* type) {
    std::string name = "::";
    for (char c : type->file()->package()) {
        if (c == '.')
            name += "::";
        else
            name += c;
    }
    return name + "::" + type->name();
}

[[noreturn]] void Unsupported(const std::string& what) {
    throw std::runtime_error("EncodeScanGenerator: " + what + " has no encode rule in the codec");
}

// The test, on the field's value in `m`, that a singular field holds its type's zero, or "" for
// a field that is written whenever it is set (a record, a byte string).
std::string ZeroTest(const FD* field) {
    const std::string value = "m." + Accessor(field) + "()";
    switch (field->type()) {
    case FD::TYPE_INT32:
    case FD::TYPE_INT64:
    case FD::TYPE_ENUM:
        return value + " == 0";
    case FD::TYPE_BOOL:
        return "!" + value;
    case FD::TYPE_DOUBLE:
        return value + " == 0.0"; // -0.0 too
    case FD::TYPE_STRING:
        return value + ".empty()";
    case FD::TYPE_BYTES:
    case FD::TYPE_MESSAGE:
        return "";
    default:
        Unsupported("field " + field->full_name());
    }
}

// The field's default as the schema shows it, when it is not its type's zero; "" when it is. The
// codec leaves out a singular field that holds its type's zero, so a receiver reads it as the
// field's default: a default of anything else would turn a zero sent into that value.
std::string NonZeroDefault(const FD* field) {
    switch (field->cpp_type()) {
    case FD::CPPTYPE_INT32:
        return field->default_value_int32() != 0 ? std::to_string(field->default_value_int32()) : "";
    case FD::CPPTYPE_INT64:
        return field->default_value_int64() != 0 ? std::to_string(field->default_value_int64()) : "";
    case FD::CPPTYPE_UINT32:
        return field->default_value_uint32() != 0 ? std::to_string(field->default_value_uint32()) : "";
    case FD::CPPTYPE_UINT64:
        return field->default_value_uint64() != 0 ? std::to_string(field->default_value_uint64()) : "";
    case FD::CPPTYPE_BOOL:
        return field->default_value_bool() ? "true" : "";
    case FD::CPPTYPE_DOUBLE:
    case FD::CPPTYPE_FLOAT: {
        const double value = field->cpp_type() == FD::CPPTYPE_DOUBLE ? field->default_value_double()
                                                                     : field->default_value_float();
        if (value == 0.0) return ""; // -0 too
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", value);
        return text;
    }
    case FD::CPPTYPE_STRING:
        return field->default_value_string().empty()
                   ? ""
                   : "\"" + pb::CEscape(field->default_value_string()) + "\"";
    case FD::CPPTYPE_ENUM: {
        const pb::EnumValueDescriptor* value = field->default_value_enum();
        return value->number() != 0 ? std::to_string(value->number()) + " (" + value->name() + ")" : "";
    }
    case FD::CPPTYPE_MESSAGE:
        break;
    }
    return "";
}

void CheckSupported(const pb::Descriptor* type) {
    if (type->nested_type_count() > 0 || type->enum_type_count() > 0 || type->extension_count() > 0 ||
        type->extension_range_count() > 0 || type->oneof_decl_count() > 0)
        Unsupported("message " + type->full_name() + " (nested types, extensions or oneofs)");
    for (int i = 0; i < type->field_count(); ++i) {
        const FD* field = type->field(i);
        if (field->is_required()) Unsupported("required field " + field->full_name());
        if (const pb::Descriptor* sub = field->message_type(); sub != nullptr && sub->file() != type->file())
            throw std::runtime_error("EncodeScanGenerator: field " + field->full_name() +
                                     " is of the message type " + sub->full_name() + ", declared in " +
                                     sub->file()->name() + ": the codec handles only the message types of " +
                                     type->file()->name());
        if (!field->is_repeated()) {
            if (const std::string value = NonZeroDefault(field); !value.empty())
                throw std::runtime_error(
                    "EncodeScanGenerator: field " + field->full_name() + " has the default " + value +
                    ", not its type's zero: the codec does not write a field set to zero, "
                    "so a receiver would read it as the default");
            ZeroTest(field);
            continue;
        }
        const bool packedInt32 = field->type() == FD::TYPE_INT32 && field->is_packed();
        if (field->type() != FD::TYPE_MESSAGE && !packedInt32)
            Unsupported("repeated field " + field->full_name());
    }
}

// The fields of `type` in the order the wire form has them: by ascending number.
std::vector<const FD*> ByNumber(const pb::Descriptor* type) {
    std::vector<const FD*> fields;
    for (int i = 0; i < type->field_count(); ++i)
        fields.push_back(type->field(i));
    std::sort(fields.begin(), fields.end(),
              [](const FD* a, const FD* b) { return a->number() < b->number(); });
    return fields;
}

// The scan, in the order the fields are written. It stops at the first set field holding its
// type's zero: the writer then takes over, and makes the remaining checks as it goes.
void WriteScan(std::ostream& out, const pb::Descriptor* type) {
    out << "void ScanMessage(const " << ClassName(type) << "& m, EncodeScan& s, int depth) {\n";
    for (const FD* field : ByNumber(type)) {
        const std::string name = Accessor(field);
        if (field->type() == FD::TYPE_MESSAGE) {
            if (field->is_repeated()) {
                out << "    if (!m." << name << "().empty()) {\n"
                    << "        s.Enter(depth);\n"
                    << "        for (const auto& e : m." << name << "()) {\n"
                    << "            ScanMessage(e, s, depth + 1);\n"
                    << "            if (s.setToDefault) return;\n"
                    << "        }\n"
                    << "    }\n";
            } else {
                out << "    if (m.has_" << name << "()) {\n"
                    << "        s.Enter(depth);\n"
                    << "        ScanMessage(m." << name << "(), s, depth + 1);\n"
                    << "        if (s.setToDefault) return;\n"
                    << "    }\n";
            }
            continue;
        }
        if (field->is_repeated()) continue; // the packed list: written as it stands
        if (field->type() == FD::TYPE_ENUM) {
            out << "    if (m.has_" << name << "()) {\n"
                << "        if (" << ZeroTest(field) << ") {\n"
                << "            s.setToDefault = true;\n"
                << "            return;\n"
                << "        }\n"
                << "        s.Enumeration(" << type->index() << ", " << field->index()
                << ", static_cast<int>(m." << name << "()));\n"
                << "    }\n";
            continue;
        }
        const std::string zero = ZeroTest(field);
        if (!zero.empty())
            out << "    if (m.has_" << name << "() && " << zero << ") {\n"
                << "        s.setToDefault = true;\n"
                << "        return;\n"
                << "    }\n";
    }
    out << "    if (!m.unknown_fields().empty()) s.Unknown(m, depth);\n}\n\n";
}

void WriteClear(std::ostream& out, const pb::Descriptor* type) {
    out << "void ClearMessage(" << ClassName(type) << "& m) {\n";
    for (int i = 0; i < type->field_count(); ++i) {
        const FD* field = type->field(i);
        const std::string name = Accessor(field);
        if (field->type() == FD::TYPE_MESSAGE) {
            if (field->is_repeated())
                out << "    for (auto& e : *m.mutable_" << name << "()) ClearMessage(e);\n";
            else
                out << "    if (m.has_" << name << "()) ClearMessage(*m.mutable_" << name << "());\n";
            continue;
        }
        if (field->is_repeated()) continue;
        const std::string zero = ZeroTest(field);
        if (!zero.empty())
            out << "    if (m.has_" << name << "() && " << zero << ") m.clear_" << name << "();\n";
    }
    out << "}\n\n";
}

// The bytes of the tag of `field` in the wire type `wireType`.
std::vector<unsigned> TagBytes(const FD* field, unsigned wireType) {
    std::uint32_t tag = static_cast<std::uint32_t>(field->number()) << 3 | wireType;
    std::vector<unsigned> bytes;
    while (tag >= 0x80) {
        bytes.push_back((tag & 0x7F) | 0x80);
        tag >>= 7;
    }
    bytes.push_back(tag);
    return bytes;
}

// Statements that write the tag at p.
std::string PutTag(const FD* field, unsigned wireType, const std::string& indent) {
    std::ostringstream out;
    for (unsigned b : TagBytes(field, wireType))
        out << indent << "*p++ = 0x" << std::hex << b << std::dec << ";\n";
    return out.str();
}

unsigned WireTypeOf(const FD* field) {
    switch (field->type()) {
    case FD::TYPE_DOUBLE:
        return 1;
    case FD::TYPE_INT32:
    case FD::TYPE_INT64:
    case FD::TYPE_BOOL:
    case FD::TYPE_ENUM:
        return field->is_repeated() ? 2 : 0; // a repeated number is the packed list
    default:
        return 2;
    }
}

// The writer: what the stock serializer writes for the message once every singular field that is
// set and holds its type's zero has been cleared, written straight from the message. Two passes:
// SizeMessage finds the length of every record and packed list, in the order the write meets
// them, and WriteMessage writes with those lengths.
void WriteSize(std::ostream& out, const pb::Descriptor* type) {
    out << "std::size_t SizeMessage(const " << ClassName(type)
        << "& m, std::vector<std::size_t>& z, const EncodeScan& s, int depth) {\n"
        << "    std::size_t n = 0;\n";
    for (const FD* field : ByNumber(type)) {
        const std::string name = Accessor(field);
        const std::string value = "m." + name + "()";
        const std::size_t tag = TagBytes(field, WireTypeOf(field)).size();
        if (field->type() == FD::TYPE_MESSAGE) {
            const std::string one = "{\n"
                                    "        const std::size_t at = z.size();\n"
                                    "        z.push_back(0);\n"
                                    "        const std::size_t k = SizeMessage(%, z, s, depth + 1);\n"
                                    "        z[at] = k;\n"
                                    "        n += " +
                                    std::to_string(tag) + " + VarintSize(k) + k;\n    }\n";
            std::string body = one;
            if (field->is_repeated()) {
                body.replace(body.find('%'), 1, "e");
                out << "    if (!" << value << ".empty()) s.Enter(depth);\n"
                    << "    for (const auto& e : " << value << ") " << body;
            } else {
                body.replace(body.find('%'), 1, value);
                out << "    if (m.has_" << name << "()) s.Enter(depth);\n"
                    << "    if (m.has_" << name << "()) " << body;
            }
            continue;
        }
        if (field->is_repeated()) { // the packed list of int32
            out << "    if (!" << value << ".empty()) {\n"
                << "        std::size_t k = 0;\n"
                << "        for (const auto v : " << value << ") k += SignExtendedSize(v);\n"
                << "        z.push_back(k);\n"
                << "        n += " << tag << " + VarintSize(k) + k;\n"
                << "    }\n";
            continue;
        }
        const std::string zero = ZeroTest(field);
        const std::string when = "m.has_" + name + "()" + (zero.empty() ? "" : " && !(" + zero + ")");
        std::string size;
        switch (field->type()) {
        case FD::TYPE_INT32:
        case FD::TYPE_ENUM:
            size = "SignExtendedSize(" + value + ")";
            break;
        case FD::TYPE_INT64:
            size = "VarintSize(static_cast<std::uint64_t>(" + value + "))";
            break;
        case FD::TYPE_BOOL:
            size = "1";
            break;
        case FD::TYPE_DOUBLE:
            size = "8";
            break;
        default: // string, bytes
            size = "VarintSize(" + value + ".size()) + " + value + ".size()";
            break;
        }
        if (field->type() == FD::TYPE_ENUM)
            out << "    if (" << when << ") {\n"
                << "        s.Enumeration(" << type->index() << ", " << field->index()
                << ", static_cast<int>(" << value << "));\n"
                << "        n += " << tag << " + " << size << ";\n"
                << "    }\n";
        else
            out << "    if (" << when << ") n += " << tag << " + " << size << ";\n";
    }
    out << "    if (!m.unknown_fields().empty()) {\n"
        << "        s.Unknown(m, depth);\n"
        << "        n += UnknownSize(m.unknown_fields());\n"
        << "    }\n"
        << "    return n;\n}\n\n";
}

void WriteWrite(std::ostream& out, const pb::Descriptor* type) {
    out << "std::uint8_t* WriteMessage(const " << ClassName(type)
        << "& m, const std::size_t*& z, std::uint8_t* p) {\n";
    for (const FD* field : ByNumber(type)) {
        const std::string name = Accessor(field);
        const std::string value = "m." + name + "()";
        const unsigned wireType = WireTypeOf(field);
        if (field->type() == FD::TYPE_MESSAGE) {
            const std::string body = "{\n" + PutTag(field, wireType, "        ") +
                                     "        p = PutVarint(*z++, p);\n"
                                     "        p = WriteMessage(%, z, p);\n    }\n";
            std::string text = body;
            if (field->is_repeated()) {
                text.replace(text.find('%'), 1, "e");
                out << "    for (const auto& e : " << value << ") " << text;
            } else {
                text.replace(text.find('%'), 1, value);
                out << "    if (m.has_" << name << "()) " << text;
            }
            continue;
        }
        if (field->is_repeated()) {
            out << "    if (!" << value << ".empty()) {\n"
                << PutTag(field, wireType, "        ") << "        p = PutVarint(*z++, p);\n"
                << "        for (const auto v : " << value << ") p = PutSignExtended(v, p);\n"
                << "    }\n";
            continue;
        }
        const std::string zero = ZeroTest(field);
        const std::string when = "m.has_" + name + "()" + (zero.empty() ? "" : " && !(" + zero + ")");
        std::string put;
        switch (field->type()) {
        case FD::TYPE_INT32:
        case FD::TYPE_ENUM:
            put = "        p = PutSignExtended(" + value + ", p);\n";
            break;
        case FD::TYPE_INT64:
            put = "        p = PutVarint(static_cast<std::uint64_t>(" + value + "), p);\n";
            break;
        case FD::TYPE_BOOL:
            put = "        *p++ = 1;\n";
            break;
        case FD::TYPE_DOUBLE:
            put = "        p = PutDouble(" + value + ", p);\n";
            break;
        default:
            put = "        p = PutBytes(" + value + ", p);\n";
            break;
        }
        out << "    if (" << when << ") {\n" << PutTag(field, wireType, "        ") << put << "    }\n";
    }
    out << "    if (!m.unknown_fields().empty()) p = PutUnknown(m.unknown_fields(), p);\n"
        << "    return p;\n}\n\n";
}

// Writes the function `signature`, which hands its message on by the index of `descriptor` in the
// schema file: `call` for each message type, with its generated class in place of '%'.
void WriteDispatch(std::ostream& out, const pb::FileDescriptor* file, const std::string& signature,
                   const std::string& descriptor, const std::string& call) {
    out << signature << " {\n"
        << "    switch (" << descriptor << "->index()) {\n";
    for (int t = 0; t < file->message_type_count(); ++t) {
        std::string line = call;
        line.replace(line.find('%'), 1, ClassName(file->message_type(t)));
        out << "    case " << t << ":\n"
            << "        return " << line << ";\n";
    }
    out << "    }\n"
        << "    throw std::logic_error(\"not a message type of the schema\");\n}\n\n";
}

// The wire primitives the writer is made of, as the stock serializer writes them.
constexpr const char* kWriterPrimitives = R"(namespace io = google::protobuf::io;

inline std::size_t VarintSize(std::uint64_t v) { return io::CodedOutputStream::VarintSize64(v); }
// An int32 or enumeration number: a negative one takes ten bytes, sign-extended to 64 bits.
inline std::size_t SignExtendedSize(std::int32_t v) { return io::CodedOutputStream::VarintSize32SignExtended(v); }
inline std::size_t UnknownSize(const google::protobuf::UnknownFieldSet& u) {
    return google::protobuf::internal::WireFormat::ComputeUnknownFieldsSize(u);
}
inline std::uint8_t* PutVarint(std::uint64_t v, std::uint8_t* p) {
    return io::CodedOutputStream::WriteVarint64ToArray(v, p);
}
inline std::uint8_t* PutSignExtended(std::int32_t v, std::uint8_t* p) {
    return io::CodedOutputStream::WriteVarint32SignExtendedToArray(v, p);
}
inline std::uint8_t* PutDouble(double v, std::uint8_t* p) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return io::CodedOutputStream::WriteLittleEndian64ToArray(bits, p);
}
inline std::uint8_t* PutBytes(const std::string& v, std::uint8_t* p) {
    p = PutVarint(v.size(), p);
    if (!v.empty()) std::memcpy(p, v.data(), v.size());
    return p + v.size();
}
inline std::uint8_t* PutUnknown(const google::protobuf::UnknownFieldSet& u, std::uint8_t* p) {
    return google::protobuf::internal::WireFormat::SerializeUnknownFieldsToArray(u, p);
}

)";

} // namespace

std::string GenerateEncodeScan(const pb::FileDescriptor* file) {
    std::ostringstream out;
    out << "// Generated by net/protocol/EncodeScanGenerator.cpp from " << file->name()
        << ". Do not edit.\n\n"
        << "#include \"net/protocol/EncodeScan.h\"\n"
        << "#include \"net/protocol/Message.pb.h\"\n\n"
        << "#include <cstdint>\n"
        << "#include <cstring>\n"
        << "#include <google/protobuf/io/coded_stream.h>\n"
        << "#include <google/protobuf/wire_format.h>\n"
        << "#include <stdexcept>\n"
        << "#include <string>\n"
        << "#include <vector>\n\n"
        << "namespace Tolvik::Network::detail {\n"
        << "namespace {\n\n"
        << kWriterPrimitives;
    for (int t = 0; t < file->message_type_count(); ++t) {
        const pb::Descriptor* type = file->message_type(t);
        CheckSupported(type);
        out << "void ScanMessage(const " << ClassName(type) << "& m, EncodeScan& s, int depth);\n"
            << "void ClearMessage(" << ClassName(type) << "& m);\n"
            << "std::size_t SizeMessage(const " << ClassName(type)
            << "& m, std::vector<std::size_t>& z, const EncodeScan& s, int depth);\n"
            << "std::uint8_t* WriteMessage(const " << ClassName(type)
            << "& m, const std::size_t*& z, std::uint8_t* p);\n";
    }
    out << "\n";
    for (int t = 0; t < file->message_type_count(); ++t)
        WriteScan(out, file->message_type(t));
    for (int t = 0; t < file->message_type_count(); ++t)
        WriteClear(out, file->message_type(t));
    for (int t = 0; t < file->message_type_count(); ++t)
        WriteSize(out, file->message_type(t));
    for (int t = 0; t < file->message_type_count(); ++t)
        WriteWrite(out, file->message_type(t));
    out << "}  // namespace\n\n";

    // The envelope's entry points, typed, so that encoding one needs no look-up of its type.
    if (const pb::Descriptor* envelope = file->FindMessageTypeByName("NetMessage"))
        out << "void ScanForEncode(const " << ClassName(envelope) << "& message, EncodeScan& scan) {\n"
            << "    ScanMessage(message, scan, 0);\n}\n\n"
            << "std::size_t WriterSize(const " << ClassName(envelope)
            << "& message, std::vector<std::size_t>& sizes, const EncodeScan& scan) {\n"
            << "    return SizeMessage(message, sizes, scan, 0);\n}\n\n"
            << "void WriterWrite(const " << ClassName(envelope)
            << "& message, const std::size_t* sizes, std::uint8_t* out) {\n"
            << "    WriteMessage(message, sizes, out);\n}\n\n";

    WriteDispatch(out, file, "void ScanForEncode(const google::protobuf::Message& message, EncodeScan& scan)",
                  "scan.Root()", "ScanMessage(static_cast<const %&>(message), scan, 0)");
    WriteDispatch(out, file, "void ClearSetDefaults(google::protobuf::Message& message)",
                  "message.GetDescriptor()", "ClearMessage(static_cast<%&>(message))");
    WriteDispatch(
        out, file,
        "std::size_t WriterSize(const google::protobuf::Message& message, std::vector<std::size_t>& sizes, "
        "const EncodeScan& scan)",
        "scan.Root()", "SizeMessage(static_cast<const %&>(message), sizes, scan, 0)");
    WriteDispatch(out, file,
                  "void WriterWrite(const google::protobuf::Message& message, const std::size_t* sizes, "
                  "std::uint8_t* out)",
                  "message.GetDescriptor()",
                  "(void)WriteMessage(static_cast<const %&>(message), sizes, out)");
    out << "}  // namespace Tolvik::Network::detail\n";
    return out.str();
}

} // namespace Tolvik::Network::codegen
